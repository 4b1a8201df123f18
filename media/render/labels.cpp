/*
 * Moves note times from engine frames to a result's frames and cuts the notes to its length.
 */
#include "media/render/labels.h"

#include "media/synth/enginerate.h"

#include <algorithm>

namespace media {

// Widened to 128 bits so that the product cannot overflow. At half the engine's rate, frame 1
// falls on 0.5 and gives 1.
std::int64_t resultFrame(std::int64_t frame, int rate)
{
    using Wide = __int128;
    return static_cast<std::int64_t>((Wide(frame) * rate * 2 + engineSampleRate) / (Wide(2) * engineSampleRate));
}

std::vector<NoteLabel> notesAtRate(std::vector<NoteLabel> notes, int rate, std::int64_t frames)
{
    std::vector<NoteLabel> heard;
    heard.reserve(notes.size());
    for (NoteLabel &note : notes) {
        note.onset = resultFrame(note.onset, rate);
        if (note.onset >= frames)
            continue;
        note.offset = std::min(resultFrame(note.offset, rate), frames);
        note.pedalOffset = std::min(resultFrame(note.pedalOffset, rate), frames);
        heard.push_back(std::move(note));
    }
    return heard;
}

} // namespace media
