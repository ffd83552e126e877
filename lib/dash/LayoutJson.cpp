/*
 * Turns a DashboardLayout into JSON text and back. Writing builds a JsonValue tree from small
 * converters, one per record type, which toJson joins into a document; reading parses the text
 * with QJsonDocument and fills structs that already hold their defaults, so a scalar member that
 * is missing or of another type leaves its default in place. The functions share no mutable state:
 * what ties the two sides together is the key text, repeated as a literal in writer and reader, so
 * a key must change in both. Two further functions work on finished text, one stripping its
 * whitespace and one replacing the active page number without a parse.
 */
#include "dash/LayoutJson.h"

#include "base/JsonRepeatedKeys.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>
#include <limits>

namespace vl::dash {

using json::JsonValue;

namespace {

// ---- writing

JsonValue stringArray(const QStringList &texts)
{
    // An empty list still gives an array, so the member is present as [] unless the caller decides
    // to leave it out.
    JsonValue array = JsonValue::makeArray();
    for (const QString &text : texts)
        array.append(text);
    return array;
}

// Graph bounds: a non-finite entry is written as null.
JsonValue boundArray(const QList<double> &numbers)
{
    JsonValue array = JsonValue::makeArray();
    // The null holds the place of the missing bound, so that later entries keep their index: 0,
    // NaN, 5 is written as [0, null, 5], and readGraphMembers turns the null back into NaN.
    for (const double number : numbers)
        array.append(std::isfinite(number) ? JsonValue(number) : JsonValue());
    return array;
}

// An unset optional leaves no key at all, while one set to empty text is written as "". The reader
// keeps the two apart in the same way, so a round trip does not turn "none" into "empty".
void insertIfSet(JsonValue &object, const char *key, const std::optional<QString> &text)
{
    if (text)
        object.insert(QString::fromLatin1(key), *text);
}

// Tests whether the optional holds a number, not whether the number is nonzero: a limit of 0.0 is
// written, an unset one is left out.
void insertIfSet(JsonValue &object, const char *key, const std::optional<double> &number)
{
    if (number)
        object.insert(QString::fromLatin1(key), *number);
}

JsonValue thresholdToJson(const Threshold &threshold)
{
    JsonValue object = JsonValue::makeObject();
    object.insert(QStringLiteral("value"), threshold.value);
    object.insert(QStringLiteral("color"), threshold.color);
    object.insert(QStringLiteral("comparison"), threshold.comparison);
    return object;
}

// Counterpart of channelListItemFromJson; a field added to one needs the same key in the other or
// it is lost on the next save and load.
JsonValue channelListItemToJson(const ChannelListItem &item)
{
    JsonValue object = JsonValue::makeObject();
    object.insert(QStringLiteral("channelName"), item.channelName);
    object.insert(QStringLiteral("displayName"), item.displayName);
    object.insert(QStringLiteral("units"), item.units);
    object.insert(QStringLiteral("decimalPlaces"), item.decimalPlaces);
    object.insert(QStringLiteral("warningLow"), item.warningLow);
    object.insert(QStringLiteral("warningHigh"), item.warningHigh);
    insertIfSet(object, "tableOrCurveId", item.tableOrCurveId);
    // Derived from the item when it is written. channelListItemFromJson does not read it back, so
    // changing this value by hand in a document has no effect on the item loaded.
    object.insert(QStringLiteral("isTableOrCurve"), item.isTableOrCurve());
    return object;
}

JsonValue scalarListItemToJson(const ScalarListItem &item)
{
    JsonValue object = JsonValue::makeObject();
    object.insert(QStringLiteral("fieldName"), item.fieldName);
    object.insert(QStringLiteral("displayName"), item.displayName);
    object.insert(QStringLiteral("units"), item.units);
    object.insert(QStringLiteral("digits"), item.digits);
    object.insert(QStringLiteral("isBitfield"), item.isBitfield);
    return object;
}

// An image state without a threshold is written without the key, which reads back as unset rather
// than as a threshold of 0.
JsonValue imageStateToJson(const ImageState &state)
{
    JsonValue object = JsonValue::makeObject();
    object.insert(QStringLiteral("imagePath"), state.imagePath);
    insertIfSet(object, "threshold", state.threshold);
    object.insert(QStringLiteral("order"), state.order);
    return object;
}

// Runs the converter over a list in order and gives one array element per item. Convert is
// anything callable with an Item whose result the array can take; the page and widget writers pass
// plain functions.
template <typename Item, typename Convert>
JsonValue arrayOf(const QList<Item> &items, Convert convert)
{
    JsonValue array = JsonValue::makeArray();
    for (const Item &item : items)
        array.append(convert(item));
    return array;
}

JsonValue tableAreaToJson(const TableArea &area)
{
    JsonValue object = JsonValue::makeObject();
    object.insert(QStringLiteral("x"), area.x);
    object.insert(QStringLiteral("y"), area.y);
    object.insert(QStringLiteral("width"), area.width);
    object.insert(QStringLiteral("height"), area.height);
    object.insert(QStringLiteral("isVisible"), area.isVisible);
    return object;
}

JsonValue channelListToJson(const PageChannelList &list)
{
    JsonValue object = JsonValue::makeObject();
    object.insert(QStringLiteral("id"), list.id);
    object.insert(QStringLiteral("title"), list.title);
    object.insert(QStringLiteral("x"), list.x);
    object.insert(QStringLiteral("y"), list.y);
    object.insert(QStringLiteral("width"), list.width);
    object.insert(QStringLiteral("height"), list.height);
    object.insert(QStringLiteral("channels"), stringArray(list.channels));
    return object;
}

// Writes the page with its widgets and channel lists nested inside. Those two arrays are present
// even when empty, while unset optionals, an empty sourceView and a missing table area leave no
// key, so the reader falls back to what a new page holds.
JsonValue pageToJson(const DashboardPage &page)
{
    JsonValue object = JsonValue::makeObject();
    object.insert(QStringLiteral("id"), page.id);
    object.insert(QStringLiteral("title"), page.title);
    object.insert(QStringLiteral("canvasWidth"), page.canvasWidth);
    object.insert(QStringLiteral("canvasHeight"), page.canvasHeight);
    insertIfSet(object, "backgroundImagePath", page.backgroundImagePath);
    object.insert(QStringLiteral("backgroundStretchMode"), page.backgroundStretchMode);
    object.insert(QStringLiteral("useNoBackground"), page.useNoBackground);
    insertIfSet(object, "backgroundColor", page.backgroundColor);
    if (!page.sourceView.isEmpty())
        object.insert(QStringLiteral("sourceView"), page.sourceView);
    object.insert(QStringLiteral("widgets"), arrayOf(page.widgets, widgetToJson));
    // The key's presence carries the meaning: pageCanvasFromJson sets the table area for any
    // object found here, so writing an empty object for "no area" would create one on the next
    // load.
    if (page.tableArea)
        object.insert(QStringLiteral("tableArea"), tableAreaToJson(*page.tableArea));
    object.insert(QStringLiteral("channelLists"), arrayOf(page.channelLists, channelListToJson));
    return object;
}

// ---- reading

void readText(const QJsonObject &object, const char *key, QString &out)
{
    // A missing key gives an undefined value, which is no string, and neither is null or a number.
    // In all these cases out keeps what the caller put there, so it must hold its default before
    // the call.
    const QJsonValue value = object.value(QLatin1StringView(key));
    if (value.isString())
        out = value.toString();
}

// Sets the optional for any string, the empty one included. A missing or null member leaves it as
// it was, so such a member does not clear a value already set.
void readText(const QJsonObject &object, const char *key, std::optional<QString> &out)
{
    const QJsonValue value = object.value(QLatin1StringView(key));
    if (value.isString())
        out = value.toString();
}

// Accepts only JSON true and false; 1 or "true" leaves the default.
void readBool(const QJsonObject &object, const char *key, bool &out)
{
    const QJsonValue value = object.value(QLatin1StringView(key));
    if (value.isBool())
        out = value.toBool();
}

// Takes the number as it stands. Range checks are left to the callers, and most members read this
// way get none in this file.
void readDouble(const QJsonObject &object, const char *key, double &out)
{
    const QJsonValue value = object.value(QLatin1StringView(key));
    if (value.isDouble())
        out = value.toDouble();
}

// Gives the optional a value only for a real number, so null in the document means the same as no
// key.
void readDouble(const QJsonObject &object, const char *key, std::optional<double> &out)
{
    const QJsonValue value = object.value(QLatin1StringView(key));
    if (value.isDouble())
        out = value.toDouble();
}

// A number that is integral and fits 32 bits gives its value; any other
// number gives 0, not the default.
void readInt(const QJsonObject &object, const char *key, int &out)
{
    const QJsonValue value = object.value(QLatin1StringView(key));
    // Only a value that is no number keeps the default; from here on a number always replaces it.
    if (!value.isDouble())
        return;
    const double number = value.toDouble();
    // The range is tested before the cast because converting a double that int cannot hold is
    // undefined behaviour. So 3.0 gives 3, while 2.5 and 3000000000 both give 0.
    const bool fits = number == std::trunc(number) && number >= std::numeric_limits<qint32>::min()
                      && number <= std::numeric_limits<qint32>::max();
    out = fits ? int(number) : 0;
}

// A missing or non-array member reads as an empty array.
QJsonArray arrayMember(const QJsonObject &object, const char *key)
{
    // toArray() on an undefined or other value gives an empty array, so callers can loop without
    // checking first.
    return object.value(QLatin1StringView(key)).toArray();
}

// An element that is not an object reads as an empty one.
template <typename Item, typename Read>
QList<Item> readObjects(const QJsonObject &object, const char *key, Read read)
{
    // Every element yields an item, so count and positions are those of the document: [{}, 5]
    // gives two items, both with the values read makes of an empty object. The result replaces the
    // target list as a whole, so a missing member means an empty list, not the default one.
    QList<Item> items;
    for (const QJsonValue element : arrayMember(object, key))
        items.append(read(element.toObject()));
    return items;
}

Threshold thresholdFromJson(const QJsonObject &object)
{
    Threshold threshold;
    readDouble(object, "value", threshold.value);
    readText(object, "color", threshold.color);
    readInt(object, "comparison", threshold.comparison);
    return threshold;
}

// Starts from a default item and overwrites what the object supplies; a row without channelName is
// kept, not dropped.
ChannelListItem channelListItemFromJson(const QJsonObject &object)
{
    ChannelListItem item;
    readText(object, "channelName", item.channelName);
    readText(object, "displayName", item.displayName);
    readText(object, "units", item.units);
    readInt(object, "decimalPlaces", item.decimalPlaces);
    readDouble(object, "warningLow", item.warningLow);
    readDouble(object, "warningHigh", item.warningHigh);
    readText(object, "tableOrCurveId", item.tableOrCurveId);
    return item;
}

ScalarListItem scalarListItemFromJson(const QJsonObject &object)
{
    ScalarListItem item;
    readText(object, "fieldName", item.fieldName);
    readText(object, "displayName", item.displayName);
    readText(object, "units", item.units);
    readInt(object, "digits", item.digits);
    readBool(object, "isBitfield", item.isBitfield);
    return item;
}

// A missing threshold stays as a new ImageState has it, whereas an order with a fraction becomes 0
// through readInt.
ImageState imageStateFromJson(const QJsonObject &object)
{
    ImageState state;
    readText(object, "imagePath", state.imagePath);
    readDouble(object, "threshold", state.threshold);
    readInt(object, "order", state.order);
    return state;
}

PageChannelList channelListFromJson(const QJsonObject &object)
{
    PageChannelList list;
    readText(object, "id", list.id);
    readText(object, "title", list.title);
    readDouble(object, "x", list.x);
    readDouble(object, "y", list.y);
    readDouble(object, "width", list.width);
    readDouble(object, "height", list.height);
    for (const QJsonValue element : arrayMember(object, "channels"))
        list.channels.append(element.toString()); // a non-string element is kept as empty text
    return list;
}

} // namespace

// Reads a whole page in two steps: the page's own members first, then its two nested lists. No
// limit on the number of widgets is applied here, so a caller that needs one has to count before
// calling.
DashboardPage pageFromJson(const QJsonObject &object)
{
    DashboardPage page = pageCanvasFromJson(object);
    page.widgets = readObjects<DashboardWidget>(object, "widgets", widgetFromJson);
    page.channelLists = readObjects<PageChannelList>(object, "channelLists", channelListFromJson);
    return page;
}

// Reads the page without going into its widgets or channel lists, for callers that need just its
// own members. Canvas sizes are not checked: a zero or negative number passes as it stands.
DashboardPage pageCanvasFromJson(const QJsonObject &object)
{
    DashboardPage page;
    readText(object, "id", page.id);
    readText(object, "title", page.title);
    readDouble(object, "canvasWidth", page.canvasWidth);
    readDouble(object, "canvasHeight", page.canvasHeight);
    readText(object, "backgroundImagePath", page.backgroundImagePath);
    readInt(object, "backgroundStretchMode", page.backgroundStretchMode);
    readBool(object, "useNoBackground", page.useNoBackground);
    readText(object, "backgroundColor", page.backgroundColor);
    readText(object, "sourceView", page.sourceView);
    const QJsonValue area = object.value(QLatin1StringView("tableArea"));
    // Any object sets the table area, even an empty one, which then has the defaults of TableArea.
    // A missing, null or non-object member leaves the page's optional untouched.
    if (area.isObject()) {
        const QJsonObject areaObject = area.toObject();
        TableArea tableArea;
        readDouble(areaObject, "x", tableArea.x);
        readDouble(areaObject, "y", tableArea.y);
        readDouble(areaObject, "width", tableArea.width);
        readDouble(areaObject, "height", tableArea.height);
        readBool(areaObject, "isVisible", tableArea.isVisible);
        page.tableArea = tableArea;
    }
    return page;
}

namespace {

// Called for every kind of widget, although widgetToJson writes these members only for a live
// graph. Graph settings found on another kind are therefore loaded but gone after the next save.
void readGraphMembers(const QJsonObject &object, DashboardWidget &widget)
{
    for (const QJsonValue element : arrayMember(object, "graphChannels")) {
        // The limit counts channels kept, not elements seen, because empty and non-string entries
        // are skipped below: "A", "", "B", "C", "D", "E" gives A, B, C, D.
        if (widget.graphChannels.size() >= 4)
            break;
        const QString channel = element.toString();
        if (!channel.isEmpty())
            widget.graphChannels.append(channel);
    }
    readInt(object, "graphWindowSeconds", widget.graphWindowSeconds);
    // Clamps after reading, so the window ends up within 5 to 120 whatever the document says: 300
    // becomes 120, and 30.5 first becomes 0 in readInt and then 5.
    widget.graphWindowSeconds = qBound(5, widget.graphWindowSeconds, 120);
    // A non-string colour is kept as empty text instead of being skipped, so that the colours
    // after it keep their index.
    for (const QJsonValue element : arrayMember(object, "graphColors"))
        widget.graphColors.append(element.toString());
    // NaN stands for "no bound" in memory and null in the document, as boundArray writes it. An
    // element of any other type reads the same way: [null, 100] gives NaN, 100.
    const double noBound = std::numeric_limits<double>::quiet_NaN();
    for (const QJsonValue element : arrayMember(object, "graphMins"))
        widget.graphMins.append(element.isDouble() ? element.toDouble() : noBound);
    for (const QJsonValue element : arrayMember(object, "graphMaxs"))
        widget.graphMaxs.append(element.isDouble() ? element.toDouble() : noBound);
    readBool(object, "graphShowControls", widget.graphShowControls);
}

} // namespace

// Writes one widget. Most members are written whatever their value; the few left out under a
// condition depend on widgetFromJson restoring the same value from defaultWidget(), so a changed
// default there changes what existing documents mean.
JsonValue widgetToJson(const DashboardWidget &w)
{
    const bool liveGraph = w.widgetType == int(WidgetType::LiveGraph);
    JsonValue o = JsonValue::makeObject();
    o.insert(QStringLiteral("id"), w.id);
    o.insert(QStringLiteral("widgetType"), w.widgetType);
    o.insert(QStringLiteral("channel"), w.channel);
    o.insert(QStringLiteral("title"), w.title);
    if (liveGraph) {
        o.insert(QStringLiteral("graphChannels"), stringArray(w.graphChannels));
        o.insert(QStringLiteral("graphWindowSeconds"), w.graphWindowSeconds);
        if (!w.graphColors.isEmpty())
            o.insert(QStringLiteral("graphColors"), stringArray(w.graphColors));
        if (!w.graphMins.isEmpty())
            o.insert(QStringLiteral("graphMins"), boundArray(w.graphMins));
        if (!w.graphMaxs.isEmpty())
            o.insert(QStringLiteral("graphMaxs"), boundArray(w.graphMaxs));
        // Written only when false, so the round trip needs defaultWidget() to give true; the flags
        // below that are written only when true need it to give false.
        if (!w.graphShowControls)
            o.insert(QStringLiteral("graphShowControls"), false);
    }
    if (!w.labelPosition.isEmpty())
        o.insert(QStringLiteral("labelPosition"), w.labelPosition);
    if (w.tableShow3D)
        o.insert(QStringLiteral("tableShow3D"), true);
    if (w.tableCellOnly)
        o.insert(QStringLiteral("tableCellOnly"), true);
    if (w.counterClockwise)
        o.insert(QStringLiteral("counterClockwise"), true);
    insertIfSet(o, "onTextColor", w.onTextColor);
    insertIfSet(o, "offTextColor", w.offTextColor);
    o.insert(QStringLiteral("x"), w.x);
    o.insert(QStringLiteral("y"), w.y);
    o.insert(QStringLiteral("width"), w.width);
    o.insert(QStringLiteral("height"), w.height);
    o.insert(QStringLiteral("usePercentagePosition"), w.usePercentagePosition);
    o.insert(QStringLiteral("zIndex"), w.zIndex);
    o.insert(QStringLiteral("isLocked"), w.isLocked);
    o.insert(QStringLiteral("isClickThrough"), w.isClickThrough);
    o.insert(QStringLiteral("foregroundColor"), w.foregroundColor);
    o.insert(QStringLiteral("backgroundColor"), w.backgroundColor);
    o.insert(QStringLiteral("borderColor"), w.borderColor);
    // A width of exactly 1 is left out and has to come back as the default of defaultWidget(). Any
    // other width is written, 0 included.
    if (w.borderWidth != 1)
        o.insert(QStringLiteral("borderWidth"), w.borderWidth);
    if (!w.clickAction.isEmpty())
        o.insert(QStringLiteral("clickAction"), w.clickAction);
    if (!w.longClickAction.isEmpty())
        o.insert(QStringLiteral("longClickAction"), w.longClickAction);
    o.insert(QStringLiteral("fontSize"), w.fontSize);
    o.insert(QStringLiteral("min"), w.min);
    o.insert(QStringLiteral("max"), w.max);
    insertIfSet(o, "lowCritical", w.lowCritical);
    insertIfSet(o, "lowWarning", w.lowWarning);
    insertIfSet(o, "highWarning", w.highWarning);
    insertIfSet(o, "highCritical", w.highCritical);
    o.insert(QStringLiteral("warningColor"), w.warningColor);
    o.insert(QStringLiteral("criticalColor"), w.criticalColor);
    o.insert(QStringLiteral("units"), w.units);
    o.insert(QStringLiteral("decimalPlaces"), w.decimalPlaces);
    o.insert(QStringLiteral("thresholds"), arrayOf(w.thresholds, thresholdToJson));
    insertIfSet(o, "tableOrCurveId", w.tableOrCurveId);
    o.insert(QStringLiteral("onText"), w.onText);
    o.insert(QStringLiteral("offText"), w.offText);
    o.insert(QStringLiteral("onColor"), w.onColor);
    o.insert(QStringLiteral("offColor"), w.offColor);
    insertIfSet(o, "bitStringList", w.bitStringList);
    insertIfSet(o, "bitStringChannel", w.bitStringChannel);
    o.insert(QStringLiteral("channelListItems"), arrayOf(w.channelListItems, channelListItemToJson));
    // Must be written even when empty. widgetFromJson takes a document that has channelListItems
    // but no scalarListItems for an older one and raises kinds above ChannelList by one, so
    // leaving out an empty array here would shift the kind of such widgets on each load.
    o.insert(QStringLiteral("scalarListItems"), arrayOf(w.scalarListItems, scalarListItemToJson));
    o.insert(QStringLiteral("scalarListUseStringValue"), w.scalarListUseStringValue);
    o.insert(QStringLiteral("scalarListShowDisplayName"), w.scalarListShowDisplayName);
    o.insert(QStringLiteral("imageStates"), arrayOf(w.imageStates, imageStateToJson));
    o.insert(QStringLiteral("loopGif"), w.loopGif);
    o.insert(QStringLiteral("isStaticImage"), w.isStaticImage);
    o.insert(QStringLiteral("staticImagePath"), w.staticImagePath);
    o.insert(QStringLiteral("audioAlertEnabled"), w.audioAlertEnabled);
    o.insert(QStringLiteral("audioAlertPath"), w.audioAlertPath);
    o.insert(QStringLiteral("audioAlertThreshold"), w.audioAlertThreshold);
    o.insert(QStringLiteral("audioAlertAboveThreshold"), w.audioAlertAboveThreshold);
    o.insert(QStringLiteral("audioAlertRepeat"), w.audioAlertRepeat);
    o.insert(QStringLiteral("audioAlertRepeatIntervalSeconds"), w.audioAlertRepeatIntervalSeconds);
    o.insert(QStringLiteral("imageStretch"), w.imageStretch);
    o.insert(QStringLiteral("staticText"), w.staticText);
    o.insert(QStringLiteral("useStaticText"), w.useStaticText);
    o.insert(QStringLiteral("fontFamily"), w.fontFamily);
    o.insert(QStringLiteral("fontWeight"), w.fontWeight);
    o.insert(QStringLiteral("textAlignment"), w.textAlignment);
    o.insert(QStringLiteral("verticalTextAlignment"), w.verticalTextAlignment);
    insertIfSet(o, "gaugeBackgroundImagePath", w.gaugeBackgroundImagePath);
    insertIfSet(o, "gaugeNeedleImagePath", w.gaugeNeedleImagePath);
    o.insert(QStringLiteral("gaugeFaceColor"), w.gaugeFaceColor);
    o.insert(QStringLiteral("gaugeNeedleColor"), w.gaugeNeedleColor);
    o.insert(QStringLiteral("gaugeTickColor"), w.gaugeTickColor);
    o.insert(QStringLiteral("gaugeArcColor"), w.gaugeArcColor);
    insertIfSet(o, "gaugeSweepColor", w.gaugeSweepColor);
    o.insert(QStringLiteral("gaugeStartAngle"), w.gaugeStartAngle);
    o.insert(QStringLiteral("gaugeEndAngle"), w.gaugeEndAngle);
    o.insert(QStringLiteral("gaugeShowTitle"), w.gaugeShowTitle);
    o.insert(QStringLiteral("gaugeShowValue"), w.gaugeShowValue);
    o.insert(QStringLiteral("gaugeShowTicks"), w.gaugeShowTicks);
    o.insert(QStringLiteral("gaugeMajorTicks"), w.gaugeMajorTicks);
    o.insert(QStringLiteral("gaugeMinorTicks"), w.gaugeMinorTicks);
    o.insert(QStringLiteral("gaugeFlashOnCritical"), w.gaugeFlashOnCritical);
    o.insert(QStringLiteral("gaugeNeedleOrientation"), w.gaugeNeedleOrientation);
    o.insert(QStringLiteral("gaugeNeedlePivotOffsetX"), w.gaugeNeedlePivotOffsetX);
    o.insert(QStringLiteral("gaugeNeedlePivotOffsetY"), w.gaugeNeedlePivotOffsetY);
    o.insert(QStringLiteral("gaugeNeedleScaleX"), w.gaugeNeedleScaleX);
    o.insert(QStringLiteral("gaugeNeedleScaleY"), w.gaugeNeedleScaleY);
    o.insert(QStringLiteral("gaugeBackgroundOffsetX"), w.gaugeBackgroundOffsetX);
    o.insert(QStringLiteral("gaugeBackgroundOffsetY"), w.gaugeBackgroundOffsetY);
    o.insert(QStringLiteral("gaugeBackgroundScaleX"), w.gaugeBackgroundScaleX);
    o.insert(QStringLiteral("gaugeBackgroundScaleY"), w.gaugeBackgroundScaleY);
    o.insert(QStringLiteral("barDirection"), w.barDirection);
    insertIfSet(o, "barEndImagePath", w.barEndImagePath);
    insertIfSet(o, "barBackgroundImagePath", w.barBackgroundImagePath);
    o.insert(QStringLiteral("barFillColor"), w.barFillColor);
    o.insert(QStringLiteral("barTrackColor"), w.barTrackColor);
    o.insert(QStringLiteral("barFillOpacity"), w.barFillOpacity);
    o.insert(QStringLiteral("barTrackOpacity"), w.barTrackOpacity);
    return o;
}

// Builds on defaultWidget() and overwrites member by member, so what a document leaves out keeps
// the value given there. The nested lists are the exception: they are replaced even when their key
// is missing.
DashboardWidget widgetFromJson(const QJsonObject &o)
{
    DashboardWidget w = defaultWidget();
    readText(o, "id", w.id);
    // Read first because the adjustment below works on the stored number. With ChannelList
    // numbered n, an older document's n + 1 becomes n + 2 while n itself stays. The test is for
    // the presence of the keys, so an empty scalarListItems array is enough to prevent the shift.
    readInt(o, "widgetType", w.widgetType);
    // Documents of older versions numbered the kinds after ChannelList one
    // lower; they carry channel-list rows but no scalar-list rows.
    if (w.widgetType > int(WidgetType::ChannelList) && o.contains(QLatin1StringView("channelListItems"))
        && !o.contains(QLatin1StringView("scalarListItems")))
        w.widgetType += 1;
    readText(o, "channel", w.channel);
    readText(o, "title", w.title);
    readGraphMembers(o, w);
    readText(o, "labelPosition", w.labelPosition);
    readBool(o, "tableShow3D", w.tableShow3D);
    readBool(o, "tableCellOnly", w.tableCellOnly);
    readBool(o, "counterClockwise", w.counterClockwise);
    readText(o, "onTextColor", w.onTextColor);
    readText(o, "offTextColor", w.offTextColor);
    readDouble(o, "x", w.x);
    readDouble(o, "y", w.y);
    readDouble(o, "width", w.width);
    readDouble(o, "height", w.height);
    readBool(o, "usePercentagePosition", w.usePercentagePosition);
    readInt(o, "zIndex", w.zIndex);
    readBool(o, "isLocked", w.isLocked);
    readBool(o, "isClickThrough", w.isClickThrough);
    readText(o, "foregroundColor", w.foregroundColor);
    readText(o, "backgroundColor", w.backgroundColor);
    readText(o, "borderColor", w.borderColor);
    readDouble(o, "borderWidth", w.borderWidth);
    // Clamped to 0 to 20: -3 becomes 0, 50 becomes 20 and 2.5 stays. This and the graph window are
    // the only numbers of a widget that are bounded here; sizes, font size and opacities pass as
    // read.
    w.borderWidth = qBound(0.0, w.borderWidth, 20.0);
    readText(o, "clickAction", w.clickAction);
    readText(o, "longClickAction", w.longClickAction);
    readDouble(o, "fontSize", w.fontSize);
    readDouble(o, "min", w.min);
    readDouble(o, "max", w.max);
    readDouble(o, "lowCritical", w.lowCritical);
    readDouble(o, "lowWarning", w.lowWarning);
    readDouble(o, "highWarning", w.highWarning);
    readDouble(o, "highCritical", w.highCritical);
    readText(o, "warningColor", w.warningColor);
    readText(o, "criticalColor", w.criticalColor);
    readText(o, "units", w.units);
    readInt(o, "decimalPlaces", w.decimalPlaces);
    // Rows that are not objects become default thresholds rather than being dropped; the same
    // holds for the other row lists of the widget.
    w.thresholds = readObjects<Threshold>(o, "thresholds", thresholdFromJson);
    readText(o, "tableOrCurveId", w.tableOrCurveId);
    readText(o, "onText", w.onText);
    readText(o, "offText", w.offText);
    readText(o, "onColor", w.onColor);
    readText(o, "offColor", w.offColor);
    readText(o, "bitStringList", w.bitStringList);
    readText(o, "bitStringChannel", w.bitStringChannel);
    w.channelListItems = readObjects<ChannelListItem>(o, "channelListItems", channelListItemFromJson);
    w.scalarListItems = readObjects<ScalarListItem>(o, "scalarListItems", scalarListItemFromJson);
    readBool(o, "scalarListUseStringValue", w.scalarListUseStringValue);
    readBool(o, "scalarListShowDisplayName", w.scalarListShowDisplayName);
    w.imageStates = readObjects<ImageState>(o, "imageStates", imageStateFromJson);
    readBool(o, "loopGif", w.loopGif);
    readBool(o, "isStaticImage", w.isStaticImage);
    readText(o, "staticImagePath", w.staticImagePath);
    readBool(o, "audioAlertEnabled", w.audioAlertEnabled);
    readText(o, "audioAlertPath", w.audioAlertPath);
    readDouble(o, "audioAlertThreshold", w.audioAlertThreshold);
    readBool(o, "audioAlertAboveThreshold", w.audioAlertAboveThreshold);
    readBool(o, "audioAlertRepeat", w.audioAlertRepeat);
    readDouble(o, "audioAlertRepeatIntervalSeconds", w.audioAlertRepeatIntervalSeconds);
    readInt(o, "imageStretch", w.imageStretch);
    readText(o, "staticText", w.staticText);
    readBool(o, "useStaticText", w.useStaticText);
    readText(o, "fontFamily", w.fontFamily);
    readText(o, "fontWeight", w.fontWeight);
    readText(o, "textAlignment", w.textAlignment);
    readText(o, "verticalTextAlignment", w.verticalTextAlignment);
    readText(o, "gaugeBackgroundImagePath", w.gaugeBackgroundImagePath);
    readText(o, "gaugeNeedleImagePath", w.gaugeNeedleImagePath);
    readText(o, "gaugeFaceColor", w.gaugeFaceColor);
    readText(o, "gaugeNeedleColor", w.gaugeNeedleColor);
    readText(o, "gaugeTickColor", w.gaugeTickColor);
    readText(o, "gaugeArcColor", w.gaugeArcColor);
    readText(o, "gaugeSweepColor", w.gaugeSweepColor);
    readDouble(o, "gaugeStartAngle", w.gaugeStartAngle);
    readDouble(o, "gaugeEndAngle", w.gaugeEndAngle);
    readBool(o, "gaugeShowTitle", w.gaugeShowTitle);
    readBool(o, "gaugeShowValue", w.gaugeShowValue);
    readBool(o, "gaugeShowTicks", w.gaugeShowTicks);
    // Tick counts go through readInt, so 4.5 gives 0 and not 4, and a negative whole number is
    // kept.
    readInt(o, "gaugeMajorTicks", w.gaugeMajorTicks);
    readInt(o, "gaugeMinorTicks", w.gaugeMinorTicks);
    readBool(o, "gaugeFlashOnCritical", w.gaugeFlashOnCritical);
    readInt(o, "gaugeNeedleOrientation", w.gaugeNeedleOrientation);
    readDouble(o, "gaugeNeedlePivotOffsetX", w.gaugeNeedlePivotOffsetX);
    readDouble(o, "gaugeNeedlePivotOffsetY", w.gaugeNeedlePivotOffsetY);
    readDouble(o, "gaugeNeedleScaleX", w.gaugeNeedleScaleX);
    readDouble(o, "gaugeNeedleScaleY", w.gaugeNeedleScaleY);
    readDouble(o, "gaugeBackgroundOffsetX", w.gaugeBackgroundOffsetX);
    readDouble(o, "gaugeBackgroundOffsetY", w.gaugeBackgroundOffsetY);
    readDouble(o, "gaugeBackgroundScaleX", w.gaugeBackgroundScaleX);
    readDouble(o, "gaugeBackgroundScaleY", w.gaugeBackgroundScaleY);
    readInt(o, "barDirection", w.barDirection);
    readText(o, "barEndImagePath", w.barEndImagePath);
    readText(o, "barBackgroundImagePath", w.barBackgroundImagePath);
    readText(o, "barFillColor", w.barFillColor);
    readText(o, "barTrackColor", w.barTrackColor);
    readDouble(o, "barFillOpacity", w.barFillOpacity);
    readDouble(o, "barTrackOpacity", w.barTrackOpacity);
    return w;
}

// Builds the whole tree in memory and then writes it, with the spacing the JSON writer uses;
// toCompactJson starts from this text.
QByteArray toJson(const DashboardLayout &layout)
{
    JsonValue document = JsonValue::makeObject();
    document.insert(QStringLiteral("name"), layout.name);
    document.insert(QStringLiteral("pages"), arrayOf(layout.pages, pageToJson));
    // Has to stay the last member inserted: withActivePageIndex looks for it just before the
    // closing brace and gives up on a text where another member follows.
    document.insert(QStringLiteral("activePageIndex"), layout.activePageIndex);
    return json::toJson(document);
}

// Gives the same document as toJson without the whitespace between tokens: {"a b": 1} becomes {"a
// b":1}, the space inside the string kept. It is made for that writer's output; a tab or carriage
// return between tokens would stay.
QByteArray toCompactJson(const DashboardLayout &layout)
{
    // The writer puts spaces and line ends only between tokens (a string
    // holds its control characters escaped), so every one outside a string
    // goes; in place, the text only shrinks.
    QByteArray text = toJson(layout);
    // out is the write position in the buffer being read. It moves at most one byte for each byte
    // read, so it never overtakes the loop and no unread byte is overwritten.
    char *out = text.data();
    bool inString = false;
    bool escaped = false;
    for (const char c : std::as_const(text)) {
        if (inString) {
            // The byte after a backslash is copied without being looked at. So \" does not end the
            // string, while in \\" the second backslash is used up by the first and the quote does
            // end it.
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == ' ' || c == '\n') {
            continue;
        } else if (c == '"') {
            inString = true;
        }
        *out++ = c;
    }
    // constData() does not detach, so both pointers refer to the same buffer and their difference
    // is the number of bytes kept.
    text.truncate(out - text.constData());
    return text;
}

// Changes the page number in the text itself, sparing a parse and a rewrite of the whole document.
// Only the tail is examined, so the text has to be valid JSON already, and index is written
// unchecked. With index 3, {"pages":[],"activePageIndex":12} becomes
// {"pages":[],"activePageIndex":3}; a tail of another shape gives nullopt.
std::optional<QString> withActivePageIndex(QString text, int index)
{
    // From the end: the closing brace, the number, the colon, the key; the
    // key's opening quote must be no escaped one and follow a comma or the
    // opening brace, so it is a member of the top-level object.
    const auto isSpace = [](QChar c) { return c == u' ' || c == u'\n' || c == u'\r' || c == u'\t'; };
    // An exclusive end that moves towards the start: the next character to look at is at - 1,
    // hence the test for 0 before each access.
    qsizetype at = text.size();
    const auto skipSpaceBack = [&] {
        while (at > 0 && isSpace(text.at(at - 1)))
            --at;
    };
    skipSpaceBack();
    // Just one brace is taken off and the number must come right before it, so an index in a
    // nested object is not matched: {"a":{"activePageIndex":1}} leaves a second brace where a
    // digit is needed and gives nullopt.
    if (at == 0 || text.at(at - 1) != u'}')
        return std::nullopt;
    --at;
    skipSpaceBack();
    const qsizetype numberEnd = at;
    // Collects digits and minus signs only. For 1.5 the run stops at the point, where the colon
    // test then fails; for null or a string it is empty and the next check refuses.
    while (at > 0 && (text.at(at - 1).isDigit() || text.at(at - 1) == u'-'))
        --at;
    const qsizetype numberStart = at;
    if (numberStart == numberEnd)
        return std::nullopt;
    skipSpaceBack();
    if (at == 0 || text.at(at - 1) != u':')
        return std::nullopt;
    --at;
    skipSpaceBack();
    static const QString key = QStringLiteral("\"activePageIndex\"");
    // The length is compared first because sliced() must not be asked for a range outside the
    // text. The key includes both quotes, so a longer name ending in the same letters does not
    // match.
    if (at < key.size() || QStringView(text).sliced(at - key.size(), key.size()) != key)
        return std::nullopt;
    at -= key.size();
    // Counts the backslashes directly before the opening quote. An odd number means the quote is
    // escaped and so lies inside some longer string; at itself is not moved by the count.
    qsizetype slashes = 0;
    while (at - slashes > 0 && text.at(at - slashes - 1) == u'\\')
        ++slashes;
    if (slashes % 2 != 0)
        return std::nullopt;
    skipSpaceBack();
    if (at == 0 || (text.at(at - 1) != u',' && text.at(at - 1) != u'{'))
        return std::nullopt;
    // The positions noted on the way back are still valid because the text has not been changed
    // until now. The new number may be shorter or longer than the old one.
    text.replace(numberStart, numberEnd - numberStart, QString::number(index));
    return text;
}

// Gives nullopt for text that does not parse, whose top level is no object, or that repeats a key.
// Anything else gives a layout, however little it holds: {} yields one without pages.
std::optional<DashboardLayout> fromJson(const QByteArray &text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    // The order matters: repeatedJsonKey gets only a document that parsed to an object. The check
    // is needed because a QJsonObject holds one value per key, so a repeated one would lose data
    // without notice.
    if (error.error != QJsonParseError::NoError || !document.isObject() || !repeatedJsonKey(text, document).isEmpty())
        return std::nullopt;
    const QJsonObject object = document.object();
    DashboardLayout layout;
    readText(object, "name", layout.name);
    layout.pages = readObjects<DashboardPage>(object, "pages", pageFromJson);
    // Taken as read, not fitted to the number of pages; a caller must check it before using it as
    // an index.
    readInt(object, "activePageIndex", layout.activePageIndex);
    return layout;
}

} // namespace vl::dash
