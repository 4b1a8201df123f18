#include "mainwindow/volumecontrol.h"

#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

namespace {

struct VolumeControl {
    const char *program;
    QStringList arguments;
};

// The PulseAudio and PipeWire mixers first: they show the recording inputs,
// where the microphone is switched off. Then the desktops' own sound settings.
const VolumeControl volumeControls[] = {
    {"pavucontrol", {}},
    {"pwvucontrol", {}},
    {"pavucontrol-qt", {}},
    {"mate-volume-control", {}},
    {"gnome-control-center", {QStringLiteral("sound")}},
    {"systemsettings", {QStringLiteral("kcm_pulseaudio")}},
    {"xfce4-mixer", {}},
};

} // namespace

void startVolumeControl()
{
    for (const VolumeControl &candidate : volumeControls) {
        const QString path = QStandardPaths::findExecutable(QString::fromLatin1(candidate.program));
        if (path.isEmpty())
            continue;
        QProcess::startDetached(path, candidate.arguments);
        return;
    }
}
