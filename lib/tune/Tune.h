#pragma once

// One tune: the calibration values of one ECU, field by field, in user
// units. Raw bytes exist only in page images (see TuneCodec).

#include "ini/OrderedMap.h"
#include "tune/Choices.h"

#include <QByteArray>
#include <QList>
#include <QHash>
#include <QMap>
#include <QSet>
#include <QString>

#include <optional>

namespace vl::tune {

// The time-stamp text that means "never set".
inline QString neverTimestamp()
{
    return QStringLiteral("0001-01-01T00:00:00");
}

// One field value. Which members are set depends on the field's kind:
// scalar → scalarValue; bits → bitsRawValue (and enumValue when an option
// has that value); array → arrayValues (rows and cols from the shape);
// string → stringValue.
struct TuneValue {
    QString name;
    std::optional<QString> units;
    int digits = 0;
    std::optional<double> scalarValue;
    // Element i belongs to image offset + i × element size.
    std::optional<QList<double>> arrayValues;
    std::optional<int> rows; // second shape dimension; 1 for a one-dimensional shape
    std::optional<int> cols; // first shape dimension
    std::optional<QString> stringValue;
    std::optional<QString> enumValue;  // label of the option whose value is bitsRawValue
    std::optional<int> bitsRawValue;   // after shift and mask, no scale

    friend bool operator==(const TuneValue &, const TuneValue &) = default;
};

using PageImages = QMap<int, QByteArray>;

// What numbers or bytes were taken under: the definition's signature, a
// fingerprint of where its fields lie in its pages (see
// project::pageLayoutFingerprint) and the option choices of the parse.
struct TakenUnder {
    QString signature;
    QString layout;
    ini::OrderedMap<QString, bool> flagOverrides;
    ini::OrderedMap<QString, QString> settingGroupSelections;

    friend bool operator==(const TakenUnder &, const TakenUnder &) = default;
};

// A number of the document that its storage could not hold, held at open:
// the program's doing, not the user's choice, until the user sets that
// element. `fileValue` is the document's number, `heldValue` what was held.
struct HeldAtOpen {
    QString field;
    qint32 index = 0;
    double fileValue = 0;
    double heldValue = 0;

    friend bool operator==(const HeldAtOpen &, const HeldAtOpen &) = default;
};

struct Tune {
    // Exact, case-sensitive field names in the order they first appeared.
    ini::OrderedMap<QString, TuneValue> fields;
    QString signature;
    std::optional<QString> firmwareInfo;
    int nPages = 0;
    QString lastSaved = neverTimestamp();
    QString writeTimestamp = neverTimestamp();
    // Raw page images by page number, only where a document carries them.
    std::optional<PageImages> pages;
    // The pages as the ECU was last seen to hold them (read from it or
    // written to it), only where known: where the values differ from them
    // the user changed them since; the rest is the ECU's to keep.
    std::optional<PageImages> ecuPages;
    // What ecuPages was taken under; a record without it, or taken under
    // another signature or layout, says nothing of the pages as they are
    // read now.
    std::optional<TakenUnder> ecuPagesUnder;
    // The options (and definition) the values of `fields` were stored
    // under, as the document says; absent in documents of earlier versions.
    std::optional<TakenUnder> storedUnder;
    // The numbers held at open (this one or an earlier one) that the user
    // has not set since; a burn writes none of them unasked.
    QList<HeldAtOpen> heldAtOpen;
    // What the user chose, by field: the elements (0 for a scalar, bits or
    // text) a user's step left with other bytes than the ECU's as last seen
    // (ecuPages; without it, those a step changed). Settled when the step
    // is made, never inferred later from what differs: a step that leaves
    // an element as the ECU holds it chooses nothing and ends its choice,
    // and so do the ECU acknowledging the bytes and a read taking the
    // ECU's. A burn writes these and nothing else. Each entry holds its
    // marks too: the elements the ECU took into its working memory and has
    // not burned (still choices, for the ECU gives them up when switched
    // off, and ecuPages keeps what its flash held), and, without a record
    // of the ECU's page, the number each held before the step that chose
    // it (a step that gives that number back ends the choice).
    Choices chosen;
    // False for the tune of an earlier version's document, which kept no
    // such record: what it changed before is not known, and only a burn of
    // the whole project or a read of the ECU brings it in step.
    bool chosenComplete = true;
};

inline RecordOfChoices recordOfChoices(const Tune &tune)
{
    return tune.chosen.record();
}

} // namespace vl::tune
