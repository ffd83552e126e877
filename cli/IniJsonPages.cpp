// Pages and fields of the canonical definition JSON.

#include "IniJsonWriter.h"

namespace vl::cli {
namespace {

using json::JsonValue;

// Maps a field's kind to the text stored in its "Type" member. Readers of the JSON see these
// spellings, so changing one changes the output format, even if the enumerator keeps its name.
QString kindName(ini::IniFieldKind kind)
{
    switch (kind) {
    case ini::IniFieldKind::Scalar: return QStringLiteral("Scalar");
    case ini::IniFieldKind::Bits: return QStringLiteral("Bits");
    case ini::IniFieldKind::Array: return QStringLiteral("Array");
    case ini::IniFieldKind::String: return QStringLiteral("String");
    }
    // Reached only for a value that matches no case. With no default label, a compiler that warns
    // about unhandled enumerators can point here when a kind is added; until a case exists, such a
    // kind yields a null QString.
    return {};
}

// Works as kindName does, for the "PcVariableType" member: one fixed spelling per enumerator, and
// a null QString for a value outside the cases.
QString pcVariableTypeName(ini::IniPcVariableType type)
{
    switch (type) {
    case ini::IniPcVariableType::Normal: return QStringLiteral("Normal");
    case ini::IniPcVariableType::ChannelValueOnConnect: return QStringLiteral("ChannelValueOnConnect");
    case ini::IniPcVariableType::ContinuousChannelValue: return QStringLiteral("ContinuousChannelValue");
    }
    return {};
}

// Turns the option list into an object whose member names are the option values in decimal, since
// JSON names have to be strings. An option with value 3 and text "Off" becomes "3": "Off". The
// number comes from OptionValue, not from the position in the list, so gaps in the numbering
// survive.
JsonValue bitValuesJson(const ini::IniOptionList &values)
{
    JsonValue object = JsonValue::makeObject();
    for (const ini::IniBitLabel &value : values)
        object.insert(QString::number(value.OptionValue), value.OptionText);
    return object;
}

} // namespace

// Writes the same members for every kind of field, so a Scalar also carries BitStart and an empty
// or filled Shape. A new member needs a deliberate place in this sequence, because the order of
// the insert calls is part of the form.
JsonValue writeIniFieldJson(const ini::IniField &field)
{
    JsonValue object = JsonValue::makeObject();
    object.insert(QStringLiteral("Name"), field.Name);
    object.insert(QStringLiteral("Type"), kindName(field.Type));
    object.insert(QStringLiteral("DataType"), field.DataType);
    object.insert(QStringLiteral("Offset"), field.Offset);
    object.insert(QStringLiteral("Units"), field.Units);
    object.insert(QStringLiteral("Scale"), field.Scale);
    object.insert(QStringLiteral("Translate"), field.Translate);
    object.insert(QStringLiteral("Min"), field.Min);
    object.insert(QStringLiteral("Max"), field.Max);
    // Min and Max above are written whatever these two flags say, so a reader has to look at the
    // flags before relying on the numbers.
    object.insert(QStringLiteral("HasMin"), field.HasMin);
    object.insert(QStringLiteral("HasMax"), field.HasMax);
    object.insert(QStringLiteral("Digits"), field.Digits);
    // The expression members stand beside their numeric counterparts and do not replace them. A
    // field with a Scale and no ScaleExpression gives the number and a null.
    object.insert(QStringLiteral("UnitsExpression"), writeOptionalStringJson(field.UnitsExpression));
    object.insert(QStringLiteral("ScaleExpression"), writeOptionalStringJson(field.ScaleExpression));
    object.insert(QStringLiteral("TranslateExpression"), writeOptionalStringJson(field.TranslateExpression));
    object.insert(QStringLiteral("MinExpression"), writeOptionalStringJson(field.MinExpression));
    object.insert(QStringLiteral("MaxExpression"), writeOptionalStringJson(field.MaxExpression));
    object.insert(QStringLiteral("DigitsExpression"), writeOptionalStringJson(field.DigitsExpression));
    object.insert(QStringLiteral("BitStart"), field.BitStart);
    object.insert(QStringLiteral("BitEnd"), field.BitEnd);
    object.insert(QStringLiteral("BitValues"), bitValuesJson(field.BitValues));
    // Dimensions keep their stored order: a Shape holding 16 and 8 becomes [16, 8], and an empty
    // one becomes [].
    object.insert(QStringLiteral("Shape"), writeIntListJson(field.Shape));
    object.insert(QStringLiteral("IsPcVariable"), field.IsPcVariable);
    object.insert(QStringLiteral("IsOddArray"), field.IsOddArray);
    object.insert(QStringLiteral("DisplayInHex"), field.DisplayInHex);
    object.insert(QStringLiteral("NoMsqSave"), field.NoMsqSave);
    object.insert(QStringLiteral("ControllerPriority"), field.ControllerPriority);
    object.insert(QStringLiteral("ShapeColsExpression"), writeOptionalStringJson(field.ShapeColsExpression));
    object.insert(QStringLiteral("ShapeRowsExpression"), writeOptionalStringJson(field.ShapeRowsExpression));
    object.insert(QStringLiteral("PcVariableType"), pcVariableTypeName(field.PcVariableType));
    object.insert(QStringLiteral("ReferencedChannel"), writeOptionalStringJson(field.ReferencedChannel));
    object.insert(QStringLiteral("Expression"), writeOptionalStringJson(field.Expression));
    // Both cached members are copied as they stand. Nothing here computes them, so the output
    // shows what the field held at the time of the call.
    object.insert(QStringLiteral("CachedElementSize"), field.CachedElementSize);
    object.insert(QStringLiteral("CachedDataTypeCode"), field.CachedDataTypeCode);
    return object;
}

// Builds an object with one record per page, each holding its fields as an array, so field order
// within a page is kept and two fields may share a name.
JsonValue writeIniPagesJson(const ini::IniFile &definition)
{
    JsonValue pages = JsonValue::makeObject();
    for (const auto &[number, page] : definition.Pages) {
        JsonValue record = JsonValue::makeObject();
        record.insert(QStringLiteral("PageNumber"), page.PageNumber);
        JsonValue fields = JsonValue::makeArray();
        for (const ini::IniField &field : page.Fields)
            fields.append(writeIniFieldJson(field));
        // The array is moved into the record, so it must be complete by now; appending to it
        // afterwards would not reach the record.
        record.insert(QStringLiteral("Fields"), std::move(fields));
        record.insert(QStringLiteral("Size"), page.Size);
        // The member name comes from the map key, while "PageNumber" inside the record comes from
        // the page itself. The two are written independently and not compared.
        pages.insert(QString::number(number), std::move(record));
    }
    return pages;
}

} // namespace vl::cli
