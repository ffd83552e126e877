#pragma once

// The samples and markers a recording took since the last hand-over, carried
// from the comms thread to the datalog view by one queued signal.

#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariantMap>

struct DatalogStreamBatch {
    QString path;
    QList<QVariantMap> fields;
    QStringList channels;
    QList<double> times;
    QList<QList<double>> values;
    QList<QVariantMap> markers;
};

Q_DECLARE_METATYPE(DatalogStreamBatch)
