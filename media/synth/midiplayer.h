#pragma once

#include "media/synth/sequencecursor.h"
#include "media/synth/sequencesender.h"

#include <memory>
#include <optional>

namespace media {

class Synthesizer;
class SynthFactory;

// The sequencer's side of the engine thread: plays a MidiSequence into its own
// synthesiser, each message at its exact frame, block by block. Used by the
// engine thread alone.
class MidiPlayer {
public:
    explicit MidiPlayer(SynthFactory &factory)
        : m_factory(factory)
    {
    }
    ~MidiPlayer();

    MidiPlayer(const MidiPlayer &) = delete;
    MidiPlayer &operator=(const MidiPlayer &) = delete;

    // Moves to a new file with a synthesiser made for it that has never
    // rendered (of the file's ports and standard); it stays
    // silent until the first play, so that every playback of the file starts from
    // the same state on a block boundary. The previous synthesiser is let go.
    void open(std::shared_ptr<const MidiSequence> sequence, std::shared_ptr<Synthesizer> synth);
    // Stops and forgets the file; the notes already sounding ring on.
    void close();
    // Plays from where the playback stands: the start, or where "stop" left it.
    void play();
    // Releases the sounding notes; a later play goes on from here.
    void stop();
    bool playing() const { return m_playing; }

    static constexpr int notEnded = SequenceCursor::notEnded;

    // Fills one block of interleaved stereo float with the synthesiser's mix.
    // When the playback reaches the end of the file in this block, returns the
    // frame of the block where the file's length ends, and the position goes
    // back to the start; otherwise notEnded.
    int render(float *interleavedStereo, int frames);

private:
    SynthFactory &m_factory;
    std::shared_ptr<Synthesizer> m_synth;
    bool m_untouched = false; // m_synth has never rendered
    SequenceCursor m_cursor;
    std::optional<SequenceSender> m_sender;
    bool m_playing = false;
};

} // namespace media
