#pragma once

// One frame of raw ECU traffic as the traffic monitor keeps it.

#include <QByteArray>
#include <QDateTime>
#include <QMetaType>
#include <QString>

namespace vl::comms {

struct CommsLogEntry {
    QDateTime timestamp; // from the monitor's clock
    int direction = 0;   // 0 sent to the ECU; any other value received from it
    QByteArray data;     // the bytes as written or read
    QString source;      // "Serial Tx", "TCP Rx", ... with " (+n skipped)" when frames were folded
};

} // namespace vl::comms

Q_DECLARE_METATYPE(vl::comms::CommsLogEntry)
