#pragma once

#include "media/devices/outputvolume.h"

#include <atomic>

namespace media {

// The program's two output volumes: wave device 0 (the recorder's playback) and
// MIDI device 1 (the synthesiser's monitor). Set from the user-interface thread,
// read by the engine thread at every block. Other device numbers are ignored.
class OutputGains final : public OutputVolume {
public:
    void waveOutSetVolume(quint16 deviceId, quint32 volume) override;
    void midiOutSetVolume(quint16 deviceId, quint32 volume) override;

    quint32 waveVolume() const { return m_wave.load(std::memory_order_relaxed); }
    quint32 midiVolume() const { return m_midi.load(std::memory_order_relaxed); }

    // The left (low 16 bits) and right (high 16 bits) gains of a volume, 0 to 1.
    static float leftGain(quint32 volume) { return float(volume & 0xFFFFu) / 65535.0f; }
    static float rightGain(quint32 volume) { return float(volume >> 16) / 65535.0f; }

private:
    std::atomic<quint32> m_wave{full};
    std::atomic<quint32> m_midi{full};
};

} // namespace media
