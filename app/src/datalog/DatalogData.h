#pragma once

// One datalog in memory: the fields of an MLG log with its record times and
// user values column by column, its markers and the range of every field.
// Filled by one producer (the loader or the live-batch handler), afterwards
// changed on the GUI thread only; shared, never copied.

#include "datalog/DatalogMarkers.h"
#include "datalog/ExtremesPyramid.h"
#include "mlg/MlgField.h"

#include <QFuture>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <cmath>
#include <limits>
#include <memory>

struct DatalogData {
    QString id;
    QString path;
    QString error;
    QList<vl::mlg::MlgField> fields;
    QList<double> times;
    QList<QList<double>> values; // one list per field, one value per record
    DatalogMarkers markers;
    QStringList channels;        // definition channel per field; live logs only
    QList<double> minimum;       // smallest finite value ever added, per field
    QList<double> maximum;       // largest finite value ever added, per field
    // Per field, the block extremes of its values for the graphs, built on
    // the thread pool when a graph first shows the field; a default
    // (cancelled) future until then.
    QList<QFuture<std::shared_ptr<const ExtremesPyramid>>> extremes;

    void extendRange(int field, double value)
    {
        while (minimum.size() <= field)
            minimum.append(std::numeric_limits<double>::infinity());
        while (maximum.size() <= field)
            maximum.append(-std::numeric_limits<double>::infinity());
        if (!std::isfinite(value))
            return;
        if (value < minimum[field])
            minimum[field] = value;
        if (value > maximum[field])
            maximum[field] = value;
    }

    // The value of a field at a record; NaN where the list does not reach.
    double valueAt(int field, qsizetype record) const
    {
        if (field < 0 || field >= values.size() || record < 0 || record >= values[field].size())
            return std::numeric_limits<double>::quiet_NaN();
        return values[field][record];
    }
};
