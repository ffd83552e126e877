// Menus, dialogs and indicators of the canonical definition JSON.

#include "IniJsonWriter.h"

namespace vl::cli {

using json::JsonValue;

// Writes menu items, dialogs and indicators as nested JSON objects. A menu item passes itself as
// the element writer for its SubItems, so a whole submenu tree is written from one call and the
// recursion ends at items without children. An item with two childless sub-items takes three
// calls. Dialogs nest in a fixed way instead, from dialog to items to setting options, while one
// indicator function serves both panels and the front page. Conditions are copied as text, so
// hidden or disabled entries are written too.
JsonValue writeIniMenuItemJson(const ini::IniMenuItem &item)
{
    JsonValue object = JsonValue::makeObject();
    object.insert(QStringLiteral("Label"), item.Label);
    object.insert(QStringLiteral("Action"), item.Action);
    object.insert(QStringLiteral("Type"), item.Type);
    object.insert(QStringLiteral("SubItems"), writeRecordListJson(item.SubItems, writeIniMenuItemJson));
    object.insert(QStringLiteral("Condition"), item.Condition);
    object.insert(QStringLiteral("VisibilityCondition"), item.VisibilityCondition);
    return object;
}

namespace {

// Turns the option's name and number pairs into a nested object, with the name as the key. An
// option labelled "Fast" with the pairs a=1 and b=2 gets a Values object holding 1 under "a" and 2
// under "b". Without pairs the object is still written, but empty.
JsonValue settingOptionJson(const ini::IniDialogSettingOption &option)
{
    JsonValue object = JsonValue::makeObject();
    object.insert(QStringLiteral("Label"), option.Label);
    JsonValue values = JsonValue::makeObject();
    for (const auto &[name, number] : option.Values)
        values.insert(name, number);
    // The finished object is moved in to avoid a copy. It must not be used after this line, so any
    // further value has to be added before it.
    object.insert(QStringLiteral("Values"), std::move(values));
    return object;
}

// One flat shape covers all item types: the same keys are written whatever Type says. Members that
// mean nothing for a given type appear with their stored values, so a consumer should look at Type
// first.
JsonValue dialogItemJson(const ini::IniDialogItem &item)
{
    JsonValue object = JsonValue::makeObject();
    object.insert(QStringLiteral("Type"), item.Type);
    object.insert(QStringLiteral("Label"), item.Label);
    object.insert(QStringLiteral("FieldName"), item.FieldName);
    object.insert(QStringLiteral("Action"), item.Action);
    object.insert(QStringLiteral("Condition"), item.Condition);
    object.insert(QStringLiteral("VisibilityCondition"), item.VisibilityCondition);
    object.insert(QStringLiteral("Tooltip"), item.Tooltip);
    object.insert(QStringLiteral("Orientation"), item.Orientation);
    object.insert(QStringLiteral("LayoutPlacement"), item.LayoutPlacement);
    // The only nested list of an item. The remaining keys are single values, and the ones ending
    // in Constant are copied without being looked up among the constants.
    object.insert(QStringLiteral("SettingOptions"), writeRecordListJson(item.SettingOptions, settingOptionJson));
    object.insert(QStringLiteral("SelectorName"), item.SelectorName);
    object.insert(QStringLiteral("OffsetConstant"), item.OffsetConstant);
    object.insert(QStringLiteral("LenConstant"), item.LenConstant);
    object.insert(QStringLiteral("MaxBytesExpression"), item.MaxBytesExpression);
    object.insert(QStringLiteral("SizeConstant"), item.SizeConstant);
    object.insert(QStringLiteral("CanIdConstant"), item.CanIdConstant);
    object.insert(QStringLiteral("DeviceCanIdConstant"), item.DeviceCanIdConstant);
    return object;
}

} // namespace

// Items are written as a list because a dialog can hold several entries with the same label or
// field. The dialog's Name is inside the object as well, although the full document also writes
// dialogs as keyed records.
JsonValue writeIniDialogJson(const ini::IniDialog &dialog)
{
    JsonValue object = JsonValue::makeObject();
    object.insert(QStringLiteral("Name"), dialog.Name);
    object.insert(QStringLiteral("Label"), dialog.Label);
    object.insert(QStringLiteral("LayoutType"), dialog.LayoutType);
    object.insert(QStringLiteral("TopicHelp"), dialog.TopicHelp);
    object.insert(QStringLiteral("WebHelp"), dialog.WebHelp);
    object.insert(QStringLiteral("Items"), writeRecordListJson(dialog.Items, dialogItemJson));
    return object;
}

// Shared by indicator panels and both indicator lists of the front page, so a key added here
// appears in all three places.
JsonValue writeIniIndicatorJson(const ini::IniIndicator &indicator)
{
    JsonValue object = JsonValue::makeObject();
    object.insert(QStringLiteral("Name"), indicator.Name);
    object.insert(QStringLiteral("Condition"), indicator.Condition);
    object.insert(QStringLiteral("OffLabel"), indicator.OffLabel);
    object.insert(QStringLiteral("OnLabel"), indicator.OnLabel);
    object.insert(QStringLiteral("OffBackground"), indicator.OffBackground);
    object.insert(QStringLiteral("OffForeground"), indicator.OffForeground);
    object.insert(QStringLiteral("OnBackground"), indicator.OnBackground);
    object.insert(QStringLiteral("OnForeground"), indicator.OnForeground);
    object.insert(QStringLiteral("Category"), indicator.Category);
    // The prefix, list and channel of the on and off labels are optional strings and need the
    // optional-string writer, whereas OnLabel and OffLabel above are plain values. Nothing here
    // picks between a plain label and its bit-string parts; both are written.
    object.insert(QStringLiteral("OnLabelPrefix"), writeOptionalStringJson(indicator.OnLabelPrefix));
    object.insert(QStringLiteral("OnBitStringList"), writeOptionalStringJson(indicator.OnBitStringList));
    object.insert(QStringLiteral("OnBitStringChannel"), writeOptionalStringJson(indicator.OnBitStringChannel));
    object.insert(QStringLiteral("OffLabelPrefix"), writeOptionalStringJson(indicator.OffLabelPrefix));
    object.insert(QStringLiteral("OffBitStringList"), writeOptionalStringJson(indicator.OffBitStringList));
    object.insert(QStringLiteral("OffBitStringChannel"), writeOptionalStringJson(indicator.OffBitStringChannel));
    return object;
}

// Columns is passed on as a layout hint, and the indicators stay one flat list.
JsonValue writeIniIndicatorPanelJson(const ini::IniIndicatorPanel &panel)
{
    JsonValue object = JsonValue::makeObject();
    object.insert(QStringLiteral("Name"), panel.Name);
    object.insert(QStringLiteral("Columns"), panel.Columns);
    object.insert(QStringLiteral("EnableCondition"), panel.EnableCondition);
    object.insert(QStringLiteral("Indicators"), writeRecordListJson(panel.Indicators, writeIniIndicatorJson));
    return object;
}

// Gauges appear only as reference strings, while indicators are written in full. To resolve a
// reference, a consumer needs the Gauges section, which both the full document and the UI subset
// contain.
JsonValue writeIniFrontPageJson(const ini::IniFrontPage &frontPage)
{
    JsonValue object = JsonValue::makeObject();
    object.insert(QStringLiteral("GaugeRefs"), writeStringListJson(frontPage.GaugeRefs));
    object.insert(QStringLiteral("Indicators"), writeRecordListJson(frontPage.Indicators, writeIniIndicatorJson));
    // Templates have the same shape as real indicators but stay under their own key. They are not
    // expanded into indicators here.
    object.insert(QStringLiteral("IndicatorTemplates"),
                  writeRecordListJson(frontPage.IndicatorTemplates, writeIniIndicatorJson));
    return object;
}

} // namespace vl::cli
