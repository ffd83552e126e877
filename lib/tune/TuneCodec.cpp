/*
 * Turns the raw bytes of page images into tune values in user units and back. A number read is
 * (raw + translate) × scale, and a write undoes this with value / scale − translate before storing
 * it. Scale and translate may be expressions over other fields, so reading whole pages takes two
 * passes, while writing takes them from the tune's present values. Encoding starts from the bytes
 * a tune already carries and changes only what its fields cover, so that bytes between fields
 * survive a round trip. Writes that would leave the image are dropped without a report, so callers
 * that need to know must check the fit themselves.
 */
#include "tune/TuneCodec.h"

#include "tune/StorageType.h"

#include <QLatin1StringView>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <vector>

namespace vl::tune {
namespace {

// NaN → 0, ±infinity → ±largest finite double; finite values unchanged.
double clean(double value)
{
    // The one caller passes on finite raw numbers, so a NaN or an infinity here comes from the
    // scaling: a scale or translate that is not finite, or a product beyond the double range.
    if (std::isnan(value))
        return 0;
    if (std::isinf(value))
        return value > 0 ? std::numeric_limits<double>::max() : -std::numeric_limits<double>::max();
    return value;
}

// The number a raw number reads as: a raw number that is not finite (an
// F32 holding NaN or an infinity) reads as not a number or as the
// infinity of its scaled sign, whatever the scale, so that it is shown as
// such and its bytes kept; any other is scaled and cleaned. A raw −0 under
// a translate of 0 reads as a zero with the sign of the scale's product.
double scaled(double raw, double scale, double translate)
{
    if (std::isnan(raw))
        return raw;
    // Past this point clean would turn the infinity into a finite number, and the bytes could no
    // longer be recognised as unchanged. A negative scale flips the sign, and a scale of 0 gives
    // NaN.
    if (std::isinf(raw))
        return (raw + translate) * scale;
    return clean(rawReading(raw, scale, translate));
}

// Whether bytes that read as `held` hold `value` already: the same number,
// a zero of the same sign (−0 and +0 are other bytes of an F32), or not a
// number over not a number, whichever NaN either is.
bool holdsAlready(double held, double value)
{
    // NaN compares unequal even to itself, so without this case a held NaN would be rewritten on
    // each encode and could lose its bit pattern.
    if (std::isnan(held) || std::isnan(value))
        return std::isnan(held) && std::isnan(value);
    return sameStoredNumber(held, value);
}

// Mask of the low `width` bits, width 1 … 64.
quint64 lowBits(int width)
{
    // Shifting a 64-bit number by 64 is undefined, hence the separate case for full width. A width
    // of 3 gives 8 − 1 = 7.
    return width >= 64 ? ~quint64(0) : (quint64(1) << width) - 1;
}

// A bits field's range must lie inside its storage integer.
bool bitRangeFits(const ini::IniField &field, int size)
{
    // In a one-byte integer, bits 4 to 7 fit and bits 6 to 8 do not. Callers test this before they
    // shift, which also keeps the shifts and the width given to lowBits in range.
    return field.BitStart >= 0 && field.BitEnd >= field.BitStart && field.BitEnd < size * 8;
}

// Number of array elements whose bytes all lie inside the image, or empty
// when the array's declared bytes overflow or leave the image.
std::optional<qint64> arrayCountInside(const ini::IniField &field, int elementSize, qsizetype imageSize)
{
    const std::optional<qint64> count = arrayElementCount(field);
    if (!count)
        return std::nullopt;
    // The count is at most 2^31 − 1 and an array element at most 8 bytes, so this product cannot
    // overflow 64 bits.
    if (!spanFits(field.Offset, *count * elementSize, imageSize))
        return std::nullopt;
    return count;
}

// A shape of 16 by 8 gives 16 columns and 8 rows. Dimensions after the second are not recorded,
// though they count toward the number of elements, and an empty shape leaves both members unset.
void setShape(TuneValue &value, const ini::IniField &field)
{
    if (field.Shape.size() >= 2) {
        value.cols = field.Shape[0];
        value.rows = field.Shape[1];
    } else if (field.Shape.size() == 1) {
        value.cols = field.Shape[0];
        value.rows = 1;
    }
}

// Bytes a field's value spans from its offset; empty when the codec never
// writes the field.
std::optional<qint64> fieldSpan(const ini::IniField &field, int elementSize)
{
    const StorageType type = storageTypeOf(field.DataType);
    switch (field.Type) {
    case ini::IniFieldKind::Scalar:
        return type == StorageType::Other ? std::nullopt : std::optional<qint64>(storageBytes(type));
    case ini::IniFieldKind::Bits:
        // A bits field spans its whole storage integer, not just its own bits, because it is read
        // and written as one word.
        return bitRangeFits(field, elementSize) ? std::optional<qint64>(elementSize) : std::nullopt;
    case ini::IniFieldKind::Array: {
        const std::optional<qint64> count = arrayElementCount(field);
        if (!count || type == StorageType::Other || *count * elementSize > std::numeric_limits<qint32>::max())
            return std::nullopt;
        return *count * elementSize;
    }
    case ini::IniFieldKind::String:
        // A negative length becomes 0, which fieldBytes treats like a field without bytes.
        return std::max(stringFieldBytes(field), 0);
    }
    return std::nullopt;
}

} // namespace

// Any text other than "big", in whatever case, means little-endian.
bool isBigEndian(const ini::IniFile &definition)
{
    return definition.Endianness.compare(QLatin1StringView("big"), Qt::CaseInsensitive) == 0;
}

// The product of all dimensions: an empty shape counts as 1 element and a dimension of 0 gives 0.
// Empty for a negative dimension or a product past 2^31 − 1.
std::optional<qint64> arrayElementCount(const ini::IniField &field)
{
    qint64 count = 1;
    for (const qint32 dimension : field.Shape) {
        if (dimension < 0)
            return std::nullopt;
        count *= dimension;
        // Testing after each factor keeps the next product within 64 bits. For 65536 by 65536 the
        // count reaches 2^32 and is refused here, before a third dimension could multiply it
        // further.
        if (count > std::numeric_limits<qint32>::max())
            return std::nullopt;
    }
    return count;
}

// The page's own size wins over the definition's list, where page 1 sits at index 0. A result of 0
// means that neither gives a size.
int declaredPageSize(const ini::IniFile &definition, const ini::IniPage &page)
{
    if (page.Size > 0)
        return page.Size;
    const qint64 index = qint64(page.PageNumber) - 1;
    if (index >= 0 && index < qint64(definition.PageSizes.size()))
        return definition.PageSizes[size_t(index)];
    return 0;
}

// For a text this is its whole declared length, not the size of one character. Otherwise the width
// is found by searching the type's name for its digits, and a name with none of them counts as one
// byte.
int TuneCodec::elementSize(const ini::IniField &field) const
{
    if (field.Type == ini::IniFieldKind::String && !field.Shape.empty())
        return field.Shape.front();
    const QString &type = field.DataType;
    if (type.contains(u'8'))
        return 1;
    if (type.contains(QLatin1StringView("16")))
        return 2;
    if (type.contains(QLatin1StringView("32")))
        return 4;
    if (type.contains(QLatin1StringView("64")))
        return 8;
    return 1;
}

// Returns 0 when the bytes do not lie wholly inside the image, which a caller cannot tell from a
// stored zero.
double TuneCodec::readRawValue(const QByteArray &image, int offset, const QString &dataType,
                               bool bigEndian) const
{
    const StorageType type = storageTypeOf(dataType);
    const int size = storageBytes(type);
    if (!spanFits(offset, size, image.size()))
        return 0;
    const quint64 bits = readUnsigned(image.constData() + offset, size, bigEndian);
    switch (type) {
    // Narrowing to the signed type of the same width restores the sign: the byte 0xFF becomes −1
    // here, while an unsigned type falls to the default and reads 255.
    case StorageType::S08: return double(qint8(quint8(bits)));
    case StorageType::S16: return double(qint16(quint16(bits)));
    case StorageType::S32: return double(qint32(quint32(bits)));
    // The four bytes are reinterpreted as a single, not converted from an integer.
    case StorageType::F32: return double(std::bit_cast<float>(quint32(bits)));
    default: return double(bits);
    }
}

void TuneCodec::writeNumber(QByteArray &image, int offset, const QString &dataType, bool bigEndian, double value,
                            double scale, double translate) const
{
    // Bytes that already read as the value stay as they are: a number read
    // through a scale does not always give back the bits it was read from
    // (a single-precision value far below its translate), and bytes that
    // read the same are the same value.
    const int size = storageBytes(storageTypeOf(dataType));
    if (spanFits(offset, size, image.size())) {
        const double held = scaled(readRawValue(image, offset, dataType, bigEndian), scale, translate);
        if (holdsAlready(held, value))
            return;
    }
    // The inverse of the reading: with scale 0.5 and translate 10, the value 20 becomes 20 / 0.5 −
    // 10 = 30, which reads back as (30 + 10) × 0.5 = 20.
    writeRawValue(image, offset, dataType, bigEndian, value / scale - translate);
}

void TuneCodec::writeRawValue(QByteArray &image, int offset, const QString &dataType, bool bigEndian,
                              double raw) const
{
    const StorageType type = storageTypeOf(dataType);
    // A type the codec does not know is never written, so its bytes stay as the image had them.
    if (type == StorageType::Other)
        return;
    const int size = storageBytes(type);
    if (!spanFits(offset, size, image.size()))
        return;
    quint64 bits = 0;
    if (type == StorageType::F32) {
        // Not a number stays not a number: a single NaN, not 0.
        bits = std::isnan(raw) ? std::bit_cast<quint32>(float(raw)) : std::bit_cast<quint32>(toSingle(raw));
    } else {
        // Signed values are written as their two's complement.
        bits = quint64(qint64(storedRaw(type, raw)));
    }
    writeUnsigned(image.data() + offset, size, bigEndian, bits);
}

// Uses the plain numbers of the definition and ignores any expressions. decodePages relies on this
// for its first pass, before there are values to evaluate expressions with.
std::optional<TuneValue> TuneCodec::decodeFieldValue(const QByteArray &image, const ini::IniField &field,
                                                     bool bigEndian) const
{
    return decodeFieldValue(image, field, bigEndian, field.Scale, field.Translate);
}

std::optional<TuneValue> TuneCodec::decodeFieldValue(const QByteArray &image, const ini::IniField &field,
                                                     bool bigEndian, double scale) const
{
    return decodeFieldValue(image, field, bigEndian, scale, field.Translate);
}

// The offset counts from the start of the image, not of the field, and must fit an int. Outside
// the image the raw number is 0, so the result is translate × scale.
double TuneCodec::decodeElement(const QByteArray &image, const ini::IniField &field, qint64 offset, bool bigEndian,
                                double scale, double translate) const
{
    return scaled(readRawValue(image, int(offset), field.DataType, bigEndian), scale, translate);
}

// Gives nothing when the field starts outside the image, when its bit range does not fit its
// integer or when an array does not fit whole. A scalar that starts inside but runs past the end
// reads as raw 0, and a text is cut at the end of the image.
std::optional<TuneValue> TuneCodec::decodeFieldValue(const QByteArray &image, const ini::IniField &field,
                                                     bool bigEndian, double scale, double translate) const
{
    const qsizetype imageSize = image.size();
    if (field.Offset < 0 || field.Offset >= imageSize)
        return std::nullopt;
    const int step = elementSize(field);

    TuneValue value;
    value.name = field.Name;
    value.units = field.Units;
    value.digits = field.Digits;

    switch (field.Type) {
    case ini::IniFieldKind::Scalar: {
        const double raw = readRawValue(image, field.Offset, field.DataType, bigEndian);
        value.scalarValue = scaled(raw, scale, translate);
        return value;
    }
    case ini::IniFieldKind::Bits: {
        if (!bitRangeFits(field, step))
            return std::nullopt;
        quint64 word = 0;
        if (spanFits(field.Offset, step, imageSize))
            word = readUnsigned(image.constData() + field.Offset, step, bigEndian);
        // With the word 0xB4 and bits 4 to 6, the shift leaves 11 and the mask of 7 keeps 3.
        const quint64 raw = (word >> field.BitStart) & lowBits(field.BitEnd - field.BitStart + 1);
        value.bitsRawValue = int(raw);
        // Options are looked up by 32-bit number, so a larger raw number skips the lookup. A
        // number without an option keeps enumValue unset.
        const QString *label = raw <= quint64(std::numeric_limits<qint32>::max())
                                   ? field.BitValues.labelOf(qint32(raw))
                                   : nullptr;
        if (label)
            value.enumValue = *label;
        return value;
    }
    case ini::IniFieldKind::Array: {
        const std::optional<qint64> count = arrayCountInside(field, step, imageSize);
        if (!count)
            return std::nullopt;
        QList<double> elements(*count, 0.0);
        for (qint64 j = 0; j < *count; ++j)
            elements[j] = decodeElement(image, field, field.Offset + j * step, bigEndian, scale, translate);
        value.arrayValues = std::move(elements);
        setShape(value, field);
        return value;
    }
    case ini::IniFieldKind::String: {
        const qint64 count = std::min<qint64>(stringFieldBytes(field), imageSize - field.Offset);
        // A text with no room has no stringValue at all, unlike one whose bytes are all NUL, which
        // holds an empty text.
        if (count < 1)
            return value;
        QString text = QString::fromLatin1(image.constData() + field.Offset, count);
        qsizetype end = text.size();
        // Trailing NULs are the padding that encoding adds. A NUL followed by other characters
        // belongs to the text and stays.
        while (end > 0 && text.at(end - 1) == QChar(0))
            --end;
        text.truncate(end);
        value.stringValue = text;
        return value;
    }
    }
    return value;
}

void TuneCodec::encodeFieldValue(QByteArray &image, const ini::IniField &field, const TuneValue &value,
                                 bool bigEndian) const
{
    encodeFieldValue(image, field, value, bigEndian, field.Scale, field.Translate);
}

// Reads only the member that matches the field's kind. A scalar, array or text whose member is
// unset leaves the image untouched.
void TuneCodec::encodeFieldValue(QByteArray &image, const ini::IniField &field, const TuneValue &value,
                                 bool bigEndian, double scale, double translate) const
{
    const qsizetype imageSize = image.size();
    if (field.Offset < 0 || field.Offset >= imageSize)
        return;
    const int step = elementSize(field);

    switch (field.Type) {
    case ini::IniFieldKind::Scalar:
        if (value.scalarValue)
            writeNumber(image, field.Offset, field.DataType, bigEndian, *value.scalarValue, scale, translate);
        return;
    case ini::IniFieldKind::Bits: {
        if (!bitRangeFits(field, step) || !spanFits(field.Offset, step, imageSize))
            return;
        // The number takes precedence over the label, which is searched for only when no number is
        // set. The first option whose text matches, ignoring case, decides.
        quint64 bits = 0;
        if (value.bitsRawValue) {
            bits = quint64(qint64(*value.bitsRawValue));
        } else if (value.enumValue && !value.enumValue->isEmpty()) {
            for (const ini::IniBitLabel &option : field.BitValues) {
                if (option.OptionText.compare(*value.enumValue, Qt::CaseInsensitive) == 0) {
                    bits = quint64(qint64(option.OptionValue));
                    break;
                }
            }
        }
        char *bytes = image.data() + field.Offset;
        const quint64 mask = lowBits(field.BitEnd - field.BitStart + 1);
        quint64 word = readUnsigned(bytes, step, bigEndian);
        // Other bits fields may share this integer, so only this field's bits are replaced.
        // Writing 5 to bits 4 to 6 of 0xB4 clears them to 0x84 and then sets 0x50, giving 0xD4.
        word = (word & ~(mask << field.BitStart)) | ((bits & mask) << field.BitStart);
        writeUnsigned(bytes, step, bigEndian, word);
        return;
    }
    case ini::IniFieldKind::Array: {
        if (!value.arrayValues)
            return;
        // The declared array must fit whole even when the value holds fewer elements.
        const std::optional<qint64> count = arrayCountInside(field, step, imageSize);
        if (!count)
            return;
        // A shorter value leaves the remaining elements of the image as they were; extra elements
        // of a longer one are ignored.
        const qint64 n = std::min<qint64>(value.arrayValues->size(), *count);
        for (qint64 i = 0; i < n; ++i)
            writeNumber(image, int(field.Offset + i * step), field.DataType, bigEndian, value.arrayValues->at(i),
                        scale, translate);
        return;
    }
    case ini::IniFieldKind::String: {
        if (!value.stringValue || value.stringValue->isEmpty())
            return;
        const qint64 count = std::min<qint64>(stringFieldBytes(field), imageSize - field.Offset);
        const QString &text = *value.stringValue;
        // The rest of the field is filled with zero bytes, otherwise the tail of a longer earlier
        // text would stay behind the new one.
        for (qint64 j = 0; j < count; ++j)
            image[field.Offset + j] = j < text.size() ? char(text.at(j).unicode() & 0xFF) : char(0);
        return;
    }
    }
}

// Expressions are evaluated on the given tune as it stands now, so a pair kept from earlier is
// stale once a field they use has changed. Either number can be an expression while the other is
// fixed.
std::pair<double, double> TuneCodec::scalingOf(const ini::IniField &field, const Tune &tune,
                                               const ini::IniFile &definition) const
{
    const double scale = field.ScaleExpression ? evaluateFieldExpression(*field.ScaleExpression, tune, definition)
                                               : field.Scale;
    const double translate = field.TranslateExpression
                                 ? evaluateTranslateExpression(*field.TranslateExpression, tune, definition)
                                 : field.Translate;
    return {scale, translate};
}

// The raw number a fresh write would store, worked out without an image. It therefore lacks
// writeNumber's shortcut of keeping bytes that already read as the value.
double TuneCodec::storedRawOf(const ini::IniField &field, double value, double scale, double translate) const
{
    return storedRaw(storageTypeOf(field.DataType), value / scale - translate);
}

QByteArray TuneCodec::fieldBytes(const ini::IniField &field, const TuneValue &value, const Tune &tune,
                                 const ini::IniFile &definition) const
{
    const auto [scale, translate] = scalingOf(field, tune, definition);
    return fieldBytes(field, value, isBigEndian(definition), scale, translate);
}

// Encodes into a zeroed buffer of just the field's span. For a bits field the neighbouring bits
// are then 0, so two results for one field differ only by its own bits. Empty when the codec
// writes no bytes for the field.
QByteArray TuneCodec::fieldBytes(const ini::IniField &field, const TuneValue &value, bool bigEndian, double scale,
                                 double translate) const
{
    const std::optional<qint64> span = fieldSpan(field, elementSize(field));
    if (!span || *span <= 0)
        return {};
    // Encoding places the value at the field's offset, so a copy moved to 0 is needed to fit the
    // small buffer.
    ini::IniField atStart = field;
    atStart.Offset = 0;
    QByteArray bytes(*span, '\0');
    encodeFieldValue(bytes, atStart, value, bigEndian, scale, translate);
    return bytes;
}

// No set of pages means every page that has a declared size.
PageImages TuneCodec::encodePages(const Tune &tune, const ini::IniFile &definition) const
{
    return encodeSomePages(tune, definition, nullptr);
}

PageImages TuneCodec::encodePages(const Tune &tune, const ini::IniFile &definition, const QSet<int> &pages) const
{
    return encodeSomePages(tune, definition, &pages);
}

PageImages TuneCodec::encodeSomePages(const Tune &tune, const ini::IniFile &definition, const QSet<int> *pages) const
{
    PageImages images;
    // A page needs both to be counted and to have a listed size, so the smaller of the two numbers
    // ends the loop.
    const qint64 pageCount = std::min<qint64>(definition.NPages, qint64(definition.PageSizes.size()));
    for (qint64 i = 0; i < pageCount; ++i) {
        const int size = definition.PageSizes[size_t(i)];
        if (size <= 0 || (pages && !pages->contains(int(i + 1))))
            continue;
        // The bytes the tune holds for the page, at the declared size; a
        // page it holds none of starts from zeros.
        QByteArray image = tune.pages ? tune.pages->value(int(i + 1)) : QByteArray();
        // Carried bytes past the declared size are cut, and a shorter image is filled up with
        // zeros.
        image.resize(size, '\0');
        images.insert(int(i + 1), image);
    }

    const bool bigEndian = isBigEndian(definition);
    for (const auto &[pageNumber, page] : definition.Pages) {
        const auto image = images.find(pageNumber);
        if (image == images.end())
            continue;
        for (const ini::IniField &field : page.Fields) {
            if (field.IsPcVariable)
                continue;
            const TuneValue *value = tune.fields.find(field.Name);
            // A field the tune does not hold keeps the bytes the page started with.
            if (!value)
                continue;
            // The scaling comes from the tune's values and not from the half-written images, so
            // the order of fields does not affect it. Where fields overlap, the one written last
            // stands.
            const auto [scale, translate] = scalingOf(field, tune, definition);
            encodeFieldValue(*image, field, *value, bigEndian, scale, translate);
        }
    }
    return images;
}

// Lays the fields the tune holds over the base's bytes, so that everything else on those pages is
// the base's. A page missing from the base comes out as encodePages makes it, and a page only the
// base has is left out.
PageImages TuneCodec::encodeOver(const Tune &tune, const ini::IniFile &definition, const PageImages &base) const
{
    const PageImages own = encodePages(tune, definition);
    PageImages images = own;
    const bool bigEndian = isBigEndian(definition);
    for (const auto &[pageNumber, page] : definition.Pages) {
        const auto image = images.find(pageNumber);
        const auto under = base.constFind(pageNumber);
        if (image == images.end() || under == base.constEnd())
            continue;
        const QByteArray &mine = own[pageNumber];
        QByteArray over = *under;
        // Both images must have the declared size, as the loop below indexes them with the same
        // positions.
        over.resize(mine.size(), '\0');
        for (const ini::IniField &field : page.Fields) {
            if (field.IsPcVariable || !tune.fields.find(field.Name))
                continue;
            // For bits the whole storage integer is walked, and the mask then picks the bits to
            // take.
            const qint64 size = field.Type == ini::IniFieldKind::Bits ? elementSize(field) : field.byteSize();
            if (size < 1 || !spanFits(field.Offset, size, mine.size()))
                continue;
            quint64 mask = ~quint64(0);
            if (field.Type == ini::IniFieldKind::Bits) {
                if (!bitRangeFits(field, int(size)))
                    continue;
                mask = lowBits(field.BitEnd - field.BitStart + 1) << field.BitStart;
            }
            for (qint64 b = 0; b < size; ++b) {
                // Finds which part of the mask belongs to byte b. Bits 8 to 11 of a two-byte
                // integer give the mask 0x0F00: big-endian takes 0x0F from it for byte 0,
                // little-endian for byte 1.
                const int shift = field.Type != ini::IniFieldKind::Bits ? 0
                                  : bigEndian                        ? int(8 * (size - 1 - b))
                                                                     : int(8 * b);
                const auto bits = field.Type == ini::IniFieldKind::Bits ? quint8((mask >> shift) & 0xFF) : quint8(0xFF);
                const qsizetype at = qsizetype(field.Offset + b);
                // Bits in the mask come from the tune's own encoding and the others stay the
                // base's, so a neighbouring bits field the tune lacks is not disturbed.
                over[at] = char((quint8(over[at]) & ~bits) | (quint8(mine[at]) & bits));
            }
        }
        *image = over;
    }
    return images;
}

// Decodes each page that the images and the definition share, first with fixed scaling, then again
// for fields whose expressions give another scale or translate.
Tune TuneCodec::decodePages(const PageImages &images, const ini::IniFile &definition) const
{
    Tune tune;
    tune.signature = definition.Signature;
    tune.nPages = definition.NPages;
    // Keeping the images lets a later encodePages start from them and give back the bytes that no
    // field describes.
    if (!images.isEmpty())
        tune.pages = images;

    const bool bigEndian = isBigEndian(definition);
    // Points into the definition and the images, which both outlive the list and are not changed
    // while it is in use.
    struct Pending {
        const ini::IniField *field;
        const QByteArray *image;
    };
    std::vector<Pending> withExpressions;

    for (const auto &[pageNumber, page] : definition.Pages) {
        const auto image = images.constFind(pageNumber);
        if (image == images.constEnd())
            continue;
        for (const ini::IniField &field : page.Fields) {
            if (field.IsPcVariable)
                continue;
            if (std::optional<TuneValue> decoded = decodeFieldValue(*image, field, bigEndian))
                tune.fields.insertOrAssign(field.Name, std::move(*decoded));
            if (field.ScaleExpression || field.TranslateExpression)
                withExpressions.push_back({&field, &*image});
        }
    }

    // Expressions may refer to fields of any page, so this waits until the first pass has filled
    // the tune. The list is worked through in order, and each evaluation sees the values already
    // corrected before it.
    for (const Pending &pending : withExpressions) {
        const ini::IniField &field = *pending.field;
        const auto [scale, translate] = scalingOf(field, tune, definition);
        // Exact: one step of a fine scale such as 1/147 is far below any
        // tolerance, and a scale a little off reads every value a little off.
        if (scale == field.Scale && translate == field.Translate)
            continue;
        if (std::optional<TuneValue> decoded = decodeFieldValue(*pending.image, field, bigEndian, scale, translate))
            tune.fields.insertOrAssign(field.Name, std::move(*decoded));
    }
    return tune;
}

// Gives a held zero the sign its page bytes have, where the two differ. Otherwise writeNumber
// would see +0 over a stored −0 as another number and change bytes nobody edited. Numbers other
// than zero are left alone.
void TuneCodec::takeZeroSignsFromPages(Tune &tune, const ini::IniFile &definition) const
{
    if (!tune.pages)
        return;
    const bool bigEndian = isBigEndian(definition);
    const auto zero = [](double number) { return number == 0; };
    for (const auto &[pageNumber, page] : definition.Pages) {
        const auto image = tune.pages->constFind(pageNumber);
        if (image == tune.pages->constEnd())
            continue;
        for (const ini::IniField &field : page.Fields) {
            // Only a floating-point type has two zeros; an integer type stores the same bytes for
            // both.
            if (field.IsPcVariable || storageTypeOf(field.DataType) != StorageType::F32)
                continue;
            TuneValue *value = tune.fields.find(field.Name);
            if (!value)
                continue;
            const bool array = field.Type == ini::IniFieldKind::Array;
            // Passes arrays with at least one zero and scalars that are zero; bits and texts are
            // skipped.
            if (array ? !value->arrayValues || std::none_of(value->arrayValues->begin(), value->arrayValues->end(), zero)
                      : field.Type != ini::IniFieldKind::Scalar || !value->scalarValue || *value->scalarValue != 0)
                continue;
            // Read only for a field that holds a zero: most hold none.
            const auto [scale, translate] = scalingOf(field, tune, definition);
            const std::optional<TuneValue> read = decodeFieldValue(*image, field, bigEndian, scale, translate);
            if (!read)
                continue;
            // The two zeros compare equal, so only signbit can tell them apart.
            const auto otherZero = [](double number, double held) {
                return number == 0 && held == 0 && std::signbit(number) != std::signbit(held);
            };
            if (!array) {
                if (read->scalarValue && otherZero(*value->scalarValue, *read->scalarValue))
                    value->scalarValue = *read->scalarValue;
                continue;
            }
            // The held array may be of another length than the declared one, so only elements
            // present in both are paired.
            const qsizetype count = std::min(value->arrayValues->size(), read->arrayValues->size());
            for (qsizetype i = 0; i < count; ++i) {
                const double held = read->arrayValues->at(i);
                if (otherZero(value->arrayValues->at(i), held))
                    (*value->arrayValues)[i] = held;
            }
        }
    }
}

// Changes only the signature and page count. Values, page images and the records about the ECU
// stay as they were, with no conversion to the next definition's layout.
void TuneCodec::adoptDefinition(Tune &tune, const ini::IniFile &, const ini::IniFile &next) const
{
    tune.signature = next.Signature;
    tune.nPages = next.NPages;
}

} // namespace vl::tune
