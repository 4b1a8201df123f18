#include "mainwindow/form1.h"
#include "media/mediasystem.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);

    // Declared before the window so that the devices outlive it. Returns at
    // once: the SoundFont loads in the background.
    media::MediaSystem media;
    Form1 window(media.sequencer(), media.recorder(), media.outputVolume(), media.clock());
    window.load(QCoreApplication::applicationDirPath());
    window.followSoundFont(media);

    window.show();
    return app.exec();
}
