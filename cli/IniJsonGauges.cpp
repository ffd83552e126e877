// Gauges, curves, readout panels and the port editor of the canonical
// definition JSON.

#include "IniJsonWriter.h"

namespace vl::cli {

using json::JsonValue;

// Turns gauge, curve, readout panel and port editor records into flat JSON objects, copying
// members under fixed key names. Nested lists are handled by passing a private per-element
// function to the shared list writer, so a panel pulls in its readouts and a curve its extra
// lines. The functions keep no state and can be called in any order; the full document calls all
// four public ones, the UI subset only those for gauges and curves. For a gauge, each limit and
// digit count is written twice, as a value and as an expression text. Neither is evaluated or
// preferred here, so the consumer has to decide which one applies.
JsonValue writeIniGaugeJson(const ini::IniGauge &gauge)
{
    JsonValue object = JsonValue::makeObject();
    object.insert(QStringLiteral("Name"), gauge.Name);
    object.insert(QStringLiteral("Channel"), gauge.Channel);
    object.insert(QStringLiteral("Title"), gauge.Title);
    object.insert(QStringLiteral("Units"), gauge.Units);
    object.insert(QStringLiteral("Min"), gauge.Min);
    object.insert(QStringLiteral("Max"), gauge.Max);
    object.insert(QStringLiteral("Category"), gauge.Category);
    object.insert(QStringLiteral("MinExpression"), gauge.MinExpression);
    object.insert(QStringLiteral("MaxExpression"), gauge.MaxExpression);
    object.insert(QStringLiteral("LowDanger"), gauge.LowDanger);
    object.insert(QStringLiteral("LowDangerExpression"), gauge.LowDangerExpression);
    object.insert(QStringLiteral("LowWarning"), gauge.LowWarning);
    object.insert(QStringLiteral("LowWarningExpression"), gauge.LowWarningExpression);
    object.insert(QStringLiteral("HighWarning"), gauge.HighWarning);
    object.insert(QStringLiteral("HighWarningExpression"), gauge.HighWarningExpression);
    object.insert(QStringLiteral("HighDanger"), gauge.HighDanger);
    object.insert(QStringLiteral("HighDangerExpression"), gauge.HighDangerExpression);
    object.insert(QStringLiteral("ValueDigits"), gauge.ValueDigits);
    object.insert(QStringLiteral("ValueDigitsExpression"), gauge.ValueDigitsExpression);
    object.insert(QStringLiteral("LabelDigits"), gauge.LabelDigits);
    object.insert(QStringLiteral("LabelDigitsExpression"), gauge.LabelDigitsExpression);
    object.insert(QStringLiteral("ActiveCondition"), gauge.ActiveCondition);
    return object;
}

namespace {

// One entry of a curve's AdditionalYBins. Each line has its own channel and condition, so lines of
// the same curve can differ in both.
JsonValue curveLineJson(const ini::IniCurveYBin &line)
{
    JsonValue object = JsonValue::makeObject();
    object.insert(QStringLiteral("Variable"), line.Variable);
    object.insert(QStringLiteral("Channel"), line.Channel);
    object.insert(QStringLiteral("Condition"), line.Condition);
    return object;
}

// A readout's limits have no expression counterparts, unlike a gauge's. The key names differ as
// well: LowWarn and HighWarn here, LowWarning and HighWarning there, so code that reads gauges
// can't be reused unchanged.
JsonValue readoutJson(const ini::IniReadout &readout)
{
    JsonValue object = JsonValue::makeObject();
    object.insert(QStringLiteral("Channel"), readout.Channel);
    object.insert(QStringLiteral("Title"), readout.Title);
    object.insert(QStringLiteral("Units"), readout.Units);
    object.insert(QStringLiteral("Min"), readout.Min);
    object.insert(QStringLiteral("Max"), readout.Max);
    object.insert(QStringLiteral("LowDanger"), readout.LowDanger);
    object.insert(QStringLiteral("LowWarn"), readout.LowWarn);
    object.insert(QStringLiteral("HighWarn"), readout.HighWarn);
    object.insert(QStringLiteral("HighDanger"), readout.HighDanger);
    object.insert(QStringLiteral("ValueDigits"), readout.ValueDigits);
    object.insert(QStringLiteral("LabelDigits"), readout.LabelDigits);
    // Tells the consumer that the entry was given as a reference to a gauge. The reference is not
    // resolved here: the other members are written as they are stored, whatever this flag says.
    object.insert(QStringLiteral("IsGaugeReference"), readout.IsGaugeReference);
    return object;
}

} // namespace

// Writes axes, bins and labels of one curve. XBinVariable, YBinVariable and Gauge are names
// pointing to other records, which are not looked up, so a name without a matching record passes
// through unchanged.
JsonValue writeIniCurveJson(const ini::IniCurve &curve)
{
    JsonValue object = JsonValue::makeObject();
    object.insert(QStringLiteral("Id"), curve.Id);
    object.insert(QStringLiteral("Title"), curve.Title);
    object.insert(QStringLiteral("ColumnLabels"), writeStringListJson(curve.ColumnLabels));
    object.insert(QStringLiteral("XAxis"), curve.XAxis);
    object.insert(QStringLiteral("YAxis"), curve.YAxis);
    object.insert(QStringLiteral("XBinVariable"), curve.XBinVariable);
    object.insert(QStringLiteral("YBinVariable"), curve.YBinVariable);
    object.insert(QStringLiteral("Gauge"), curve.Gauge);
    object.insert(QStringLiteral("TopicHelp"), curve.TopicHelp);
    object.insert(QStringLiteral("ShowTextValues"), curve.ShowTextValues);
    object.insert(QStringLiteral("LineLabels"), writeStringListJson(curve.LineLabels));
    // Only whether the curve has a size is written, not the size itself.
    object.insert(QStringLiteral("Size"), curve.Size ? JsonValue::makeObject() : JsonValue());
    // The key is written with a default-constructed value for any curve, so it carries no
    // information about the curve itself. It keeps the set of keys the same for all curves.
    object.insert(QStringLiteral("XYDataPlot"), JsonValue());
    object.insert(QStringLiteral("SuppressGraph"), curve.SuppressGraph);
    object.insert(QStringLiteral("XBinReadOnly"), curve.XBinReadOnly);
    object.insert(QStringLiteral("XBinChannel"), curve.XBinChannel);
    // These lines come in addition to YBinVariable above, which is not repeated in the list by
    // this code. A curve with YBinVariable "a" and one additional bin "b" gives "a" at the top
    // level and a one-element list for "b".
    object.insert(QStringLiteral("AdditionalYBins"), writeRecordListJson(curve.AdditionalYBins, curveLineJson));
    return object;
}

// The readouts form a list, so their order is kept apart from Columns. No rows are computed: eight
// readouts with Columns 2 are still one flat list of eight.
JsonValue writeIniReadoutPanelJson(const ini::IniReadoutPanel &panel)
{
    JsonValue object = JsonValue::makeObject();
    object.insert(QStringLiteral("Name"), panel.Name);
    object.insert(QStringLiteral("Columns"), panel.Columns);
    object.insert(QStringLiteral("EnableCondition"), panel.EnableCondition);
    object.insert(QStringLiteral("Readouts"), writeRecordListJson(panel.Readouts, readoutJson));
    return object;
}

// Takes a reference, so the caller must have checked that the definition has a port editor before
// dereferencing it, as the full document does. Most values are names of the fields that hold a
// port's settings, not the settings themselves. EnabledPorts, Operators and ConditionRelationships
// are the string lists among them.
JsonValue writeIniPortEditorJson(const ini::IniPortEditor &editor)
{
    JsonValue object = JsonValue::makeObject();
    object.insert(QStringLiteral("Name"), editor.Name);
    object.insert(QStringLiteral("Title"), editor.Title);
    object.insert(QStringLiteral("TopicHelp"), editor.TopicHelp);
    object.insert(QStringLiteral("EnabledPorts"), writeStringListJson(editor.EnabledPorts));
    object.insert(QStringLiteral("EnabledFieldName"), editor.EnabledFieldName);
    object.insert(QStringLiteral("Operators"), writeStringListJson(editor.Operators));
    object.insert(QStringLiteral("OperatorsFieldName"), editor.OperatorsFieldName);
    object.insert(QStringLiteral("ThresholdFieldName"), editor.ThresholdFieldName);
    object.insert(QStringLiteral("HysteresisFieldName"), editor.HysteresisFieldName);
    object.insert(QStringLiteral("PowerOnValueFieldName"), editor.PowerOnValueFieldName);
    object.insert(QStringLiteral("TriggerValueFieldName"), editor.TriggerValueFieldName);
    object.insert(QStringLiteral("OutputOffsetFieldName"), editor.OutputOffsetFieldName);
    object.insert(QStringLiteral("OutputSizeFieldName"), editor.OutputSizeFieldName);
    object.insert(QStringLiteral("OutputNameFieldName"), editor.OutputNameFieldName);
    object.insert(QStringLiteral("ActiveDelayFieldName"), editor.ActiveDelayFieldName);
    object.insert(QStringLiteral("InactiveDelayFieldName"), editor.InactiveDelayFieldName);
    object.insert(QStringLiteral("ConditionRelationships"), writeStringListJson(editor.ConditionRelationships));
    object.insert(QStringLiteral("ConditionRelationshipFieldName"), editor.ConditionRelationshipFieldName);
    // Copied as stored and not compared with the length of any of the lists above.
    object.insert(QStringLiteral("ConditionsPerPort"), editor.ConditionsPerPort);
    return object;
}

} // namespace vl::cli
