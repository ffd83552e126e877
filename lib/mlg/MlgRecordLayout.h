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
    // A field whose bytes do not all lie inside a record of recordLength
    // bytes decodes as 0, and so does every field after it.
    MlgRecordLayout(const QList<MlgField> &fields, int recordLength);

    // Whether every byte of the field's value lies inside the record.
    static bool liesInside(const MlgField &field, int recordLength);

    int fieldCount() const { return int(m_fields.size()); }
    // The fields before the first one that lies outside the record.
    int insideCount() const { return m_insideCount; }
    // The raw value of every field inside the record whose values start at
    // values; out holds insideCount() doubles.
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
    int m_insideCount = 0;
};

} // namespace vl::mlg
