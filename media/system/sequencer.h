#pragma once

#include "media/system/enginedevice.h"

#include <memory>

namespace media {

class SynthFactory;
struct MidiSequence;

// The sequencer (MMControl1): plays MIDI files, read by the program's own MIDI
// reader, on the engine's synthesiser.
//
// "open"/"Open" reads FileName and moves the device to that file, releasing the
// one open before; when the file cannot be read or there is no SoundFont the
// device ends up closed, with length 0. "play" plays from the start (or from
// where "stop" left it) and, with Notify set at that moment, raises Done once
// when the playback reaches the file's length. "stop" lets the sounding notes
// go; a playback cut short by "stop" or "close" raises no Done. "record" and
// "save" are not sequencer commands and fail.
class Sequencer final : public EngineDevice {
    Q_OBJECT
public:
    Sequencer(AudioEngine &engine, SynthFactory &factory, QObject *parent = nullptr);
    ~Sequencer() override;

    qint32 length() const override;

protected:
    bool run(Command command) override;
    void playbackFinished() override { m_playing = false; }
    bool isOpen() const override { return m_sequence != nullptr; }

private:
    bool open();
    void close();

    SynthFactory &m_factory;
    std::shared_ptr<const MidiSequence> m_sequence;
    bool m_playing = false;
};

} // namespace media
