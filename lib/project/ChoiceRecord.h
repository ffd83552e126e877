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

// Writes the record of choices as the next members of the document's open
// object: of the chosen elements, those the ECU took into its working
// memory and has not burned ("sentNotBurned": field name to element
// indexes), and the numbers chosen elements held before the step that
// chose them where no record of the ECU tells ("chosenFrom": field name to
// an object from element index to number, a number JSON cannot hold as its
// text), each member where an entry has such marks; then "chosen", and
// "chosenComplete" where the record is not whole. Each entry is a field's
// name and its elements in rising order on one line, in the record's
// order, each member written in one walk over it. A record written with
// each element on its own line, as an earlier version wrote it, reads the
// same.
void writeChoices(json::JsonStreamWriter &writer, const tune::Tune &tune);
// The same, each line of an entry unchanged since the text `last` (whose
// id is `lastId`) was saved copied from it; where the lines lie in this
// text is kept in the record, which then holds its lines as of `nowId`.
void writeChoices(json::JsonStreamWriter &writer, tune::Tune &tune, QByteArrayView last, quint64 lastId,
                  quint64 nowId);
using tune::firstElementOnly;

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
// "Infinity" or "-Infinity"; none empty, no index given twice, the names
// of each member in the record's order, each printable ASCII without an
// escape, all within the bounds of the record): such a text is read whole
// by the JSON reader.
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
