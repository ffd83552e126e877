#pragma once

// Small MLG logs for the datalog tests, written with the MLG writer: a
// "Time" field followed by float channels.

#include "mlg/MlgWriter.h"

#include <QFile>
#include <QString>
#include <QStringList>

#include <functional>

// value(record, channel) gives the value of channel (0-based, after Time).
inline void writeLog(const QString &path, const QStringList &channels, const QList<double> &times,
                     const std::function<double(qsizetype, int)> &value = {})
{
    QList<vl::mlg::MlgField> fields;
    vl::mlg::MlgField time;
    time.dataType = 7;
    time.name = QStringLiteral("Time");
    time.units = QStringLiteral("s");
    time.digits = 3;
    fields.append(time);
    for (const QString &name : channels) {
        vl::mlg::MlgField field;
        field.dataType = 7;
        field.name = name;
        field.digits = 1;
        fields.append(field);
    }
    vl::mlg::MlgWriter writer(fields, 2);
    writer.writeHeader(1700000000, QStringLiteral("test log"));
    for (qsizetype r = 0; r < times.size(); ++r) {
        QList<double> row{times[r]};
        for (int c = 0; c < channels.size(); ++c)
            row.append(value ? value(r, c) : double(r * (c + 1)));
        writer.appendRecord(qint64(times[r] * 100000), row);
    }
    QFile::remove(path);
    writer.save(path);
}

inline QList<double> evenTimes(qsizetype count, double step, double start = 0)
{
    QList<double> times;
    times.reserve(count);
    for (qsizetype i = 0; i < count; ++i)
        times.append(start + double(i) * step);
    return times;
}
