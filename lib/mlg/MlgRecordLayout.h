#pragma once

// Where each field's value lies in a record and how it decodes: the one
// decoding every reader of record bytes uses.

#include "mlg/MlgField.h"
#include "mlg/MlgFormat.h"

#include <QList>

#include <array>
#include <vector>

namespace vl::mlg {

class MlgRecordLayout
{
public:
    MlgRecordLayout() = default;
    // Every field must lie wholly inside a record of recordLength bytes.
    // Throws std::runtime_error "MLG: field <name> lies outside the record".
    MlgRecordLayout(const QList<MlgField> &fields, int recordLength);

    int fieldCount() const { return int(m_fields.size()); }
    // The raw value of every field of the record whose values start at
    // values; out holds fieldCount() doubles.
    void decode(const uchar *values, double *out) const;
    // The raw value of one field; 0 for an index outside the fields.
    double value(const uchar *values, int field) const;

private:
    struct Place {
        qint32 offset = 0;
        qint32 index = 0;
    };
    struct FieldPlace {
        qint32 offset = 0;
        format::Decoding decoding = format::Decoding::Zero;
    };

    template <format::Decoding decoding>
    void decodeGroup(const uchar *values, double *out) const;

    // Decoding group by group keeps the loop over a record free of a branch
    // per field.
    std::array<std::vector<Place>, format::kDecodingCount> m_groups;
    std::vector<FieldPlace> m_fields;
};

} // namespace vl::mlg
