/*
 * Builds a program folder, runs conversions in it by stepping a manual clock, and gives tests
 * small helpers to look at the files. The constructor ties the fake controls, the media and the
 * conversion together; convert then clicks, and advances time until the controls show the end of
 * the run. Set-up failures throw, while convert and writeFile report failure by returning false.
 */
#include "stackharness.h"

#include "conversion/variables.h"
#include "media/system/mediasystem.h"

#include <QDir>
#include <QFile>

#include <stdexcept>

namespace stacktest {

StackHarness::StackHarness()
    : m_savedTmpDir(qgetenv("TMPDIR"))
{
    if (!root.isValid())
        throw std::runtime_error("no temporary folder");
    for (const QString &folder : {binDir(), spoolDir(), root.filePath(QStringLiteral("midi"))}) {
        if (!QDir().mkpath(folder))
            throw std::runtime_error("cannot make the program's folders");
    }
    if (!QFile::link(QStringLiteral(MIDIWAV_TEMPLATE_DIR), root.filePath(QStringLiteral("EchWav"))))
        throw std::runtime_error("cannot reach the templates");
    // Set only now, after the members are built, so root itself lies in the caller's temporary
    // folder and not in the spool.
    qputenv("TMPDIR", QFile::encodeName(spoolDir()));
    if (media.system->waitForSoundFont() != media::SoundFontState::Loaded)
        throw std::runtime_error("the small SoundFont does not load");

    controls.clock = &media.clock;
    controls.onProcessEvents = [this] { media.deliver(); };
    controls.setOptions(true, false, 22);
    conversion = std::make_unique<conversion::Conversion>(controls, media.sequencer(), media.recorder(),
                                                          media.system->outputVolume(), media.clock);
    conversion->variables().chemin = binDir() + QStringLiteral("/");
    conversion->variables().chsamp = root.path() + QStringLiteral("/");
    // As the program does once the conversion has its folders.
    media.system->setRecordingFolder(conversion->resultsFolder());
}

StackHarness::~StackHarness()
{
    // The conversion goes first, while the controls and media it was given still exist and TMPDIR
    // still names the spool.
    conversion.reset();
    if (m_savedTmpDir.isEmpty())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", m_savedTmpDir);
}

QString StackHarness::writeSource(const QString &name, std::uint32_t ms)
{
    const QString path = root.filePath(QStringLiteral("midi/") + name);
    // Ticks of a millisecond.
    const std::vector<mediatest::Message> chord = {
        {0, {0xC0, 0}}, {0, {0x90, 60, 100}}, {0, {0x90, 64, 90}}, {ms, {0x80, 60, 0}}, {ms, {0x80, 64, 0}}};
    if (!mediatest::writeMidi(path, chord, 500, ms))
        throw std::runtime_error("cannot write a MIDI file");
    return path;
}

QString StackHarness::writeBadSource(const QString &name)
{
    const QString path = root.filePath(QStringLiteral("midi/") + name);
    if (!writeFile(path, "MThd, then nothing"))
        throw std::runtime_error("cannot write a MIDI file");
    return path;
}

// The bound is 5 s of clock time for each source plus 5 s: two sources allow 300 steps of 50 ms,
// or 15 s. False means it ran out first. The end is tested before each step, so a run that ends
// within the click takes none.
bool StackHarness::convert(const QStringList &sources)
{
    // As the window's start-up does.
    QDir().mkpath(wavDir());
    controls.list = sources;
    conversion->convertirClick();
    // Files of a few seconds with their pause: a generous bound in hand-clock time.
    for (int step = 0; step < 100 * sources.size() + 100 && !runEnded(); ++step)
        media.advanceMs(50);
    // What the engine let go of is destroyed here.
    media.deliver();
    return runEnded();
}

// The end of a run, however it ends, enables "Ecouter" again.
bool StackHarness::runEnded() const
{
    return controls.buttonEnabled(conversion::Button::Ecouter);
}

QString StackHarness::completion() const
{
    // No separator is added before Wav, so chemin must end with a slash, as the constructor sets
    // it.
    return QStringLiteral("Travail terminé. Résultat en ") + conversion->variables().chemin + QStringLiteral("Wav");
}

QStringList entries(const QString &folder)
{
    // Hidden and system entries count too, so a leftover dot file shows up; sorting by name lets
    // tests compare with a fixed list.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

QByteArray contents(const QString &path)
{
    QFile file(path);
    // An unreadable file and an empty one both give an empty array.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // QFile buffers writes, so the flush is what brings an error such as a full disk into the
    // result.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush();
}

} // namespace stacktest
