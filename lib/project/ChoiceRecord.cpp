#include "project/ChoiceRecord.h"

#include "tune/ElementName.h"

#include <QHash>
#include <QJsonArray>
#include <QStringList>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace vl::project {

namespace {

constexpr qsizetype kNamed = 8;

} // namespace

QString namedFew(const QStringList &names)
{
    QString text = names.mid(0, kNamed).join(QStringLiteral(", "));
    if (names.size() > kNamed)
        text += QStringLiteral(" and %1 more").arg(names.size() - kNamed);
    return text;
}


namespace {

// The indexes of a set in rising order.
void risingIndexes(const QSet<qint32> &set, std::vector<qint32> &into)
{
    into.assign(set.cbegin(), set.cend());
    std::sort(into.begin(), into.end());
}

constexpr qint32 kFirst = 0;

// Whether a set is the first element alone, as a field of one value's is:
// told without walking the set's buckets.
bool firstOnly(const QSet<qint32> &set)
{
    return set.size() == 1 && set.contains(kFirst);
}

void writeSentLine(json::JsonStreamWriter &writer, QStringView name, const tune::Choice &choice,
                   std::vector<qint32> &indexes)
{
    if (firstOnly(choice.sent)) {
        writer.wholeNumbersLine(name, &kFirst, 1);
        return;
    }
    risingIndexes(choice.sent, indexes);
    writer.wholeNumbersLine(name, indexes.data(), qsizetype(indexes.size()));
}

void writeFromLine(json::JsonStreamWriter &writer, QStringView name, const tune::Choice &choice,
                   std::vector<qint32> &indexes, std::vector<double> &numbers)
{
    // The number of the first element alone, as a field of one value holds
    // it: found without walking the table's buckets.
    if (choice.from.size() == 1) {
        const auto first = choice.from.constFind(kFirst);
        if (first != choice.from.cend()) {
            writer.realsByIndexLine(name, &kFirst, &first.value(), 1);
            return;
        }
    }
    indexes.clear();
    for (auto it = choice.from.cbegin(); it != choice.from.cend(); ++it)
        indexes.push_back(it.key());
    std::sort(indexes.begin(), indexes.end());
    numbers.clear();
    for (const qint32 index : indexes)
        numbers.push_back(choice.from.value(index));
    writer.realsByIndexLine(name, indexes.data(), numbers.data(), qsizetype(indexes.size()));
}

void writeChosenLine(json::JsonStreamWriter &writer, QStringView name, const tune::Choice &choice,
                     std::vector<qint32> &indexes)
{
    if (firstOnly(choice.elements)) {
        writer.wholeNumbersLine(name, &kFirst, 1);
        return;
    }
    risingIndexes(choice.elements, indexes);
    writer.wholeNumbersLine(name, indexes.data(), qsizetype(indexes.size()));
}

bool hasLine(tune::ChoiceMember member, const tune::Choice &choice)
{
    switch (member) {
    case tune::ChoiceMember::Sent:
        return !choice.sent.isEmpty();
    case tune::ChoiceMember::From:
        return !choice.from.isEmpty();
    case tune::ChoiceMember::Chosen:
        return true;
    }
    return false;
}

// One member of the record, an object of a line for each entry that has
// one, written in one walk over the record: a line unchanged since the
// last text is copied from it, a run of such lines that lay one after the
// other in one piece, and the others are written anew. Where each line
// lies in the text written now is kept in the entry's lines.
class MemberWalk
{
public:
    MemberWalk(json::JsonStreamWriter &writer, tune::ChoiceMember member, QByteArrayView last)
        : m_writer(writer), m_member(member), m_at(size_t(member)), m_last(last)
    {
        if (member == tune::ChoiceMember::Chosen)
            begin();
    }

    void entry(QStringView name, const tune::Choice &choice, tune::ChoiceLines &lines, bool unchanged)
    {
        qsizetype &from = lines.from[m_at];
        qsizetype &size = lines.size[m_at];
        if (unchanged && size >= 0 && from >= 0 && from + size <= m_last.size()) {
            again(from, size);
            return;
        }
        if (!hasLine(m_member, choice)) {
            from = 0;
            size = 0;
            return;
        }
        flush();
        begin();
        ++m_lines;
        const qsizetype before = m_writer.written().size();
        switch (m_member) {
        case tune::ChoiceMember::Sent:
            writeSentLine(m_writer, name, choice, m_indexes);
            break;
        case tune::ChoiceMember::From:
            writeFromLine(m_writer, name, choice, m_indexes, m_numbers);
            break;
        case tune::ChoiceMember::Chosen:
            writeChosenLine(m_writer, name, choice, m_indexes);
            break;
        }
        const QByteArrayView text = m_writer.written().sliced(before);
        // The first member of the object has no comma before it.
        from = before + (text.startsWith(',') ? 1 : 0);
        size = m_writer.written().size() - from;
    }

    void finish()
    {
        flush();
        if (m_begun)
            m_writer.endObject();
    }

private:
    void begin()
    {
        if (m_begun)
            return;
        m_writer.beginMember(m_member == tune::ChoiceMember::Sent    ? u"sentNotBurned"
                             : m_member == tune::ChoiceMember::From ? u"chosenFrom"
                                                                     : u"chosen");
        m_writer.beginObject();
        m_begun = true;
    }

    // The line as it lay in the last text, added to the run copied whole;
    // where it lies now is known at once, since nothing is written before
    // the run is.
    void again(qsizetype &from, qsizetype size)
    {
        if (size == 0)
            return;
        // Lines of one object lie a comma apart.
        if (m_runLines == 0 || from != m_runEnd + 1) {
            flush();
            begin();
            m_runStart = from;
            // The run goes after a comma where a line is written before it.
            m_runAt = m_writer.written().size() + (m_lines > 0 ? 1 : 0);
        }
        m_runEnd = from + size;
        ++m_runLines;
        from = m_runAt + (from - m_runStart);
    }

    // The run of lines copied.
    void flush()
    {
        if (m_runLines == 0)
            return;
        m_writer.membersText(m_last.sliced(m_runStart, m_runEnd - m_runStart), m_runLines);
        m_lines += m_runLines;
        m_runLines = 0;
    }

    json::JsonStreamWriter &m_writer;
    tune::ChoiceMember m_member;
    size_t m_at;
    QByteArrayView m_last;
    bool m_begun = false;
    std::vector<qint32> m_indexes;
    std::vector<double> m_numbers;
    qsizetype m_lines = 0; // written or copied so far
    qsizetype m_runStart = 0; // of the run in the last text
    qsizetype m_runEnd = 0;
    qsizetype m_runAt = 0; // where the run lies in the text written now
    qsizetype m_runLines = 0;
};

constexpr tune::ChoiceMember kMembers[] = {tune::ChoiceMember::Sent, tune::ChoiceMember::From,
                                           tune::ChoiceMember::Chosen};

} // namespace

void writeChoices(json::JsonStreamWriter &writer, const tune::Tune &tune)
{
    for (const tune::ChoiceMember member : kMembers) {
        MemberWalk walk(writer, member, {});
        for (const auto &[name, entry] : tune.chosen) {
            tune::ChoiceLines none;
            walk.entry(name, entry.choice, none, false);
        }
        walk.finish();
    }
    if (!tune.chosenComplete)
        writer.member(u"chosenComplete", false);
}

void writeChoices(json::JsonStreamWriter &writer, tune::Tune &tune, QByteArrayView last, quint64 lastId,
                  quint64 nowId)
{
    for (const tune::ChoiceMember member : kMembers) {
        // No entry holds a mark of what was sent, nor a line of one: that
        // member has no line, and no walk.
        if (member == tune::ChoiceMember::Sent && !tune.chosen.maySend())
            continue;
        MemberWalk walk(writer, member, last);
        const auto write = [&](const QString &name, const tune::Choice &choice, tune::ChoiceLines &lines,
                               bool unchanged) { walk.entry(name, choice, lines, unchanged); };
        // The last walk leaves the lines kept as of the text written now.
        if (member == tune::ChoiceMember::Chosen)
            tune.chosen.writeLastLines(lastId, nowId, write);
        else
            tune.chosen.writeLines(lastId, write);
        walk.finish();
    }
    if (!tune.chosenComplete)
        writer.member(u"chosenComplete", false);
}

void readChosen(const QJsonObject &root, tune::Tune &tune, QString *problem)
{
    tune.chosen.clear();
    QStringList dropped;
    const QJsonValue record = root.value(QLatin1StringView("chosen"));
    const QJsonValue complete = root.value(QLatin1StringView("chosenComplete"));
    tune.chosenComplete = !record.isUndefined() && complete.isUndefined();
    if (complete.isBool())
        tune.chosenComplete = !record.isUndefined() && complete.toBool();
    QString why;
    if (!complete.isUndefined() && !complete.isBool())
        why = QStringLiteral("its \"chosenComplete\" is not true or false, so it is taken as incomplete");
    if (record.isUndefined()) {
        if (problem)
            *problem = why;
        return;
    }
    if (!record.isObject()) {
        tune.chosenComplete = false;
        if (problem)
            *problem = QStringLiteral("it is not an object of fields; it is taken as none, as an earlier version's");
        return;
    }
    const QJsonObject entries = record.toObject();
    if (entries.size() > kMaxChosenFields) {
        tune.chosenComplete = false;
        if (problem)
            *problem = QStringLiteral("it names %1 fields, more than the %2 it may; it is taken as none, as an "
                                      "earlier version's")
                           .arg(entries.size())
                           .arg(kMaxChosenFields);
        return;
    }
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        const QJsonArray items = it.value().toArray();
        bool readable = it.value().isArray() && items.size() <= kMaxChosenElements;
        if (readable && items.size() == 1 && items.first().isDouble() && items.first().toDouble(-1) == 0) {
            tune.chosen.put(it.key(), {firstElementOnly(), {}, {}});
            continue;
        }
        QSet<qint32> indexes;
        indexes.reserve(items.size());
        for (const QJsonValue &item : items) {
            const double number = item.toDouble(-1);
            if (!readable || !item.isDouble() || number < 0 || number >= double(kMaxChosenElements)
                || number != std::floor(number)) {
                readable = false;
                break;
            }
            indexes.insert(qint32(number));
        }
        if (!readable) {
            dropped.append(it.key());
            continue;
        }
        if (!indexes.isEmpty())
            tune.chosen.put(it.key(), {std::move(indexes), {}, {}});
    }
    if (!dropped.isEmpty()) {
        // What the user chose there is no longer known: the record is not whole.
        tune.chosenComplete = false;
        why = QStringLiteral("the entries of %1 are not lists of element indexes and were left out")
                  .arg(namedFew(dropped));
    }
    if (problem)
        *problem = why;
}

namespace {

bool isJsonSpace(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

// The last byte at or before `at` that is no white space; -1 for none.
qsizetype lastNonSpace(const char *text, qsizetype at)
{
    while (at >= 0 && isJsonSpace(text[at]))
        --at;
    return at;
}

// Whether the bytes that end at `last` (inclusive) are `word`.
bool endsWithWord(const char *text, qsizetype last, std::string_view word)
{
    const auto size = qsizetype(word.size());
    return last + 1 >= size && std::memcmp(text + last + 1 - size, word.data(), size_t(size)) == 0;
}

// A member's text read strictly forward, as this program writes it; each
// step false at the first byte of any other form.
class StrictText
{
public:
    StrictText(const char *text, qsizetype from, qsizetype end,
               const ini::OrderedMap<QString, tune::TuneValue> &fields)
        : m_text(text), m_at(text + from), m_end(text + end), m_fields(fields)
    {
    }

    // Where the entry just read lies in the text, from after the comma or
    // brace before it; its size where it is exactly the line a save writes
    // of it (the name `name` plain, the indexes rising, no other space), -1
    // where not.
    tune::ChoiceLines::value_type lineRead(const char *name, qsizetype size) const
    {
        const qsizetype from = m_lineStart - m_text;
        constexpr std::string_view kIndent = "\n    \"";
        constexpr std::string_view kBetween = "\": [";
        const bool plain = std::all_of(name, name + size, [](char c) {
            return c != '&' && c != '\'' && c != '+' && c != '<' && c != '>' && c != '`';
        });
        if (!plain || name - m_lineStart != qsizetype(kIndent.size())
            || std::memcmp(m_lineStart, kIndent.data(), kIndent.size()) != 0
            || m_end - (name + size) < qsizetype(kBetween.size())
            || std::memcmp(name + size, kBetween.data(), kBetween.size()) != 0)
            return {from, -1};
        qsizetype digits = 0;
        for (size_t i = 0; i < m_indexes.size(); ++i) {
            if (i > 0 && m_indexes[i] <= m_indexes[i - 1])
                return {from, -1};
            for (qint32 n = m_indexes[i]; ; n /= 10) {
                ++digits;
                if (n < 10)
                    break;
            }
        }
        const qsizetype list = m_at - (name + size + qsizetype(kBetween.size()));
        if (list != digits + qsizetype(m_indexes.size()))
            return {from, -1};
        return {from, m_at - m_lineStart};
    }

protected:
    void skipSpace()
    {
        while (m_at < m_end && isJsonSpace(*m_at))
            ++m_at;
    }

    bool take(char c)
    {
        if (m_at == m_end || *m_at != c)
            return false;
        ++m_at;
        return true;
    }

    bool takeWord(std::string_view word)
    {
        if (m_end - m_at < qsizetype(word.size()) || std::memcmp(m_at, word.data(), word.size()) != 0)
            return false;
        m_at += word.size();
        return true;
    }

    // A whole number without a sign, a fraction, an exponent or a leading
    // zero, below kMaxChosenElements.
    bool readIndex(qint32 &index)
    {
        const char *start = m_at;
        qint64 value = 0;
        while (m_at < m_end && *m_at >= '0' && *m_at <= '9' && m_at - start < 8)
            value = value * 10 + (*m_at++ - '0');
        const qsizetype digits = m_at - start;
        if (digits == 0 || (digits > 1 && *start == '0') || value >= kMaxChosenElements)
            return false;
        index = qint32(value);
        return true;
    }

    // A name in quotes, printable ASCII without an escape, and the colon
    // after it.
    bool readKey(const char *&name, qsizetype &size)
    {
        if (!take('"'))
            return false;
        name = m_at;
        while (m_at < m_end && *m_at >= 0x20 && *m_at < 0x7f && *m_at != '"' && *m_at != '\\')
            ++m_at;
        size = m_at - name;
        if (!take('"'))
            return false;
        skipSpace();
        if (!take(':'))
            return false;
        skipSpace();
        return true;
    }

    // A list of indexes, into m_indexes.
    bool readIndexes()
    {
        if (!take('['))
            return false;
        skipSpace();
        m_indexes.clear();
        for (;;) {
            qint32 index = 0;
            if (!readIndex(index) || qsizetype(m_indexes.size()) >= kMaxChosenElements)
                return false;
            m_indexes.push_back(index);
            skipSpace();
            if (take(']'))
                return true;
            if (!take(','))
                return false;
            skipSpace();
        }
    }

    // Each entry of the object that ends at m_end, its opening brace read,
    // by `entry`; false where one is not of the form.
    template <typename Entry>
    bool readEntries(const Entry &entry)
    {
        m_lineStart = m_at;
        skipSpace();
        if (m_at == m_end)
            return true;
        for (;;) {
            if (!entry())
                return false;
            skipSpace();
            if (m_at == m_end)
                return true;
            if (*m_at != ',')
                return false;
            ++m_at;
            m_lineStart = m_at;
            skipSpace();
        }
    }

    // The name as the field of that name holds it, where there is one, so
    // that the record holds no copy of its own; else a text of its own. It
    // is counted in the order read.
    const QString &nameOf(const char *name, qsizetype size)
    {
        m_name.resize(size);
        QChar *units = m_name.data();
        for (qsizetype i = 0; i < size; ++i)
            units[i] = QLatin1Char(name[i]);
        const tune::TuneValue *field = m_fields.find(m_name);
        if (field && field->name == m_name)
            return field->name;
        m_own = QString(m_name.constData(), size);
        return m_own;
    }

protected:
    const char *m_text;
    const char *m_lineStart = nullptr;
    const char *m_at;
    const char *m_end;
    const ini::OrderedMap<QString, tune::TuneValue> &m_fields;
    std::vector<qint32> m_indexes;
    QString m_name; // the name being read, in the units of a text
    QString m_own;
};

// The entries of the record's object, from its opening brace to its closing
// one, read strictly forward; false at the first byte of any other form.
class ChosenEntriesReader : public StrictText
{
public:
    ChosenEntriesReader(const char *text, qsizetype open, qsizetype close,
                        const ini::OrderedMap<QString, tune::TuneValue> &fields)
        : StrictText(text, open + 1, close, fields)
    {
    }

    bool readInto(tune::Choices &record)
    {
        return readEntries([&] { return readEntry(record); });
    }

private:
    bool readEntry(tune::Choices &record)
    {
        const char *name = nullptr;
        qsizetype nameSize = 0;
        if (!readKey(name, nameSize) || !readIndexes())
            return false;
        const QString &key = nameOf(name, nameSize);
        // An entry of no element chooses nothing, as the document's reader
        // takes it; a name given twice is not of the form written, and is
        // refused where it is put in.
        if (m_indexes.empty())
            return !record.contains(key);
        tune::Choice choice;
        if (m_indexes.size() == 1 && m_indexes.front() == 0) {
            choice.elements = firstElementOnly();
        } else {
            choice.elements.reserve(qsizetype(m_indexes.size()));
            for (const qint32 index : m_indexes)
                choice.elements.insert(index);
        }
        tune::ChoiceLines lines;
        const auto [from, size] = lineRead(name, nameSize);
        lines.from[size_t(tune::ChoiceMember::Chosen)] = from;
        lines.size[size_t(tune::ChoiceMember::Chosen)] = size;
        return record.put(key, std::move(choice), lines) && record.size() <= kMaxChosenFields;
    }
};

// The marks' objects, each from its opening brace to its closing one, read
// strictly forward as the record's; each entry as the document's reader
// takes it, where it reads whole.
class MarksReader : public StrictText
{
public:
    MarksReader(const char *text, qsizetype open, qsizetype close,
                const ini::OrderedMap<QString, tune::TuneValue> &fields)
        : StrictText(text, open + 1, close, fields)
    {
    }

    bool readSent(tune::Choices::MarksInOrder &sent, qsizetype &count)
    {
        return readEntries([&] {
            const char *name = nullptr;
            qsizetype nameSize = 0;
            if (!readKey(name, nameSize) || nameSize > kMostNameLength || !readIndexes())
                return false;
            const QString &key = nameOf(name, nameSize);
            const tune::ChoiceLines::value_type line = lineRead(name, nameSize);
            QSet<qint32> indexes;
            indexes.reserve(qsizetype(m_indexes.size()));
            for (const qint32 index : m_indexes)
                indexes.insert(index);
            const bool put = indexes.size() == 1 && indexes.contains(0) ? sent.sent(key, firstElementOnly(), line)
                                                                         : sent.sent(key, indexes, line);
            return put && ++count <= kMaxChosenFields;
        });
    }

    bool readFrom(tune::Choices::MarksInOrder &from, qsizetype &count)
    {
        SameNumbers same;
        FromLines lines;
        return readEntries([&] {
            const char *name = nullptr;
            qsizetype nameSize = 0;
            if (!readKey(name, nameSize) || nameSize > kMostNameLength || !take('{'))
                return false;
            skipSpace();
            qint32 at = 0;
            double number = 0;
            if (!readElement(at, number))
                return false;
            lines.start(at, number);
            skipSpace();
            if (take('}')) {
                // Of one element, as most are: no table is made for it
                // where one holds the same already.
                const QString &key = nameOf(name, nameSize);
                return from.fromOne(key, at, same.one(at, number), lines.read(key, m_text, m_lineStart, m_at))
                       && ++count <= kMaxChosenFields;
            }
            QHash<qint32, double> held{{at, number}};
            for (;;) {
                if (!take(','))
                    return false;
                skipSpace();
                if (!readElement(at, number))
                    return false;
                lines.add(at, number);
                const qsizetype count = held.size();
                held.insert(at, number);
                // An index given twice; past the bound of one entry.
                if (held.size() == count || held.size() > kMaxChosenElements)
                    return false;
                skipSpace();
                if (take('}'))
                    break;
            }
            const QString &key = nameOf(name, nameSize);
            return from.from(key, held, lines.read(key, m_text, m_lineStart, m_at)) && ++count <= kMaxChosenFields;
        });
    }

private:
    // Whether the line of numbers chosen from just read is exactly the one
    // a save writes of them: it is written again as the save writes it (the
    // indexes in rising order, each number in its shortest form) and the
    // two are compared.
    class FromLines
    {
    public:
        FromLines() : m_writer(m_made)
        {
            m_writer.beginObject();
            m_writer.beginMember(u"chosenFrom");
            m_writer.beginObject();
            m_head = m_made.size();
        }
        void start(qint32 index, double number)
        {
            m_indexes.assign(1, index);
            m_numbers.assign(1, number);
        }
        void add(qint32 index, double number)
        {
            m_indexes.push_back(index);
            m_numbers.push_back(number);
        }
        // The line's first byte and its size; -1 where it is not as written.
        tune::ChoiceLines::value_type read(QStringView key, const char *text, const char *lineStart,
                                           const char *lineEnd)
        {
            const qsizetype from = lineStart - text;
            if (std::adjacent_find(m_indexes.begin(), m_indexes.end(), std::greater_equal<>()) != m_indexes.end())
                return {from, -1};
            m_made.truncate(m_head);
            m_writer.realsByIndexLine(key, m_indexes.data(), m_numbers.data(), qsizetype(m_indexes.size()));
            // The first member of the object has no comma before it.
            const QByteArrayView line = QByteArrayView(m_made).sliced(m_head + (m_lines++ > 0 ? 1 : 0));
            return {from, QByteArrayView(lineStart, lineEnd - lineStart) == line ? line.size() : -1};
        }

    private:
        QByteArray m_made;
        json::JsonStreamWriter m_writer;
        qsizetype m_head = 0;
        qsizetype m_lines = 0;
        std::vector<qint32> m_indexes;
        std::vector<double> m_numbers;
    };

    // An element's index as a key, and its number.
    bool readElement(qint32 &index, double &number)
    {
        const char *text = nullptr;
        qsizetype size = 0;
        return readKey(text, size) && indexOfText(text, size, index) && readNumber(number);
    }

    // An element index as a key: its digits alone, as the index is written.
    static bool indexOfText(const char *text, qsizetype size, qint32 &index)
    {
        qint64 value = 0;
        if (size == 0 || size > 7 || (size > 1 && text[0] == '0'))
            return false;
        for (qsizetype i = 0; i < size; ++i) {
            if (text[i] < '0' || text[i] > '9')
                return false;
            value = value * 10 + (text[i] - '0');
        }
        if (value >= kMaxChosenElements)
            return false;
        index = qint32(value);
        return true;
    }

    // A number as JSON gives it, read as the document's reader reads it:
    // the nearest double, a zero without its sign (the reader holds a
    // whole number as an integer); or one of the texts a number JSON
    // cannot hold is written as. False for one whose reading here could
    // differ (past the range of a double, or below its normal numbers).
    bool readNumber(double &number)
    {
        if (m_at < m_end && *m_at == '"') {
            for (const auto &[text, value] :
                 {std::pair<std::string_view, double>{"\"NaN\"", std::numeric_limits<double>::quiet_NaN()},
                  {"\"Infinity\"", std::numeric_limits<double>::infinity()},
                  {"\"-Infinity\"", -std::numeric_limits<double>::infinity()}}) {
                if (takeWord(text)) {
                    number = value;
                    return true;
                }
            }
            return false;
        }
        const char *start = m_at;
        take('-');
        const char *digits = m_at;
        while (m_at < m_end && *m_at >= '0' && *m_at <= '9')
            ++m_at;
        if (m_at == digits || (m_at - digits > 1 && *digits == '0'))
            return false;
        if (take('.')) {
            const char *fraction = m_at;
            while (m_at < m_end && *m_at >= '0' && *m_at <= '9')
                ++m_at;
            if (m_at == fraction)
                return false;
        }
        if (m_at < m_end && (*m_at == 'e' || *m_at == 'E')) {
            ++m_at;
            if (!take('+'))
                take('-');
            const char *exponent = m_at;
            while (m_at < m_end && *m_at >= '0' && *m_at <= '9')
                ++m_at;
            if (m_at == exponent)
                return false;
        }
        const auto [end, error] = std::from_chars(start, m_at, number);
        if (number == 0)
            number = 0;
        return error == std::errc() && end == m_at && (number == 0 || std::isnormal(number));
    }
};

// The member before the comma at `before`, where it is an object whose
// key is one of `keys`: its key's index there, its object's braces and
// the comma before it. Back over the object, its texts are skipped from
// quote to quote; what is found so is read forward after, strictly, and a
// text of any other form than written is not read here.
struct MemberBefore {
    int key = -1;
    qsizetype open = 0;
    qsizetype close = 0;
    qsizetype before = 0;
    qsizetype names = 0; // of its entries, at most
};
std::optional<MemberBefore> objectMemberBefore(const char *text, qsizetype before,
                                               std::initializer_list<std::string_view> keys)
{
    qsizetype at = lastNonSpace(text, before - 1);
    if (at < 0 || text[at] != '}')
        return std::nullopt;
    MemberBefore member;
    member.close = at;
    qsizetype depth = 1;
    for (--at; at >= 0; --at) {
        const char c = text[at];
        if (c == '"') {
            const void *opening = at > 0 ? memrchr(text, '"', size_t(at)) : nullptr;
            if (!opening)
                return std::nullopt;
            at = static_cast<const char *>(opening) - text;
            member.names += depth == 1 ? 1 : 0;
        } else if (c == '}') {
            ++depth;
        } else if (c == '{' && --depth == 0) {
            break;
        }
    }
    if (at < 0)
        return std::nullopt;
    member.open = at;
    at = lastNonSpace(text, at - 1);
    if (at < 0 || text[at] != ':')
        return std::nullopt;
    at = lastNonSpace(text, at - 1);
    int index = 0;
    for (const std::string_view key : keys) {
        const std::string quoted = '"' + std::string(key) + '"';
        if (endsWithWord(text, at, quoted)) {
            member.key = index;
            at = lastNonSpace(text, at - qsizetype(quoted.size()));
            break;
        }
        ++index;
    }
    if (member.key < 0 || at < 0 || text[at] != ',')
        return std::nullopt;
    member.before = at;
    return member;
}

} // namespace

std::optional<ChosenAtEnd> chosenAtEnd(QByteArrayView view)
{
    const char *text = view.data();
    // The document's closing brace, and before it "chosenComplete" where
    // given.
    qsizetype at = lastNonSpace(text, view.size() - 1);
    if (at < 0 || text[at] != '}')
        return std::nullopt;
    at = lastNonSpace(text, at - 1);
    ChosenAtEnd record;
    if (at >= 0 && text[at] == 'e') {
        const bool complete = endsWithWord(text, at, "true");
        if (!complete && !endsWithWord(text, at, "false"))
            return std::nullopt;
        at = lastNonSpace(text, at - (complete ? 4 : 5));
        if (at < 0 || text[at] != ':')
            return std::nullopt;
        at = lastNonSpace(text, at - 1);
        constexpr std::string_view kComplete = "\"chosenComplete\"";
        if (!endsWithWord(text, at, kComplete))
            return std::nullopt;
        at = lastNonSpace(text, at - qsizetype(kComplete.size()));
        if (at < 0 || text[at] != ',')
            return std::nullopt;
        at = lastNonSpace(text, at - 1);
        record.complete = complete;
    }
    if (at < 0 || text[at] != '}')
        return std::nullopt;
    // The record's opening brace: back over its names, each in quotes, and
    // the lists between them, counting the names.
    const qsizetype close = at;
    qsizetype names = 0;
    for (--at; at >= 0 && text[at] != '{';) {
        if (text[at] != '"') {
            --at;
            continue;
        }
        const void *opening = at > 0 ? memrchr(text, '"', size_t(at)) : nullptr;
        if (!opening)
            return std::nullopt;
        at = static_cast<const char *>(opening) - text - 1;
        ++names;
    }
    if (at < 0)
        return std::nullopt;
    const qsizetype open = at;
    at = lastNonSpace(text, open - 1);
    if (at < 0 || text[at] != ':')
        return std::nullopt;
    at = lastNonSpace(text, at - 1);
    constexpr std::string_view kChosen = "\"chosen\"";
    if (!endsWithWord(text, at, kChosen))
        return std::nullopt;
    at = lastNonSpace(text, at - qsizetype(kChosen.size()));
    if (at < 0 || text[at] != ',' || names > kMaxChosenFields)
        return std::nullopt;
    record.before = at;
    record.open = open;
    record.close = close;
    record.names = names;
    return record;
}

bool readChosenAtEnd(QByteArrayView text, const ChosenAtEnd &place, tune::Tune &tune)
{
    tune.chosen.clear();
    ChosenEntriesReader reader(text.data(), place.open, place.close, tune.fields);
    if (!reader.readInto(tune.chosen)) {
        tune.chosen.clear();
        return false;
    }
    tune.chosenComplete = place.complete.value_or(true);
    return true;
}

MarksAtEnd marksAtEnd(QByteArrayView view, const ChosenAtEnd &place)
{
    MarksAtEnd marks;
    marks.before = place.before;
    const std::optional<MemberBefore> from = objectMemberBefore(view.data(), place.before, {"chosenFrom", "sentNotBurned"});
    if (!from)
        return marks;
    // "chosenFrom" is written after "sentNotBurned".
    std::optional<MemberBefore> sent = from;
    if (from->key == 0) {
        marks.before = from->before;
        marks.fromOpen = from->open;
        marks.fromClose = from->close;
        marks.fromNames = from->names;
        sent = objectMemberBefore(view.data(), from->before, {"sentNotBurned"});
    }
    if (sent) {
        marks.before = sent->before;
        marks.sentOpen = sent->open;
        marks.sentClose = sent->close;
        marks.sentNames = sent->names;
    }
    return marks;
}

bool readMarksAtEnd(QByteArrayView text, const MarksAtEnd &marks, tune::Tune &tune)
{
    MarksReader sentReader(text.data(), marks.sentOpen, marks.sentClose, tune.fields);
    MarksReader fromReader(text.data(), marks.fromOpen, marks.fromClose, tune.fields);
    tune::Choices::MarksInOrder sent(tune.chosen);
    tune::Choices::MarksInOrder from(tune.chosen);
    qsizetype sentCount = 0;
    qsizetype fromCount = 0;
    return (marks.sentOpen < 0 || sentReader.readSent(sent, sentCount))
           && (marks.fromOpen < 0 || fromReader.readFrom(from, fromCount));
}

QHash<qint32, double> SameNumbers::shared(QHash<qint32, double> held)
{
    if (held.size() != 1)
        return held;
    const auto key = std::make_pair(held.cbegin().key(), std::bit_cast<quint64>(held.cbegin().value()));
    if (const auto at = m_made.constFind(key); at != m_made.cend())
        return at.value();
    if (m_made.size() < kMostKept)
        m_made.insert(key, held);
    return held;
}

QHash<qint32, double> SameNumbers::one(qint32 index, double number)
{
    const auto key = std::make_pair(index, std::bit_cast<quint64>(number));
    if (const auto at = m_made.constFind(key); at != m_made.cend())
        return at.value();
    QHash<qint32, double> held{{index, number}};
    if (m_made.size() < kMostKept)
        m_made.insert(key, held);
    return held;
}

namespace {

// An entry of the record that a field of the definition's pages names, and
// the element count of the first such field.
struct Placed {
    const QString *name;
    const QSet<qint32> *elements;
    qint64 count;
};

// Each field of the definition's pages is looked up in the record, in the
// definition's order, so that a name the definition gives twice counts its
// first field alone: each entry is found by its name at a glance and taken
// out of those left to place once placed, and the walk ends once none is.
std::vector<Placed> placedEntries(const tune::Choices &record, const ini::IniFile &definition)
{
    QHash<QStringView, const tune::Choice *> unplaced;
    unplaced.reserve(record.size());
    for (const auto &[name, entry] : record)
        unplaced.insert(QStringView(name), &entry.choice);
    std::vector<Placed> placed;
    placed.reserve(size_t(record.size()));
    for (const auto &[number, page] : definition.Pages) {
        for (const ini::IniField &field : page.Fields) {
            if (unplaced.isEmpty())
                return placed;
            if (field.IsPcVariable)
                continue;
            const auto at = unplaced.constFind(QStringView(field.Name));
            if (at == unplaced.cend())
                continue;
            placed.push_back({&field.Name, &at.value()->elements,
                              field.Type == ini::IniFieldKind::Array ? tune::arrayElementCount(field).value_or(0) : 1});
            unplaced.erase(at);
        }
    }
    return placed;
}

} // namespace

QString dropChoicesOfNothing(tune::Tune &tune, const ini::IniFile &definition)
{
    // An empty record names nothing to check.
    if (tune.chosen.isEmpty())
        return {};
    const std::vector<Placed> placed = placedEntries(tune.chosen, definition);
    QStringList gone;
    if (qsizetype(placed.size()) != tune.chosen.size()) {
        std::set<QStringView, tune::UnitOrder> named;
        for (const Placed &entry : placed)
            named.insert(*entry.name);
        for (const auto &[name, entry] : tune.chosen) {
            if (!named.contains(name))
                gone.append(name);
        }
    }
    QList<std::pair<QString, qint64>> past;
    for (const Placed &entry : placed) {
        const qint64 count = entry.count;
        // The entry of a field of one value, or of a table's first cell, at a glance.
        if (count >= 1 && entry.elements->size() == 1 && entry.elements->contains(0))
            continue;
        if (std::any_of(entry.elements->begin(), entry.elements->end(), [&](qint32 index) { return index >= count; }))
            past.append({*entry.name, count});
    }
    // From here the record changes.
    QStringList dropped = gone;
    for (const QString &name : std::as_const(gone))
        tune.chosen.end(name);
    for (const auto &entry : std::as_const(past)) {
        const qint64 count = entry.second;
        const qsizetype before = tune.chosen.value(entry.first).size();
        tune.chosen.endIf(entry.first, [&](qint32 index) { return index >= count; });
        dropped.append(QStringLiteral("%1 (%2 element(s) past its end)")
                           .arg(entry.first)
                           .arg(before - tune.chosen.value(entry.first).size()));
    }
    std::sort(dropped.begin(), dropped.end());
    return dropped.isEmpty() ? QString()
                             : QStringLiteral("%1 name nothing the definition's pages hold and were left out")
                                   .arg(namedFew(dropped));
}

bool sameElementBytes(const ini::IniField &field, qint32 index, const QByteArray &a, const QByteArray &b,
                      const tune::TuneCodec &codec, bool bigEndian)
{
    const qint64 size = codec.elementSize(field);
    const qint64 position = field.Type == ini::IniFieldKind::Array ? field.Offset + qint64(index) * size
                                                                    : qint64(field.Offset);
    if (size < 1 || position < 0 || position + size > a.size() || position + size > b.size())
        return false;
    if (field.Type != ini::IniFieldKind::Bits)
        return std::equal(a.constBegin() + position, a.constBegin() + position + size, b.constBegin() + position);
    const auto bits = [&](const QByteArray &image) {
        const auto raw = quint64(qint64(codec.readRawValue(image, field.Offset, field.DataType, bigEndian)));
        const int width = std::clamp(field.BitEnd - field.BitStart + 1, 1, 63);
        return (raw >> std::clamp(field.BitStart, 0, 63)) & ((quint64(1) << width) - 1);
    };
    return bits(a) == bits(b);
}

void copyElementBytes(const ini::IniField &field, qint32 index, const QByteArray &from, QByteArray &to,
                      const tune::TuneCodec &codec, bool bigEndian)
{
    const qint64 size = codec.elementSize(field);
    const qint64 first = field.Type == ini::IniFieldKind::Array ? field.Offset + qint64(index) * size
                                                                 : qint64(field.Offset);
    if (size < 1 || first < 0 || first + size > from.size() || first + size > to.size())
        return;
    if (field.Type != ini::IniFieldKind::Bits) {
        to.replace(qsizetype(first), qsizetype(size), from.mid(qsizetype(first), qsizetype(size)));
        return;
    }
    const int width = std::clamp(field.BitEnd - field.BitStart + 1, 1, 63);
    const quint64 mask = ((quint64(1) << width) - 1) << std::clamp(field.BitStart, 0, 63);
    for (qint64 k = 0; k < size && k < 8; ++k) {
        const int shift = int(8 * (bigEndian ? size - 1 - k : k));
        const auto bits = quint8(shift < 64 ? (mask >> shift) & 0xFF : 0);
        const qsizetype at = qsizetype(first + k);
        to[at] = char((quint8(to.at(at)) & ~bits) | (quint8(from.at(at)) & bits));
    }
}

tune::PageImages chosenBytesOver(const tune::Tune &now, const tune::PageImages &own, const tune::PageImages &ecu,
                                 const ini::IniFile &definition)
{
    tune::PageImages over = ecu;
    if (now.chosen.isEmpty())
        return over;
    const tune::TuneCodec codec;
    const bool bigEndian = tune::isBigEndian(definition);
    for (const auto &[number, page] : definition.Pages) {
        const auto to = over.find(number);
        const auto from = own.constFind(number);
        if (to == over.end() || from == own.constEnd())
            continue;
        for (const ini::IniField &field : page.Fields) {
            const tune::Choice *chosen = now.chosen.find(field.Name);
            if (field.IsPcVariable || !chosen)
                continue;
            for (const qint32 index : chosen->elements)
                copyElementBytes(field, index, *from, *to, codec, bigEndian);
        }
    }
    return over;
}

QStringList heldTheEcuHoldsOtherwise(const tune::Tune &local, const tune::Tune &remote,
                                     const ini::IniFile *definition, tableops::GridOrientation drawn)
{
    const auto element = [](const tune::TuneValue &value, qint32 index) -> std::optional<double> {
        if (value.arrayValues && index < value.arrayValues->size())
            return value.arrayValues->at(index);
        if (value.scalarValue && index == 0)
            return *value.scalarValue;
        if (value.bitsRawValue && index == 0)
            return double(*value.bitsRawValue);
        return std::nullopt;
    };
    const auto text = [](double number) { return QString::number(number, 'g', 10); };
    const std::optional<tune::CellNames> names =
        definition ? std::optional<tune::CellNames>(std::in_place, *definition, local, drawn,
                                                    tune::ComparedSide{&remote.fields})
                   : std::nullopt;
    QStringList held;
    for (const tune::HeldAtOpen &entry : local.heldAtOpen) {
        const tune::TuneValue *mine = local.fields.find(entry.field);
        const tune::TuneValue *theirs = remote.fields.find(entry.field);
        const std::optional<double> number = mine ? element(*mine, entry.index) : std::nullopt;
        const std::optional<double> ecu = theirs ? element(*theirs, entry.index) : std::nullopt;
        if (!number || *number != entry.heldValue || (ecu && *ecu == *number))
            continue;
        const QString name = !mine->arrayValues ? entry.field
                             : names            ? names->of(entry.field, entry.index)
                                                : tune::elementName(entry.field, entry.index, mine->cols.value_or(0),
                                                                    mine->rows.value_or(1));
        held.append(QStringLiteral("%1 (the file holds %2, held at %3%4)")
                        .arg(name, text(entry.fileValue), text(entry.heldValue),
                             ecu ? QStringLiteral(", the ECU holds %1").arg(text(*ecu)) : QString()));
    }
    return held;
}

} // namespace vl::project
