#pragma once

#include <QtGlobal>

namespace media {

// The gains of the program's own wave output and synthesiser output; the system
// mixer is never touched. A volume holds the left channel in its low 16 bits and
// the right channel in its high 16 bits, 0 silent and 0xFFFF full.
class OutputVolume {
public:
    // The recorder's playback and the synthesiser's monitor.
    static constexpr quint16 waveDevice = 0;
    static constexpr quint16 midiDevice = 1;
    static constexpr quint32 full = 0xFFFFFFFFu;

    virtual ~OutputVolume() = default;
    virtual void waveOutSetVolume(quint16 deviceId, quint32 volume) = 0;
    virtual void midiOutSetVolume(quint16 deviceId, quint32 volume) = 0;
};

} // namespace media
