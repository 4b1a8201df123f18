/*
 * Turns a result's notes and beats into CSV text. Both writers send every value through one row
 * builder, which puts the commas, quotes text where needed and gathers whole rows in memory before
 * handing them to the file. A writer puts its header, then one row for each label, and looks at
 * the outcome of the previous row before it starts the next, so that a failed write ends the work
 * early. The last flush writes the rows still in the buffer; without it, they would be lost.
 */
#include "media/render/labelfiles.h"

#include "media/files/filename.h"
#include "media/synth/stemlayout.h"
#include "media/wav/outputfile.h"

#include <QLocale>

#include <cmath>

namespace media {

namespace {

// Rows are gathered up to this much before each write.
constexpr qsizetype writeSize = 1 << 20;
constexpr int secondsDecimals = 6;
constexpr int bpmDecimals = 6;

// The rows of one file, written as they fill a buffer.
class CsvOutput {
public:
    // Holds a reference only: the file must outlive this object. There is no flush on destruction,
    // so the caller must call flush() after the last row.
    explicit CsvOutput(OutputFile &file)
        : m_file(file)
    {
    }
    // Quotes only where a comma, quote or line break calls for it: a,"b" is written as "a,""b""".
    // Empty text adds nothing but its separator, which keeps the columns after it in place.
    void field(const QByteArray &text)
    {
        separate();
        if (!text.contains(',') && !text.contains('"') && !text.contains('\n') && !text.contains('\r')) {
            m_text += text;
            return;
        }
        m_text += '"' + QByteArray(text).replace("\"", "\"\"") + '"';
    }
    void field(std::int64_t number)
    {
        separate();
        m_text += QByteArray::number(qint64(number));
    }
    // Divides as double, so frame 22050 at rate 44100 gives 0.500000. `rate` must not be zero.
    void seconds(std::int64_t frame, int rate)
    {
        separate();
        m_text += QByteArray::number(double(frame) / rate, 'f', secondsDecimals);
    }
    // Rounds first, then writes the fewest digits that read back as the same double: 120 stays
    // 120, without trailing zeros, and 116.95906432 at 6 decimals becomes 116.959064.
    void decimal(double value, int decimals)
    {
        separate();
        const double scale = std::pow(10.0, decimals);
        m_text += QString::number(std::round(value * scale) / scale, 'g', QLocale::FloatingPointShortest).toLatin1();
    }
    // False only when this row filled the buffer and writing it failed; a row that merely joins
    // the buffer gives true.
    bool endRow()
    {
        m_text += '\n';
        m_first = true;
        return m_text.size() < writeSize || flush();
    }
    // A short write counts as a failure. The buffer is emptied either way, so calling again after
    // false does not write those rows again.
    bool flush()
    {
        const bool written = m_file.write(m_text.constData(), m_text.size()) == m_text.size();
        m_text.clear();
        return written;
    }

private:
    // Must come before each field's text. A flag marks the row's start, since the buffer may still
    // hold earlier rows and its being empty says nothing about that.
    void separate()
    {
        if (!m_first)
            m_text += ',';
        m_first = false;
    }
    OutputFile &m_file;
    QByteArray m_text;
    bool m_first = true;
};

void header(CsvOutput &csv, std::initializer_list<const char *> names)
{
    for (const char *name : names)
        csv.field(QByteArray(name));
}

} // namespace

bool writeNotes(OutputFile &file, const Labels &labels, int rate, const std::vector<QString> &stemFiles)
{
    // Converted once for each preset rather than for each note; the indices stay those of
    // labels.presets.
    std::vector<QByteArray> presets;
    for (const std::string &name : labels.presets)
        presets.push_back(trackNameText(QByteArray::fromStdString(name)).toUtf8());
    CsvOutput csv(file);
    header(csv,
           {"onset", "offset", "pedal_offset", "onset_frame", "offset_frame", "pedal_offset_frame", "pitch", "velocity",
            "channel", "track", "program", "bank", "preset", "drum"});
    // The same test decides the stem field of each row below, so header and rows have equally many
    // columns.
    if (!stemFiles.empty())
        csv.field(QByteArray("stem"));
    bool written = csv.endRow();
    for (const NoteLabel &note : labels.notes) {
        if (!written)
            return false;
        csv.seconds(note.onset, rate);
        csv.seconds(note.offset, rate);
        csv.seconds(note.pedalOffset, rate);
        // The order here must follow the header's names, from onset_frame to bank.
        for (const std::int64_t number :
             {note.onset, note.offset, note.pedalOffset, std::int64_t(note.pitch), std::int64_t(note.velocity),
              std::int64_t(note.channel), std::int64_t(note.track), std::int64_t(note.program),
              std::int64_t(note.bank)})
            csv.field(number);
        // An index outside the list gives an empty field, so the row keeps its width.
        csv.field(note.preset >= 0 && std::size_t(note.preset) < presets.size() ? presets[std::size_t(note.preset)]
                                                                                : QByteArray());
        csv.field(std::int64_t(note.drum ? 1 : 0));
        if (!stemFiles.empty())
            csv.field(note.stem >= 0 && std::size_t(note.stem) < stemFiles.size()
                          ? pathBytes(fileNameOf(stemFiles[std::size_t(note.stem)]))
                          : QByteArray());
        written = csv.endRow();
    }
    // Nothing more is written once the last row has failed.
    return written && csv.flush();
}

bool writeBeats(OutputFile &file, const std::vector<BeatLabel> &beats, int rate)
{
    CsvOutput csv(file);
    header(csv, {"time", "frame", "bar", "beat", "numerator", "denominator", "bpm"});
    bool written = csv.endRow();
    for (const BeatLabel &beat : beats) {
        if (!written)
            return false;
        csv.seconds(beat.frame, rate);
        for (const std::int64_t number : {beat.frame, beat.bar, std::int64_t(beat.beat), std::int64_t(beat.numerator),
                                          std::int64_t(beat.denominator)})
            csv.field(number);
        csv.decimal(beat.bpm, bpmDecimals);
        written = csv.endRow();
    }
    return written && csv.flush();
}

} // namespace media
