#pragma once

#include "conversion/conversion.h"
#include "mediatestkit.h"
#include "tests/fakes/fakecontrols.h"

#include <QByteArray>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdint>
#include <memory>

namespace stacktest {

// The conversion with fake controls over the real engine and devices, on the
// hand-driven clock with the small SoundFont: every byte of a result is
// written as the program writes it, without a window and in no real time.
//
// Lays out a program folder of its own: `chemin` is root/bin/, the templates
// root/EchWav (the build's), the sources root/midi/, and the temporary folder
// (TMPDIR, which nothing should need) root/spool/, each empty until a test
// puts something there, so that a test can mount a file system on it first.
// Recordings are kept in the results' folder, root/bin/Wav/, as the program
// keeps them.
class StackHarness {
public:
    StackHarness();
    ~StackHarness();

    StackHarness(const StackHarness &) = delete;
    StackHarness &operator=(const StackHarness &) = delete;

    // A MIDI file of a chord `ms` long, or one the reader refuses.
    QString writeSource(const QString &name, std::uint32_t ms = 1500);
    QString writeBadSource(const QString &name);

    // Converts the selection; true once the run has ended.
    bool convert(const QStringList &sources);
    bool runEnded() const;
    // The blue end of a run that wrote everything.
    QString completion() const;

    QString binDir() const { return root.path() + QStringLiteral("/bin"); }
    QString wavDir() const { return binDir() + QStringLiteral("/Wav"); }
    QString spoolDir() const { return root.path() + QStringLiteral("/spool"); }
    QString anomalyLogPath() const { return binDir() + QStringLiteral("/Anom.log"); }

    QTemporaryDir root;
    mediatest::ManualMedia media;
    fakes::FakeControls controls;
    std::unique_ptr<conversion::Conversion> conversion;

private:
    QByteArray m_savedTmpDir;
};

// Names in a folder, without "." and "..".
QStringList entries(const QString &folder);
QByteArray contents(const QString &path);
bool writeFile(const QString &path, const QByteArray &bytes);

} // namespace stacktest
