/*
 * Writes the property elements of a component into the caller's XML stream, at whatever element is
 * open there. The string, number and limit writers end in writeTypedProperty, and the double and
 * ValueProvider ones share legacyNumberText; a colour builds its own element because it carries
 * extra attributes.
 */
#include "dash/LegacyPropertyWriter.h"

#include "dash/LegacyColor.h"

#include <cmath>
#include <limits>

namespace vl::dash {

QString legacyNumberText(double value)
{
    // 17 digits are enough for any finite double to read back exactly; 0.1 becomes
    // 0.10000000000000001.
    return QString::number(value, 'g', 17);
}

int roundToInt(double value)
{
    // NaN fails every comparison below and would reach the cast, which is undefined for it.
    // Otherwise 2.5 gives 3, -2.5 gives -3 and 1e12 the largest int.
    if (std::isnan(value))
        return 0;
    const double rounded = std::round(value);
    if (rounded <= std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();
    if (rounded >= std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    return int(rounded);
}

void writeTypedProperty(QXmlStreamWriter &writer, const QString &name, const QString &type, const QString &text)
{
    writer.writeStartElement(name);
    // The attribute has to follow the start tag directly, before any text. The writer escapes the
    // text itself.
    writer.writeAttribute(QStringLiteral("type"), type);
    writer.writeCharacters(text);
    writer.writeEndElement();
}

void writeStringProperty(QXmlStreamWriter &writer, const QString &name, const QString &text)
{
    writeTypedProperty(writer, name, QStringLiteral("String"), text);
}

void writeDoubleProperty(QXmlStreamWriter &writer, const QString &name, double value)
{
    writeTypedProperty(writer, name, QStringLiteral("double"), legacyNumberText(value));
}

void writeValueProviderProperty(QXmlStreamWriter &writer, const QString &name, double value)
{
    writeTypedProperty(writer, name, QStringLiteral("ValueProvider"), legacyNumberText(value));
}

void writeIntProperty(QXmlStreamWriter &writer, const QString &name, int value)
{
    writeTypedProperty(writer, name, QStringLiteral("int"), QString::number(value));
}

void writeColorProperty(QXmlStreamWriter &writer, const QString &name, const QString &color)
{
    // Parsed before anything is written, so an unreadable colour leaves no open element behind.
    const auto argb = parseLegacyColor(color);
    if (!argb)
        return;
    writer.writeStartElement(name);
    // For #FF102030 the attributes are alpha 255, blue 48, green 32 and red 16, and the text is
    // -15720400, the same 32 bits read as signed.
    writer.writeAttribute(QStringLiteral("alpha"), QString::number((*argb >> 24) & 0xFF));
    writer.writeAttribute(QStringLiteral("blue"), QString::number(*argb & 0xFF));
    writer.writeAttribute(QStringLiteral("green"), QString::number((*argb >> 8) & 0xFF));
    writer.writeAttribute(QStringLiteral("red"), QString::number((*argb >> 16) & 0xFF));
    writer.writeAttribute(QStringLiteral("type"), QStringLiteral("Color"));
    writer.writeCharacters(QString::number(qint32(*argb)));
    writer.writeEndElement();
}

void writeLimitProperty(QXmlStreamWriter &writer, const QString &name, const std::optional<double> &value,
                        double fallback)
{
    // Chosen once so that both elements agree: an unset limit with fallback 90 writes 90 twice.
    const double number = value.value_or(fallback);
    writeDoubleProperty(writer, name, number);
    writeValueProviderProperty(writer, name + QStringLiteral("VP"), number);
}

// Writes the values as given. readRelativeGeometry takes them as fractions of the container, so
// 480 on a width of 1920 must arrive here as 0.25.
void writeRelativeGeometry(QXmlStreamWriter &writer, double x, double y, double width, double height)
{
    writeDoubleProperty(writer, QStringLiteral("RelativeX"), x);
    writeDoubleProperty(writer, QStringLiteral("RelativeY"), y);
    writeDoubleProperty(writer, QStringLiteral("RelativeWidth"), width);
    writeDoubleProperty(writer, QStringLiteral("RelativeHeight"), height);
    writeStringProperty(writer, QStringLiteral("Id"), QString());
    writeStringProperty(writer, QStringLiteral("EcuConfigurationName"), QString());
}

} // namespace vl::dash
