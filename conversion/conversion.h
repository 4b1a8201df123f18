#pragma once

#include "conversion/programfolders.h"
#include "conversion/variables.h"

#include <QObject>
#include <QStringList>

#include <functional>

namespace media {
class Clock;
class MediaDevice;
class OutputVolume;
} // namespace media

namespace conversion {

class Controls;

// The conversion run and the listening to its last result: what the buttons
// "Convertir", "Abandon", "Quitter" and "Ecouter" do, and what the two devices'
// events do. It owns the window's shared variables.
//
// The half-second pause after each file lets the window handle its events as
// they come through Controls::processEvents(), so a click on "Quitter" or the
// window's closing can run inside a device handler: the controls and devices
// must stay alive (not deleted on close) until that handler returns.
// closeMainWindow() is expected to end in unload(), as the window's close does;
// after unload() the devices' events are ignored.
class Conversion : public QObject {
    Q_OBJECT
public:
    Conversion(Controls &controls, media::MediaDevice &mmControl1, media::MediaDevice &mmControl2,
               media::OutputVolume &volume, const media::Clock &clock, QObject *parent = nullptr);

    // Asked when "Convertir" is pressed and when a file fails to open: why the
    // sequencer cannot play at all (no usable SoundFont), in French, or empty
    // while it can or still may. Not set: the sequencer is taken to play.
    void setPlaybackCheck(std::function<QString()> check) { m_playbackCheck = std::move(check); }

    // The load handler's work: the program's folders, the shared variables,
    // the format chosen by default, the Wav folder and the devices' start-up
    // state. Returns the folders found; when they are not, nothing but the
    // status line is touched.
    ProgramFolders load(const QString &programDirectory);

    Variables &variables() { return m_vars; }
    const Variables &variables() const { return m_vars; }
    // Where the results go: the Wav folder under chemin.
    QString resultsFolder() const { return m_vars.chemin + QStringLiteral("Wav"); }

    // From the start of a run by "Convertir" to its end, by "Abandon" or the
    // window's closing.
    bool runUnderWay() const { return m_runUnderWay; }

    void convertirClick(); // SSCommand3
    void abandonClick(); // SSCommand5
    void quitterClick(); // SSCommand4
    void ecouterClick(); // SSCommand8
    void unload(); // Form1 closed, by any means

private:
    void sequencerStatusUpdate();
    void sequencerDone();
    void recorderStatusUpdate();

    void initmidi();
    void fichiersuivant();
    bool prepenreg();
    qint64 lireduree();
    // The end of the run; `failure` replaces the completion message in red.
    void finDuTravail(const QString &failure = QString());
    void refuse(const QString &source);
    QString cannotPlay() const;
    void alert(const QString &text);
    // True when a failure of the run stands, shown again on the status line.
    bool reshowAlert();
    void attente();
    bool sauvewav();
    void arrettout();

    Variables m_vars;
    Controls &m_controls;
    media::MediaDevice &m_mmControl1;
    media::MediaDevice &m_mmControl2;
    media::OutputVolume &m_volume;
    const media::Clock &m_clock;

    std::function<QString()> m_playbackCheck;

    bool m_runUnderWay = false;
    // A file of the run is being recorded and its result is not saved yet.
    bool m_recordingUnderWay = false;
    // The recorder took "record" for that file: a failed save is the writing's fault.
    bool m_recorderRecording = false;
    // The last failure of the run told at once; it holds the status line until
    // the run ends.
    QString m_alert;
    // What the end of the run must own up to instead of the plain completion.
    bool m_anomalyLogFailed = false;
    bool m_resultsNotWritten = false;
    // Results saved with stretches the recording input did not deliver.
    QStringList m_resultsWithGaps;
    // Results saved while the input heard nothing of the synthesiser.
    QStringList m_silentResults;
    // Changes whenever a run starts or ends by "Abandon" or the window closes,
    // so that a handler resuming after the pause knows its run is over.
    quint64 m_runGeneration = 0;
    bool m_unloaded = false;
};

// Empties Label2, Label5 and Label3, in that order.
void effaceinfos(Controls &controls);

} // namespace conversion
