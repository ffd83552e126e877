#pragma once

// The record of what the user chose (tune::Tune::chosen) in the tune
// document, and the checks made on it: it is read under a bound, an entry
// that does not read or names nothing of the definition is dropped and
// told, and an element ends its choice where the ECU holds its bytes.
//
// In the document: "chosen", an object from field name to the indexes of
// its chosen elements (0 for a field that is no array); "chosenComplete":
// false where the record began on the tune of an earlier version, which
// kept none. A document without "chosen" is an earlier version's.

#include "base/JsonValue.h"
#include "project/KeptLines.h"
#include "ini/IniFile.h"
#include "tableops/GridLayout.h"
#include "tune/Tune.h"
#include "tune/TuneCodec.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QString>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vl::project {

// Most fields a record names; a record naming more is dropped whole.
inline constexpr qsizetype kMaxChosenFields = 100000;
// Most elements of one field a record names.
inline constexpr qsizetype kMaxChosenElements = 1 << 20;

// The entries of a table from names in the order of the names' UTF-16 code
// units, which is QString's own, so that the same table is written as the
// same text. Given the table again, the order follows it as it changed:
// the names both hold keep their places, known by the text they share with
// the table's, and only the names new to it are sorted and merged in, so
// that a save of a record that changed little sorts little. It holds the
// table's entries by where they lie: the table must not change between
// follow() and the last use of the order.
class NamesInOrder
{
public:
    NamesInOrder() = default;
    template <typename Value>
    explicit NamesInOrder(const QHash<QString, Value> &table)
    {
        follow(table);
    }
    // The same of a record's table, from the order its names were read in
    // where it is kept (tune::ChoiceTable::readOrder) and this order
    // holds none yet: a table read as written is not sorted again.
    template <typename Value>
    void follow(const tune::ChoiceTable<Value> &table)
    {
        std::vector<QString> names = table.readOrder();
        if (!names.empty() && m_keys.empty()) {
            std::vector<const void *> values;
            values.reserve(names.size());
            for (const QString &name : names) {
                const auto at = table.find(name);
                if (at == table.cend())
                    break;
                values.push_back(&at.value());
            }
            if (takeInOrder(names, values))
                return;
        }
        follow(table.table());
    }
    template <typename Value>
    void follow(const QHash<QString, Value> &table)
    {
        std::vector<std::pair<const QString *, const void *>> given;
        given.reserve(size_t(table.size()));
        for (auto it = table.cbegin(); it != table.cend(); ++it)
            given.emplace_back(&it.key(), &it.value());
        putInOrder(given);
    }
    qsizetype size() const { return qsizetype(m_entries.size()); }
    // Of the entry at `i` in the order.
    QStringView name(qsizetype i) const
    {
        return QStringView(m_names.data() + m_entries[size_t(i)].at, m_entries[size_t(i)].length);
    }
    const QString &key(qsizetype i) const { return m_keys[size_t(i)]; }
    // Negative, zero or positive as the name at `i` comes before, is, or
    // comes after the name at `j` of `other`.
    int compare(qsizetype i, const NamesInOrder &other, qsizetype j) const;

    // The table's value of the entry at `i`.
    const void *valueAt(qsizetype i) const { return m_values[size_t(i)]; }
    // Where the entry at `i` was in the order before the table was last
    // followed (or changed); -1 for a name new to it.
    qint32 was(qsizetype i) const { return m_was[size_t(i)]; }
    // The place of the name in the order; -1 where it holds none such.
    qint32 placeOfName(QStringView name) const;
    // The names gone from the table taken out of the order and those new
    // to it put in, without the table: the values of the entries are not
    // known until it is followed again, and valueAt() is not to be used.
    void changeFew(const std::vector<QString> &gone, const std::vector<QString> &come);

private:
    struct Entry {
        quint64 first;
        quint64 second;
        qint32 at;     // of its units in the names' buffer
        qint32 length; // in units
        qint32 word;   // of its third word in the buffer of the rest
    };
    static int compareEntries(const Entry &a, const quint64 *aRest, const Entry &b, const quint64 *bRest);
    // The entry of a name, its units at `at` and its rest words put at the
    // end of `rest`.
    static Entry entryOf(QStringView name, qint32 at, std::vector<quint64> &rest);
    // Only the entries `kept` marks stay, in their order (`keptCount` of
    // them); the units of those gone stay in the names' buffer until it is
    // made again. Gives where each one that stays was, with room for
    // `coming` more.
    std::vector<qint64> keepOnly(const std::vector<char> &kept, size_t keptCount, size_t coming);
    // The name, new to the order, put in its place with its value; gives
    // that place.
    size_t putIn(const QString &name, const void *value);
    void dropDeadUnits();
    // The names, each a table's, and their values, in order: false, and
    // nothing taken, where the order holds names already or they are not
    // each after the one before.
    bool takeInOrder(std::vector<QString> &names, std::vector<const void *> &values);
    void putInOrder(const std::vector<std::pair<const QString *, const void *>> &given);
    bool fewChanged(const std::vector<char> &kept, size_t keptCount, const std::vector<size_t> &fresh,
                    const std::vector<std::pair<const QString *, const void *>> &given,
                    std::vector<qint32> &placeGiven);
    qint32 placeOf(const QString &key) const;
    void placeAll();

    // In the order: each name (held, so that its text stays where it lies),
    // its value in the table last given, and its words.
    std::vector<QString> m_keys;
    std::vector<const void *> m_values;
    std::vector<Entry> m_entries;
    std::u16string m_names;
    std::vector<quint64> m_rest;
    qsizetype m_deadUnits = 0; // of names gone, still in m_names
    // The place in the order of each name, by where its text lies: open
    // addressing, at most half full.
    struct Place {
        const QChar *text = nullptr;
        qint32 length = 0;
        qint32 at = -1; // none
    };
    std::vector<Place> m_places;
    bool m_placesStale = false; // made again when first needed
    // Each name as the table last gave it, in the table's own order, with
    // its place in the order: a table given again in the same order is
    // known at once.
    std::vector<Place> m_walk;
    std::vector<qint32> m_was;
};

// The record of choices in the order it is written.
class ChosenInOrder : public NamesInOrder
{
public:
    ChosenInOrder() = default;
    explicit ChosenInOrder(const tune::Tune &tune) : NamesInOrder(tune.chosen.table()) {}
    void follow(const tune::Tune &tune) { NamesInOrder::follow(tune.chosen); }
    const QSet<qint32> &elements(qsizetype i) const { return *static_cast<const QSet<qint32> *>(valueAt(i)); }
};

template <typename Value>
void WrittenEntries<Value>::follow(const NamesInOrder &order)
{
    const size_t count = size_t(order.size());
    bool same = count == values.size();
    for (size_t i = 0; same && i < count; ++i)
        same = order.was(qsizetype(i)) == qint32(i);
    if (same)
        return;
    std::vector<Value> movedValues(count);
    std::vector<qsizetype> movedFrom(count, 0);
    std::vector<qsizetype> movedSize(count, -1);
    for (size_t i = 0; i < count; ++i) {
        const qint32 was = order.was(qsizetype(i));
        if (was >= 0 && size_t(was) < values.size()) {
            movedValues[i] = std::move(values[size_t(was)]);
            movedFrom[i] = from[size_t(was)];
            movedSize[i] = size[size_t(was)];
        }
    }
    values = std::move(movedValues);
    from = std::move(movedFrom);
    size = std::move(movedSize);
}

// The orders a tune's record and its marks were last written in, and what
// their entries were written as, kept from one save of the tune to the
// next.
struct ChosenOrders {
    ChosenInOrder chosen;
    WrittenEntries<QSet<qint32>> chosenWritten;
    std::vector<char> chosenAsWritten; // by place in `chosen`
    NamesInOrder sentNotBurned;
    WrittenEntries<QSet<qint32>> sentWritten;
    NamesInOrder chosenFrom;
    WrittenEntries<QHash<qint32, double>> fromWritten;
    // Whether the marks of each kind were put in order at the last save,
    // many as they were.
    bool sentInOrder = false;
    bool fromInOrder = false;
    // Each table's stamp at the last save, the count of its names listed
    // changed then and of its changes (tune::ChoiceTable): where the stamps
    // are the same, the names changed since are all that may read
    // otherwise. 0: none saved.
    quint64 chosenStamp = 0;
    size_t chosenSeen = 0;
    quint64 chosenChanges = 0;
    quint64 sentStamp = 0;
    size_t sentSeen = 0;
    quint64 sentChanges = 0;
    quint64 fromStamp = 0;
    size_t fromSeen = 0;
    quint64 fromChanges = 0;
};

// Writes the record of choices as the next members of the document's open
// object: of the chosen elements, those the ECU took into its working
// memory and has not burned ("sentNotBurned": field name to element
// indexes), and the numbers chosen elements held before the step that
// chose them where no record of the ECU tells ("chosenFrom": field name to
// an object from element index to number, a number JSON cannot hold as its
// text), each where it names an element the record holds and only such
// elements; then "chosen", and "chosenComplete" where the record is not
// whole. Each entry is a field's name and its elements in rising order on
// one line, in the order of the names. A record written with each element
// on its own line, as an earlier version wrote it, reads the same.
// `orders` are those of the tune's last save, or new; `last` is the whole
// text they were written in then.
void writeChoices(json::JsonStreamWriter &writer, const tune::Tune &tune, ChosenOrders &orders,
                  QByteArrayView last);
// The elements of a field of one value, or of a table whose first cell
// alone was chosen: one set that every such entry of a record shares, so
// that a record of many scalars costs no set of its own for each.
const QSet<qint32> &firstElementOnly();

// Reads the record into the tune; what was dropped, in a clause, goes to
// `problem` (empty when it read whole).
void readChosen(const QJsonObject &root, tune::Tune &tune, QString *problem);

// Where a text ends with the record as writeChosen writes it: the last
// members of the document's object, "chosen" and then, where given,
// "chosenComplete" as true or false. `before` is the comma that ends the
// members before the record: the document's other members are the text up
// to it, closed there. The record's object lies from `open` to `close`.
struct ChosenAtEnd {
    qsizetype before = 0;
    qsizetype open = 0;
    qsizetype close = 0;
    qsizetype names = 0; // at most
    std::optional<bool> complete;
};
// None where the text does not end so.
std::optional<ChosenAtEnd> chosenAtEnd(QByteArrayView text);
// Reads the record found there into the tune, as readChosen reads the same
// members, without the JSON reader, which would build a list for each entry
// and free it again; a name that is a field's shares its text. False where
// an entry is of any other form than this program writes (each a list of
// element indexes within the bounds above, no name given twice, each name
// printable ASCII without an escape): such a text is read whole by the JSON
// reader, and readChosen.
bool readChosenAtEnd(QByteArrayView text, const ChosenAtEnd &place, tune::Tune &tune);

// Where the members just before the record are its marks as writeChoices
// writes them, "sentNotBurned" and then "chosenFrom", each where given:
// `before` is the comma that ends the members before them, and each mark's
// object lies from its `open` to its `close` (both -1 where it is not
// there). Where neither is, `before` is the record's.
struct MarksAtEnd {
    qsizetype before = 0;
    qsizetype sentOpen = -1;
    qsizetype sentClose = -1;
    qsizetype fromOpen = -1;
    qsizetype fromClose = -1;
    qsizetype sentNames = 0; // at most
    qsizetype fromNames = 0;
};
MarksAtEnd marksAtEnd(QByteArrayView text, const ChosenAtEnd &place);
// Reads the marks found there into the tune, as the document's reader
// reads the same members, without building a JSON tree of them: a name
// that is a field's shares its text, and entries of one element and one
// number share one table. False where an entry is of any other form than
// this program writes (for "sentNotBurned" a list of element indexes, for
// "chosenFrom" an object from element index to a number or "NaN",
// "Infinity" or "-Infinity"; none empty, no name or index given twice,
// each name printable ASCII without an escape, all within the bounds of
// the record): such a text is read whole by the JSON reader.
bool readMarksAtEnd(QByteArrayView text, const MarksAtEnd &marks, tune::Tune &tune);

// The numbers of entries of one element: where two hold the same element
// and the same number, bit for bit, they share one table, as the entries
// of a record of many scalars do. A table of its own costs some hundreds of
// bytes for its one element; a shared one is parted from the others when
// it is changed.
class SameNumbers
{
public:
    QHash<qint32, double> shared(QHash<qint32, double> held);
    // The table of one element and its number.
    QHash<qint32, double> one(qint32 index, double number);

private:
    // Past so many different ones, an entry keeps a table of its own.
    static constexpr qsizetype kMostKept = 4096;
    QHash<std::pair<qint32, quint64>, QHash<qint32, double>> m_made;
};

// Longest name of an entry the tune document reads.
inline constexpr qsizetype kMostNameLength = 256;

// Drops the entries that name no field of the definition's pages, or an
// element the field does not have; returns them in a clause, empty when
// none was dropped.
QString dropChoicesOfNothing(tune::Tune &tune, const ini::IniFile &definition);

// Whether the element's bytes (a bits field's bits alone) read the same in
// both page images of its page; false where either lacks them.
bool sameElementBytes(const ini::IniField &field, qint32 index, const QByteArray &a, const QByteArray &b,
                      const tune::TuneCodec &codec, bool bigEndian);

// The element's bytes (a bits field's bits alone) copied from one page
// image into another; nothing where either lacks them.
void copyElementBytes(const ini::IniField &field, qint32 index, const QByteArray &from, QByteArray &to,
                      const tune::TuneCodec &codec, bool bigEndian);

// A choice is of bytes: the ECU's pages with the bytes of every element the
// user chose (Tune::chosen of `now`; a bits field's bits alone) taken from
// the project's pages `own`, whichever field reads them. Every other byte,
// and a page either side lacks, is the ECU's.
tune::PageImages chosenBytesOver(const tune::Tune &now, const tune::PageImages &own, const tune::PageImages &ecu,
                                 const ini::IniFile &definition);

// The numbers held at open (Tune::heldAtOpen) that the local tune still
// holds and the remote one holds otherwise, each as "reqFuel (the file holds
// 99, held at 25.5, the ECU holds 1.6)"; nobody chose them. With the
// definition, a cell is named as the tables are drawn (`drawn`), with the
// numbers of its axes, the ECU's too where they read otherwise.
QStringList heldTheEcuHoldsOtherwise(const tune::Tune &local, const tune::Tune &remote,
                                     const ini::IniFile *definition = nullptr,
                                     tableops::GridOrientation drawn = {});

// Names in a list for a sentence: the first eight, then "and N more".
QString namedFew(const QStringList &names);

} // namespace vl::project
