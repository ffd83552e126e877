#pragma once

// Converts a tune to and from the ECU's calibration page images through the
// definition: storage type, offset, byte order, scale and translate of every
// field; scale and translate texts are formulas of the definition
// (FieldFormulas.h).
//
// Nothing here throws or reports for bad data; every irregularity maps to a
// defined value. A field whose declaration cannot lie inside its page (a
// negative offset, a bit range outside its storage type, an array shape
// with a negative dimension or whose bytes overflow or run past the page
// end) is skipped: it decodes to no value and is never written, so no
// declaration can make the codec touch bytes outside a page image.

#include "ini/IniFile.h"
#include "tune/FieldFormulas.h"
#include "tune/Tune.h"

#include <QByteArray>
#include <QChar>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace vl::tune {

class TuneCodec
{
public:
    // One image per page 1 … nPages with a positive declared size: the
    // bytes the tune holds for the page (its `pages`, cut or padded with
    // zeros to the declared size; zeros for a page it holds none of), every
    // field of the tune encoded over them. A value whose bytes already read
    // as it keeps them, so bytes no changed value covers stay as held.
    PageImages encodePages(const Tune &tune, const ini::IniFile &definition) const;
    // The same images of only the named pages (those of them that have one).
    PageImages encodePages(const Tune &tune, const ini::IniFile &definition, const QSet<int> &pages) const;
    // The tune's fields over other pages (those an ECU holds): the bytes of
    // every field the tune holds a value for (a bits field's bits alone)
    // are those of the tune's own images, so a value keeps the very bytes
    // the tune holds it in (a NaN its payload); every other byte keeps what
    // `base` holds. A page `base` lacks is the tune's own image.
    PageImages encodeOver(const Tune &tune, const ini::IniFile &definition, const PageImages &base) const;

    // A new tune with every field of the pages that have an image, holding
    // the images (when there are any) as its `pages`.
    Tune decodePages(const PageImages &images, const ini::IniFile &definition) const;

    // Each zero of a single-precision (F32) field whose bytes in the tune's
    // own pages read as a zero takes the sign those bytes give it: a reader
    // of the tune's text that reads every zero as +0 (as a JSON document's
    // numbers are read) leaves the bytes to tell −0 from +0.
    void takeZeroSignsFromPages(Tune &tune, const ini::IniFile &definition) const;

    // Empty when the field's bytes do not start inside the image or the
    // field is malformed (see above).
    std::optional<TuneValue> decodeFieldValue(const QByteArray &image, const ini::IniField &field,
                                              bool bigEndian) const;
    std::optional<TuneValue> decodeFieldValue(const QByteArray &image, const ini::IniField &field,
                                              bool bigEndian, double scale) const;
    std::optional<TuneValue> decodeFieldValue(const QByteArray &image, const ini::IniField &field,
                                              bool bigEndian, double scale, double translate) const;
    // The number an array element whose bytes start at the offset reads
    // as, as decodeFieldValue reads each element.
    double decodeElement(const QByteArray &image, const ini::IniField &field, qint64 offset, bool bigEndian,
                         double scale, double translate) const;

    // Encodes over the image's bytes: bits of a bits field's word that the
    // field does not name, and each number whose bytes already read as it,
    // keep what the image holds.
    void encodeFieldValue(QByteArray &image, const ini::IniField &field, const TuneValue &value,
                          bool bigEndian) const;
    void encodeFieldValue(QByteArray &image, const ini::IniField &field, const TuneValue &value,
                          bool bigEndian, double scale, double translate) const;

    // The value of a scale text on the tune (see FieldFormulas.h); 1.0,
    // the raw number, when it gives no number: a blank text, a value that is
    // not finite (a name of nothing) or 0 (a ratio over a setting that still
    // holds 0, for the division by 0 gives 0).
    double evaluateFieldExpression(const QString &expression, const Tune &tune,
                                   const ini::IniFile &definition) const;
    // The value of a translate text on the tune; 0 when it gives no finite
    // number.
    double evaluateTranslateExpression(const QString &expression, const Tune &tune,
                                       const ini::IniFile &definition) const;
    // Whether a scale text gives no number on the tune, so that the field
    // reads its raw number and is not written through the scale.
    bool givesNoNumber(const QString &expression, const Tune &tune, const ini::IniFile &definition) const;
    // Whether a translate text gives no finite number on the tune.
    bool translateGivesNoNumber(const QString &expression, const Tune &tune,
                                const ini::IniFile &definition) const;

    // The scale and translate a field is encoded with: its expressions
    // (when present, even empty) evaluated against the tune, else its own;
    // a scale that gives no number reads the raw number (1.0), a translate
    // that gives none shifts nothing (0).
    std::pair<double, double> scalingOf(const ini::IniField &field, const Tune &tune,
                                        const ini::IniFile &definition) const;
    // The same as documents of value form 1 were written with: a text that
    // is a conditional, a single name or a single number is read as above,
    // any other arithmetic as 1.0.
    std::pair<double, double> earlierScalingOf(const ini::IniField &field, const Tune &tune,
                                               const ini::IniFile &definition) const;

    // The raw number the write path stores for a value in user units: value
    // / scale - translate, rounded and clamped per the storage type.
    double storedRawOf(const ini::IniField &field, double value, double scale, double translate) const;
    // The bytes a value takes in its field's storage, as the page codec
    // writes them: the scale and translate evaluated on the tune (or given),
    // the write path's rounding and the storage range (not the limits); a
    // bits value as its bits in an otherwise zero word; a text cut or padded
    // with zeros to its declared length; array elements the value lacks as
    // zero bytes. Empty for a field the codec never writes (malformed, or a
    // storage type it does not write).
    QByteArray fieldBytes(const ini::IniField &field, const TuneValue &value, const Tune &tune,
                          const ini::IniFile &definition) const;
    QByteArray fieldBytes(const ini::IniField &field, const TuneValue &value, bool bigEndian, double scale,
                          double translate) const;

    // The tune takes the next definition's signature and page count; its
    // fields stay as they are.
    void adoptDefinition(Tune &tune, const ini::IniFile &previous, const ini::IniFile &next) const;

    // Raw number at an offset per the storage type; 0 when the bytes lie
    // outside the image.
    double readRawValue(const QByteArray &image, int offset, const QString &dataType,
                        bool bigEndian) const;
    // Rounds, clamps and writes; nothing when the bytes would leave the image
    // or the type is not one the codec writes.
    void writeRawValue(QByteArray &image, int offset, const QString &dataType, bool bigEndian,
                       double raw) const;

    // Step between array elements and width of bits fields: a string's
    // declared length, else 1, 2, 4 or 8 from the type text.
    int elementSize(const ini::IniField &field) const;

private:
    // encodePages of every page, or of the named ones when given.
    PageImages encodeSomePages(const Tune &tune, const ini::IniFile &definition, const QSet<int> *pages) const;
    // writeRawValue of value / scale - translate, unless the bytes at the
    // offset already read as the value.
    void writeNumber(QByteArray &image, int offset, const QString &dataType, bool bigEndian, double value,
                     double scale, double translate) const;
};

// True when the definition stores multi-byte values big-endian.
bool isBigEndian(const ini::IniFile &definition);

// Number of elements of an array field: the product of all shape
// dimensions, 1 without a shape; empty for a negative dimension or a
// product that does not fit in 32 bits.
std::optional<qint64> arrayElementCount(const ini::IniField &field);

// Declared size of a page: the page record's own size when positive, else
// the definition's size for that page number, else 0.
int declaredPageSize(const ini::IniFile &definition, const ini::IniPage &page);

} // namespace vl::tune
