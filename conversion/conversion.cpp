#include "conversion/conversion.h"

#include "conversion/anomalylog.h"
#include "conversion/controls.h"
#include "conversion/textrules.h"
#include "media/devices/clock.h"
#include "media/devices/mediadevice.h"
#include "media/devices/outputvolume.h"
#include "media/files/filename.h"

#include <algorithm>
#include <chrono>
#include <limits>

namespace conversion {

namespace {

using media::commandName;
using media::DeviceCommand;

// The counters are 16-bit: a longer length saturates instead of wrapping, so
// it can never pass for a short file.
qint16 toCounter(qint64 value)
{
    return static_cast<qint16>(std::clamp<qint64>(value, 0, std::numeric_limits<qint16>::max()));
}

// The file name of a path as the file system has it; empty when no such file.
QString lookUpFileName(const QString &path)
{
    return media::isFile(path) ? media::fileNameOf(path) : QString();
}

} // namespace

void effaceinfos(Controls &controls)
{
    controls.setLabel2(QString());
    controls.setLabel5(QString());
    controls.setLabel3(QString());
}

Conversion::Conversion(Controls &controls, media::MediaDevice &mmControl1, media::MediaDevice &mmControl2,
                       media::OutputVolume &volume, const media::Clock &clock, QObject *parent)
    : QObject(parent)
    , m_controls(controls)
    , m_mmControl1(mmControl1)
    , m_mmControl2(mmControl2)
    , m_volume(volume)
    , m_clock(clock)
{
    connect(&m_mmControl1, &media::MediaDevice::Done, this, &Conversion::sequencerDone);
    connect(&m_mmControl1, &media::MediaDevice::StatusUpdate, this, &Conversion::sequencerStatusUpdate);
    connect(&m_mmControl2, &media::MediaDevice::StatusUpdate, this, &Conversion::recorderStatusUpdate);
}

void Conversion::convertirClick()
{
    // Without a SoundFont every file would be refused as unreadable.
    if (const QString reason = cannotPlay(); !reason.isEmpty()) {
        m_controls.setStatus(reason, Rouge);
        return;
    }
    m_controls.hideSSCommand9();
    m_vars.aiglec = 0;
    m_vars.ikf = toCounter(m_controls.listCount());
    m_controls.setButtonEnabled(Button::Convertir, false);
    m_controls.setButtonEnabled(Button::Ecouter, false);
    if (m_vars.ikf > 0) {
        ++m_runGeneration;
        m_anomalyLogFailed = false;
        m_resultsNotWritten = false;
        m_silentResults.clear();
        m_alert.clear();
        m_controls.setSliderMaximum(m_vars.ikf);
        m_vars.idb = 0;
        m_controls.setButtonEnabled(Button::ToutSelectionner, false);
        m_controls.setButtonEnabled(Button::ToutDeselectionner, false);
        m_runUnderWay = true;
        fichiersuivant();
        return;
    }
    m_controls.setStatus(QStringLiteral("Aucun fichier n'est sélectionné"), Rouge);
}

void Conversion::fichiersuivant()
{
    for (;;) {
        effaceinfos(m_controls);
        if (!reshowAlert())
            m_controls.clearStatusText();
        // Compared before it is saturated: after the 32767th file the counter
        // stays at 32767 and would never pass a batch of that size.
        const int next = m_vars.idb + 1;
        m_vars.idb = toCounter(next);
        // The list stays editable during a run: one that has become shorter
        // than the file number ends the run as if no file were left.
        if (next > m_vars.ikf || next > m_controls.listCount()) {
            finDuTravail();
            return;
        }
        const QString source = m_controls.listEntry(m_vars.idb - 1);
        const QString looked = lookUpFileName(source);
        const std::optional<QString> result = resultName(looked);
        if (!result) {
            // A file gone since it was selected, or a name without a ".",
            // cannot be converted: it is refused like an unreadable file so
            // that the run does not stall with its buttons disabled.
            m_vars.ficwav = looked;
            m_controls.setSliderValue(m_vars.idb);
            refuse(source);
            if (m_vars.idb != m_vars.ikf)
                continue;
            finDuTravail();
            return;
        }
        m_vars.ficwav = *result;
        m_controls.setSliderValue(m_vars.idb);
        const bool prepared = prepenreg();
        // The recorder starts before the MIDI file is opened, so nothing of
        // its beginning is lost.
        m_mmControl2.setCommand(commandName(DeviceCommand::Record));
        m_recordingUnderWay = true;
        m_recorderRecording = m_mmControl2.lastCommandSucceeded();
        // A recorder open on its template that cannot record has no input (no
        // capture device, no room for the recording): no file of the run can
        // be recorded, and none is reported as done.
        if (prepared && !m_recorderRecording) {
            finDuTravail(QStringLiteral("Enregistrement impossible : aucune entrée son ou pas de place pour "
                                        "l'enregistrement"));
            return;
        }
        m_mmControl1.setFileName(source);
        m_mmControl1.setCommand(commandName(DeviceCommand::Open, media::Initial::Capital));
        m_mmControl1.setTimeFormat(media::MediaDevice::TimeFormatMilliseconds);
        const qint64 seconds = lireduree();
        m_controls.setLabel2(nameLabelConversion(media::displayedPath(lookUpFileName(source))));
        if (lengthAccepted(seconds)) {
            m_mmControl1.setUpdateInterval(1000);
            m_vars.sap = 0;
            m_controls.setButtonEnabled(Button::Abandon, true);
            m_mmControl1.setNotify(true);
            m_mmControl1.setCommand(commandName(DeviceCommand::Play));
            m_controls.setPointer(PointerArrowHourglass);
            if (!reshowAlert())
                m_controls.setStatus(QStringLiteral("Lecture du fichier ci-dessus en cours"), Cyan);
            return;
        }
        // A SoundFont still loading when the run started may have turned out
        // unusable: the file is not to blame, and no other file can play.
        if (const QString reason = cannotPlay(); !reason.isEmpty()) {
            finDuTravail(reason);
            return;
        }
        // The recorder is left recording and the sequencer open: the next
        // file's preparation or the end of the run resets both.
        refuse(source);
        if (m_vars.idb != m_vars.ikf)
            continue;
        finDuTravail();
        return;
    }
}

bool Conversion::prepenreg()
{
    if (m_vars.chsamp.isEmpty()) {
        m_controls.setStatus(QStringLiteral("Exécution impossible"), Rouge);
        return false;
    }
    m_vars.opt = choixech(m_controls.optionChosen(Option::Mono), m_controls.optionChosen(Option::Bits16),
                          m_controls.optionChosen(Option::Rate11), m_controls.optionChosen(Option::Rate22),
                          m_controls.optionChosen(Option::Rate32), m_controls.optionChosen(Option::Rate44));
    m_mmControl2.setNotify(false);
    m_mmControl2.setWait(false);
    m_mmControl2.setShareable(false);
    // Drops whatever the recorder held, such as the recording of a refused file.
    m_mmControl2.setCommand(commandName(DeviceCommand::Close));
    m_recordingUnderWay = false;
    const QString model = m_vars.chsamp + QStringLiteral("EchWav/") + m_vars.opt;
    m_mmControl2.setFileName(model);
    m_mmControl2.setCommand(commandName(DeviceCommand::Open));
    const bool opened = m_mmControl2.lastCommandSucceeded();
    m_mmControl2.setUpdateInterval(0);
    m_mmControl2.setTimeFormat(media::MediaDevice::TimeFormatSamples);
    m_volume.waveOutSetVolume(media::OutputVolume::waveDevice, 0);
    // Nothing of this file can be recorded: said now, not as a failed save.
    if (!opened)
        alert(QStringLiteral("Modèle ") + m_vars.opt + QStringLiteral(" absent ou illisible : ") + model);
    return opened;
}

qint64 Conversion::lireduree()
{
    // Minutes and seconds come from the full length, so that a length beyond
    // the 16-bit counter shows as what it is and fails the 60-minute test.
    const qint64 seconds = lengthSeconds(m_mmControl1.length());
    m_vars.sap = toCounter(seconds);
    calctemps(m_vars, seconds);
    m_controls.setLabel5(durationText(m_vars.stm, m_vars.sts));
    return seconds;
}

void Conversion::refuse(const QString &source)
{
    if (!appendAnomaly(m_vars.chemin + QStringLiteral("Anom.log"), source))
        m_anomalyLogFailed = true;
}

QString Conversion::cannotPlay() const
{
    return m_playbackCheck ? m_playbackCheck() : QString();
}

void Conversion::alert(const QString &text)
{
    m_alert = text;
    m_controls.setStatus(m_alert, Rouge);
}

bool Conversion::reshowAlert()
{
    // A failure told during the run stays in sight until the run ends, in
    // place of the run's own news, even after the selection count replaced it.
    if (m_alert.isEmpty())
        return false;
    m_controls.setStatus(m_alert, Rouge);
    return true;
}

void Conversion::finDuTravail(const QString &failure)
{
    const QString folder = resultsFolder();
    // The summaries fit the status line: the failures themselves were told as
    // they happened.
    if (!failure.isEmpty())
        m_controls.setStatus(failure, Rouge);
    else if (m_resultsNotWritten && m_anomalyLogFailed)
        m_controls.setStatus(QStringLiteral("Travail terminé, mais des wav et Anom.log n'ont pas été écrits"), Rouge);
    else if (m_resultsNotWritten)
        m_controls.setStatus(QStringLiteral("Travail terminé, mais des fichiers wav n'ont pas été écrits"), Rouge);
    else if (m_anomalyLogFailed)
        m_controls.setStatus(QStringLiteral("Travail terminé, mais Anom.log n'a pas pu être écrit"), Rouge);
    else if (!m_silentResults.isEmpty())
        m_controls.setStatus(QStringLiteral("Travail terminé, mais l'enregistrement est resté muet dans ")
                                 + m_silentResults.join(QStringLiteral(", ")),
                             Rouge);
    else if (!m_resultsWithGaps.isEmpty())
        m_controls.setStatus(QStringLiteral("Travail terminé, mais l'enregistrement a des trous dans ")
                                 + media::displayedPath(m_resultsWithGaps.join(QStringLiteral(", "))),
                             Rouge);
    else
        m_controls.setStatus(QStringLiteral("Travail terminé. Résultat en ") + folder, Bleu);
    // Said once: a later end of run starts from a clean slate.
    m_resultsWithGaps.clear();
    m_silentResults.clear();
    m_resultsNotWritten = false;
    m_anomalyLogFailed = false;
    m_alert.clear();
    m_runUnderWay = false;
    m_mmControl1.setCommand(commandName(DeviceCommand::Close));
    m_mmControl2.setCommand(commandName(DeviceCommand::Close));
    m_recordingUnderWay = false;
    m_controls.setButtonEnabled(Button::Ecouter, true);
    m_controls.setPointer(PointerDefault);
}

void Conversion::sequencerStatusUpdate()
{
    if (m_unloaded)
        return;
    m_vars.sap = toCounter(m_vars.sap + 1);
    calctemps(m_vars, m_vars.sap);
    m_controls.setLabel3(elapsedTextConversion(m_vars.stm, m_vars.sts));
}

void Conversion::sequencerDone()
{
    if (m_unloaded)
        return;
    m_mmControl1.setCommand(commandName(DeviceCommand::Stop));
    m_mmControl1.setUpdateInterval(0);
    m_controls.setButtonEnabled(Button::Abandon, false);
    m_controls.setButtonEnabled(Button::Convertir, false);
    if (!reshowAlert())
        m_controls.setStatus(QStringLiteral("Ecriture du fichier ") + media::displayedPath(m_vars.ficwav), Bleu);
    const quint64 run = m_runGeneration;
    attente();
    // A click handled during the pause ("Quitter", the window closed) may have
    // ended this run and dealt with its recording already.
    if (run != m_runGeneration)
        return;
    sauvewav();
    fichiersuivant();
}

void Conversion::attente()
{
    // Half a second of the monotonic clock: unlike the time of day it never
    // wraps at midnight nor jumps back, so the pause always ends. The window
    // sleeps meanwhile, handling its events as they come; it looks at the
    // clock again at the end of the half second, or sooner: the engine's clock
    // runs faster than real time when it renders as fast as it can. A run
    // ended in the pause has nothing left to wait for.
    constexpr std::chrono::milliseconds pause(500);
    constexpr std::chrono::milliseconds fastClockStep(10);
    const quint64 run = m_runGeneration;
    const std::chrono::nanoseconds end = m_clock.now() + pause;
    for (std::chrono::nanoseconds now = m_clock.now(); now < end && run == m_runGeneration; now = m_clock.now())
        m_controls.processEvents(std::min(std::chrono::ceil<std::chrono::milliseconds>(end - now), fastClockStep));
}

bool Conversion::sauvewav()
{
    const bool underWay = m_recordingUnderWay;
    m_mmControl2.setFileName(m_vars.chemin + QStringLiteral("Wav/") + m_vars.ficwav);
    m_mmControl2.setCommand(commandName(DeviceCommand::Save));
    const bool saved = m_mmControl2.lastCommandSucceeded();
    m_mmControl2.setCommand(commandName(DeviceCommand::Stop));
    m_recordingUnderWay = false;
    m_controls.setButtonEnabled(Button::Convertir, true);
    m_controls.setPointer(PointerDefault);
    // A save on a recorder that holds nothing of this run (already closed) is
    // expected to do nothing; only a lost recording counts as a failure.
    const bool lost = underWay && !saved;
    if (lost)
        m_resultsNotWritten = true;
    // Told at once, so that the user need not wait for the end of the batch; a
    // file that was never recorded had its cause told when it started.
    if (lost && m_recorderRecording)
        alert(QStringLiteral("Impossible d'écrire ") + media::displayedPath(m_vars.ficwav) + QStringLiteral(" dans ")
              + resultsFolder());
    if (saved && m_mmControl2.gapsInLastSave() > 0 && !m_resultsWithGaps.contains(m_vars.ficwav))
        m_resultsWithGaps << m_vars.ficwav;
    if (saved && m_mmControl2.lastSaveSilent() && !m_silentResults.contains(m_vars.ficwav))
        m_silentResults << m_vars.ficwav;
    return !lost;
}

void Conversion::abandonClick()
{
    if (m_vars.aiglec == 1) {
        m_controls.setPointer(PointerDefault);
        m_vars.aiglec = 0;
        arrettout();
        m_controls.setButtonEnabled(Button::Ecouter, true);
        return;
    }
    ++m_runGeneration;
    m_runUnderWay = false;
    m_vars.idb = m_vars.ikf;
    const bool kept = sauvewav();
    m_alert.clear();
    arrettout();
    m_controls.setButtonEnabled(Button::Ecouter, true);
    if (kept)
        m_controls.setStatus(QStringLiteral("Travail interrompu. Fichier wav incomplet sauvegardé"), Bleu);
    else
        m_controls.setStatus(QStringLiteral("Travail interrompu. Fichier wav incomplet non sauvegardé"), Rouge);
    m_controls.clearList();
    m_controls.setButtonEnabled(Button::ToutSelectionner, true);
    m_controls.setButtonEnabled(Button::ToutDeselectionner, true);
    effaceinfos(m_controls);
    m_controls.setButtonEnabled(Button::Abandon, false);
}

void Conversion::quitterClick()
{
    abandonClick();
    m_controls.closeSecondaryWindows();
    m_controls.closeMainWindow();
}

void Conversion::unload()
{
    ++m_runGeneration;
    m_runUnderWay = false;
    m_unloaded = true;
    arrettout();
}

void Conversion::arrettout()
{
    effaceinfos(m_controls);
    m_volume.waveOutSetVolume(media::OutputVolume::waveDevice, media::OutputVolume::full);
    m_volume.midiOutSetVolume(media::OutputVolume::midiDevice, media::OutputVolume::full);
    m_mmControl1.setCommand(commandName(DeviceCommand::Stop));
    m_mmControl2.setCommand(commandName(DeviceCommand::Stop));
    m_mmControl1.setCommand(commandName(DeviceCommand::Close));
    m_mmControl2.setCommand(commandName(DeviceCommand::Close));
    m_recordingUnderWay = false;
}

void Conversion::ecouterClick()
{
    m_volume.waveOutSetVolume(media::OutputVolume::waveDevice, media::OutputVolume::full);
    m_vars.aiglec = 1;
    m_controls.setButtonEnabled(Button::Convertir, false);
    m_controls.setButtonEnabled(Button::Abandon, true);
    m_mmControl2.setCommand(commandName(DeviceCommand::Close));
    m_mmControl2.setFileName(m_vars.chemin + QStringLiteral("Wav/") + m_vars.ficwav);
    m_mmControl2.setCommand(commandName(DeviceCommand::Open));
    const bool opened = m_mmControl2.lastCommandSucceeded();
    m_mmControl2.setTimeFormat(media::MediaDevice::TimeFormatMilliseconds);
    m_vars.sap = toCounter(std::max<qint64>(m_mmControl2.length(), 0) / 1000);
    m_vars.rsap = m_vars.sap;
    calctemps(m_vars, m_vars.sap);
    m_vars.sap = 0;
    m_controls.setLabel2(nameLabelListening(media::displayedPath(m_vars.ficwav)));
    m_controls.setLabel5(durationText(m_vars.stm, m_vars.sts));
    m_mmControl2.setUpdateInterval(1000);
    m_mmControl2.setCommand(commandName(DeviceCommand::Play));
    m_controls.setButtonEnabled(Button::Ecouter, false);
    // A result that cannot be opened leaves the recorder closed, and a closed
    // recorder never ticks: its listening is over now, as its first tick would
    // leave it, rather than showing the hourglass until "Abandon".
    m_controls.setPointer(opened ? PointerHourglass : PointerDefault);
}

void Conversion::recorderStatusUpdate()
{
    if (m_unloaded)
        return;
    m_vars.sap = toCounter(m_vars.sap + 1);
    if (m_vars.sap > m_vars.rsap) {
        m_controls.setPointer(PointerDefault);
        m_mmControl2.setCommand(commandName(DeviceCommand::Stop));
        m_mmControl2.setCommand(commandName(DeviceCommand::Close));
        return;
    }
    calctemps(m_vars, m_vars.sap);
    m_controls.setLabel3(elapsedTextListening(m_vars.stm, m_vars.sts));
}

} // namespace conversion
