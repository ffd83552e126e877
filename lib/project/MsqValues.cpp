/*
 * Stores one MSQ constant in a tune field, choosing the member to write from the constant's kind
 * and from what the field already holds.
 */
#include "project/MsqValues.h"

#include <cmath>

namespace vl::project {

void takeMsqValue(tune::TuneValue &field, const tune::MsqConstant &entry, const ini::IniField *definitionField)
{
    if (entry.isArray) {
        field.arrayValues = entry.arrayValues.value_or(QList<double>());
    } else if (holdsText(field)) {
        // Tested before isNumeric, so a text field given "012" keeps that text instead of gaining
        // a scalar.
        field.stringValue = entry.stringValue;
    } else if (entry.isNumeric) {
        field.scalarValue = entry.numericValue;
        if (field.bitsRawValue)
            field.bitsRawValue = int(std::round(entry.numericValue));
    } else if (field.bitsRawValue) {
        field.enumValue = entry.stringValue;
        // A label that matches no option leaves the earlier raw number.
        if (definitionField) {
            for (const ini::IniBitLabel &option : definitionField->BitValues) {
                if (option.OptionText == entry.stringValue) {
                    field.bitsRawValue = option.OptionValue;
                    break;
                }
            }
        }
    } else {
        field.stringValue = entry.stringValue;
    }
}

} // namespace vl::project
