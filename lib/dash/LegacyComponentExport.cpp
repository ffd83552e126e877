/*
 * Turns one widget into dashComp elements on the caller's XML stream. writeLegacyComponents scales
 * the widget's rectangle to fractions of the canvas, chooses painter, needle colour and value
 * range by widget type, and passes them to the gauge or indicator writer. Each of those opens and
 * closes its own element, so calls can follow one another under the same parent. No state is kept
 * between calls apart from the position of the stream.
 */
#include "dash/LegacyComponentExport.h"

#include "dash/LegacyPropertyWriter.h"

#include <cmath>

namespace vl::dash {
namespace {

// The inverse of the import's angle formula: the legacy start angle of a
// sweep centred on the bottom of the dial.
void writeDialAngles(QXmlStreamWriter &writer, const DashboardWidget &widget)
{
    // Start -90 and end 180 give a sweep of 270, and below a start of (360 - 270) * 0.5 + 90 + 720
    // = 855, which fmod reduces to 135.
    double sweep = widget.gaugeEndAngle - widget.gaugeStartAngle;
    // NaN is replaced before clamping because it has no order that qBound could use. An end angle
    // at or below the start becomes a sweep of 1, and anything over a full turn becomes 360.
    sweep = std::isnan(sweep) ? 1 : qBound(1.0, sweep, 360.0);
    // fmod keeps the sign of its first operand; adding two full turns keeps the result from going
    // negative for start angles up to 720.
    const double start = std::fmod((360 - sweep) * 0.5 - widget.gaugeStartAngle + 720, 360);
    writeIntProperty(writer, QStringLiteral("StartAngle"), roundToInt(start));
    writeIntProperty(writer, QStringLiteral("SweepAngle"), roundToInt(sweep));
    writeTypedProperty(writer, QStringLiteral("CounterClockwise"), QStringLiteral("boolean"), QStringLiteral("false"));
}

} // namespace

void writeLegacyComponent(QXmlStreamWriter &writer, const DashboardWidget &widget, const QString &channel,
                          const QString &painter, const QString &needleColor, double min, double max,
                          double relativeX, double relativeY, double relativeWidth, double relativeHeight)
{
    writer.writeStartElement(QStringLiteral("dashComp"));
    // Attributes have to be written before the first property, since QXmlStreamWriter accepts them
    // only directly after the start element.
    writer.writeAttribute(QStringLiteral("type"), QStringLiteral("Gauge"));
    writeStringProperty(writer, QStringLiteral("Title"), widget.title);
    writeStringProperty(writer, QStringLiteral("Units"), widget.units);
    writeStringProperty(writer, QStringLiteral("OutputChannel"), channel);
    writeDoubleProperty(writer, QStringLiteral("Min"), min);
    writeDoubleProperty(writer, QStringLiteral("Max"), max);
    writeValueProviderProperty(writer, QStringLiteral("MinVP"), min);
    writeValueProviderProperty(writer, QStringLiteral("MaxVP"), max);

    // The value passed along with each limit lies one range width beyond min or max, and at least
    // 1. A range of 0 to 8000 gives -8000 and 16000; with min and max both 5 it gives 4 and 6.
    // fabs keeps the margin positive when min is above max.
    const double margin = std::max(std::fabs(max - min), 1.0);
    writeLimitProperty(writer, QStringLiteral("LowCritical"), widget.lowCritical, min - margin);
    writeLimitProperty(writer, QStringLiteral("LowWarning"), widget.lowWarning, min - margin);
    writeLimitProperty(writer, QStringLiteral("HighWarning"), widget.highWarning, max + margin);
    writeLimitProperty(writer, QStringLiteral("HighCritical"), widget.highCritical, max + margin);

    writeIntProperty(writer, QStringLiteral("ValueDigits"), widget.decimalPlaces);
    writeIntProperty(writer, QStringLiteral("LabelDigits"), widget.decimalPlaces);
    writeTypedProperty(writer, QStringLiteral("GaugePainter"), QStringLiteral("GaugePainter"), painter);
    writeStringProperty(writer, QStringLiteral("GaugeStyle"), painter);

    writeColorProperty(writer, QStringLiteral("FontColor"), widget.foregroundColor);
    // Taken from the parameter and not from the widget: a bar passes its fill colour here and a
    // graph the colour of the channel being written.
    writeColorProperty(writer, QStringLiteral("NeedleColor"), needleColor);
    writeColorProperty(writer, QStringLiteral("TrimColor"), widget.borderColor);
    writeColorProperty(writer, QStringLiteral("WarnColor"), widget.warningColor);
    writeColorProperty(writer, QStringLiteral("CriticalColor"), widget.criticalColor);

    // BackColor is written once in every branch, but its source field depends on the type. Only
    // dials get angles; readouts, numerics and graphs share the last branch and also get a border
    // width.
    if (widget.widgetType == int(WidgetType::Gauge)) {
        writeColorProperty(writer, QStringLiteral("BackColor"), widget.gaugeFaceColor);
        writeDialAngles(writer, widget);
    } else if (widget.widgetType == int(WidgetType::Bar)) {
        writeColorProperty(writer, QStringLiteral("BackColor"), widget.barTrackColor);
    } else {
        writeColorProperty(writer, QStringLiteral("BackColor"), widget.backgroundColor);
        // Doubling comes before rounding, so a width of 1.5 is written as 3 and keeps its half.
        writeIntProperty(writer, QStringLiteral("BorderWidth"), roundToInt(widget.borderWidth * 2));
    }
    if (!widget.fontFamily.isEmpty())
        writeStringProperty(writer, QStringLiteral("FontFamily"), widget.fontFamily);
    writeStringProperty(writer, QStringLiteral("ShortClickAction"), widget.clickAction);
    writeStringProperty(writer, QStringLiteral("LongClickAction"), widget.longClickAction);
    writeRelativeGeometry(writer, relativeX, relativeY, relativeWidth, relativeHeight);
    writer.writeEndElement();
}

void writeLegacyIndicator(QXmlStreamWriter &writer, const DashboardWidget &widget, double relativeX,
                          double relativeY, double relativeWidth, double relativeHeight)
{
    writer.writeStartElement(QStringLiteral("dashComp"));
    writer.writeAttribute(QStringLiteral("type"), QStringLiteral("Indicator"));
    writeStringProperty(writer, QStringLiteral("OutputChannel"), widget.channel);
    writeStringProperty(writer, QStringLiteral("OnText"), widget.onText);
    writeStringProperty(writer, QStringLiteral("OffText"), widget.offText);
    writeColorProperty(writer, QStringLiteral("OnBackgroundColor"), widget.onColor);
    writeColorProperty(writer, QStringLiteral("OffBackgroundColor"), widget.offColor);
    // An indicator without its own text colour for a state uses the widget's foreground colour, so
    // both text colours are always written.
    writeColorProperty(writer, QStringLiteral("OnTextColor"), widget.onTextColor.value_or(widget.foregroundColor));
    writeColorProperty(writer, QStringLiteral("OffTextColor"), widget.offTextColor.value_or(widget.foregroundColor));
    writeStringProperty(writer, QStringLiteral("ShortClickAction"), widget.clickAction);
    writeStringProperty(writer, QStringLiteral("LongClickAction"), widget.longClickAction);
    writeRelativeGeometry(writer, relativeX, relativeY, relativeWidth, relativeHeight);
    writer.writeEndElement();
}

int writeLegacyComponents(QXmlStreamWriter &writer, const DashboardWidget &widget, double canvasWidth,
                          double canvasHeight)
{
    // With x 400 on a canvas 1600 wide, rx is 0.25. Both canvas sides must be non-zero because
    // they are divisors.
    const double rx = widget.x / canvasWidth;
    const double ry = widget.y / canvasHeight;
    const double rw = widget.width / canvasWidth;
    const double rh = widget.height / canvasHeight;
    const bool hasChannel = !widget.channel.isEmpty();
    // widgetType is a plain number; one that matches no case falls to the default and writes
    // nothing.
    switch (WidgetType(widget.widgetType)) {
    case WidgetType::Gauge:
        // Returning before any element is opened leaves the stream untouched, so the count of 0
        // matches the output.
        if (!hasChannel)
            return 0;
        writeLegacyComponent(writer, widget, widget.channel, QStringLiteral("Analog Gauge"), widget.gaugeNeedleColor,
                             widget.min, widget.max, rx, ry, rw, rh);
        return 1;
    case WidgetType::Readout:
    case WidgetType::Numeric:
        if (!hasChannel)
            return 0;
        writeLegacyComponent(writer, widget, widget.channel, QStringLiteral("Basic Readout"), widget.gaugeNeedleColor,
                             widget.min, widget.max, rx, ry, rw, rh);
        return 1;
    case WidgetType::Bar:
        if (!hasChannel)
            return 0;
        // The shape alone decides the direction, and a square bar counts as horizontal.
        writeLegacyComponent(writer, widget, widget.channel,
                             widget.width >= widget.height ? QStringLiteral("Horizontal Bar Gauge")
                                                           : QStringLiteral("Vertical Bar Gauge"),
                             widget.barFillColor, widget.min, widget.max, rx, ry, rw, rh);
        return 1;
    case WidgetType::LiveGraph:
        // The channel list sets the number of components; widget.channel is not consulted.
        // Colours, minimums and maximums may be shorter lists: with three channels and two
        // minimums, the third channel takes widget.min. All components of a graph get the same
        // rectangle.
        for (qsizetype i = 0; i < widget.graphChannels.size(); ++i) {
            writeLegacyComponent(writer, widget, widget.graphChannels[i], QStringLiteral("Line Graph"),
                                 widget.graphColors.value(i, widget.foregroundColor),
                                 i < widget.graphMins.size() ? widget.graphMins[i] : widget.min,
                                 i < widget.graphMaxs.size() ? widget.graphMaxs[i] : widget.max, rx, ry, rw, rh);
        }
        // An empty channel list skips the loop and returns 0.
        return int(widget.graphChannels.size());
    case WidgetType::Indicator:
    case WidgetType::TextIndicator:
        if (!hasChannel)
            return 0;
        writeLegacyIndicator(writer, widget, rx, ry, rw, rh);
        return 1;
    default:
        return 0;
    }
}

} // namespace vl::dash
