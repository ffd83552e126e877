#include "tune/StorageOverlaps.h"

#include "tune/StorageType.h"

#include <algorithm>
#include <array>
#include <cstring>

#include <QSet>

namespace vl::tune {
namespace {

// The bytes a field reads and writes on its page; for a bits field also
// which bits of each of its bytes it names.
struct Footprint {
    qint32 position = 0;
    qint64 start = 0;
    qint64 end = 0;
    bool bits = false;
    std::array<quint8, 8> masks{};
};

// The field's storage on a page of the given size, or nothing when the
// codec never touches it.
std::optional<Footprint> footprintOf(const ini::IniField &field, int pageSize, bool bigEndian)
{
    if (field.IsPcVariable || field.Offset < 0 || field.Offset >= pageSize)
        return std::nullopt;
    const TuneCodec codec;
    const int step = codec.elementSize(field);
    Footprint footprint;
    footprint.start = field.Offset;
    switch (field.Type) {
    case ini::IniFieldKind::Scalar:
        footprint.end = std::min<qint64>(field.Offset + qint64(storageBytes(storageTypeOf(field.DataType))), pageSize);
        break;
    case ini::IniFieldKind::Bits: {
        if (step < 1 || step > 8 || field.BitStart < 0 || field.BitEnd < field.BitStart || field.BitEnd >= step * 8
            || !spanFits(field.Offset, step, pageSize))
            return std::nullopt;
        footprint.end = field.Offset + step;
        footprint.bits = true;
        for (int bit = field.BitStart; bit <= field.BitEnd; ++bit) {
            const int byteInWord = bit / 8;
            const int byte = bigEndian ? step - 1 - byteInWord : byteInWord;
            footprint.masks[size_t(byte)] |= quint8(1u << (bit % 8));
        }
        break;
    }
    case ini::IniFieldKind::Array: {
        const std::optional<qint64> count = arrayElementCount(field);
        if (!count || *count < 1 || !spanFits(field.Offset, *count * step, pageSize))
            return std::nullopt;
        footprint.end = field.Offset + *count * step;
        break;
    }
    case ini::IniFieldKind::String:
        footprint.end = field.Offset + std::min<qint64>(stringFieldBytes(field), pageSize - field.Offset);
        break;
    }
    if (footprint.end <= footprint.start)
        return std::nullopt;
    return footprint;
}

quint8 maskAt(const Footprint &footprint, qint64 byte)
{
    return footprint.bits ? footprint.masks[size_t(byte - footprint.start)] : quint8(0xFF);
}

// The runs of bits the footprint covers, as bit numbers counted from the
// page's first bit (byte × 8 + bit): one run for whole bytes, one per byte
// for a bits field.
std::vector<std::pair<qint64, qint64>> bitRuns(const Footprint &footprint)
{
    if (!footprint.bits)
        return {{footprint.start * 8, footprint.end * 8}};
    std::vector<std::pair<qint64, qint64>> runs;
    for (qint64 byte = footprint.start; byte < footprint.end; ++byte) {
        const quint8 mask = footprint.masks[size_t(byte - footprint.start)];
        if (!mask)
            continue;
        int low = 0;
        while (!(mask & (1u << low)))
            ++low;
        int high = 7;
        while (!(mask & (1u << high)))
            --high;
        // The bits of one byte a bits field names are contiguous.
        runs.emplace_back(byte * 8 + low, byte * 8 + high + 1);
    }
    return runs;
}

std::optional<TuneValue> decodeWithScaling(const QByteArray &image, const ini::IniField &field, const Tune &tune,
                                           const ini::IniFile &definition, bool bigEndian)
{
    const TuneCodec codec;
    const auto [scale, translate] = codec.scalingOf(field, tune, definition);
    return codec.decodeFieldValue(image, field, bigEndian, scale, translate);
}

// The bytes the codec reads the field from, or a null array where it reads
// none.
QByteArray footprintBytes(const QByteArray &image, const ini::IniField &field, bool bigEndian)
{
    const std::optional<Footprint> footprint = footprintOf(field, int(image.size()), bigEndian);
    if (!footprint)
        return {};
    return image.mid(qsizetype(footprint->start), qsizetype(footprint->end - footprint->start));
}

// What the field decodes to from the image, given what it decoded to from
// `bytes`, its footprint before, under the same scale: the same bytes read
// as before, and an array's elements whose bytes stayed keep their numbers
// (each element reads from its own bytes alone); the rest is decoded.
std::optional<TuneValue> readAgain(const TuneCodec &codec, const QByteArray &image, const ini::IniField &field,
                                   bool bigEndian, const std::optional<TuneValue> &before, const QByteArray &bytes,
                                   std::pair<double, double> scaling)
{
    const QByteArray now = footprintBytes(image, field, bigEndian);
    if (!bytes.isNull() && now == bytes)
        return before;
    const int step = codec.elementSize(field);
    const bool elementwise = field.Type == ini::IniFieldKind::Array && !bytes.isNull() && !now.isNull()
                             && now.size() == bytes.size() && before && before->arrayValues && step > 0
                             && before->arrayValues->size() * step == bytes.size();
    if (!elementwise)
        return codec.decodeFieldValue(image, field, bigEndian, scaling.first, scaling.second);
    std::optional<TuneValue> decoded = before;
    QList<double> &values = *decoded->arrayValues;
    for (qsizetype j = 0; j < values.size(); ++j) {
        const qsizetype at = j * step;
        if (std::memcmp(now.constData() + at, bytes.constData() + at, size_t(step)) != 0)
            values[j] = codec.decodeElement(image, field, field.Offset + at, bigEndian, scaling.first, scaling.second);
    }
    return decoded;
}

// The decoded value takes the place of the field's entry; the entry's
// units and digits (display attributes, not stored bytes) stay.
void replaceEntry(Tune &tune, const ini::IniField &field, TuneValue decoded)
{
    if (const TuneValue *current = tune.fields.find(field.Name)) {
        decoded.units = current->units;
        decoded.digits = current->digits;
    }
    tune.fields.insertOrAssign(field.Name, std::move(decoded));
}

QSet<QString> namesScalingsRead(const ini::IniFile &definition);
QHash<QString, int> storedNameCounts(const ini::IniFile &definition);

} // namespace

// Sharing is found without pairing fields: the page's bits are cut where
// any field's bits begin or end, each piece lists the fields over it, and
// fields share storage where a piece lists two names. The pieces a field
// covers are at most as many as its bits, so the index is linear in the
// fields and their bytes however many fields share one byte.
StorageOverlaps::StorageOverlaps(const ini::IniFile &definition)
{
    const bool bigEndian = isBigEndian(definition);
    for (const auto &[pageNumber, page] : definition.Pages) {
        const int pageSize = declaredPageSize(definition, page);
        if (pageSize <= 0)
            continue;
        struct Run {
            qint32 position;
            qint64 start;
            qint64 end;
        };
        std::vector<Run> runs;
        for (qint32 position = 0; position < qint32(page.Fields.size()); ++position) {
            if (const std::optional<Footprint> footprint = footprintOf(page.Fields[size_t(position)], pageSize, bigEndian)) {
                for (const auto &[start, end] : bitRuns(*footprint))
                    runs.push_back({position, start, end});
            }
        }
        if (runs.size() < 2)
            continue;
        PageIndex index;
        std::vector<qint64> cuts;
        cuts.reserve(runs.size() * 2);
        for (const Run &run : runs) {
            cuts.push_back(run.start);
            cuts.push_back(run.end);
        }
        std::sort(cuts.begin(), cuts.end());
        cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
        const auto cutAt = [&cuts](qint64 bit) {
            return qint32(std::lower_bound(cuts.begin(), cuts.end(), bit) - cuts.begin());
        };

        const size_t pieces = cuts.size() - 1;
        std::vector<std::pair<qint32, qint32>> spans(runs.size());
        std::vector<qint32> coverCount(pieces, 0);
        for (size_t i = 0; i < runs.size(); ++i) {
            spans[i] = {cutAt(runs[i].start), cutAt(runs[i].end)};
            for (qint32 piece = spans[i].first; piece < spans[i].second; ++piece)
                ++coverCount[size_t(piece)];
        }
        const auto overPieceOfTwo = [&](size_t i) {
            for (qint32 piece = spans[i].first; piece < spans[i].second; ++piece) {
                if (coverCount[size_t(piece)] > 1)
                    return true;
            }
            return false;
        };

        // Names are told apart only where two fields meet; a piece with two
        // names is shared.
        QHash<QString, qint32> nameIds;
        index.nameIds.assign(page.Fields.size(), -1);
        std::vector<qint32> firstName(pieces, -1);
        std::vector<bool> sharedPiece(pieces, false);
        std::vector<bool> meets(runs.size(), false);
        for (size_t i = 0; i < runs.size(); ++i) {
            meets[i] = overPieceOfTwo(i);
            if (!meets[i])
                continue;
            qint32 &name = index.nameIds[size_t(runs[i].position)];
            if (name < 0)
                name = nameIds.emplace(page.Fields[size_t(runs[i].position)].Name, qint32(nameIds.size())).value();
            for (qint32 piece = spans[i].first; piece < spans[i].second; ++piece) {
                if (coverCount[size_t(piece)] < 2)
                    continue;
                if (firstName[size_t(piece)] < 0)
                    firstName[size_t(piece)] = name;
                else if (firstName[size_t(piece)] != name)
                    sharedPiece[size_t(piece)] = true;
            }
        }
        // Only the shared pieces and the fields over them are kept.
        for (size_t i = 0; i < runs.size(); ++i) {
            if (!meets[i])
                continue;
            bool shares = false;
            for (qint32 piece = spans[i].first; piece < spans[i].second; ++piece) {
                if (!sharedPiece[size_t(piece)])
                    continue;
                shares = true;
                std::vector<qint32> &over = index.fieldsOver[piece];
                if (over.empty() || over.back() != runs[i].position)
                    over.push_back(runs[i].position);
            }
            if (shares)
                index.pieces[runs[i].position].push_back(spans[i]);
        }
        if (!index.pieces.isEmpty())
            m_pages.insert(pageNumber, std::move(index));
    }
    if (isEmpty())
        return;
    m_namesRead = namesScalingsRead(definition);
    const QHash<QString, int> counts = storedNameCounts(definition);
    for (auto page = m_pages.cbegin(); page != m_pages.cend(); ++page)
        m_pageNumbers.insert(page.key());
    for (const auto &[pageNumber, page] : definition.Pages) {
        if (std::any_of(page.Fields.begin(), page.Fields.end(),
                        [&](const ini::IniField &f) { return counts.value(f.Name) > 1; }))
            m_pagesSharingNames.insert(pageNumber);
    }
}

std::vector<qint32> StorageOverlaps::overlapping(int pageNumber, qint32 position) const
{
    std::vector<qint32> positions;
    const auto page = m_pages.constFind(pageNumber);
    if (page == m_pages.constEnd())
        return positions;
    const auto pieces = page->pieces.constFind(position);
    if (pieces == page->pieces.constEnd())
        return positions;
    const qint32 name = page->nameIds[size_t(position)];
    for (const auto &[first, last] : *pieces) {
        for (qint32 piece = first; piece < last; ++piece) {
            const auto over = page->fieldsOver.constFind(piece);
            if (over == page->fieldsOver.constEnd())
                continue;
            for (const qint32 other : *over) {
                if (page->nameIds[size_t(other)] != name)
                    positions.push_back(other);
            }
        }
    }
    std::sort(positions.begin(), positions.end());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    return positions;
}

bool StorageOverlaps::hasOverlaps(int pageNumber, qint32 position) const
{
    const auto page = m_pages.constFind(pageNumber);
    return page != m_pages.constEnd() && page->pieces.contains(position);
}

qint32 StorageOverlaps::positionOf(const ini::IniPage &page, const ini::IniField &field)
{
    const ini::IniField *first = page.Fields.data();
    if (!page.Fields.empty() && &field >= first && &field < first + page.Fields.size())
        return qint32(&field - first);
    // A copy of the field: found by name and offset.
    for (size_t i = 0; i < page.Fields.size(); ++i) {
        if (page.Fields[i].Name == field.Name && page.Fields[i].Offset == field.Offset)
            return qint32(i);
    }
    return -1;
}

void StorageOverlaps::spreadWrite(QByteArray &image, const ini::IniPage &page, qint32 position, Tune &tune,
                                  const ini::IniFile &definition, QStringList *changed) const
{
    if (position < 0 || position >= qint32(page.Fields.size()))
        return;
    const ini::IniField &written = page.Fields[size_t(position)];
    const TuneValue *value = tune.fields.find(written.Name);
    if (!value)
        return;
    const bool bigEndian = isBigEndian(definition);
    const std::vector<qint32> others = overlapping(page.PageNumber, position);
    const TuneCodec codec;
    // What each sharing field read before the write: its value, the scale
    // it was read with and its bytes.
    struct Before {
        std::optional<TuneValue> value;
        std::pair<double, double> scaling;
        QByteArray bytes;
    };
    std::vector<Before> before;
    if (changed) {
        before.reserve(others.size());
        for (const qint32 other : others) {
            const ini::IniField &field = page.Fields[size_t(other)];
            Before read;
            read.scaling = codec.scalingOf(field, tune, definition);
            read.value = codec.decodeFieldValue(image, field, bigEndian, read.scaling.first, read.scaling.second);
            read.bytes = footprintBytes(image, field, bigEndian);
            before.push_back(std::move(read));
        }
    }
    const auto [scale, translate] = codec.scalingOf(written, tune, definition);
    const qsizetype sizeBefore = image.size();
    codec.encodeFieldValue(image, written, *value, bigEndian, scale, translate);
    for (size_t i = 0; i < others.size(); ++i) {
        const ini::IniField &field = page.Fields[size_t(others[i])];
        const std::pair<double, double> scaling = codec.scalingOf(field, tune, definition);
        const bool sameScale = changed && image.size() == sizeBefore && scaling == before[i].scaling;
        std::optional<TuneValue> decoded =
            sameScale ? readAgain(codec, image, field, bigEndian, before[i].value, before[i].bytes, scaling)
                      : codec.decodeFieldValue(image, field, bigEndian, scaling.first, scaling.second);
        if (!decoded)
            continue;
        if (changed && !(before[i].value == decoded))
            changed->append(field.Name);
        replaceEntry(tune, field, std::move(*decoded));
    }
}

QStringList StorageOverlaps::reconcile(Tune &tune, const ini::IniFile &definition) const
{
    QStringList replaced;
    if (isEmpty())
        return replaced;
    const TuneCodec codec;
    const bool bigEndian = isBigEndian(definition);
    PageImages images = codec.encodePages(tune, definition, m_pageNumbers);
    for (const auto &[pageNumber, page] : definition.Pages) {
        const auto image = images.find(pageNumber);
        if (image == images.end())
            continue;
        const int pageSize = int(image->size());
        for (qint32 position = 0; position < qint32(page.Fields.size()); ++position) {
            if (!hasOverlaps(pageNumber, position))
                continue;
            const ini::IniField &field = page.Fields[size_t(position)];
            const TuneValue *value = tune.fields.find(field.Name);
            const std::optional<Footprint> footprint = footprintOf(field, pageSize, bigEndian);
            if (!value || !footprint)
                continue;
            // Would the field's own value store other bytes than the image
            // holds? Encoded in place and put back.
            const qsizetype start = qsizetype(footprint->start);
            const qsizetype length = qsizetype(footprint->end - footprint->start);
            const QByteArray held = image->mid(start, length);
            const auto [scale, translate] = codec.scalingOf(field, tune, definition);
            codec.encodeFieldValue(*image, field, *value, bigEndian, scale, translate);
            const bool agrees = image->mid(start, length) == held;
            image->replace(start, length, held);
            if (agrees)
                continue;
            if (std::optional<TuneValue> decoded = codec.decodeFieldValue(*image, field, bigEndian, scale, translate)) {
                replaceEntry(tune, field, std::move(*decoded));
                replaced.append(field.Name);
            }
        }
    }
    return replaced;
}

namespace {

// Every name that a scale or translate reads, directly or through the
// formulas it names: the fields whose values some field's scaling depends
// on are among them.
QSet<QString> namesScalingsRead(const ini::IniFile &definition)
{
    QSet<QString> names;
    for (const auto &[number, page] : definition.Pages) {
        for (const ini::IniField &field : page.Fields) {
            for (const std::optional<QString> *expression : {&field.ScaleExpression, &field.TranslateExpression}) {
                if (!*expression)
                    continue;
                for (const QString &name : namesReadBy(**expression, definition))
                    names.insert(name);
            }
        }
    }
    return names;
}

// How many stored fields carry each name.
QHash<QString, int> storedNameCounts(const ini::IniFile &definition)
{
    QHash<QString, int> counts;
    for (const auto &[number, page] : definition.Pages) {
        for (const ini::IniField &field : page.Fields) {
            if (!field.IsPcVariable)
                ++counts[field.Name];
        }
    }
    return counts;
}

// The writes of one page whose fields share storage. A field whose scaling
// is fixed decodes from its own bytes alone, so it is decoded once, after
// the page's last write over its bytes, to what the write that left those
// bytes would have made of it; a field whose scaling reads the tune, or
// that another field's scaling reads, is decoded at every such write, as
// spreadWrite does. Whether a write changed a written field again is a
// question of that field's bytes.
class PageWrites
{
public:
    // No name of the page is declared on another field (see applyWrites):
    // a name's state is its field's.
    PageWrites(const StorageOverlaps &overlaps, const ini::IniPage &page, QByteArray &image,
               const ini::IniFile &definition, const QSet<QString> &read, const QSet<QString> &done,
               const QSet<QString> &overwrittenNames)
        : m_overlaps(overlaps), m_page(page), m_image(image), m_definition(definition),
          m_bigEndian(isBigEndian(definition)), m_size(page.Fields.size())
    {
        m_eager.assign(m_size, false);
        m_pending.assign(m_size, false);
        m_ownWrite.assign(m_size, -1);
        m_sharedWrite.assign(m_size, -1);
        m_footprints.resize(m_size);
        for (size_t position = 0; position < m_size; ++position) {
            const ini::IniField &field = page.Fields[position];
            m_eager[position] = field.ScaleExpression || field.TranslateExpression || read.contains(field.Name);
            // Written before and not yet written over again.
            m_pending[position] = done.contains(field.Name) && !overwrittenNames.contains(field.Name);
            m_footprints[position] = footprintOf(field, int(image.size()), m_bigEndian);
        }
    }

    // The field at the position was just given its written value.
    void write(qint32 position, Tune &tune, QStringList &overwritten, QSet<QString> &overwrittenNames)
    {
        const ini::IniField &written = m_page.Fields[size_t(position)];
        const TuneValue *value = tune.fields.find(written.Name);
        if (!value)
            return;
        const std::optional<Footprint> &footprint = m_footprints[size_t(position)];
        const qint64 start = footprint ? footprint->start : 0;
        const QByteArray held = footprint ? m_image.mid(qsizetype(start), qsizetype(footprint->end - start))
                                          : QByteArray();
        const std::vector<qint32> others = m_overlaps.overlapping(m_page.PageNumber, position);
        std::vector<std::optional<TuneValue>> before(others.size());
        for (size_t i = 0; i < others.size(); ++i) {
            const size_t other = size_t(others[i]);
            if (m_eager[other] && m_pending[other])
                before[i] = decodeWithScaling(m_image, m_page.Fields[other], tune, m_definition, m_bigEndian);
        }
        const TuneCodec codec;
        const auto [scale, translate] = codec.scalingOf(written, tune, m_definition);
        codec.encodeFieldValue(m_image, written, *value, m_bigEndian, scale, translate);
        ++m_time;
        m_ownWrite[size_t(position)] = m_time;
        for (size_t i = 0; i < others.size(); ++i) {
            const size_t other = size_t(others[i]);
            const ini::IniField &field = m_page.Fields[other];
            if (!m_eager[other]) {
                m_sharedWrite[other] = m_time;
                if (m_pending[other] && footprint && bytesChanged(other, *footprint, held)) {
                    m_pending[other] = false;
                    markOverwritten(field.Name, overwritten, overwrittenNames);
                }
                continue;
            }
            std::optional<TuneValue> decoded = decodeWithScaling(m_image, field, tune, m_definition, m_bigEndian);
            if (!decoded)
                continue;
            if (m_pending[other] && !(before[i] == decoded)) {
                m_pending[other] = false;
                markOverwritten(field.Name, overwritten, overwrittenNames);
            }
            replaceEntry(tune, field, std::move(*decoded));
        }
        m_pending[size_t(position)] = !overwrittenNames.contains(written.Name);
    }

    // Decodes every field of fixed scaling whose bytes a write over them
    // left after its own last write, in the order of the page's fields.
    void settle(Tune &tune) const
    {
        for (size_t position = 0; position < m_size; ++position) {
            if (m_eager[position] || m_sharedWrite[position] <= m_ownWrite[position])
                continue;
            const ini::IniField &field = m_page.Fields[position];
            if (std::optional<TuneValue> decoded = decodeWithScaling(m_image, field, tune, m_definition, m_bigEndian))
                replaceEntry(tune, field, std::move(*decoded));
        }
    }

private:
    // Whether the write, whose footprint held `held` before, changed a bit
    // that the field names.
    bool bytesChanged(size_t position, const Footprint &written, const QByteArray &held) const
    {
        const std::optional<Footprint> &footprint = m_footprints[position];
        if (!footprint)
            return false;
        const qint64 low = std::max(footprint->start, written.start);
        const qint64 high = std::min(footprint->end, written.end);
        for (qint64 byte = low; byte < high; ++byte) {
            const quint8 was = quint8(held[qsizetype(byte - written.start)]);
            const quint8 now = quint8(m_image[qsizetype(byte)]);
            if ((was ^ now) & maskAt(*footprint, byte) & maskAt(written, byte))
                return true;
        }
        return false;
    }

    static void markOverwritten(const QString &name, QStringList &overwritten, QSet<QString> &overwrittenNames)
    {
        if (overwrittenNames.contains(name))
            return;
        overwrittenNames.insert(name);
        overwritten.append(name);
    }

    const StorageOverlaps &m_overlaps;
    const ini::IniPage &m_page;
    QByteArray &m_image;
    const ini::IniFile &m_definition;
    bool m_bigEndian;
    size_t m_size;
    qint64 m_time = 0;
    std::vector<bool> m_eager;
    std::vector<bool> m_pending;
    std::vector<std::optional<Footprint>> m_footprints;
    std::vector<qint64> m_ownWrite;
    std::vector<qint64> m_sharedWrite;
};

} // namespace

QStringList StorageOverlaps::applyWrites(Tune &tune, const Tune &written, const QStringList &names,
                                         const ini::IniFile &definition) const
{
    const QSet<QString> wanted(names.begin(), names.end());
    QStringList overwritten;
    QSet<QString> overwrittenNames;
    QSet<QString> done;
    // Only the pages where fields share storage are written over an image.
    PageImages images = isEmpty() ? PageImages() : TuneCodec().encodePages(tune, definition, m_pageNumbers);
    for (const auto &[pageNumber, page] : definition.Pages) {
        const auto image = images.find(pageNumber);
        std::optional<PageWrites> writes;
        // A name on two fields is one tune entry that either field's
        // decoding replaces: such a page is written field by field.
        if (image != images.end() && !m_pagesSharingNames.contains(pageNumber))
            writes.emplace(*this, page, *image, definition, m_namesRead, done, overwrittenNames);
        for (qint32 position = 0; position < qint32(page.Fields.size()); ++position) {
            const ini::IniField &field = page.Fields[size_t(position)];
            const TuneValue *value = written.fields.find(field.Name);
            if (!value || !wanted.contains(field.Name) || done.contains(field.Name))
                continue;
            tune.fields.insertOrAssign(field.Name, *value);
            if (image != images.end() && hasOverlaps(pageNumber, position)) {
                if (writes) {
                    writes->write(position, tune, overwritten, overwrittenNames);
                } else {
                    QStringList changed;
                    spreadWrite(*image, page, position, tune, definition, &changed);
                    for (const QString &name : std::as_const(changed)) {
                        if (done.contains(name) && !overwrittenNames.contains(name)) {
                            overwrittenNames.insert(name);
                            overwritten.append(name);
                        }
                    }
                }
            }
            done.insert(field.Name);
        }
        if (writes)
            writes->settle(tune);
    }
    return overwritten;
}

} // namespace vl::tune
