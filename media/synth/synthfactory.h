#pragma once

#include "media/synth/soundfont.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace media {

class SoundFontFile;
class Synthesizer;
struct SynthSetup;

// The SoundFont loading thread. It opens and loads the SoundFont as soon as it
// is made, so the window never waits for it, and then keeps one fresh
// synthesiser ready for the next opened file. Every synthesiser reads the file
// opened then (FluidSynth shares the loaded samples between the synthesisers of
// one file, so a new one costs only the preset tables). Old
// synthesisers are destroyed on this thread too, away from the engine's. The
// next spare is made once the synthesiser it will replace has been given back,
// so that no more than two sets of preset tables are alive at a time, unless
// someone is already waiting for it.
//
// A synthesiser that cannot be made (memory) fails the one file waiting for it,
// if any; the files after it get a new attempt.
//
// Another SoundFont may be asked for (load()): it loads on this thread too,
// opened once, and the synthesisers handed out from then on play it.
class SynthFactory {
public:
    using Maker = std::function<std::unique_ptr<Synthesizer>(std::shared_ptr<const SoundFontFile>, int sampleRate)>;

    // stateChanged is called on the loading thread, once the state has settled;
    // it must return at once and not call back into the factory. make makes
    // each synthesiser (Synthesizer::create unless a test fails some).
    SynthFactory(SoundFontSearch search, int sampleRate, std::function<void(SoundFontState)> stateChanged = {},
                 Maker make = {});
    ~SynthFactory();

    SynthFactory(const SynthFactory &) = delete;
    SynthFactory &operator=(const SynthFactory &) = delete;

    // Ends the thread: a load under way is finished first (FluidSynth cannot
    // interrupt one), everything held is destroyed. Later calls to take() give null.
    void stop();

    SoundFontState state() const { return m_state.load(); }
    // The SoundFont in use, or every place looked at when there is none.
    SoundFontSearch search() const;

    // Loads search.path in place of the SoundFont in use. Meanwhile state() is
    // Loading, take() waits and stateChanged is not called; a later call
    // overrides an earlier one that has not settled yet. Once it is loaded, it
    // is in use. One that cannot be loaded changes nothing but refused(),
    // which then names it: the SoundFont before, or its absence, stays.
    void load(SoundFontSearch search);
    // The SoundFont of the last load() when it could not be loaded; empty
    // while one loads and once one has loaded.
    QString refused() const;
    // Once the first SoundFont settled Unusable: the one that could not be
    // opened or loaded, search().path or, of SoundFonts stacked, the first
    // one that cannot be opened or loaded on its own. Empty otherwise.
    QString unusable() const;
    // The SoundFont file in use, that the synthesisers made from now on read,
    // over those stacked under it; null until one has loaded.
    std::shared_ptr<const SoundFontFile> soundFontFile() const;

    // Waits while the SoundFont is loading, then returns the state it settled in.
    SoundFontState waitUntilSettled();
    // Waits for the SoundFont if needed, then hands over a synthesiser that has
    // never rendered; null when there is no usable SoundFont.
    std::shared_ptr<Synthesizer> take();
    // Waits for the SoundFont if needed, then makes a synthesiser on the
    // calling thread from the SoundFont in use, so that threads
    // that render without a clock each make their own at once rather than
    // queue for this thread's one spare. The spare is left in place: while it
    // lives FluidSynth keeps the SoundFont's samples loaded for the others.
    // Null when there is no usable SoundFont or the synthesiser cannot be
    // made; give it back by dispose() like one taken. With a setup, one made
    // for it (Synthesizer::create).
    std::shared_ptr<Synthesizer> make(const SynthSetup &setup);
    std::shared_ptr<Synthesizer> make();
    // From any thread: the synthesiser is destroyed on the loading thread.
    void dispose(std::shared_ptr<Synthesizer> synth);

private:
    void run();
    // Opens and loads `search` while unlocked; settles unless another load
    // was asked for meanwhile. The SoundFont in use changes only on success.
    void loadRequested(std::unique_lock<std::mutex> &lock);
    // With m_mutex held; the waiters are to be woken after.
    void settle(SoundFontState state);
    bool spareWanted() const;
    // Of the SoundFonts of `search`, that could not be used together: the
    // first one that cannot be used alone either.
    QString firstUnusable(const SoundFontSearch &search) const;

    SoundFontSearch m_search; // guarded by m_mutex
    const int m_sampleRate;
    const std::function<void(SoundFontState)> m_stateChanged;
    const Maker m_make;

    std::atomic<SoundFontState> m_state{SoundFontState::Loading};
    mutable std::mutex m_mutex;
    // A load asked for and not yet under way, the first one at construction.
    std::optional<SoundFontSearch> m_requested;
    // The state to fall back to when a load fails: the one before it.
    SoundFontState m_settled = SoundFontState::Loading;
    QString m_refused;
    QString m_unusable;
    // The SoundFont in use, opened once per load, set before the state is
    // Loaded; written by the loading thread only.
    std::shared_ptr<const SoundFontFile> m_soundFont;
    std::condition_variable m_changed;
    bool m_quit = false;
    bool m_spareFailed = false; // an attempt made for a waiting take() failed; the next one to wake gets null
    bool m_idleAfterFailure = false; // an attempt nobody waited for failed; no new one until someone waits
    int m_handedOut = 0; // taken and not yet disposed
    int m_waiting = 0; // callers of take() waiting for a spare
    std::shared_ptr<Synthesizer> m_spare;
    std::vector<std::shared_ptr<Synthesizer>> m_trash;
    std::thread m_thread;
};

} // namespace media
