#pragma once

// Writers of the typed property elements of legacy dashboard and tuning-view
// components. Each writes one element (two for a limit, six for the
// geometry) and returns after its end tag.

#include <QString>
#include <QXmlStreamWriter>

#include <optional>

namespace vl::dash {

void writeTypedProperty(QXmlStreamWriter &writer, const QString &name, const QString &type, const QString &text);
void writeStringProperty(QXmlStreamWriter &writer, const QString &name, const QString &text);
// Numbers in general notation with 17 significant digits.
void writeDoubleProperty(QXmlStreamWriter &writer, const QString &name, double value);
void writeValueProviderProperty(QXmlStreamWriter &writer, const QString &name, double value);
void writeIntProperty(QXmlStreamWriter &writer, const QString &name, int value);
// Attributes alpha, blue, green, red and type, the ARGB number as signed
// decimal text; nothing at all when the text is not #RRGGBB or #AARRGGBB.
void writeColorProperty(QXmlStreamWriter &writer, const QString &name, const QString &color);
// The limit as "double" and, under the name with "VP" appended, as
// "ValueProvider": the value when set, else the fallback.
void writeLimitProperty(QXmlStreamWriter &writer, const QString &name, const std::optional<double> &value,
                        double fallback);
// RelativeX, RelativeY, RelativeWidth, RelativeHeight, then the empty Id and
// EcuConfigurationName.
void writeRelativeGeometry(QXmlStreamWriter &writer, double x, double y, double width, double height);

// Decimal text of 17 significant digits, the same in every locale.
QString legacyNumberText(double value);
// Rounds to the nearest integer, halves away from zero; NaN gives 0 and
// values beyond the integer range its ends.
int roundToInt(double value);

} // namespace vl::dash
