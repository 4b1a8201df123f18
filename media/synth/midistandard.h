#pragma once

#include <cstdint>
#include <span>

namespace media {

// The standard a file declares by its reset messages, which decides how its
// bank selects read: None when it has none.
enum class MidiStandard { None, Gm, Gs, Xg };

// What a system-exclusive message (without its F0 and F7 bytes) means to the
// player, which carries these out itself on the port it was sent on; the
// others go to FluidSynth as they are.
struct SysexMeaning {
    enum class Kind {
        Other,
        // GM or GM2 System On (7E dd 09 01 or 03, for all devices or the
        // first: those FluidSynth itself takes for a reset), GS Reset (41 dd
        // 42 12 40 00 7F 00 cs) or the Sound Canvas' System Mode Set (41 dd 42
        // 12 00 00 7F mm cs), XG System On (43 1n 4C 00 00 7E 00).
        Reset,
        // GS "use for rhythm part" (41 dd 42 12 40 1x 15 mm cs): part x's
        // channel plays drums (mm 1 or 2) or not (mm 0).
        RhythmPart,
    };
    Kind kind = Kind::Other;
    MidiStandard standard = MidiStandard::None; // of a reset
    int channel = -1; // of a rhythm part, from 0 within its port
    bool drums = false; // of a rhythm part
};

// Roland messages whose checksum is wrong mean nothing, as on the modules.
SysexMeaning sysexMeaning(std::span<const std::uint8_t> message);

// The standard of a file whose resets are these, in playing order: the last
// GS or XG reset's, else GM when there is a GM reset.
MidiStandard standardAfter(MidiStandard sofar, MidiStandard reset);

} // namespace media
