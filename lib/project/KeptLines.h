#pragma once

// Members of a document written again as the last save wrote them: each
// entry of a table whose value did not change since is given the text it
// was written as then, taken from the last text whole, so that a save of a
// document that changed little writes little anew.

#include "base/JsonValue.h"
#include "tune/Tune.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QStringView>

#include <bit>
#include <cstddef>
#include <optional>
#include <vector>

namespace vl::project {

// Whether a value is written as the same text as another: a number only
// where it is the same bit for bit, since numbers equal as numbers may be
// written otherwise (0 and -0), and anything else where it is equal.
inline bool writtenAlike(double a, double b)
{
    return std::bit_cast<quint64>(a) == std::bit_cast<quint64>(b);
}

inline bool writtenAlike(const std::optional<double> &a, const std::optional<double> &b)
{
    return a.has_value() == b.has_value() && (!a || writtenAlike(*a, *b));
}

inline bool writtenAlike(const QList<double> &a, const QList<double> &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (!writtenAlike(a[i], b[i]))
            return false;
    }
    return true;
}

inline bool writtenAlike(const std::optional<QList<double>> &a, const std::optional<QList<double>> &b)
{
    return a.has_value() == b.has_value() && (!a || writtenAlike(*a, *b));
}

inline bool writtenAlike(const QHash<qint32, double> &a, const QHash<qint32, double> &b)
{
    if (a.size() != b.size())
        return false;
    for (auto it = a.cbegin(); it != a.cend(); ++it) {
        const auto other = b.constFind(it.key());
        if (other == b.cend() || !writtenAlike(it.value(), other.value()))
            return false;
    }
    return true;
}

// Every member as == compares it, its numbers bit for bit besides (a NaN
// is then never alike, and is written anew).
inline bool writtenAlike(const tune::TuneValue &a, const tune::TuneValue &b)
{
    return writtenAlike(a.scalarValue, b.scalarValue) && writtenAlike(a.arrayValues, b.arrayValues) && a == b;
}

template <typename Value>
bool writtenAlike(const Value &a, const Value &b)
{
    return a == b;
}

// The value an entry was written from held as `value`: a text or list the
// two share already is left as it is, so that a value written anew whose
// name did not change touches no count of its sharers.
inline void holdWritten(QString &held, const QString &value)
{
    if (!held.isSharedWith(value))
        held = value;
}

template <typename Shared>
void holdWritten(std::optional<Shared> &held, const std::optional<Shared> &value)
{
    if (!held || !value || !held->isSharedWith(*value))
        held = value;
}

inline void holdWritten(tune::TuneValue &held, const tune::TuneValue &value)
{
    // Every member of the value is held here: one added to it is added here too.
    static_assert(sizeof(tune::TuneValue) == 200, "a member of TuneValue is not held here");
    holdWritten(held.name, value.name);
    holdWritten(held.units, value.units);
    held.digits = value.digits;
    held.scalarValue = value.scalarValue;
    holdWritten(held.arrayValues, value.arrayValues);
    held.rows = value.rows;
    held.cols = value.cols;
    holdWritten(held.stringValue, value.stringValue);
    holdWritten(held.enumValue, value.enumValue);
    held.bitsRawValue = value.bitsRawValue;
}

template <typename Value>
void holdWritten(Value &held, const Value &value)
{
    held = value;
}

// What each entry of a table was last written as: the value it was written
// from, held, so that a value that did not change is known at a glance
// (a value held by two is never changed in place), and where its line lay
// in the last text (from its line end, without the comma before it).
template <typename Value>
struct WrittenEntries {
    // By place in the order.
    std::vector<Value> values;
    std::vector<qsizetype> from; // in the last text
    std::vector<qsizetype> size; // -1 where the line is not known
    // The table is now of `count` entries at the same places as before:
    // those past the last count are not known.
    void keepPlaces(size_t count)
    {
        values.resize(count);
        from.resize(count, 0);
        size.resize(count, -1);
    }
    void forget() { *this = WrittenEntries(); }
};

// One member of the document, an object of a line for each entry of a
// table, in the table's order. An entry whose line reads as last written
// is given the text kept of it, a run of such entries whose texts lie one
// after the other in one piece; the others are written anew. Where each
// line lies in the text written now is kept for the next save, which
// takes them from this text.
template <typename Value>
class LinesOfEntries
{
public:
    // `always`: the member is written where it has no line too. `last` is
    // the whole text the entries were last written in.
    LinesOfEntries(json::JsonStreamWriter &writer, QStringView member, bool always, WrittenEntries<Value> &written,
                   qsizetype count, QByteArrayView last)
        : m_writer(writer), m_member(member), m_written(written), m_last(last), m_from(size_t(count), 0),
          m_size(size_t(count), 0)
    {
        if (always)
            begin();
    }

    // Whether the line of the entry at `place` reads as last written, its
    // value written alike and `besides` true.
    bool asWritten(qsizetype place, const Value &value, bool besides = true) const
    {
        return besides && knownLine(place) && writtenAlike(m_written.values[size_t(place)], value);
    }
    // Whether the line of the entry at `place` lies in the last text.
    bool knownLine(qsizetype place) const
    {
        const size_t at = size_t(place);
        return at < m_written.size.size() && m_written.size[at] >= 0
               && m_written.from[at] + m_written.size[at] <= m_last.size();
    }

    // The entry's line as last written.
    void again(qsizetype place)
    {
        const qsizetype from = m_written.from[size_t(place)];
        const qsizetype size = m_written.size[size_t(place)];
        m_size[size_t(place)] = size;
        if (size <= 0)
            return;
        // Lines of one object lie a comma apart.
        if (m_runPlaces.empty() || from != m_runEnd + 1) {
            flush();
            m_runStart = from;
        }
        m_from[size_t(place)] = from - m_runStart; // until the run is written
        m_runEnd = from + size;
        m_runPlaces.push_back(place);
    }

    // An entry without a line.
    void none(qsizetype place, const Value &value)
    {
        m_size[size_t(place)] = 0;
        m_written.values[size_t(place)] = value;
    }

    // The entry's line, written by `write` as the next member.
    template <typename Write>
    void anew(qsizetype place, const Value &value, const Write &write)
    {
        flush();
        begin();
        const qsizetype before = m_writer.written().size();
        write();
        const QByteArrayView text = m_writer.written().sliced(before);
        // The first member of the object has no comma before it.
        const qsizetype from = before + (text.startsWith(',') ? 1 : 0);
        m_from[size_t(place)] = from;
        m_size[size_t(place)] = m_writer.written().size() - from;
        holdWritten(m_written.values[size_t(place)], value);
    }

    void finish()
    {
        flush();
        if (m_begun)
            m_writer.endObject();
        m_written.from = std::move(m_from);
        m_written.size = std::move(m_size);
    }

private:
    void begin()
    {
        if (m_begun)
            return;
        m_writer.beginMember(m_member);
        m_writer.beginObject();
        m_begun = true;
    }

    // The run of lines given again, as they lay in the last text; each
    // line's place now is counted from where the run lies.
    void flush()
    {
        if (m_runPlaces.empty())
            return;
        begin();
        const QByteArrayView run = m_last.sliced(m_runStart, m_runEnd - m_runStart);
        m_writer.membersText(run, qsizetype(m_runPlaces.size()));
        const qsizetype at = m_writer.written().size() - run.size();
        for (const qsizetype place : m_runPlaces)
            m_from[size_t(place)] += at;
        m_runPlaces.clear();
    }

    json::JsonStreamWriter &m_writer;
    QStringView m_member;
    WrittenEntries<Value> &m_written;
    QByteArrayView m_last;
    std::vector<qsizetype> m_from;
    std::vector<qsizetype> m_size;
    // The run of lines given again, in the last text.
    qsizetype m_runStart = 0;
    qsizetype m_runEnd = 0;
    std::vector<qsizetype> m_runPlaces;
    bool m_begun = false;
};

} // namespace vl::project
