#pragma once

#include "conversion/conversion.h"
#include "media/devices/clock.h"
#include "tests/fakes/fakecontrols.h"
#include "tests/fakes/fakedevice.h"
#include "tests/fakes/fakevolume.h"

#include <QByteArray>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace conversion::testing {

// The conversion with fake controls, fake devices and a hand-driven clock, in
// the state the window leaves after a normal start-up: Mono, 8 bits, 22 KHz,
// "Abandon" and "Ecouter" disabled, the sequencer's Notify and Wait False, the
// MIDI volume lowered to `quietMidi`, the program directory `chemin` in a
// temporary folder with its "Wav" folder, templates expected in its parent.
// Every call on the devices, the volumes and the controls also goes, in order,
// to `journal`. Closing the main window runs the unload, as the window does.
class Harness {
public:
    static constexpr quint32 quietMidi = 0x2D2D2D2D;

    Harness();

    // Creates a MIDI file (its content does not matter to the fakes) whose
    // length the sequencer will read, and appends its path to the list.
    QString addSource(const QString &name, qint32 milliseconds);
    // A path in the sources' folder that does not exist, appended to the list.
    QString addMissingSource(const QString &name);
    QString sourcePath(const QString &name) const;

    // Ends the current playback as the sequencer does; its handler runs the
    // pause and moves on to the next file.
    void endPlayback() { sequencer.finishPlayback(); }
    // Ends every playback until the run is over (at most 1000 files).
    void runToEnd();
    void ticks(int count);

    QString wavPath(const QString &resultName) const;
    // The names in the "Wav" folder, and what the fake recorder wrote in one.
    QStringList results() const;
    QByteArray result(const QString &resultName) const;
    // What a result holds when it is the `number`th recording of the run's
    // recorder (from 1), in the format of the template named `templateName`.
    QByteArray recording(int number, const QString &templateName = QStringLiteral("m822.wav"));
    QString templatePath(const QString &templateName)
    {
        return vars().chsamp + QStringLiteral("EchWav/") + templateName;
    }
    QByteArray anomalyLog() const;
    QString completion() const;

    QTemporaryDir root;
    QString sourcesDir;
    fakes::FakeControls controls;
    fakes::FakeSequencer sequencer;
    fakes::FakeRecorder recorder;
    fakes::FakeVolume volume;
    media::ManualClock clock;
    QStringList journal;
    std::unique_ptr<Conversion> conversion;
    Variables &vars() { return conversion->variables(); }
    QString chemin() const { return conversion->variables().chemin; }
};

} // namespace conversion::testing
