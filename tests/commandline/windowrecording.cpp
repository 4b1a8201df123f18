// Not a test: the window's recording of one file on the hand-driven clock, for
// the test that compares it with the command line's result.
//
//   midiwav_windowrecording SOURCE TEMPLATE RESULT
//
// Exit status 0 when the file played to its end and the result was saved.
//
// A process of its own because that test starts the command line as a child,
// and a child is started with clone(CLONE_VM | CLONE_VFORK): under
// ThreadSanitizer the child runs the sanitizer's after-fork bookkeeping on the
// very memory and thread state of its parent, whose main thread is left with its
// locks unseen (and its own reports muted) for the rest of the process. An engine
// run there afterwards is reported as racing with its own requests. Here the
// engine runs in a process that starts no other.
#include "mediatestkit.h"

#include <QCoreApplication>
#include <QFile>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 4)
        return 2;
    return mediatest::convertByHand(QFile::decodeName(argv[1]), QFile::decodeName(argv[2]), QFile::decodeName(argv[3]))
        ? 0
        : 1;
}
