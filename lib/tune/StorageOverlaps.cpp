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

namespace {

bool isIdentifierChar(QChar c)
{
    return c == u'_' || c.isLetterOrNumber() || c.isMark();
}

void addIdentifiers(const QString &text, QSet<QString> &names)
{
    qsizetype i = 0;
    while (i < text.size()) {
        if (!isIdentifierChar(text.at(i))) {
            ++i;
            continue;
        }
        const qsizetype start = i;
        while (i < text.size() && isIdentifierChar(text.at(i)))
            ++i;
        names.insert(text.mid(start, i - start));
    }
}

// Every name that a scale or translate can read, directly or through a
// define, a PC variable expression or a computed channel: a superset of
// the fields whose values some field's scaling depends on.
QSet<QString> namesScalingsRead(const ini::IniFile &definition)
{
    QSet<QString> names;
    for (const auto &[number, page] : definition.Pages) {
        for (const ini::IniField &field : page.Fields) {
            if (field.ScaleExpression)
                addIdentifiers(*field.ScaleExpression, names);
            if (field.TranslateExpression)
                addIdentifiers(*field.TranslateExpression, names);
        }
    }
    for (const ini::TextMap *texts :
         {&definition.Defines, &definition.PcVariableExpressions, &definition.ExpressionDefinitions}) {
        for (const auto &[name, text] : *texts)
            addIdentifiers(text, names);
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

} // namespace

// The writes of one page whose fields share storage. A field whose scaling
// is fixed decodes from its own bytes alone, so it is decoded once, after
// the page's last write over its bytes, to what the write that left those
// bytes would have made of it; a field whose scaling reads the tune, or
// that another field's scaling reads, is decoded at every such write, as
// spreadWrite does. Whether a write changed a written field again is a
// question of that field's bytes.
class StorageOverlaps::PageWrites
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
        const std::vector<qint32> &others = m_overlaps.overlapping(m_page.PageNumber, position);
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

QStringList StorageOverlaps::applyWrites(Tune &tune, const Tune &written, const QStringList &names,
                                         const ini::IniFile &definition) const
{
    const QSet<QString> wanted(names.begin(), names.end());
    QStringList overwritten;
    QSet<QString> overwrittenNames;
    QSet<QString> done;
    PageImages images = isEmpty() ? PageImages() : TuneCodec().encodePages(tune, definition);
    const QSet<QString> read = isEmpty() ? QSet<QString>() : namesScalingsRead(definition);
    const QHash<QString, int> counts = isEmpty() ? QHash<QString, int>() : storedNameCounts(definition);
    for (const auto &[pageNumber, page] : definition.Pages) {
        const auto image = images.find(pageNumber);
        std::optional<PageWrites> writes;
        if (image != images.end()) {
            // A name on two fields is one tune entry that either field's
            // decoding replaces: such a page is written field by field.
            const bool sharedName = std::any_of(page.Fields.begin(), page.Fields.end(), [&](const ini::IniField &f) {
                return counts.value(f.Name) > 1;
            });
            if (!sharedName)
                writes.emplace(*this, page, *image, definition, read, done, overwrittenNames);
        }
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
