// Not a test: the program as the user runs it (the media system and the main
// window, offscreen), on a program folder of the caller's, for the test that
// kills it. Selects the files given through the window's lists, clicks
// "Convertir", writes each new status line to its standard output and quits
// when the run has ended.
//
//   midiwav_killtarget [--hold-mid-save] PROGRAM_DIR FILE...
//
// --hold-mid-save stops inside the first save, once the header and a block of
// samples are in the result's temporary file, writes "mid-save" and waits
// there to be killed.
#include "mainwindow/dirlist.h"
#include "mainwindow/filelist.h"
#include "mainwindow/form1.h"
#include "media/system/mediasystem.h"
#include "media/wav/savefile.h"

#include <QApplication>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <cstdio>
#include <unistd.h>

namespace {

void say(const QString &line)
{
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

class HoldingSaveFile : public media::SaveFile {
public:
    using SaveFile::SaveFile;

protected:
    qint64 writeBytes(const char *data, qint64 size) override
    {
        const qint64 written = SaveFile::writeBytes(data, size);
        // The header, then the first block of samples, in the file itself.
        if (++m_writes == 2) {
            say(QStringLiteral("mid-save"));
            for (;;)
                ::pause();
        }
        return written;
    }

private:
    int m_writes = 0;
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const bool holdMidSave = args.removeAll(QStringLiteral("--hold-mid-save")) > 0;
    if (args.size() < 2) {
        say(QStringLiteral("usage: midiwav_killtarget [--hold-mid-save] PROGRAM_DIR FILE..."));
        return 2;
    }

    media::MediaSystem media;
    if (holdMidSave) {
        media.setSaveFiles([](const QString &target) -> std::unique_ptr<media::SaveFile> {
            auto file = std::make_unique<HoldingSaveFile>(target);
            return file->open() ? std::move(file) : nullptr;
        });
    }
    Form1 window(media.sequencer(), media.recorder(), media.outputVolume(), media.clock());
    window.load(args.takeFirst());
    window.show();
    if (media.waitForSoundFont() != media::SoundFontState::Loaded) {
        say(QStringLiteral("no SoundFont"));
        return 1;
    }

    auto *status = window.findChild<QLineEdit *>(QStringLiteral("Text1"));
    QObject::connect(status, &QLineEdit::textChanged, [&window](const QString &text) {
        if (text.isEmpty())
            return;
        say(text);
        if (text.startsWith(QStringLiteral("Travail terminé")))
            window.close();
    });
    for (const QString &file : args) {
        const QFileInfo info(file);
        window.findChild<DirList *>(QStringLiteral("Dir1"))->setPath(info.absolutePath());
        auto *file1 = window.findChild<FileList *>(QStringLiteral("File1"));
        const int index = file1->fileNames().indexOf(info.fileName());
        if (index < 0) {
            say(QStringLiteral("not listed: ") + file);
            return 1;
        }
        file1->scrollToItem(file1->item(index));
        QTest::mouseClick(file1->viewport(), Qt::LeftButton, {}, file1->visualItemRect(file1->item(index)).center());
    }
    QTest::mouseClick(window.findChild<QPushButton *>(QStringLiteral("SSCommand3")), Qt::LeftButton);
    return app.exec();
}
