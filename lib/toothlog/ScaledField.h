#pragma once

// One record field of a logger, ready for decoding: where its bits lie in a
// record and how its raw value becomes a number.

#include <QList>
#include <QString>

namespace vl::toothlog {

struct ScaledField {
    QString name;
    QString label; // the field's header text, or its name when that is empty
    QString units;
    qint32 startBit = 0; // counted from the least significant bit of the record
    qint32 bitCount = 0;
    double scale = 1.0;
    double translate = 0.0; // value = (raw + translate) * scale
};

// One decoded record: one value per scaled field, in field order.
using Row = QList<double>;

} // namespace vl::toothlog
