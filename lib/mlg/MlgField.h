#pragma once

// One field descriptor of an MLG log; also what the writer is given.

#include <QString>
#include <QtGlobal>

namespace vl::mlg {

struct MlgField {
    quint8 dataType = 0; // type code
    QString name;
    QString units;
    quint8 displayStyle = 0; // carried unchanged
    float scale = 1.0f;
    float transform = 0.0f;
    qint8 digits = 0; // decimal places to show
    // Bit-field descriptor bytes, carried unchanged.
    quint8 bitFieldStyle = 0;
    quint32 bitFieldIndex = 0;
    quint8 bitCount = 0;
    QString category; // empty in version 1 files
    // Byte offset of the value within a record: always computed from the
    // widths of the fields before it.
    qint32 recordOffset = 0;

    // The user value of a raw value: (raw + transform) x scale.
    double userValue(double raw) const { return (raw + double(transform)) * double(scale); }
};

} // namespace vl::mlg
