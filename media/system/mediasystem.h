#pragma once

#include "media/engine/audioengine.h"
#include "media/synth/soundfont.h"
#include "media/system/inputmode.h"
#include "media/wav/savefile.h"

#include <QObject>
#include <QStringList>

#include <memory>

namespace media {

class Clock;
class MediaDevice;
class OutputGains;
class OutputVolume;
class Recorder;
class Sequencer;
class SynthFactory;

// The program's media, made once before the window: the clock, the SoundFont
// loading, the audio engine with the sound output, the sequencer (MMControl1),
// the recorder (MMControl2) and the output volumes. Lives on the user-interface
// thread; the devices' events arrive there through its event loop.
//
// Making it returns at once: the SoundFont loads in the background and the
// window learns how that went from soundFontState() and soundFontStateChanged().
// Destroying it, or shutdown(), stops the engine at once, even mid-playback.
class MediaSystem final : public QObject {
    Q_OBJECT
public:
    // With the steady clock, the SoundFont found by findSoundFont(), the default
    // sound output and the input MIDIWAV_INPUT names, read now.
    explicit MediaSystem(QObject *parent = nullptr);
    // The same with the given input.
    explicit MediaSystem(InputMode input, QObject *parent = nullptr);
    // With the steady clock, the given input, pacing and SoundFont. A
    // free-running engine makes clock() its own rendered time.
    MediaSystem(InputMode input, Pacing pacing, SoundFontSearch soundFont, QObject *parent = nullptr);
    // With the given clock (a hand-driven one in tests), SoundFont search and input.
    MediaSystem(const Clock &clock, SoundFontSearch soundFont, InputMode input = InputMode::Synthesizer,
                QObject *parent = nullptr);
    ~MediaSystem() override;

    MediaDevice &sequencer();
    MediaDevice &recorder();
    OutputVolume &outputVolume();
    const OutputGains &outputGains() const;
    // What everything that waits on the devices reads.
    const Clock &clock() const;
    InputMode inputMode() const { return m_input; }
    AudioEngine &engine() { return *m_engine; }

    SoundFontState soundFontState() const;
    // The SoundFont in use, or every place looked at when there is none.
    SoundFontSearch soundFontSearch() const;
    // Loads `soundFont` in the background in place of the one in use (see
    // SynthFactory::load()); soundFontStateChanged() tells when it has settled.
    void loadSoundFont(SoundFontSearch soundFont);
    // The SoundFont last asked of loadSoundFont() when it could not be loaded.
    QString soundFontRefused() const;
    // Waits while the SoundFont loads; then its state.
    SoundFontState waitForSoundFont();

    // Where the recorder's saves write (tests put failing files there).
    void setSaveFiles(SaveFileFactory files);
    // Where the recorder keeps a recording until it is saved: the results'
    // folder.
    void setRecordingFolder(const QString &folder);

    // Stops the engine and the loading threads; the devices' commands fail from
    // then on. Called by the destructor.
    void shutdown();

signals:
    // The SoundFont has finished loading, or turned out missing or unusable.
    void soundFontStateChanged(media::SoundFontState state);

private:
    class Listener;

    // Called through the event loop from the engine's and the loading threads.
    Q_INVOKABLE void deliverEngineNews();
    Q_INVOKABLE void announceSoundFontState();

    MediaSystem(std::unique_ptr<Clock> ownClock, const Clock *clock, SoundFontSearch soundFont, InputMode input,
                Pacing pacing, QObject *parent);

    const InputMode m_input;
    const Pacing m_pacing;
    std::unique_ptr<Clock> m_ownClock;
    const Clock *m_clock;
    std::unique_ptr<OutputGains> m_gains;
    std::unique_ptr<SynthFactory> m_factory;
    std::unique_ptr<Listener> m_listener;
    std::unique_ptr<AudioEngine> m_engine;
    std::unique_ptr<Sequencer> m_sequencer;
    std::unique_ptr<Recorder> m_recorder;
};

} // namespace media
