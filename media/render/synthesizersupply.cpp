/*
 * Hands out one synthesiser at a time, trying to renew the last before asking the factory for
 * another.
 */
#include "media/render/synthesizersupply.h"

#include "media/synth/synthesizer.h"
#include "media/synth/synthfactory.h"

namespace media {

SynthesizerSupply::~SynthesizerSupply()
{
    m_factory.dispose(std::move(m_last));
}

std::shared_ptr<Synthesizer> SynthesizerSupply::next(int groups)
{
    // A synthesiser of groups is never renewed.
    if (groups == 0 && m_last && m_last->renew())
        return m_last;
    std::shared_ptr<Synthesizer> made = m_factory.make(groups);
    // When none is made, the last stays held for a later call to renew.
    if (made) {
        m_factory.dispose(std::move(m_last));
        m_last = made;
    }
    return made;
}

} // namespace media
