// The real window converting one MIDI file as a user would: the program's
// start-up, "Stéréo", "16 bits" and "44 KHz" chosen (what `fluidsynth -F`
// writes), "Convertir" clicked once the SoundFont is loaded, and the window
// closed once the run has ended. Run by window-vs-fluidsynth.sh under GNU time
// for the whole process; prints what the run itself took:
//
//   bench_window [--fast] file.mid
//
// The SoundFont is found as the program finds it (MIDIWAV_SOUNDFONT). The
// results go to Wav/ beside this program, as the program's own would.

#include "mainwindow/form1.h"
#include "media/system/inputmode.h"
#include "media/system/mediasystem.h"
#include "tests/support/proc.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <cstdio>
#include <cstring>

namespace {

template<typename T>
T *control(QWidget &window, const char *name)
{
    T *widget = window.findChild<T *>(QLatin1String(name));
    if (!widget) {
        std::fprintf(stderr, "no control %s\n", name);
        std::exit(1);
    }
    return widget;
}

} // namespace

int main(int argc, char *argv[])
{
    const bool fast = argc == 3 && std::strcmp(argv[1], "--fast") == 0;
    if (argc != 2 && !fast) {
        std::fprintf(stderr, "usage: bench_window [--fast] file.mid\n");
        return 2;
    }
    const QString source = QString::fromLocal8Bit(argv[argc - 1]);
    int qtArgc = 1;
    QApplication app(qtArgc, argv);

    media::MediaSystem media(media::inputModeFromEnvironment(),
                             fast ? media::Pacing::FreeRunning : media::Pacing::RealTime, media::findSoundFont());
    Form1 window(media.sequencer(), media.recorder(), media.outputVolume(), media.clock());
    window.load(QCoreApplication::applicationDirPath());
    window.followSoundFont(media);
    window.selectFiles({source});
    for (const char *option : {"Option2", "Option4", "Option8"})
        control<QRadioButton>(window, option)->click();
    window.show();
    if (media.waitForSoundFont() != media::SoundFontState::Loaded) {
        std::fprintf(stderr, "the SoundFont does not load\n");
        return 1;
    }

    auto *status = control<QLineEdit>(window, "Text1");
    const QString done = QStringLiteral("Travail terminé. Résultat en ");
    int exitCode = 1;
    QElapsedTimer wall;
    double cpuBefore = 0;
    QObject::connect(status, &QLineEdit::textChanged, &window, [&](const QString &text) {
        if (!text.startsWith(QStringLiteral("Travail")))
            return;
        const double cpu = testsupport::cpuSeconds() - cpuBefore;
        std::printf("run: %.3f s wall, %.3f s CPU\n", wall.elapsed() / 1000.0, cpu);
        if (text.startsWith(done))
            exitCode = 0;
        else
            std::fprintf(stderr, "%s\n", qPrintable(text));
        // Closed once the conversion has finished telling its end.
        QMetaObject::invokeMethod(&window, &QWidget::close, Qt::QueuedConnection);
    });
    QMetaObject::invokeMethod(
        &window,
        [&] {
            cpuBefore = testsupport::cpuSeconds();
            wall.start();
            control<QPushButton>(window, "SSCommand3")->click();
        },
        Qt::QueuedConnection);
    app.exec();
    return exitCode;
}
