/*
 * Hands out one synthesiser after another, renewing the last where it can and otherwise asking the
 * factory for another.
 */
#include "media/render/synthesizersupply.h"

#include "media/synth/synthesizer.h"
#include "media/synth/synthfactory.h"

namespace media {

SynthesizerSupply::~SynthesizerSupply()
{
    m_factory.dispose(std::move(m_last));
}

std::shared_ptr<Synthesizer> SynthesizerSupply::next()
{
    return next(SynthSetup{});
}

std::shared_ptr<Synthesizer> SynthesizerSupply::next(const SynthSetup &setup)
{
    // A synthesiser of groups is never renewed.
    if (m_last && m_last->renew(setup))
        return m_last;
    std::shared_ptr<Synthesizer> made = m_factory.make(setup);
    // On null the last one stays held, and the next call tries to renew it again.
    if (made) {
        m_factory.dispose(std::move(m_last));
        m_last = made;
    }
    return made;
}

} // namespace media
