#pragma once

#include <QString>

#include <optional>

namespace conversion {

struct Variables;

// Template file name for the chosen options: "m" or "s", "8" or "16", then the
// rate ("11.wav", "22.wav", "32.wav", "44.wav", or "48.wav" when no rate button
// is chosen). option1 is Mono, option4 16 bits, option5 to option8 11 to 44 KHz.
QString choixech(bool option1, bool option4, bool option5, bool option6, bool option7, bool option8);

// Result name of a source file name (no directory): everything up to and
// including its last "." followed by `extension` ("wav" for the window);
// nothing when the name has no ".".
std::optional<QString> resultName(const QString &sourceFileName, const QString &extension = QStringLiteral("wav"));

// Whole seconds of a length in milliseconds; a negative length counts as none.
qint64 lengthSeconds(qint64 milliseconds);

// The one length rule of the window and the command line: a file is converted
// when it lasts at least a second and at most 60 whole minutes (60 minutes 59
// seconds is still taken). No length, or a negative one, is empty.
enum class LengthVerdict { Accepted, Empty, TooLong };
LengthVerdict judgeLength(qint64 seconds);
bool lengthAccepted(qint64 seconds);
// A source read whole, by the same rule: a file of no bytes is empty, and
// bytes that are not a MIDI file (no length) are unreadable.
enum class SourceVerdict { Accepted, Unreadable, Empty, TooLong };
SourceVerdict judgeSource(qint64 bytes, std::optional<qint64> lengthMs);

// The one count of minutes and seconds: m and s, then stm and sts, each "0"
// then the digit below 10 and all the digits from 10 on. The texts come from
// the full count, so a length beyond the 16-bit counters shows as what it is;
// m saturates.
void calctemps(Variables &vars, qint64 seconds);

// Label2 during a conversion: short names centred by leading spaces, long ones
// cut to 20 characters.
QString nameLabelConversion(const QString &name);
// Label2 while listening: the same, with the first letter of a long name raised.
QString nameLabelListening(const QString &name);

QString elapsedTextConversion(const QString &stm, const QString &sts);
QString elapsedTextListening(const QString &stm, const QString &sts);
QString durationText(const QString &stm, const QString &sts);

} // namespace conversion
