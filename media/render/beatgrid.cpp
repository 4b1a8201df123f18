/*
 * Turns a tempo map and time signatures into labelled beats, each with its frame, bar and place in
 * the bar. The outer loop walks the signatures and the inner one the beats under each, while a
 * single tempo index moves only forward, shared by both. It therefore relies on both lists being
 * sorted by quarter. Listing stops at the first beat that falls on or after the last frame.
 */
#include "media/render/beatgrid.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace media {

namespace {

// 12000 beats a minute: no music beats quicker.
constexpr double shortestBeatUs = 5000;
constexpr double microsecondsPerMinute = 60e6;
// Beats counted exactly in a double, far more than any result holds.
constexpr double mostBeats = 9e15;

// Adds the default entry only when the list is empty or starts after quarter 0, so the result has
// at least one element and indexing it at 0 is valid.
template<typename Point>
std::vector<Point> fromTheStart(const std::vector<Point> &points, const Point &before)
{
    std::vector<Point> all;
    all.reserve(points.size() + 1);
    if (points.empty() || points.front().quarter > 0)
        all.push_back(before);
    all.insert(all.end(), points.begin(), points.end());
    return all;
}

} // namespace

std::vector<BeatLabel> beatGrid(const std::vector<TempoChange> &tempoMap,
                                const std::vector<TimeSignature> &timeSignatures, int rate, std::int64_t frames)
{
    const std::vector<TempoChange> tempos = fromTheStart(tempoMap, TempoChange{});
    const std::vector<TimeSignature> signatures = fromTheStart(timeSignatures, TimeSignature{});
    constexpr double never = std::numeric_limits<double>::infinity();
    std::vector<BeatLabel> beats;
    std::size_t t = 0;
    std::int64_t bar = 1;
    for (std::size_t s = 0; s < signatures.size(); ++s) {
        const TimeSignature &signature = signatures[s];
        const double end = s + 1 < signatures.size() ? signatures[s + 1].quarter : never;
        // Another signature at the same place stands instead.
        if (end <= signature.quarter)
            continue;
        // Length of a beat in quarters: 4.0 / 8 gives 0.5 for 6/8.
        const double length = 4.0 / signature.denominator;
        std::int64_t k = 0; // beats since the signature
        for (;;) {
            // Multiplied out from the signature rather than summed beat by beat, so rounding
            // errors do not pile up.
            const double quarter = signature.quarter + double(k) * length;
            if (quarter >= end)
                break;
            while (t + 1 < tempos.size() && tempos[t + 1].quarter <= quarter)
                ++t;
            const TempoChange &tempo = tempos[t];
            // At 500000 µs per quarter and a rate of 48000, quarter 1 falls on frame 24000.
            const double at =
                std::floor((double(tempo.timeUs) + (quarter - tempo.quarter) * tempo.usPerQuarter) * rate / 1e6 + 0.5);
            if (at >= double(frames))
                return beats;
            if (length * tempo.usPerQuarter < shortestBeatUs) {
                // On to the next tempo, or the next signature.
                const double next = t + 1 < tempos.size() ? tempos[t + 1].quarter : end;
                // The first beat at or after the next change. With no change left this is infinite
                // and the listing ends; a tempo of 0 also comes this way, so the division below
                // never meets it.
                const double skipped = std::ceil((next - signature.quarter) / length);
                if (!(skipped < mostBeats))
                    return beats;
                k = std::max(k + 1, std::int64_t(skipped));
                continue;
            }
            beats.push_back(BeatLabel{std::int64_t(at), bar + k / signature.numerator, int(k % signature.numerator) + 1,
                                      signature.numerator, signature.denominator,
                                      microsecondsPerMinute / tempo.usPerQuarter});
            ++k;
        }
        // A bar cut short still counts: 6 beats of 4/4 take (6 + 3) / 4 = 2 bars.
        bar += (k + signature.numerator - 1) / signature.numerator;
    }
    return beats;
}

} // namespace media
