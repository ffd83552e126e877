#pragma once

// One data block of an MLG log.

#include <QList>
#include <QtGlobal>

namespace vl::mlg {

struct MlgRecord {
    quint8 counter = 0;     // block counter as stored
    quint16 timestamp = 0;  // 10-microsecond timestamp as stored
    double time = 0;        // seconds, reconstructed
    QList<double> values;   // raw decoded value of every field, in field order
    quint8 checksum = 0;    // as stored; not verified
};

} // namespace vl::mlg
