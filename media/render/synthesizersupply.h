#pragma once

#include <memory>

namespace media {

class SynthFactory;
class Synthesizer;
struct SynthSetup;

// The synthesisers of one thread's renderings, one after another, each as
// new. The last one is kept and, when it renders the plain mix, renewed for
// the next rendering: that costs far less than making one and gives the same
// samples. It is given back to the factory only once the next one is made, so
// that FluidSynth never finds its SoundFont unused between two files and frees
// the samples it would have to read again. Used by one thread.
class SynthesizerSupply {
public:
    explicit SynthesizerSupply(SynthFactory &factory)
        : m_factory(factory)
    {
    }
    ~SynthesizerSupply();

    SynthesizerSupply(const SynthesizerSupply &) = delete;
    SynthesizerSupply &operator=(const SynthesizerSupply &) = delete;

    // A synthesiser that has never rendered, or renewed, made for `setup`;
    // null when the factory gives none. The one given before is no longer
    // used by then.
    std::shared_ptr<Synthesizer> next(const SynthSetup &setup);
    std::shared_ptr<Synthesizer> next();

private:
    SynthFactory &m_factory;
    std::shared_ptr<Synthesizer> m_last;
};

} // namespace media
