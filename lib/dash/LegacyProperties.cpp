#include "dash/LegacyProperties.h"

#include "base/NumberText.h"
#include "dash/LegacyColor.h"

#include <cmath>
#include <limits>

namespace vl::dash {
namespace {

// A colour attribute as a decimal integer; text that is not one, or one
// outside 32 bits, counts as 0.
qint64 colorComponent(const QXmlStreamAttributes &attributes, const QString &name, qint64 fallback)
{
    if (!attributes.hasAttribute(name))
        return fallback;
    bool ok = false;
    const qint32 value = attributes.value(name).trimmed().toInt(&ok);
    return ok ? value : 0;
}

double fraction(const LegacyProperties &properties, const char *name, double fallback, QStringList *notes)
{
    const double value = legacyNumberProperty(properties, QString::fromLatin1(name), fallback);
    if (std::isfinite(value))
        return value;
    if (notes)
        notes->append(QStringLiteral("%1 is not a finite number; %2 is used instead.")
                          .arg(QString::fromLatin1(name))
                          .arg(fallback));
    return fallback;
}

// A list of its own, sized to the element. The reader's list keeps the
// capacity of the element with the most attributes so far; a copy that
// shares it would make the reader copy that whole capacity again at the
// next start element.
QXmlStreamAttributes ownAttributes(const QXmlStreamAttributes &attributes)
{
    QXmlStreamAttributes own;
    own.reserve(attributes.size());
    for (const QXmlStreamAttribute &attribute : attributes)
        own.append(attribute);
    return own;
}

} // namespace

LegacyProperties readLegacyProperties(QXmlStreamReader &reader)
{
    LegacyProperties properties;
    while (reader.readNextStartElement()) {
        LegacyProperty property;
        property.attributes = ownAttributes(reader.attributes());
        const QString name = reader.name().toString();
        property.text = reader.readElementText(QXmlStreamReader::SkipChildElements);
        if (reader.hasError())
            break;
        properties.insert(name, property);
    }
    return properties;
}

QString legacyTextProperty(const LegacyProperties &properties, const QString &name)
{
    const auto found = properties.constFind(name);
    if (found == properties.constEnd())
        return {};
    const QString text = found->text.trimmed();
    return text == QLatin1StringView("null") ? QString() : text;
}

double legacyNumberProperty(const LegacyProperties &properties, const QString &name, double fallback)
{
    const auto found = properties.constFind(name);
    double value = 0;
    if (found == properties.constEnd() || !tune::parseDouble(found->text, value))
        return fallback;
    return value;
}

std::optional<QString> legacyColorProperty(const LegacyProperties &properties, const QString &name)
{
    const auto found = properties.constFind(name);
    if (found == properties.constEnd() || !found->attributes.hasAttribute(QStringLiteral("red")))
        return std::nullopt;
    const QXmlStreamAttributes &a = found->attributes;
    return legacyColorText(colorComponent(a, QStringLiteral("red"), 0), colorComponent(a, QStringLiteral("green"), 0),
                           colorComponent(a, QStringLiteral("blue"), 0),
                           colorComponent(a, QStringLiteral("alpha"), 255));
}

QRectF readRelativeGeometry(const LegacyProperties &properties, const QRectF &container, QStringList *notes)
{
    const double relativeHeight = fraction(properties, "RelativeHeight", 0.1, notes);
    const double relativeWidth = fraction(properties, "RelativeWidth", 0.1, notes);
    const double relativeY = fraction(properties, "RelativeY", 0, notes);
    const double relativeX = fraction(properties, "RelativeX", 0, notes);

    // The minimum of 8 also stands in for a product that is not a number.
    const auto atLeast8 = [](double size) { return size >= 8 ? size : 8.0; };
    double height = atLeast8(container.height() * relativeHeight);
    double width = atLeast8(container.width() * relativeWidth);
    double y = container.y() + relativeY * container.height();
    double x = container.x() + relativeX * container.width();

    // A product can still overflow to infinity: the component then keeps the
    // fallback placement.
    const auto finiteOr = [notes](double value, double fallback, const char *what) {
        if (std::isfinite(value))
            return value;
        if (notes)
            notes->append(QStringLiteral("The %1 of a component is not a finite number; %2 is used instead.")
                              .arg(QString::fromLatin1(what))
                              .arg(fallback));
        return fallback;
    };
    height = finiteOr(height, atLeast8(container.height() * 0.1), "height");
    width = finiteOr(width, atLeast8(container.width() * 0.1), "width");
    y = finiteOr(y, container.y(), "top");
    x = finiteOr(x, container.x(), "left edge");
    return QRectF(x, y, width, height);
}

} // namespace vl::dash
