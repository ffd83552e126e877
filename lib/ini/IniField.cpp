/*
 * Turns the bracketed part of a field line into a bit range or array dimensions, and derives from
 * those dimensions the bytes the field takes. Sizes are computed in 64 bits first, so that huge
 * dimensions can be recognised before the value is narrowed to 32 bits.
 */
#include "ini/IniField.h"

#include "ini/IniValueSyntax.h"

#include <algorithm>
#include <limits>

namespace vl::ini {

void IniField::parseShape(QStringView text, bool bitRangesAllowed)
{
    if (bitRangesAllowed && text.contains(u':')) {
        const auto parts = text.split(u':');
        if (parts.size() == 2) {
            BitStart = 0;
            BitEnd = 0;
            parseInt(parts.at(0), &BitStart);
            parseInt(parts.at(1), &BitEnd);
        }
        return;
    }
    if (!text.isEmpty() && text.contains(u'x')) {
        const auto parts = text.split(u'x');
        if (parts.size() != 2)
            return;
        // A braced dimension keeps 1 here while its text goes to the matching expression: "16x{n}"
        // gives Shape {16, 1}.
        qint32 dimensions[2] = {1, 1};
        for (int i = 0; i < 2; ++i) {
            const QStringView part = parts.at(i).trimmed();
            if (isBraced(part)) {
                (i == 0 ? ShapeColsExpression : ShapeRowsExpression) = stripChars(part, u"{} ");
                continue;
            }
            parseInt(part, &dimensions[i]);
        }
        Shape = {dimensions[0], dimensions[1]};
        return;
    }
    if (isBraced(text)) {
        ShapeColsExpression = stripChars(text, u"{} ");
        Shape = {1};
        return;
    }
    qint32 length = 0;
    if (parseInt(text, &length))
        Shape = {length};
}

namespace {

// a × b, saturated to the 64-bit range.
qint64 saturatedProduct(qint64 a, qint64 b)
{
    qint64 product = 0;
    if (!__builtin_mul_overflow(a, b, &product))
        return product;
    // Overflow means neither factor is zero, so their signs alone decide which end of the range
    // applies.
    return (a < 0) != (b < 0) ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
}

} // namespace

qint64 IniField::byteSize64() const
{
    const qint64 element = dataTypeSize(DataType);
    switch (Type) {
    case IniFieldKind::Array: {
        qint64 count = 1;
        if (Shape.size() >= 2)
            count = saturatedProduct(Shape[0], Shape[1]);
        else if (Shape.size() == 1)
            count = Shape[0];
        // Doubles the element count: 8 elements of 2 bytes take 32 bytes instead of 16.
        if (IsOddArray)
            count = saturatedProduct(count, 2);
        return saturatedProduct(element, count);
    }
    case IniFieldKind::String:
        // The first dimension is the byte length itself, not multiplied by the element size.
        return Shape.empty() ? element : qint64(Shape[0]);
    default:
        return element;
    }
}

qint32 IniField::byteSize() const
{
    return qint32(std::clamp<qint64>(byteSize64(), 0, std::numeric_limits<qint32>::max()));
}

} // namespace vl::ini
