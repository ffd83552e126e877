#pragma once

// One data block of an MLG log.

#include <QList>
#include <QtGlobal>

namespace vl::mlg {

struct MlgRecord {
    quint8 counter = 0;     // block counter as stored
    quint16 timestamp = 0;  // 10-microsecond timestamp as stored
    double time = 0;        // seconds, reconstructed
    // Raw decoded value of every field, in field order, up to the first
    // field that lies outside the record: that one and those after it read 0.
    QList<double> values;
    quint8 checksum = 0;    // as stored; not verified
};

} // namespace vl::mlg
