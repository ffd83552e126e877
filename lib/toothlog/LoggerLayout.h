#pragma once

// The decoder's view of one high-speed logger: the facts of its definition
// that decoding and the capture checks need, already in plain numbers. The
// application fills it from the ECU definition's logger (scale and translate
// texts evaluated); the decoder never reads the definition itself.

#include "toothlog/ScaledField.h"

#include <QList>
#include <QString>

namespace vl::toothlog {

// A header field: read from the whole frame to find the ring position or the
// time unit of the records.
struct LoggerHeaderField {
    QString name;
    qint32 startBit = 0;
    qint32 bitCount = 0;
};

struct LoggerRecordField {
    ScaledField field;
    bool hidden = false;
};

// A calculated field: a value the definition derives from the record fields.
struct LoggerCalcField {
    QString name;
    QString label; // header text
    QString units;
    QString expression; // braces removed
    bool hidden = false;
};

struct LoggerLayout {
    QString id;
    QString label;
    QString type = QStringLiteral("csv"); // "composite", "tooth", "trigger", "csv" or another word
    QString dataReadCommand;
    qint32 loggerPage = -1;
    qint32 headerLength = 0; // bytes
    qint32 footerLength = 0;
    qint32 recordLength = 0;
    QList<LoggerHeaderField> headerFields;
    QList<LoggerRecordField> recordFields;
    QList<LoggerCalcField> calcFields;
};

// The record fields as decoding takes them, in record-field order.
QList<ScaledField> scaledFields(const LoggerLayout &layout);

// The field that holds a composite entry's time stamp, -1 when none: a record
// field named "time" or labelled "Time" (ignoring case); failing that, the
// record field a calculated field of that name stands for, either directly
// ("time = { refTime }") or as its tooth time ("toothTime = { refTime -
// pastValue(refTime, 1) }"), as definitions that record only a reference time
// declare it.
int timeFieldIndex(const LoggerLayout &layout);

// The first record field of more than one bit labelled "ToothTime" or
// "TriggerTime" (ignoring case), -1 when none.
int toothTimeFieldIndex(const LoggerLayout &layout);

// The visible one-bit record fields, at most eight; position k is channel k,
// bit k of a composite entry's flags.
QList<int> channelFieldIndices(const LoggerLayout &layout);

// The channel whose field label equals the text, -1 when none.
int channelPosition(const LoggerLayout &layout, const QString &label);

// Why the logger cannot be captured; empty when it can.
QString validateLoggerLayout(const LoggerLayout &layout);

} // namespace vl::toothlog
