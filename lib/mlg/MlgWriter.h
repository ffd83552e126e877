#pragma once

// Builds an MLG log in memory: the header with its field descriptors, then
// data records and markers. The recorder moves the pending bytes out of
// `bytes` as it goes; other callers save the whole buffer at the end.

#include "mlg/MlgField.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace vl::mlg {

class MlgWriter
{
public:
    // Assigns every field's record offset; version 0 and 1 select the
    // version 1 layout, higher numbers the version 2 layout.
    MlgWriter(QList<MlgField> fields, quint16 version);

    // The header, every descriptor and the info text (left out when empty).
    // Throws std::logic_error when called twice and std::invalid_argument
    // when the fields cannot be described by an MLG header.
    void writeHeader(quint32 timestamp, const QString &info);
    // One data block; the timestamp is written as its low 16 bits. Throws
    // std::logic_error before the header and std::invalid_argument for a
    // value count other than the field count.
    void appendRecord(qint64 timestamp, const QList<double> &values);
    // One marker block; the text is cut to 49 characters.
    void appendMarker(qint64 timestamp, const QString &text);
    // Writes the whole buffer to path, replacing the file only when every
    // byte was written. Throws std::runtime_error otherwise.
    void save(const QString &path) const;

    QList<MlgField> fields;
    quint16 version = 2;
    qint32 recordLength = 0;
    QByteArray bytes;
    bool headerWritten = false;
    quint8 counter = 0;
    qint64 recordCount = 0;

private:
    void appendBlockHead(quint8 type, qint64 timestamp);
};

} // namespace vl::mlg
