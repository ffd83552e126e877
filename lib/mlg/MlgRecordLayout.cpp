#include "mlg/MlgRecordLayout.h"

namespace vl::mlg {

MlgRecordLayout::MlgRecordLayout(const QList<MlgField> &fields, int recordLength)
{
    m_fields.reserve(fields.size());
    for (qsizetype i = 0; i < fields.size(); ++i) {
        const MlgField &field = fields[i];
        // A value cut by the record's end, or wholly past it, is not in the
        // record: it reads as 0 and no byte of it is ever looked at. Each
        // field starts where the one before it ends, so once one lies
        // outside, every later one does too.
        if (m_fields.size() > size_t(m_insideCount) || !liesInside(field, recordLength)) {
            m_fields.push_back({field.recordOffset, format::Decoding::Zero});
            continue;
        }
        const format::Decoding decoding = format::decodingOf(field.dataType);
        m_fields.push_back({field.recordOffset, decoding});
        m_groups[int(decoding)].push_back({field.recordOffset, qint32(i)});
        ++m_insideCount;
    }
}

bool MlgRecordLayout::liesInside(const MlgField &field, int recordLength)
{
    return field.recordOffset >= 0
           && qint64(field.recordOffset) + format::typeWidth(field.dataType) <= qint64(recordLength);
}

template <format::Decoding decoding>
void MlgRecordLayout::decodeGroup(const uchar *values, double *out) const
{
    for (const Place &place : m_groups[int(decoding)])
        out[place.index] = format::decodeValue(decoding, values + place.offset);
}

void MlgRecordLayout::decode(const uchar *values, double *out) const
{
    using format::Decoding;
    decodeGroup<Decoding::U8>(values, out);
    decodeGroup<Decoding::S8>(values, out);
    decodeGroup<Decoding::U16>(values, out);
    decodeGroup<Decoding::S16>(values, out);
    decodeGroup<Decoding::U32>(values, out);
    decodeGroup<Decoding::S32>(values, out);
    decodeGroup<Decoding::S64>(values, out);
    decodeGroup<Decoding::F32>(values, out);
    decodeGroup<Decoding::Zero>(values, out);
}

double MlgRecordLayout::value(const uchar *values, int field) const
{
    if (field < 0 || field >= fieldCount())
        return 0;
    const FieldPlace &place = m_fields[size_t(field)];
    return format::decodeValue(place.decoding, values + place.offset);
}

} // namespace vl::mlg
