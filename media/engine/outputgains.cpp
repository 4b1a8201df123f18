/*
 * Keeps each device's volume in one atomic word, so left and right change together.
 */
#include "media/engine/outputgains.h"

namespace media {

void OutputGains::waveOutSetVolume(quint16 deviceId, quint32 volume)
{
    // Relaxed is enough: no other data is published with it.
    if (deviceId == waveDevice)
        m_wave.store(volume, std::memory_order_relaxed);
}

void OutputGains::midiOutSetVolume(quint16 deviceId, quint32 volume)
{
    if (deviceId == midiDevice)
        m_midi.store(volume, std::memory_order_relaxed);
}

} // namespace media
