#include "commandline/batch.h"
#include "commandline/options.h"
#include "mainwindow/form1.h"
#include "mainwindow/soundfontsetting.h"
#include "media/files/filechecks.h"
#include "media/files/filename.h"
#include "media/system/inputmode.h"
#include "media/system/mediasystem.h"
#include "media/wav/resampler.h"

#include <QApplication>
#include <QCoreApplication>

#include <csignal>
#include <cstdio>

namespace {

int usageError(const QString &message)
{
    std::fprintf(stderr, "midiwav : %s\nEssayez « midiwav --help » pour plus d'informations.\n",
                 media::pathBytes(message).constData());
    return commandline::ExitUsage;
}

// --help and --version: their text on standard output, and a failure to write
// it told.
int printOut(const QString &text)
{
    if (const QString why = media::writeStandardOutput(text.toLocal8Bit()); !why.isEmpty()) {
        std::fprintf(stderr, "midiwav : impossible d'écrire sur la sortie standard : %s\n",
                     why.toLocal8Bit().constData());
        return commandline::ExitSomeFailed;
    }
    return commandline::ExitSuccess;
}

int runWindow(char *argv[], const commandline::Options &options, media::InputMode input)
{
    // Qt's own options are not the program's: the window is given none.
    int qtArgc = 1;
    QApplication app(qtArgc, argv);

    // Declared before the window so that the devices outlive it. Returns at
    // once: the SoundFont loads in the background.
    media::MediaSystem media(input, options.fast ? media::Pacing::FreeRunning : media::Pacing::RealTime,
                             findWindowSoundFont(options.soundFonts.value(0)));
    Form1 window(media.sequencer(), media.recorder(), media.outputVolume(), media.clock());
    window.load(QCoreApplication::applicationDirPath());
    // A recording waits for its save in the results' folder, so that it needs
    // no room elsewhere and a full disk is found where the results go.
    media.setRecordingFolder(window.conversion().resultsFolder());
    window.followSoundFont(media);
    window.selectFiles(options.files);

    window.show();
    return app.exec();
}

} // namespace

int main(int argc, char *argv[])
{
    // Before any thread: it sets the environment libsoxr reads.
    media::pinResamplerPath();
    // File names are taken as their bytes, whatever their encoding.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(media::pathFromBytes(argv[i]));
    const commandline::Parsed parsed = commandline::parseArguments(arguments);
    if (!parsed.error.isEmpty())
        return usageError(parsed.error);
    const commandline::Options &options = parsed.options;

    switch (options.mode) {
    case commandline::Mode::Help:
        return printOut(commandline::helpText());
    case commandline::Mode::Version:
        return printOut(commandline::versionText());
    case commandline::Mode::Convert:
    case commandline::Mode::Window:
        break;
    }

    // Only the synthesiser's own mix can be rendered faster than it plays.
    const media::InputMode input = media::inputModeFromEnvironment();
    if ((options.mode == commandline::Mode::Convert || options.fast) && input == media::InputMode::SoundCard)
        return usageError(QStringLiteral("le mode carte son (MIDIWAV_INPUT=card) enregistre en temps réel : "
                                         "--convert et --fast n'y sont pas possibles"));

    if (options.mode == commandline::Mode::Convert) {
        // Standard output is a convenience of the batch, not its work: once
        // it is closed, a write fails with EPIPE, told once, and the results
        // and the report go on.
        std::signal(SIGPIPE, SIG_IGN);
        QCoreApplication app(argc, argv);
        return commandline::convertFiles(options, QCoreApplication::applicationDirPath());
    }
    return runWindow(argv, options, input);
}
