#pragma once

// One marker block of an MLG log.

#include <QString>
#include <QtGlobal>

namespace vl::mlg {

struct MlgMarker {
    quint8 counter = 0;
    quint16 timestamp = 0; // as stored; it does not give the marker's time
    double time = 0;       // time of the last record before it, 0 when none
    QString text;
};

} // namespace vl::mlg
