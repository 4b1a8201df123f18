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

QStringList volumeControlNames()
{
    QStringList names;
    for (const VolumeControl &candidate : volumeControls)
        names.append(QString::fromLatin1(candidate.program));
    return names;
}

QString startVolumeControl()
{
    // One found that will not start gives way to the next one.
    QString failed;
    for (const VolumeControl &candidate : volumeControls) {
        const QString path = QStandardPaths::findExecutable(QString::fromLatin1(candidate.program));
        if (path.isEmpty())
            continue;
        if (QProcess::startDetached(path, candidate.arguments))
            return QString();
        if (failed.isEmpty())
            failed = path;
    }
    if (!failed.isEmpty())
        return QStringLiteral("Réglage du volume impossible à lancer : ") + failed;
    // The reason first; the names follow, whole in the line's tooltip.
    return QStringLiteral("Aucun réglage du volume trouvé. Cherchés : ")
        + volumeControlNames().join(QStringLiteral(", "));
}
