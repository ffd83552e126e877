#pragma once

// The record of what the user chose, by field name, in the order the tune
// file lists it (the names' UTF-16 code units). Each entry holds all that
// is known of one field's choice: the elements chosen, those of them the
// ECU took into its working memory and has not burned, the numbers they
// held before the step that chose them, and where its lines lay in the
// text the record was last saved in. A mark qualifies a chosen element: it
// is dropped with the choice, and none can be set on an element not chosen.
//
// Every change goes through a named call below, and marks the entry
// changed, so that a save knows which lines to write anew. Copies share
// their entries until one of them changes (an entry met through an
// iterator or a pointer is met in the record it was taken from).

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringView>
#include <QVarLengthArray>

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace vl::tune {

struct RecordOfChoices;

// Names in the order of their UTF-16 code units.
struct UnitOrder {
    using is_transparent = void;
    bool operator()(QStringView a, QStringView b) const
    {
        return std::u16string_view(reinterpret_cast<const char16_t *>(a.utf16()), size_t(a.size()))
               < std::u16string_view(reinterpret_cast<const char16_t *>(b.utf16()), size_t(b.size()));
    }
};

// One field's choice.
struct Choice {
    QSet<qint32> elements; // never empty while held
    QSet<qint32> sent;     // of `elements`: sent and not burned
    QHash<qint32, double> from; // of `elements`: the number held before the step that chose it

    friend bool operator==(const Choice &, const Choice &) = default;
};

// The members of the tune file an entry has lines in, in the order written.
enum class ChoiceMember { Sent = 0, From = 1, Chosen = 2 };

// Where an entry's line of each member lay in the text last saved: its
// first byte (after the comma before it) and its size; size 0 where the
// entry had no line in that member, -1 where it is not known.
struct ChoiceLines {
    std::array<qsizetype, 3> from{0, 0, 0};
    std::array<qsizetype, 3> size{-1, -1, -1};
    // A line's first byte and size.
    using value_type = std::pair<qsizetype, qsizetype>;
};

// The one set of a field of one value, or of a table whose first cell
// alone was chosen, that every such entry shares.
const QSet<qint32> &firstElementOnly();

class Choices
{
public:
    struct Entry {
        Choice choice;
        ChoiceLines lines;
        bool changed = true; // since the text `linesIn` was saved
    };
    using Map = std::map<QString, Entry, UnitOrder>;
    using const_iterator = Map::const_iterator;

    // A record of these choices, without marks.
    static Choices of(const QHash<QString, QSet<qint32>> &table);

    // ---- reading
    bool isEmpty() const { return entries().empty(); }
    qsizetype size() const { return qsizetype(entries().size()); }
    bool contains(QStringView name) const { return entries().find(name) != entries().end(); }
    bool isChosen(QStringView name, qint32 index) const;
    // The chosen elements of a field; empty where none is.
    const QSet<qint32> &value(QStringView name) const;
    const Choice *find(QStringView name) const;
    const QSet<qint32> &sent(QStringView name) const;
    bool isSent(QStringView name, qint32 index) const;
    // Whether any chosen element is marked sent and not burned.
    bool anySent() const;
    // Whether any may be, or have a line kept of its marks, told without a
    // walk: true from the moment a mark or such a line is put in until the
    // last walk of a save finds none.
    bool maySend() const { return m_maySend; }
    std::optional<double> chosenFrom(QStringView name, qint32 index) const;
    const QHash<qint32, double> &from(QStringView name) const;
    const_iterator begin() const { return entries().begin(); }
    const_iterator end() const { return entries().end(); }
    // The same by name, in no order.
    const QHash<QString, QSet<qint32>> table() const;
    const QHash<QString, QSet<qint32>> sentTable() const;
    const QHash<QString, QHash<qint32, double>> fromTable() const;
    // What an Undo keeps of the record.
    RecordOfChoices record() const;

    // ---- changing
    // The element chosen; where it was not, `from` is the number it held
    // before (none where not known). One chosen already is left as it is.
    void choose(const QString &name, qint32 index, std::optional<double> from = std::nullopt);
    // Each of the elements chosen, none of them with a number before.
    void choose(const QString &name, const QSet<qint32> &elements);
    // The element's choice ends, and its marks with it.
    void end(QStringView name, qint32 index);
    // The whole field's choice ends.
    void end(QStringView name);
    // Of the field's elements, those `ends` is true for end their choice.
    template <typename Ends>
    void endIf(QStringView name, const Ends &ends);
    // The field's choice made exactly `elements` (none: ended), as an Undo
    // gives it back: the marks of elements still chosen stay, and those of
    // elements chosen again are taken from `before` where it holds them.
    void giveBack(const QString &name, const QSet<qint32> &elements, const Choice &before = {});
    // Of the elements `before` chose that are chosen now, the numbers they
    // were chosen from as `before` holds them (none where it holds none),
    // as an Undo gives the record back.
    void giveBackFrom(QStringView name, const Choice &before);
    // A chosen element marked sent and not burned; nothing for another.
    void markSent(QStringView name, qint32 index);
    void unmarkSent(QStringView name, qint32 index);
    template <typename Unmarks>
    void unmarkSentIf(QStringView name, const Unmarks &unmarks);
    // Every mark of what was sent dropped, given back by name.
    QHash<QString, QSet<qint32>> takeSent();
    // The numbers chosen from forgotten, everywhere.
    void forgetFrom();
    void clear();

    // ---- reading a document: each entry put in as read
    // False, and nothing put in, where `choice` chooses nothing, its marks
    // name elements it does not choose, or the field has an entry already.
    // `lines`: where its lines lie in the text read, where it is kept as
    // the last text.
    bool put(const QString &name, Choice choice, const ChoiceLines &lines = {});
    // The marks of a field read after its choice; those of elements not
    // chosen are dropped. True where every one was taken.
    bool putSent(QStringView name, const QSet<qint32> &sent);
    void putFrom(QStringView name, const QHash<qint32, double> &from);
    // Where the entry's line of the member lies in the text read.
    void keepLine(QStringView name, ChoiceMember member, ChoiceLines::value_type line);

    // The marks of one member put in as a reader meets them, in the
    // record's order (a save's), so that each field is found a step or two
    // on from the one before. Each call is false where its name does not
    // come after the one before: given twice, or of another order than a
    // save writes, for a reader that reads only that form to leave the
    // text to one that reads any.
    class MarksInOrder
    {
    public:
        explicit MarksInOrder(Choices &record);
        // As putSent; `line`: where the line read lies, kept where every
        // mark was taken.
        bool sent(const QString &name, const QSet<qint32> &sent, ChoiceLines::value_type line);
        // As putFrom; the one of a single element is told apart so that no
        // table is walked to see that it is chosen. `line`: where the line
        // read lies, kept where every number was taken.
        bool from(const QString &name, const QHash<qint32, double> &from, ChoiceLines::value_type line);
        bool fromOne(const QString &name, qint32 index, const QHash<qint32, double> &from,
                     ChoiceLines::value_type line);

    private:
        // The entry of the name, none where it has none; false where the
        // name does not come after the last.
        bool next(const QString &name, Entry *&entry);

        Choices &m_record;
        Map::iterator m_at;
        QString m_last;
        bool m_first = true;
    };

    // ---- saving
    // The text the lines kept lie in; 0 for none.
    quint64 linesIn() const { return m_linesIn; }
    // Each entry, in order, given to `write` with its lines, and whether
    // they read as in the text `last` (unchanged since it was saved and
    // known to lie there): `write` writes the lines of one member, from
    // there or anew, and keeps in `lines` where that member's lies now.
    template <typename Write>
    void writeLines(quint64 last, const Write &write);
    // The same for the last member written: the lines kept then lie in the
    // text `now`, and every entry counts unchanged since.
    template <typename Write>
    void writeLastLines(quint64 last, quint64 now, const Write &write);
    // The lines kept lie in the text `text` now, and every entry counts
    // unchanged since.
    void linesWritten(quint64 text);

    friend bool operator==(const Choices &a, const Choices &b);

private:
    Entry *entryOf(QStringView name);
    void dropIfEmpty(Map::iterator at);
    // The entries, shared by the copies of a record until one changes:
    // a copy costs nothing, and a change makes this record's own first.
    const Map &entries() const;
    Map &entries();

    std::shared_ptr<Map> m_entries;
    quint64 m_linesIn = 0;
    bool m_maySend = false;
};

// The record of choices with its marks as a moment found them: what an
// Undo or a Redo gives back with the bytes of a step.
struct RecordOfChoices {
    QHash<QString, QSet<qint32>> chosen;
    QHash<QString, QSet<qint32>> sentNotBurned;
    QHash<QString, QHash<qint32, double>> chosenFrom;

    // The choice of one field as it was.
    Choice of(const QString &name) const
    {
        return {chosen.value(name), sentNotBurned.value(name), chosenFrom.value(name)};
    }

    friend bool operator==(const RecordOfChoices &, const RecordOfChoices &) = default;
};

template <typename Ends>
void Choices::endIf(QStringView name, const Ends &ends)
{
    const auto at = entries().find(name);
    if (at == entries().end())
        return;
    Choice &choice = at->second.choice;
    // Each element asked once.
    QVarLengthArray<qint32, 8> ended;
    for (const qint32 index : std::as_const(choice.elements)) {
        if (ends(index))
            ended.append(index);
    }
    if (ended.isEmpty())
        return;
    at->second.changed = true;
    for (const qint32 index : std::as_const(ended)) {
        choice.elements.remove(index);
        choice.sent.remove(index);
        choice.from.remove(index);
    }
    dropIfEmpty(at);
}

template <typename Unmarks>
void Choices::unmarkSentIf(QStringView name, const Unmarks &unmarks)
{
    const auto at = entries().find(name);
    if (at == entries().end() || at->second.choice.sent.isEmpty())
        return;
    QSet<qint32> &sent = at->second.choice.sent;
    // Each mark asked once.
    QVarLengthArray<qint32, 8> unmarked;
    for (const qint32 index : std::as_const(sent)) {
        if (unmarks(index))
            unmarked.append(index);
    }
    if (unmarked.isEmpty())
        return;
    at->second.changed = true;
    for (const qint32 index : std::as_const(unmarked))
        sent.remove(index);
}

template <typename Write>
void Choices::writeLines(quint64 last, const Write &write)
{
    const bool known = last != 0 && m_linesIn == last;
    for (auto &[name, entry] : entries())
        write(name, std::as_const(entry.choice), entry.lines, known && !entry.changed);
}

template <typename Write>
void Choices::writeLastLines(quint64 last, quint64 now, const Write &write)
{
    const bool known = last != 0 && m_linesIn == last;
    bool sent = false;
    for (auto &[name, entry] : entries()) {
        write(name, std::as_const(entry.choice), entry.lines, known && !entry.changed);
        entry.changed = false;
        sent = sent || !entry.choice.sent.isEmpty() || entry.lines.size[size_t(ChoiceMember::Sent)] > 0;
    }
    m_linesIn = now;
    m_maySend = sent;
}

} // namespace vl::tune
