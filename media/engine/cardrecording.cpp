#include "media/engine/cardrecording.h"

#include "media/engine/soundinput.h"
#include "media/render/resulttail.h"
#include "media/synth/enginerate.h"
#include "media/wav/wavspool.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace media {

namespace {

// Longer than the input's usual chunks: a stall, not the input's own rhythm.
constexpr std::int64_t stallFrames = engineSampleRate / 5;
// Beyond this the played sound is taken as never coming back.
constexpr std::int64_t longestRoundTrip = 2 * engineSampleRate;
// Well above a 16-bit input's noise, well below any note.
constexpr float soundLevel = 1e-3f;
constexpr std::size_t bufferFrames = 1024;

// The first frame of `frames` interleaved stereo frames holding sound, or -1.
std::int64_t firstSound(const float *interleavedStereo, std::size_t frames)
{
    for (std::size_t i = 0; i < 2 * frames; ++i) {
        if (std::fabs(interleavedStereo[i]) > soundLevel)
            return std::int64_t(i / 2);
    }
    return -1;
}

} // namespace

CardRecording::CardRecording(WavSpool &spool, SoundInput &input, CardStatus &status, std::int64_t frame)
    : m_spool(spool)
    , m_input(input)
    , m_status(status)
    , m_origin(frame)
    , m_overrunSeen(input.overrunFrames())
    , m_buffer(2 * bufferFrames, 0.0f)
{
    m_status.tailPending.store(false);
    m_status.gaps.store(0);
    m_status.roundTripFrames.store(-1);
    m_status.silent.store(false);
}

void CardRecording::playStarted(std::int64_t frame)
{
    if (m_playFrame >= 0)
        return;
    m_playFrame = frame;
    // The result starts once the playback's sound comes back through the input,
    // never before the playback: the spool converts from here on, and the cut
    // settled later moves that start forward.
    m_spool.markStartAt(frame - m_origin);
}

void CardRecording::block(std::int64_t blockStart, int frames, const float *played, int endFrame)
{
    if (m_playFrame >= 0 && m_outputOnset < 0 && played) {
        const std::int64_t onset = firstSound(played, std::size_t(frames));
        if (onset >= 0) {
            m_outputOnset = blockStart + onset;
            m_scanFrom = m_appended;
        }
    }
    if (m_playFrame >= 0 && m_endFrame < 0 && endFrame >= 0) {
        m_endFrame = blockStart + endFrame;
        m_status.tailPending.store(true);
    }
    const std::int64_t now = blockStart + frames;
    takeInput(now);
    settleCut(now);
    countGaps();
}

// Everything captured so far goes in, so the recording neither lags nor drifts
// behind the input; only what was there on entry, so a block always ends.
void CardRecording::takeInput(std::int64_t now)
{
    std::size_t pending = m_input.available();
    if (pending == 0) {
        fillTo(now - stallFrames);
        return;
    }
    // The input's first frames were captured just before now: what comes before
    // them, from the recording's start, was never delivered.
    if (!m_delivered) {
        fillTo(now - std::int64_t(pending));
        m_delivered = true;
    }
    while (pending > 0) {
        const std::size_t frames = m_input.read(m_buffer.data(), std::min(pending, bufferFrames));
        if (frames == 0)
            break;
        append(m_buffer.data(), frames);
        pending -= frames;
    }
    // Lost after what the ring held.
    const std::uint64_t overrun = m_input.overrunFrames();
    if (overrun > m_overrunSeen) {
        appendSilence(std::int64_t(overrun - m_overrunSeen));
        m_overrunSeen = overrun;
    }
}

void CardRecording::append(const float *interleavedStereo, std::size_t frames)
{
    if (m_outputOnset >= 0 && m_inputOnset < 0 && m_appended >= m_scanFrom) {
        const std::int64_t onset = firstSound(interleavedStereo, frames);
        if (onset >= 0)
            m_inputOnset = m_appended + onset;
    }
    m_spool.append(interleavedStereo, frames);
    m_appended += std::int64_t(frames);
}

void CardRecording::fillTo(std::int64_t frame)
{
    appendSilence(frame - (m_origin + m_appended));
}

void CardRecording::appendSilence(std::int64_t frames)
{
    if (frames <= 0)
        return;
    if (m_silenceCount > 0 && m_silences[m_silenceCount - 1].end == m_appended)
        m_silences[m_silenceCount - 1].end += frames;
    else if (m_silenceCount < m_silences.size())
        m_silences[m_silenceCount++] = {m_appended, m_appended + frames};
    else
        m_silences.back().end = m_appended + frames;
    std::fill(m_buffer.begin(), m_buffer.end(), 0.0f);
    for (std::int64_t left = frames; left > 0;) {
        const std::size_t n = std::size_t(std::min<std::int64_t>(left, bufferFrames));
        m_spool.append(m_buffer.data(), n);
        left -= std::int64_t(n);
    }
    m_appended += frames;
}

// The result starts where the file's time zero came back through the input and
// is as long as a result of the synthesiser.
void CardRecording::settleCut(std::int64_t now)
{
    if (m_playFrame < 0)
        return;
    if (m_start < 0) {
        if (m_inputOnset >= 0) {
            m_start = m_inputOnset - (m_outputOnset - m_playFrame);
            m_status.roundTripFrames.store(m_origin + m_inputOnset - m_outputOnset);
        } else {
            // Nothing played came back (a silent file, an input that does not
            // hear the output): the result starts with the playback.
            const std::int64_t lastChance = std::max(m_endFrame, m_outputOnset);
            if (lastChance < 0 || now < lastChance + longestRoundTrip)
                return;
            m_start = m_playFrame - m_origin;
            // The synthesiser played sound and the input heard none of it.
            m_status.silent.store(m_outputOnset >= 0);
        }
        m_startLost = m_start < 0;
        m_start = std::max<std::int64_t>(m_start, 0);
        m_spool.markStartAt(m_start);
    }
    if (m_endFrame >= 0 && m_end < 0) {
        // Settled late (nothing came back), the end may lie behind what was
        // recorded already: the result is cut there all the same.
        m_end = m_start + (m_endFrame - m_playFrame) + resultTailFrames;
        m_spool.endAt(m_end);
    }
    if (m_end >= 0 && m_spool.complete())
        m_status.tailPending.store(false);
}

void CardRecording::countGaps()
{
    if (m_playFrame < 0)
        return;
    const std::int64_t start = m_start >= 0 ? m_start : std::max<std::int64_t>(m_playFrame - m_origin, 0);
    const std::int64_t end = m_end >= 0 ? m_end : std::numeric_limits<std::int64_t>::max();
    int gaps = m_startLost ? 1 : 0;
    for (std::size_t i = 0; i < m_silenceCount; ++i) {
        if (m_silences[i].end > start && m_silences[i].begin < end)
            ++gaps;
    }
    m_status.gaps.store(gaps);
}

} // namespace media
