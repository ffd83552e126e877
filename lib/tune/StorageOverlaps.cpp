#include "tune/StorageOverlaps.h"

#include "tune/StorageType.h"

#include <algorithm>
#include <array>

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

bool shareStorage(const Footprint &a, const Footprint &b)
{
    const qint64 low = std::max(a.start, b.start);
    const qint64 high = std::min(a.end, b.end);
    if (low >= high)
        return false;
    if (!a.bits && !b.bits)
        return true;
    // One side is a bits field: at most eight bytes to look at.
    for (qint64 byte = low; byte < high; ++byte) {
        if (maskAt(a, byte) & maskAt(b, byte))
            return true;
    }
    return false;
}

std::optional<TuneValue> decodeWithScaling(const QByteArray &image, const ini::IniField &field, const Tune &tune,
                                           const ini::IniFile &definition, bool bigEndian)
{
    const TuneCodec codec;
    const auto [scale, translate] = codec.scalingOf(field, tune, definition);
    return codec.decodeFieldValue(image, field, bigEndian, scale, translate);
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

const std::vector<qint32> &noOverlaps()
{
    static const std::vector<qint32> none;
    return none;
}

} // namespace

StorageOverlaps::StorageOverlaps(const ini::IniFile &definition)
{
    const bool bigEndian = isBigEndian(definition);
    std::vector<Footprint> footprints;
    for (const auto &[pageNumber, page] : definition.Pages) {
        const int pageSize = declaredPageSize(definition, page);
        if (pageSize <= 0)
            continue;
        footprints.clear();
        for (qint32 position = 0; position < qint32(page.Fields.size()); ++position) {
            if (std::optional<Footprint> footprint = footprintOf(page.Fields[size_t(position)], pageSize, bigEndian)) {
                footprint->position = position;
                footprints.push_back(*footprint);
            }
        }
        std::stable_sort(footprints.begin(), footprints.end(),
                         [](const Footprint &a, const Footprint &b) { return a.start < b.start; });
        for (size_t i = 0; i < footprints.size(); ++i) {
            const Footprint &a = footprints[i];
            for (size_t j = i + 1; j < footprints.size() && footprints[j].start < a.end; ++j) {
                const Footprint &b = footprints[j];
                if (!shareStorage(a, b))
                    continue;
                if (page.Fields[size_t(a.position)].Name == page.Fields[size_t(b.position)].Name)
                    continue;
                m_overlaps[key(pageNumber, a.position)].push_back(b.position);
                m_overlaps[key(pageNumber, b.position)].push_back(a.position);
            }
        }
    }
    for (std::vector<qint32> &positions : m_overlaps)
        std::sort(positions.begin(), positions.end());
}

const std::vector<qint32> &StorageOverlaps::overlapping(int pageNumber, qint32 position) const
{
    const auto found = m_overlaps.constFind(key(pageNumber, position));
    return found == m_overlaps.constEnd() ? noOverlaps() : *found;
}

bool StorageOverlaps::hasOverlaps(int pageNumber, qint32 position) const
{
    return m_overlaps.contains(key(pageNumber, position));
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
    const std::vector<qint32> &others = overlapping(page.PageNumber, position);
    std::vector<std::optional<TuneValue>> before;
    if (changed) {
        before.reserve(others.size());
        for (const qint32 other : others)
            before.push_back(decodeWithScaling(image, page.Fields[size_t(other)], tune, definition, bigEndian));
    }
    const TuneCodec codec;
    const auto [scale, translate] = codec.scalingOf(written, tune, definition);
    codec.encodeFieldValue(image, written, *value, bigEndian, scale, translate);
    for (size_t i = 0; i < others.size(); ++i) {
        const ini::IniField &field = page.Fields[size_t(others[i])];
        std::optional<TuneValue> decoded = decodeWithScaling(image, field, tune, definition, bigEndian);
        if (!decoded)
            continue;
        if (changed && !(before[i] == decoded))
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
    PageImages images = codec.encodePages(tune, definition);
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

QStringList StorageOverlaps::applyWrites(Tune &tune, const Tune &written, const QStringList &names,
                                         const ini::IniFile &definition) const
{
    const QSet<QString> wanted(names.begin(), names.end());
    QStringList overwritten;
    QSet<QString> done;
    PageImages images = isEmpty() ? PageImages() : TuneCodec().encodePages(tune, definition);
    for (const auto &[pageNumber, page] : definition.Pages) {
        for (qint32 position = 0; position < qint32(page.Fields.size()); ++position) {
            const ini::IniField &field = page.Fields[size_t(position)];
            const TuneValue *value = written.fields.find(field.Name);
            if (!value || !wanted.contains(field.Name) || done.contains(field.Name))
                continue;
            tune.fields.insertOrAssign(field.Name, *value);
            const auto image = images.find(pageNumber);
            if (image != images.end() && hasOverlaps(pageNumber, position)) {
                QStringList changed;
                spreadWrite(*image, page, position, tune, definition, &changed);
                for (const QString &name : std::as_const(changed)) {
                    if (done.contains(name) && !overwritten.contains(name))
                        overwritten.append(name);
                }
            }
            done.insert(field.Name);
        }
    }
    return overwritten;
}

} // namespace vl::tune
