#pragma once

#include "media/devices/outputvolume.h"

#include <QStringList>

namespace fakes {

// Records the volume calls, in order, as "waveOutSetVolume(0, 0xFFFFFFFF)",
// and keeps the last volume set on each output (both start at full).
class FakeVolume : public media::OutputVolume {
public:
    void waveOutSetVolume(quint16 deviceId, quint32 volume) override;
    void midiOutSetVolume(quint16 deviceId, quint32 volume) override;

    const QStringList &calls() const { return m_calls; }
    void clearCalls() { m_calls.clear(); }
    // Also append every call to `journal`.
    void setJournal(QStringList *journal) { m_journal = journal; }
    quint32 waveVolume() const { return m_wave; }
    quint32 midiVolume() const { return m_midi; }

private:
    QStringList m_calls;
    QStringList *m_journal = nullptr;
    quint32 m_wave = 0xFFFFFFFF;
    quint32 m_midi = 0xFFFFFFFF;
};

} // namespace fakes
