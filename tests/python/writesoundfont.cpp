// Not a test: writes the tiny SoundFont of the synthesiser's tests (a sine
// as the piano, bank 0 program 0) into the file named, for the module's
// tests to stack over another.
#include "tests/midi/soundfontbuilder.h"

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 2)
        return 2;
    const miditest::Bytes bytes = miditest::tinySoundFont(0, 0);
    std::FILE *file = std::fopen(argv[1], "wb");
    if (!file)
        return 1;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written ? 0 : 1;
}
