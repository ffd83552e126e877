/*
 * Formats list rows and field sizes as short texts.
 */
#include "plugin/ListText.h"

namespace vl::primecal {

std::string joinTabs(std::vector<std::string> const &cells)
{
    std::string text;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (i > 0)
            text += '\t';
        text += cells[i];
    }
    return text;
}

std::string shapeText(FieldInfo const &field)
{
    // Zero rows or one row count as one-dimensional, and the columns then give the number of
    // values.
    if (field.rows < 2)
        return std::to_string(field.columns) + " values";
    return std::to_string(field.columns) + " x " + std::to_string(field.rows) + " table";
}

} // namespace vl::primecal
