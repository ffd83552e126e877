#pragma once

// A version 2 MLG log whose records are cut bytes shorter than its fields
// need, so that its last fields lie past the record: the header's record
// length and every data block lose their last cut value bytes. The log must
// hold data blocks only, as a writer's log without markers does.

#include <QByteArray>
#include <QtGlobal>

inline QByteArray withShorterRecords(const QByteArray &log, int cut)
{
    auto u16 = [&log](int at) { return int(quint8(log[at])) << 8 | quint8(log[at + 1]); };
    const int dataOffset = u16(16) << 16 | u16(18);
    const int recordLength = u16(20);
    QByteArray out = log.left(dataOffset);
    out[20] = char((recordLength - cut) >> 8);
    out[21] = char(recordLength - cut);
    for (qsizetype at = dataOffset; at + 5 + recordLength <= log.size(); at += 5 + recordLength)
        out += log.mid(at, 4 + recordLength - cut) + log.mid(at + 4 + recordLength, 1);
    return out;
}
