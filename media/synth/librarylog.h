#pragma once

#include <QString>

#include <mutex>
#include <vector>

namespace media {

struct LibraryLogCallbacks;

// FluidSynth, and GLib for libinstpatch (FluidSynth's SoundFont reader), write
// their own English lines straight to standard error. While a LibraryLog lives
// their errors and warnings are held here instead, for the program to tell in
// its own messages, and their information and debug lines are dropped.
// The libraries log from any thread. One at a time.
class LibraryLog {
public:
    struct Line {
        QString library; // "FluidSynth", or the GLib domain
        QString text;
    };

    LibraryLog();
    // The libraries' own handlers come back.
    ~LibraryLog();

    LibraryLog(const LibraryLog &) = delete;
    LibraryLog &operator=(const LibraryLog &) = delete;

    // The lines held since the last call, oldest first.
    std::vector<Line> take();

private:
    friend struct LibraryLogCallbacks;
    void hold(Line line);

    std::mutex m_mutex;
    std::vector<Line> m_lines;
};

} // namespace media
