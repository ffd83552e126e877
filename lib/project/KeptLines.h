#pragma once

// Members of a document written again as the last save wrote them: each
// entry of a table whose value did not change since is given the text it
// was written as then, taken from the last text whole, so that a save of a
// document that changed little writes little anew.

#include "base/JsonValue.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QStringView>

#include <bit>
#include <cstddef>
#include <vector>

namespace vl::project {

// Whether numbers are written as the same text as others: only where they
// are the same bit for bit, since numbers equal as numbers may be written
// otherwise (0 and -0).
inline bool writtenAlike(double a, double b)
{
    return std::bit_cast<quint64>(a) == std::bit_cast<quint64>(b);
}

inline bool writtenAlike(const QList<double> &a, const QList<double> &b)
{
    if (a.size() != b.size())
        return false;
    // A list held by two is never changed in place.
    if (a.constData() == b.constData())
        return true;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (!writtenAlike(a[i], b[i]))
            return false;
    }
    return true;
}

// What each entry of a table was last written as: what its line was
// written from, held in the form `Held` the caller chooses, so that a
// value that did not change is known at a glance, and where its line lay
// in the last text (from its line end, without the comma before it).
template <typename Held>
struct WrittenEntries {
    // By place in the order.
    std::vector<Held> values;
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
template <typename Held>
class LinesOfEntries
{
public:
    // `always`: the member is written where it has no line too. `last` is
    // the whole text the entries were last written in.
    LinesOfEntries(json::JsonStreamWriter &writer, QStringView member, bool always, WrittenEntries<Held> &written,
                   qsizetype count, QByteArrayView last)
        : m_writer(writer), m_member(member), m_written(written), m_last(last), m_from(size_t(count), 0),
          m_size(size_t(count), 0)
    {
        if (always)
            begin();
    }

    // Whether the line of the entry at `place` lies in the last text.
    bool knownLine(qsizetype place) const
    {
        const size_t at = size_t(place);
        return at < m_written.size.size() && m_written.size[at] >= 0
               && m_written.from[at] + m_written.size[at] <= m_last.size();
    }
    // What the known line at `place` was written from, and the line.
    const Held &held(qsizetype place) const { return m_written.values[size_t(place)]; }
    QByteArrayView lastLine(qsizetype place) const
    {
        return m_last.sliced(m_written.from[size_t(place)], m_written.size[size_t(place)]);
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

    // The entry's line, written by `write` as the next member.
    // `held`: what it is written from.
    template <typename Write>
    void anew(qsizetype place, Held held, const Write &write)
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
        m_written.values[size_t(place)] = std::move(held);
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
    WrittenEntries<Held> &m_written;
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
