/*
 * Turns the XML of a legacy gauge cluster into dashboard widgets. One loop in importLegacyCluster
 * walks the elements; each dashComp becomes a property table, then a widget, whose kind is chosen
 * from the component's type, its texts and its GaugePainter. Stacked line graphs are merged only
 * after the whole document is read, and the page check runs on the merged list. Notes and the
 * background colour are held back until all checks have passed, so a failed import leaves the
 * caller's values untouched.
 */
#include "dash/LegacyDashboardImport.h"

#include "dash/LegacyColor.h"
#include "dash/LegacyProperties.h"
#include "dash/WidgetBound.h"
#include "dash/XmlSafety.h"

#include <QXmlStreamReader>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace vl::dash {
namespace {

constexpr qsizetype kDetectionWindow = 2048;
// Stacked line graphs merge four into one at most: a cluster of more
// components than this cannot come within the widget bound.
constexpr qsizetype kMaxClusterComponents = 4 * qsizetype(kMaxPageWidgets);
// Passed as a fallback, this tells an absent number from a real one. A property whose text is
// itself NaN then counts as absent too.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Reads one component's properties for one widget, turning numbers that are
// not finite into their defaults with a note.
class ComponentReader
{
public:
    // Keeps a reference to the properties, so they must outlive the reader. A null notes pointer
    // turns all notes off.
    ComponentReader(const LegacyProperties &properties, const QString &widgetId, QStringList *notes)
        : m_properties(properties), m_widgetId(widgetId), m_notes(notes)
    {
    }

    QString text(const char *name) const { return legacyTextProperty(m_properties, QString::fromLatin1(name)); }
    std::optional<QString> color(const char *name) const
    {
        return legacyColorProperty(m_properties, QString::fromLatin1(name));
    }

    // The number, or the fallback when absent, not a number or not finite.
    double number(const char *name, double fallback) const
    {
        const double value = legacyNumberProperty(m_properties, QString::fromLatin1(name), fallback);
        // With a NaN fallback the value goes back as it was read, even if infinite, and without a
        // note. Callers that pass kNaN must therefore test the result with isfinite themselves.
        if (std::isfinite(value) || !std::isfinite(fallback))
            return value;
        note(QStringLiteral("%1 is not a finite number; %2 is used instead.")
                 .arg(QString::fromLatin1(name))
                 .arg(fallback));
        return fallback;
    }

    // A limit: set only when the number is finite.
    std::optional<double> limit(const char *name) const
    {
        const double value = legacyNumberProperty(m_properties, QString::fromLatin1(name), kNaN);
        if (std::isfinite(value))
            return value;
        // Infinity earns a note, while NaN stays silent because it cannot be told from an absent
        // property here.
        if (!std::isnan(value))
            note(QStringLiteral("%1 is not a finite number; the limit is left unset.").arg(QString::fromLatin1(name)));
        return std::nullopt;
    }

    void note(const QString &sentence) const
    {
        if (m_notes)
            m_notes->append(QStringLiteral("Component %1: ").arg(m_widgetId) + sentence);
    }

    QStringList *notes() const { return m_notes; }

private:
    const LegacyProperties &m_properties;
    QString m_widgetId;
    QStringList *m_notes;
};

// Fills in an on/off indicator. The title becomes the on text, replacing the Title read earlier,
// and the foreground follows the off text colour. Colours that are absent leave the widget's
// defaults in place.
void applyIndicator(const ComponentReader &in, DashboardWidget &w)
{
    w.widgetType = int(WidgetType::TextIndicator);
    w.onText = in.text("OnText");
    w.offText = in.text("OffText");
    w.title = w.onText;
    if (const auto on = in.color("OnBackgroundColor"))
        w.onColor = *on;
    if (const auto off = in.color("OffBackgroundColor"))
        w.offColor = *off;
    w.onTextColor = in.color("OnTextColor");
    w.offTextColor = in.color("OffTextColor");
    if (w.offTextColor)
        w.foregroundColor = *w.offTextColor;
}

// A component that shows a fixed text rather than a value: its type names a
// label (the last part of a dotted type name ends in "Label"), or it binds no
// channel and carries a text of its own.
bool isTextLabel(const QString &type, const ComponentReader &in)
{
    // Without a dot lastIndexOf gives -1, so the slice starts at 0 and takes the whole type name.
    // For "a.b.TextLabel" it leaves "TextLabel".
    const QStringView name = QStringView(type).sliced(type.lastIndexOf(QLatin1Char('.')) + 1);
    if (name.endsWith(QLatin1StringView("Label")))
        return true;
    // Indicators are excluded because one without a channel must still reach applyIndicator.
    return type != QLatin1StringView("Indicator") && in.text("OutputChannel").isEmpty() && !in.text("Text").isEmpty();
}

// A text label becomes a text widget with its text, colour and size. Its
// colours are the format's own: FontColor for the text, BackColor behind it;
// its font family was taken with the other common properties. Without a size
// of its own the text fills about 60 % of the label's height, or less where
// its line would be wider than the label.
void applyTextLabel(const ComponentReader &in, DashboardWidget &w)
{
    w.widgetType = int(WidgetType::Text);
    const QString text = in.text("Text");
    // The title has to be set before this call, since it stands in for a missing text.
    w.staticText = text.isEmpty() ? w.title : text;
    w.useStaticText = true;
    if (const auto font = in.color("FontColor"))
        w.foregroundColor = *font;
    if (const auto back = in.color("BackColor"))
        w.backgroundColor = *back;
    const double size = in.number("FontSize", kNaN);
    // Allows about 1/1.6 of the font size for the width of a character; the lower bound of 1
    // avoids dividing by zero for an empty text. A 320 x 100 label with 16 characters gets min(60,
    // 32) = 32, one with 4 characters min(60, 128) = 60. The size computed this way never falls
    // below 8.
    const double byWidth = 1.6 * w.width / double(std::max<qsizetype>(1, w.staticText.size()));
    w.fontSize = std::isfinite(size) && size > 0 ? size : std::max(8.0, std::round(std::min(0.6 * w.height, byWidth)));
}

// A whole number of decimal places from a number of any size.
int decimalPlacesOf(double value)
{
    const double truncated = std::trunc(value);
    // The ends are tested before the cast, because converting a double outside the int range is
    // undefined. NaN would pass both tests, so the caller must hand in a finite value, as
    // applyGauge does with its fallback of 1.
    if (truncated <= std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();
    if (truncated >= std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    return int(truncated);
}

// Centres the sweep's gap, then turns it back by the start angle. Without a usable sweep in (0,
// 360] the widget keeps its default angles.
void applyDialAngles(const ComponentReader &in, DashboardWidget &w)
{
    const double start = in.number("StartAngle", 0);
    const double sweep = in.number("SweepAngle", kNaN);
    if (!std::isfinite(start) || !std::isfinite(sweep) || sweep <= 0 || sweep > 360)
        return;
    // Sweep 270 with start 0 gives 45 + 720 = 765, which wraps to 45, and the end is 315. Adding
    // 720 keeps the dividend from going negative for starts up to 720, as fmod keeps its sign. The
    // end is not wrapped, so it stays above the start and may exceed 360.
    w.gaugeStartAngle = std::fmod((360 - sweep) * 0.5 - start + 720, 360);
    w.gaugeEndAngle = w.gaugeStartAngle + sweep;
}

void applyGauge(const ComponentReader &in, DashboardWidget &w)
{
    // The inner call supplies the fallback of the outer one: MinVP wins, then Min, then 0. The
    // inner call runs in either case, so a Min that is not finite is noted even when MinVP is
    // used.
    w.min = in.number("MinVP", in.number("Min", 0));
    w.max = in.number("MaxVP", in.number("Max", 100));
    w.lowCritical = in.limit("LowCritical");
    w.lowWarning = in.limit("LowWarning");
    w.highWarning = in.limit("HighWarning");
    w.highCritical = in.limit("HighCritical");
    w.decimalPlaces = decimalPlacesOf(in.number("ValueDigits", 1));
    if (const auto font = in.color("FontColor"))
        w.foregroundColor = *font;
    if (const auto warn = in.color("WarnColor"))
        w.warningColor = *warn;
    if (const auto critical = in.color("CriticalColor"))
        w.criticalColor = *critical;

    // Stays optional because the styles below treat a missing BackColor differently. The needle
    // falls back to the foreground, so FontColor must have been applied before.
    const std::optional<QString> back = in.color("BackColor");
    const QString trim = in.color("TrimColor").value_or(QStringLiteral("#696969"));
    const QString needle = in.color("NeedleColor").value_or(w.foregroundColor);
    const QString painter = in.text("GaugePainter");
    w.counterClockwise = in.text("CounterClockwise") == QLatin1StringView("true");

    const auto has = [&painter](const char *word) { return painter.contains(QLatin1StringView(word)); };
    // The words are looked for anywhere in the painter's name and the first match decides, so the
    // order of the branches matters: a name with both "Digital" and "Bar" becomes Numeric. A name
    // with none of the words, or an empty one, becomes a round gauge.
    if (has("Line Graph") || has("Histogram")) {
        w.widgetType = int(WidgetType::LiveGraph);
        // The four lists run in parallel, one entry per channel; mergeStackedLineGraphs appends to
        // all of them together to keep the indexes matched.
        w.graphChannels = {w.channel};
        w.graphColors = {needle};
        w.graphMins = {w.min};
        w.graphMaxs = {w.max};
        w.graphShowControls = false;
        w.graphWindowSeconds = 30;
        if (back)
            w.backgroundColor = *back;
        w.borderColor = trim;
    } else if (has("Readout") || has("Digital")) {
        w.widgetType = int(WidgetType::Numeric);
        w.labelPosition = in.text("FontFamily").isEmpty() ? QStringLiteral("bottom") : QStringLiteral("top");
        if (back)
            w.backgroundColor = *back;
        const double border = in.number("BorderWidth", 0);
        if (border > 0) {
            // Half the original width, held between 1 and 4: 6 gives 3, 1 gives 1 and 10 gives 4.
            w.borderWidth = qBound(1.0, border * 0.5, 4.0);
            w.borderColor = trim;
        } else {
            w.borderWidth = 0;
        }
    } else if (has("Bar") || has("Horizontal") || has("Vertical")) {
        w.widgetType = int(WidgetType::Bar);
        if (has("Vertical"))
            w.barDirection = 2; // bottom to top
        w.barFillColor = needle;
        w.barTrackColor = back.value_or(QStringLiteral("#00000000"));
        w.borderColor = trim;
    } else {
        w.widgetType = int(WidgetType::Gauge);
        w.gaugeNeedleColor = needle;
        w.gaugeSweepColor = QStringLiteral("#00000000");
        w.gaugeTickColor = w.foregroundColor;
        // Only a fully transparent face is left out: a dark face such as
        // opaque black is a face like any other.
        if (back && !isTransparentColor(*back))
            w.gaugeFaceColor = *back;
        applyDialAngles(in, w);
    }
}

// Sets the common properties first, since the apply functions build on them: labels use the title
// and size, graphs the channel. The index is the component's place in the document before merging.
DashboardWidget widgetFromComponent(const QString &type, const LegacyProperties &properties,
                                    const QRectF &container, qsizetype index, QStringList *notes)
{
    const QString id = QStringLiteral("ts%1").arg(index + 1);
    const ComponentReader in(properties, id, notes);
    DashboardWidget w = defaultWidget();
    w.channel = in.text("OutputChannel");
    w.title = in.text("Title");
    w.units = in.text("Units");
    // Collected apart so that each sentence gets the component's prefix through in.note.
    QStringList geometryNotes;
    const QRectF rect = readRelativeGeometry(properties, container, notes ? &geometryNotes : nullptr);
    for (const QString &sentence : std::as_const(geometryNotes))
        in.note(sentence);
    w.x = rect.x();
    w.y = rect.y();
    w.width = rect.width();
    w.height = rect.height();
    const QString font = in.text("FontFamily");
    if (!font.isEmpty())
        w.fontFamily = font;
    // Both start out fully transparent, and the apply functions replace them only where the style
    // shows them.
    w.backgroundColor = QStringLiteral("#00000000");
    w.borderColor = QStringLiteral("#00000000");
    w.clickAction = in.text("ShortClickAction");
    w.longClickAction = in.text("LongClickAction");
    if (isTextLabel(type, in))
        applyTextLabel(in, w);
    else if (type == QLatin1StringView("Indicator"))
        applyIndicator(in, w);
    else
        applyGauge(in, w);
    w.id = id;
    // Later components get a higher zIndex. Merging does not renumber, so when ts2 joins ts1 the
    // next widget is still ts3.
    w.zIndex = int(index);
    return w;
}

// Compares top, height and right edge, each to within 2 units. The left edges may differ, so
// graphs of unequal width still match.
bool stacked(const DashboardWidget &a, const DashboardWidget &b)
{
    return std::fabs(a.y - b.y) < 2 && std::fabs(a.height - b.height) < 2
           && std::fabs((a.x + a.width) - (b.x + b.width)) < 2;
}

// Line graphs stacked on the same place become one graph of up to four channels.
void mergeStackedLineGraphs(QList<DashboardWidget> &widgets)
{
    const int liveGraph = int(WidgetType::LiveGraph);
    for (qsizetype i = 0; i < widgets.size(); ++i) {
        if (widgets[i].widgetType != liveGraph)
            continue;
        qsizetype j = i + 1;
        // After a merge j stays put, because removeAt moves the next widget into its place. The
        // references are taken anew on each turn, as a removal changes the list.
        while (j < widgets.size()) {
            DashboardWidget &a = widgets[i];
            const DashboardWidget &b = widgets[j];
            // A graph that holds four channels takes no more; a fifth stacked graph stays separate
            // and can gather those after it.
            if (b.widgetType != liveGraph || a.graphChannels.size() > 3 || !stacked(a, b)) {
                ++j;
                continue;
            }
            // The right edge is taken before a.x moves. With a at x 150, width 150, and b at x
            // 100, the edge is 300 and the result is x 100, width 200.
            const double right = a.x + a.width;
            a.x = qMin(a.x, b.x);
            a.width = right - a.x;
            a.graphChannels += b.graphChannels;
            a.graphColors += b.graphColors;
            a.graphMins += b.graphMins;
            a.graphMaxs += b.graphMaxs;
            if (a.title.isEmpty())
                a.title = b.title;
            else if (!b.title.isEmpty())
                a.title += QStringLiteral(" / ") + b.title;
            widgets.removeAt(j);
        }
    }
}

} // namespace

bool isLegacyDashboard(const QByteArray &bytes)
{
    // The length is capped because first() must not ask for more bytes than there are; shorter
    // input is searched whole.
    return QByteArrayView(bytes).first(qMin(bytes.size(), kDetectionWindow)).contains("<dsh");
}

DashboardPage importLegacyDashboard(const QByteArray &bytes, const QString &name, QStringList *notes)
{
    DashboardPage page;
    page.title = name;
    page.widgets = importLegacyCluster(bytes, QRectF(0, 0, page.canvasWidth, page.canvasHeight),
                                       &page.backgroundColor, notes);
    return page;
}

QList<DashboardWidget> importLegacyCluster(const QByteArray &bytes, const QRectF &container,
                                           std::optional<QString> *background, QStringList *notes)
{
    // Runs on the raw bytes, before the XML reader has to build any attribute list.
    if (hasCrowdedElement(bytes))
        throw std::runtime_error(QStringLiteral("Not a readable .dash dashboard: an element has more than %1 attributes.")
                                     .arg(kMaxAttributesPerElement)
                                     .toStdString());
    QXmlStreamReader reader(bytes);
    QList<DashboardWidget> widgets;
    QStringList found;
    std::optional<QString> clusterColor;
    bool clusterFound = false;
    while (!reader.atEnd()) {
        // The walk is flat: nothing is consumed at gaugeCluster, so its components turn up as
        // later start elements of this same loop.
        if (readNextSafely(reader) != QXmlStreamReader::StartElement)
            continue;
        const QStringView name = reader.name();
        if (name == QLatin1StringView("gaugeCluster")) {
            clusterFound = true;
            bool ok = false;
            // The colour is a decimal that may be negative; its low 32 bits are the ARGB value, so
            // -16777216 becomes 0xFF000000. Text that is not a number leaves the colour unset.
            const qint64 argb = reader.attributes().value(QStringLiteral("clusterBackgroundColor")).toLongLong(&ok);
            if (ok)
                clusterColor = legacyColorText(quint32(quint64(argb) & 0xFFFFFFFFU));
        } else if (name == QLatin1StringView("imageFile")) {
            reader.skipCurrentElement();
        } else if (name == QLatin1StringView("dashComp")) {
            if (widgets.size() >= kMaxClusterComponents)
                throw TooManyWidgets();
            // The type must be copied first, because readLegacyProperties moves the reader on to
            // the component's end element.
            const QString type = reader.attributes().value(QStringLiteral("type")).toString();
            const LegacyProperties properties = readLegacyProperties(reader);
            widgets.append(widgetFromComponent(type, properties, container, widgets.size(), notes ? &found : nullptr));
        }
    }
    // The loop also ends on a parse error, so this test comes before the one for a missing
    // cluster.
    if (reader.hasError())
        throw std::runtime_error(("Not a readable .dash dashboard: " + reader.errorString()).toStdString());
    if (!clusterFound)
        throw std::runtime_error("Not a .dash dashboard (no gauge cluster).");
    // Merging comes before checkPage so that the check sees the widgets as they will be returned.
    // The page below exists only for that check.
    mergeStackedLineGraphs(widgets);
    DashboardPage shown;
    shown.widgets = widgets;
    checkPage(shown);
    if (background && clusterColor)
        *background = clusterColor;
    if (notes)
        notes->append(found);
    return widgets;
}

} // namespace vl::dash
