/*
 * Writes each call as text to its own log and any journal, then keeps the volume only if the id
 * equals that output's device constant; other ids are logged but change nothing.
 */
#include "tests/fakes/fakevolume.h"

namespace fakes {

namespace {
QString call(const char *name, quint16 deviceId, quint32 volume)
{
    // Volume 255 is written as 0x000000FF.
    return QStringLiteral("%1(%2, 0x%3)")
        .arg(QLatin1String(name))
        .arg(deviceId)
        .arg(QString::number(volume, 16).toUpper().rightJustified(8, QLatin1Char('0')));
}
} // namespace

void FakeVolume::waveOutSetVolume(quint16 deviceId, quint32 volume)
{
    m_calls.append(call("waveOutSetVolume", deviceId, volume));
    if (m_journal)
        m_journal->append(m_calls.last());
    if (deviceId == waveDevice)
        m_wave = volume;
}

void FakeVolume::midiOutSetVolume(quint16 deviceId, quint32 volume)
{
    m_calls.append(call("midiOutSetVolume", deviceId, volume));
    if (m_journal)
        m_journal->append(m_calls.last());
    if (deviceId == midiDevice)
        m_midi = volume;
}

} // namespace fakes
