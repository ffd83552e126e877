#pragma once

// The samples and markers a recording took since the last hand-over, carried
// from the comms thread to the datalog view by one queued signal.

#include "mlg/MlgField.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariantMap>

struct DatalogStreamBatch {
    QString path;                   // the recording's file; stays set after it stops
    QList<vl::mlg::MlgField> fields; // in file order, "Time" first
    QStringList channels;           // the channel behind each field
    QList<double> times;            // elapsed seconds of each sample
    QList<QList<double>> values;    // one list per field, one value per sample
    QList<QVariantMap> markers;     // "time" (seconds) and "text"
};

Q_DECLARE_METATYPE(DatalogStreamBatch)
