/*
 * Sets up a conversion on fake devices in a temporary folder, and gives tests short ways to queue
 * sources, drive playback and read back results. The constructor creates the folders, brings the
 * fakes to their starting state and only then attaches the journal and creates the conversion. The
 * other methods work on those shared fakes and on paths taken from the conversion's own variables.
 * Set-up errors and a run that does not end are thrown as std::runtime_error.
 */
#include "tests/conversion/harness.h"

#include <QDir>
#include <QFile>

#include <stdexcept>

namespace conversion::testing {

Harness::Harness()
{
    if (!root.isValid())
        throw std::runtime_error("no temporary folder");
    const QString base = root.path() + QStringLiteral("/");
    const QString chemin = base + QStringLiteral("bin/");
    sourcesDir = base + QStringLiteral("midi/");
    QDir().mkpath(chemin + QStringLiteral("Wav"));
    QDir().mkpath(sourcesDir);

    // The sequencer and the synthesiser as the start-up leaves them.
    sequencer.setNotify(false);
    sequencer.setWait(false);
    sequencer.clearCalls();
    volume.midiOutSetVolume(media::OutputVolume::midiDevice, quietMidi);
    volume.clearCalls();
    // Attached after the set-up calls above, so those leave no entry in the journal.
    sequencer.setJournal(&journal, QStringLiteral("MMControl1."));
    recorder.setJournal(&journal, QStringLiteral("MMControl2."));
    volume.setJournal(&journal);
    controls.journal = &journal;
    controls.clock = &clock;
    controls.setOptions(true, false, 22);
    controls.enabled[static_cast<int>(Button::Abandon)] = false;
    controls.enabled[static_cast<int>(Button::Ecouter)] = false;

    conversion = std::make_unique<Conversion>(controls, sequencer, recorder, volume, clock);
    // These variables belong to the conversion, so they can be set only once it exists.
    vars().chemin = chemin;
    vars().chsamp = base;
    controls.onCloseMainWindow = [this] { conversion->unload(); };
}

QString Harness::sourcePath(const QString &name) const
{
    return sourcesDir + name;
}

QString Harness::addSource(const QString &name, qint32 milliseconds)
{
    const QString path = sourcePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write("MThd") != 4)
        throw std::runtime_error("cannot create a source file");
    // The length is registered under the very path appended to the list, since the four bytes
    // written hold none.
    sequencer.setLength(path, milliseconds);
    controls.list.append(path);
    return path;
}

QString Harness::addMissingSource(const QString &name)
{
    const QString path = sourcePath(name);
    controls.list.append(path);
    return path;
}

void Harness::runToEnd()
{
    // Ending one playback may start the next, so isPlaying() is read again each round.
    for (int i = 0; i < 1000 && sequencer.isPlaying(); ++i)
        endPlayback();
    if (sequencer.isPlaying())
        throw std::runtime_error("the run does not end");
}

void Harness::ticks(int count)
{
    for (int i = 0; i < count; ++i)
        sequencer.tick();
}

QString Harness::wavPath(const QString &resultName) const
{
    return chemin() + QStringLiteral("Wav/") + resultName;
}

QStringList Harness::results() const
{
    // Hidden entries and subfolders count too, so a stray file shows up; sorting by name allows
    // exact comparison.
    return QDir(chemin() + QStringLiteral("Wav"))
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

QByteArray Harness::result(const QString &resultName) const
{
    QFile file(wavPath(resultName));
    // A missing file and an empty one give the same empty result.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

QByteArray Harness::recording(int number, const QString &templateName)
{
    return fakes::FakeRecorder::recordingText(number, templatePath(templateName));
}

QByteArray Harness::anomalyLog() const
{
    QFile file(chemin() + QStringLiteral("Anom.log"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

QString Harness::completion() const
{
    return QStringLiteral("Travail terminé. Résultat en ") + chemin() + QStringLiteral("Wav");
}

} // namespace conversion::testing
