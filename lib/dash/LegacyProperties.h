#pragma once

// The typed property elements of legacy dashboard and tuning-view
// components, as read: <Name type="T">text</Name>, colours with red, green,
// blue and alpha attributes, and the relative geometry of a component.

#include <QHash>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QXmlStreamAttributes>
#include <QXmlStreamReader>

#include <optional>

namespace vl::dash {

struct LegacyProperty {
    QString text;
    QXmlStreamAttributes attributes;
};

// Element name to property; a later element of a name replaces an earlier one.
using LegacyProperties = QHash<QString, LegacyProperty>;

// Called on the start element of a component: reads its child elements up
// to the component's end element and leaves the reader there. A property
// element contributes only its own text, not that of elements inside it.
LegacyProperties readLegacyProperties(QXmlStreamReader &reader);

// The trimmed text; empty when absent or when it is "null".
QString legacyTextProperty(const LegacyProperties &properties, const QString &name);
// The text as a decimal number in the C locale ("NaN" and "Infinity" are
// numbers too); the fallback when absent or not a number.
double legacyNumberProperty(const LegacyProperties &properties, const QString &name, double fallback);
// The colour of a Color element; none when absent or without a red attribute.
std::optional<QString> legacyColorProperty(const LegacyProperties &properties, const QString &name);

// The component's rectangle in the container: RelativeX, RelativeY,
// RelativeWidth and RelativeHeight are fractions of it; width and height are
// at least 8. A fraction or a result that is not a finite number takes the
// fallback (x and y at the container's corner, 10 % of its size), and notes
// get a sentence about it when given.
QRectF readRelativeGeometry(const LegacyProperties &properties, const QRectF &container,
                            QStringList *notes = nullptr);

} // namespace vl::dash
