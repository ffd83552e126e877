// Tables, scalars and reference tables of the canonical definition JSON.

#include "IniJsonWriter.h"

namespace vl::cli {

using json::JsonValue;

// Writes one flat record per table. The axis and value members are copied from the table as they
// are; no field is looked up through them, so the record says nothing about whether such a field
// exists in the definition.
JsonValue writeIniTableJson(const ini::IniTable &table)
{
    JsonValue object = JsonValue::makeObject();
    object.insert(QStringLiteral("Id"), table.Id);
    object.insert(QStringLiteral("Map3dId"), table.Map3dId);
    object.insert(QStringLiteral("Title"), table.Title);
    object.insert(QStringLiteral("Page"), table.Page);
    // The one member here that needs a writer of its own: the labels become an array in list
    // order, [] when there are none.
    object.insert(QStringLiteral("XyLabels"), writeStringListJson(table.XyLabels));
    object.insert(QStringLiteral("XBinVariable"), table.XBinVariable);
    object.insert(QStringLiteral("XBinSource"), table.XBinSource);
    object.insert(QStringLiteral("YBinVariable"), table.YBinVariable);
    object.insert(QStringLiteral("YBinSource"), table.YBinSource);
    object.insert(QStringLiteral("ZBinVariable"), table.ZBinVariable);
    object.insert(QStringLiteral("UpDownLabel"), table.UpDownLabel);
    object.insert(QStringLiteral("GridOrient"), table.GridOrient);
    object.insert(QStringLiteral("TopicHelp"), table.TopicHelp);
    object.insert(QStringLiteral("GridHeight"), table.GridHeight);
    // The two axes have separate flags, so one axis can be marked read-only while the other is
    // not.
    object.insert(QStringLiteral("XBinReadOnly"), table.XBinReadOnly);
    object.insert(QStringLiteral("YBinReadOnly"), table.YBinReadOnly);
    object.insert(QStringLiteral("UserPassword"), table.UserPassword);
    return object;
}

// Writes a smaller record than writeIniFieldJson does: there are no HasMin and HasMax flags and no
// expression members, so code that reads both kinds of record cannot expect those here.
JsonValue writeIniScalarJson(const ini::IniScalar &scalar)
{
    JsonValue object = JsonValue::makeObject();
    object.insert(QStringLiteral("Name"), scalar.Name);
    object.insert(QStringLiteral("Title"), scalar.Title);
    object.insert(QStringLiteral("Page"), scalar.Page);
    object.insert(QStringLiteral("Offset"), scalar.Offset);
    object.insert(QStringLiteral("DataType"), scalar.DataType);
    object.insert(QStringLiteral("Units"), scalar.Units);
    object.insert(QStringLiteral("Scale"), scalar.Scale);
    object.insert(QStringLiteral("Translate"), scalar.Translate);
    object.insert(QStringLiteral("Min"), scalar.Min);
    object.insert(QStringLiteral("Max"), scalar.Max);
    object.insert(QStringLiteral("Digits"), scalar.Digits);
    return object;
}

namespace {

// Handed to writeRecordListJson as its writer, as are the next two functions. Each therefore has
// to accept one const reference to its record and return the finished JsonValue.
JsonValue generatorJson(const ini::IniTableGenerator &generator)
{
    JsonValue object = JsonValue::makeObject();
    object.insert(QStringLiteral("Type"), generator.Type);
    object.insert(QStringLiteral("Label"), generator.Label);
    object.insert(QStringLiteral("XUnits"), generator.XUnits);
    object.insert(QStringLiteral("YUnits"), generator.YUnits);
    object.insert(QStringLiteral("XLow"), generator.XLow);
    object.insert(QStringLiteral("XHigh"), generator.XHigh);
    object.insert(QStringLiteral("YLow"), generator.YLow);
    object.insert(QStringLiteral("YHigh"), generator.YHigh);
    return object;
}

// Keeps the three calibration points as flat numbered members, not as an array. Point 1 is the
// pair TempPoint1 and ResPoint1, and so on, so the numbers in the names are what ties a
// temperature to its resistance.
JsonValue thermOptionJson(const ini::IniThermOption &option)
{
    JsonValue object = JsonValue::makeObject();
    object.insert(QStringLiteral("Name"), option.Name);
    object.insert(QStringLiteral("ResistorBias"), option.ResistorBias);
    object.insert(QStringLiteral("TempPoint1"), option.TempPoint1);
    object.insert(QStringLiteral("ResPoint1"), option.ResPoint1);
    object.insert(QStringLiteral("TempPoint2"), option.TempPoint2);
    object.insert(QStringLiteral("ResPoint2"), option.ResPoint2);
    object.insert(QStringLiteral("TempPoint3"), option.TempPoint3);
    object.insert(QStringLiteral("ResPoint3"), option.ResPoint3);
    return object;
}

// Writes the expression as the stored text; it is not evaluated here. IsGenerator is a plain flag
// and causes no lookup among the table's generators.
JsonValue solutionJson(const ini::IniSolution &solution)
{
    JsonValue object = JsonValue::makeObject();
    object.insert(QStringLiteral("Name"), solution.Name);
    object.insert(QStringLiteral("Expression"), solution.Expression);
    object.insert(QStringLiteral("IsGenerator"), solution.IsGenerator);
    return object;
}

} // namespace

// Combines three shapes of data: plain members, two objects keyed by number, and three record
// arrays. The helpers above serve only the arrays, and they stay in the unnamed namespace because
// no other source file calls them.
JsonValue writeIniReferenceTableJson(const ini::IniReferenceTable &table)
{
    JsonValue object = JsonValue::makeObject();
    object.insert(QStringLiteral("Name"), table.Name);
    object.insert(QStringLiteral("Title"), table.Title);
    object.insert(QStringLiteral("TopicHelp"), table.TopicHelp);
    JsonValue identifiers = JsonValue::makeObject();
    // The numeric identifier turns into a decimal member name, so identifier 0 with label "Sensor"
    // is written as "0": "Sensor".
    for (const auto &[number, label] : table.TableIdentifiers)
        identifiers.insert(QString::number(number), label);
    object.insert(QStringLiteral("TableIdentifiers"), std::move(identifiers));
    // Only the indices of the limits are written.
    JsonValue limits = JsonValue::makeObject();
    // Each index gets an empty object as its value, and the bound values are left unread on
    // purpose. Limits stored for 0 and 1 come out as {"0": {}, "1": {}}, so a reader can tell
    // which indices have limits but not what they are.
    for (const auto &[number, values] : table.TableLimits)
        limits.insert(QString::number(number), JsonValue::makeObject());
    object.insert(QStringLiteral("TableLimits"), std::move(limits));
    object.insert(QStringLiteral("AdcCount"), table.AdcCount);
    object.insert(QStringLiteral("BytesPerAdc"), table.BytesPerAdc);
    object.insert(QStringLiteral("Scale"), table.Scale);
    object.insert(QStringLiteral("TableStartOffset"), table.TableStartOffset);
    // writeRecordListJson calls the given function once per element, in vector order. An empty
    // vector still gives the member, with [] as its value.
    object.insert(QStringLiteral("TableGenerators"), writeRecordListJson(table.TableGenerators, generatorJson));
    object.insert(QStringLiteral("ThermOptions"), writeRecordListJson(table.ThermOptions, thermOptionJson));
    object.insert(QStringLiteral("Solutions"), writeRecordListJson(table.Solutions, solutionJson));
    object.insert(QStringLiteral("SolutionsLabel"), table.SolutionsLabel);
    return object;
}

} // namespace vl::cli
