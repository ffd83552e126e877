#pragma once

// One tune: the calibration values of one ECU, field by field, in user
// units. Raw bytes exist only in page images (see TuneCodec).

#include "ini/OrderedMap.h"

#include <QByteArray>
#include <QList>
#include <QMap>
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
};

} // namespace vl::tune
