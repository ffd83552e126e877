#pragma once

// Decoding of raw logger bytes: big-endian fields, the ring buffer rotation,
// generic records, tooth intervals and composite entries. Every function
// checks lengths before it reads and never reads outside the given bytes.

#include "toothlog/CompositeEntry.h"
#include "toothlog/RowTable.h"
#include "toothlog/ScaledField.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace vl::toothlog {

// The bytes [position, position + width) as a big-endian unsigned number;
// 0 when width is not 1..8 or the range lies outside the bytes.
quint64 readUnsignedBigEndian(const QByteArray &bytes, quint32 position, quint32 width);

// Puts the oldest record of a ring buffer first, given the address of record
// k; the payload is returned unchanged when there is nothing to rotate.
QByteArray rotateRing(const QByteArray &payload, int recordLength, int address);

// One row per record of recordLength bytes (1..8), one value per field.
RowTable decodeRecords(const QByteArray &payload, int recordLength, const QList<ScaledField> &fields,
                       QString *error = nullptr);

// Tooth intervals from 32-bit big-endian records: (raw + translate) * scale.
QList<double> decodeToothLog(const QByteArray &bytes, double scale, double translate, QString *error = nullptr);

// Composite entries from 5-byte records (32-bit time, flag byte), following
// the wrap of the 32-bit counter.
QList<CompositeEntry> decodeCompositeLog(const QByteArray &bytes, QString *error = nullptr);

// Factor from a time unit to microseconds: "ms" 1000, "s" 1000000, else 1.
double unitsToMicroseconds(const QString &units);

} // namespace vl::toothlog
