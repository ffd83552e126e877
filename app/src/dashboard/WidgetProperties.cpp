// Widget records as the maps the views read, and property maps applied back
// to a widget after checking the whole result.

#include "dashboard/DashboardController.h"

#include "dash/DashboardAssets.h"
#include "dash/LayoutJson.h"
#include "ini/IniFile.h"
#include "project/ProjectManager.h"

#include <QColor>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <limits>

namespace {

// Text that reads as a number passes too, while a missing or null value fails. `out` is written in
// either case, so it means something only when the result is true.
bool finiteNumber(const QVariant &value, double *out = nullptr)
{
    bool ok = false;
    const double number = value.toDouble(&ok);
    if (out)
        *out = number;
    return ok && std::isfinite(number);
}

// An empty string counts as unset, the same as null, so a cleared text field can switch off an
// optional value. Zero is a value.
bool holdsValue(const QVariant &value)
{
    return value.isValid() && !value.isNull() && !(value.typeId() == QMetaType::QString && value.toString().isEmpty());
}

// A number as a whole value; anything that is not a finite whole number in
// range gives 0 (never a cast of NaN or infinity).
int wholeNumber(const QVariant &value)
{
    const double number = value.toDouble();
    if (!std::isfinite(number) || number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max())
        return 0;
    return int(std::trunc(number));
}

QVariant emptyValue()
{
    return QVariant();
}

// Checks the merged map, not just the changed keys, so a result is refused as a whole. It changes
// nothing.
bool checkNumbers(const QVariantMap &merged)
{
    static const char *const numbers[] = {"x", "y", "width", "height", "min", "max", "fontSize", "borderWidth",
                                          "audioAlertThreshold", "audioAlertRepeatIntervalSeconds",
                                          "gaugeStartAngle", "gaugeEndAngle", "gaugeNeedleScaleX",
                                          "gaugeNeedleScaleY", "gaugeBackgroundScaleX", "gaugeBackgroundScaleY"};
    // These keys must all be present and finite. This runs before the range tests because every
    // comparison with NaN is false, so a NaN width would slip past `< 16`.
    for (const char *key : numbers) {
        if (!finiteNumber(merged.value(QLatin1String(key))))
            return false;
    }
    const auto number = [&merged](const char *key) { return merged.value(QLatin1String(key)).toDouble(); };
    if (number("width") < 16 || number("height") < 16 || number("fontSize") <= 0 || number("borderWidth") < 0
        || number("borderWidth") > 20 || number("audioAlertRepeatIntervalSeconds") < 0.1)
        return false;
    // Goes by the ending of the key, so a new member whose name ends in "Color" is checked without
    // being listed here. An unset color is allowed.
    for (auto it = merged.cbegin(); it != merged.cend(); ++it) {
        if (!it.key().endsWith(QLatin1String("Color")) || !holdsValue(it.value()))
            continue;
        if (!QColor::isValidColorName(it.value().toString()))
            return false;
    }
    // The four alarm limits are optional: null or empty passes, anything else has to be a finite
    // number.
    for (const char *key : {"lowWarning", "highWarning", "lowCritical", "highCritical"}) {
        const QVariant value = merged.value(QLatin1String(key));
        if (holdsValue(value) && !finiteNumber(value))
            return false;
    }
    for (const QVariant &state : merged.value(QStringLiteral("imageStates")).toList()) {
        const QVariant threshold = state.toMap().value(QStringLiteral("threshold"));
        if (holdsValue(threshold) && !std::isfinite(threshold.toDouble()))
            return false;
    }
    const int major = wholeNumber(merged.value(QStringLiteral("gaugeMajorTicks")));
    const int minor = wholeNumber(merged.value(QStringLiteral("gaugeMinorTicks")));
    // A major tick count that cannot be read arrives here as 0 and is refused by the lower bound
    // of 1.
    if (major < 1 || major > 100 || minor < 0 || minor > 20)
        return false;
    for (const char *key : {"barFillOpacity", "barTrackOpacity"}) {
        const double opacity = merged.value(QLatin1String(key)).toDouble();
        if (!std::isfinite(opacity) || opacity < 0 || opacity > 1)
            return false;
    }
    return true;
}

// Checks the list rows and fills unset channel-row limits; false on a bad row.
bool checkRows(QVariantMap &merged)
{
    // The rows are collected in a new list and put into the map only when all of them passed,
    // because the filled limits change the rows.
    QVariantList channelRows;
    for (const QVariant &element : merged.value(QStringLiteral("channelListItems")).toList()) {
        QVariantMap row = element.toMap();
        // A row needs a source: a channel name that is more than spaces, or a table or curve id.
        if (row.value(QStringLiteral("channelName")).toString().trimmed().isEmpty()
            && row.value(QStringLiteral("tableOrCurveId")).toString().isEmpty())
            return false;
        double digits = 0;
        // Row digits are strict: 2.5 or 11 refuses the whole change, unlike the widget's own
        // decimalPlaces, which applyWidgetProperties brings into range.
        if (!finiteNumber(row.value(QStringLiteral("decimalPlaces")), &digits) || digits != std::trunc(digits)
            || digits < 0 || digits > 10)
            return false;
        // An unset limit becomes the furthest finite double, which no reading can pass. Infinity
        // would not do, as JSON has no number for it and the map is later written as JSON.
        const struct {
            const char *key;
            double fill;
        } limits[] = {{"warningLow", std::numeric_limits<double>::lowest()},
                      {"warningHigh", std::numeric_limits<double>::max()}};
        for (const auto &limit : limits) {
            const QVariant value = row.value(QLatin1String(limit.key));
            if (!value.isValid() || value.isNull())
                row.insert(QLatin1String(limit.key), limit.fill);
            else if (!finiteNumber(value))
                return false;
        }
        // Works for half-set rows because the limits were filled above: low 10 with high unset
        // passes, low 10 with high 5 is refused. Equal limits pass.
        if (row.value(QStringLiteral("warningLow")).toDouble() > row.value(QStringLiteral("warningHigh")).toDouble())
            return false;
        channelRows.append(row);
    }
    merged.insert(QStringLiteral("channelListItems"), channelRows);
    QVariantList scalarRows;
    for (const QVariant &element : merged.value(QStringLiteral("scalarListItems")).toList()) {
        const QVariantMap row = element.toMap();
        if (row.value(QStringLiteral("fieldName")).toString().trimmed().isEmpty())
            return false;
        scalarRows.append(row);
    }
    merged.insert(QStringLiteral("scalarListItems"), scalarRows);
    return true;
}

} // namespace

// The keys of this map also decide what can be edited, since applyWidgetProperties ignores a
// property whose key is not in it. An optional member that the layout JSON may omit therefore has
// to be filled in here, or it could not be set for the first time.
QVariantMap DashboardController::widgetMap(const vl::dash::DashboardWidget &widget)
{
    QVariantMap map = vl::dash::widgetToJson(widget).toVariant().toMap();
    // Missing members of this group are entered as null, which holdsValue reads as unset, so they
    // pass the checks until someone sets them.
    for (const char *key : {"lowCritical", "lowWarning", "highWarning", "highCritical", "bitStringList",
                            "bitStringChannel", "tableOrCurveId", "gaugeBackgroundImagePath", "gaugeNeedleImagePath",
                            "barEndImagePath", "barBackgroundImagePath", "gaugeSweepColor", "onTextColor",
                            "offTextColor"}) {
        if (!map.contains(QLatin1String(key)))
            map.insert(QLatin1String(key), emptyValue());
    }
    // Adds a default only where the JSON has no value, so a stored setting is never overwritten.
    const auto fill = [&map](const char *key, const QVariant &value) {
        if (!map.contains(QLatin1String(key)))
            map.insert(QLatin1String(key), value);
    };
    fill("labelPosition", QString());
    fill("tableShow3D", false);
    fill("tableCellOnly", false);
    fill("counterClockwise", false);
    fill("borderWidth", 1.0);
    fill("clickAction", QString());
    fill("longClickAction", QString());
    fill("graphShowControls", true);
    fill("graphColors", QVariantList());
    fill("graphMins", QVariantList());
    fill("graphMaxs", QVariantList());
    return map;
}

QVariantMap DashboardController::widgetById(const QString &id) const
{
    const vl::dash::DashboardWidget *widget = findWidget(id);
    return widget ? widgetMap(*widget) : QVariantMap();
}

// Works on a map copy: merge the properties, check, rebuild a widget from the result, bring in its
// files, and only then replace the live widget. A return before that replacement leaves the widget
// as it was. The number and row checks give no error text, so the caller has to look at the result
// as well as the transfer error.
bool DashboardController::applyWidgetProperties(const QString &id, const QVariantMap &props)
{
    setTransferError(QString());
    vl::dash::DashboardWidget *widget = findWidget(id);
    if (!widget)
        return false;
    const QVariantMap original = widgetMap(*widget);
    QVariantMap merged = original;
    for (auto it = props.cbegin(); it != props.cend(); ++it) {
        // Unknown keys are skipped without an error, and so are the three that an edit may not
        // change: id, widgetType and usePercentagePosition.
        if (!merged.contains(it.key()) || it.key() == QLatin1String("id") || it.key() == QLatin1String("widgetType")
            || it.key() == QLatin1String("usePercentagePosition"))
            continue;
        merged.insert(it.key(), it.value());
    }
    if (!checkNumbers(merged) || !checkRows(merged))
        return false;
    // Out-of-range digits are corrected instead of refused: 12 becomes 10, -1 becomes 0, and text
    // that is no number becomes 0.
    merged.insert(QStringLiteral("decimalPlaces"),
                  std::clamp(wholeNumber(merged.value(QStringLiteral("decimalPlaces"))), 0, 10));

    if (widget->widgetType == int(vl::dash::WidgetType::LiveGraph)) {
        QStringList channels;
        for (const QString &channel : merged.value(QStringLiteral("graphChannels")).toStringList()) {
            // Blanks and repeats go before the count, so five names with one repeated make four
            // and are accepted. The first occurrence sets the position.
            if (!channel.isEmpty() && !channels.contains(channel))
                channels.append(channel);
        }
        if (channels.isEmpty() || channels.size() > 4) {
            setTransferError(QStringLiteral("Choose between one and four graph channels."));
            return false;
        }
        const vl::ini::IniFile *definition = m_project ? m_project->definition.get() : nullptr;
        for (const QString &channel : std::as_const(channels)) {
            // Without a loaded definition no channel can be confirmed, so each edit of a live
            // graph fails here.
            if (!definition || !definition->OutputChannels.find(channel)) {
                setTransferError(QStringLiteral("Unknown graph channel: ") + channel);
                return false;
            }
        }
        merged.insert(QStringLiteral("graphChannels"), channels);
        double seconds = 0;
        if (!finiteNumber(merged.value(QStringLiteral("graphWindowSeconds")), &seconds) || seconds != std::trunc(seconds)
            || seconds < 5 || seconds > 120) {
            setTransferError(QStringLiteral("Graph history must be a whole number between 5 and 120 seconds."));
            return false;
        }
        merged.insert(QStringLiteral("graphWindowSeconds"), int(seconds));
    }
    // A caller that sends only the image path gets the flag derived from it: a path turns it on,
    // an empty one turns it off. A flag sent along with the path is kept as sent.
    if (props.contains(QStringLiteral("staticImagePath")) && !props.contains(QStringLiteral("isStaticImage")))
        merged.insert(QStringLiteral("isStaticImage"), !merged.value(QStringLiteral("staticImagePath")).toString().isEmpty());

    // Rebuild through the layout reader, so every member takes its
    // conversions, ranges and defaults.
    QJsonObject object = QJsonObject::fromVariantMap(merged);
    // The reader takes whole layouts, so the widget is wrapped as the only one on the only page,
    // and read back from that place below.
    const QJsonObject page{{QStringLiteral("widgets"), QJsonArray{object}}};
    const QJsonObject document{{QStringLiteral("pages"), QJsonArray{page}}};
    std::optional<vl::dash::DashboardLayout> rebuilt =
        vl::dash::fromJson(QJsonDocument(document).toJson(QJsonDocument::Compact));
    if (!rebuilt || rebuilt->pages.isEmpty() || rebuilt->pages.first().widgets.isEmpty())
        return false;

    setTransferError(QString());
    // Paths the map newly names are the user's picks and are copied in
    // whatever they are; an unchanged outside path stays as it is.
    QSet<QString> picked;
    for (const char *key : {"staticImagePath", "audioAlertPath", "gaugeBackgroundImagePath", "gaugeNeedleImagePath",
                            "barBackgroundImagePath", "barEndImagePath"}) {
        const QString now = merged.value(QLatin1String(key)).toString();
        if (!now.isEmpty() && now != original.value(QLatin1String(key)).toString())
            picked.insert(now);
    }
    // Image states are compared as a set of paths and not by position, so reordering the states
    // does not make an old path count as newly picked.
    QSet<QString> before;
    for (const QVariant &state : original.value(QStringLiteral("imageStates")).toList())
        before.insert(state.toMap().value(QStringLiteral("imagePath")).toString());
    for (const QVariant &state : merged.value(QStringLiteral("imageStates")).toList()) {
        const QString now = state.toMap().value(QStringLiteral("imagePath")).toString();
        if (!now.isEmpty() && !before.contains(now))
            picked.insert(now);
    }
    try {
        // Runs on the rebuilt layout before the live widget is touched, so an exception leaves the
        // page unchanged and only its text is reported.
        vl::dash::dashboardAssets::adopt(*rebuilt, projectFolder(), picked);
    } catch (const std::exception &error) {
        setTransferError(QString::fromUtf8(error.what()));
        return false;
    }
    // A copy, because the assignment below overwrites the widget and adoptChannelGauge needs both
    // the old and the new state.
    const vl::dash::DashboardWidget previous = *widget;
    *widget = rebuilt->pages.first().widgets.first();
    adoptChannelGauge(*widget, previous);
    if (!storeLayout())
        return false;
    emit widgetsChanged();
    return true;
}
