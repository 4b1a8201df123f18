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

    auto reportSoundFont = [&window, &media](media::SoundFontState state) {
        if (state == media::SoundFontState::Missing)
            window.reportMissingSoundFont(media.soundFontSearch().lookedAt);
        else if (state == media::SoundFontState::Unusable)
            window.reportUnusableSoundFont(media.soundFontSearch().path);
    };
    QObject::connect(&media, &media::MediaSystem::soundFontStateChanged, &window, reportSoundFont);
    reportSoundFont(media.soundFontState());

    window.show();
    return app.exec();
}
