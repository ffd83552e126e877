// Tables and curves of the definition as plain maps for the views, the
// name lists that property editors offer, and the table display
// preferences every table editor follows.

#include "appcontroller/AppController.h"
#include "viewdata/NumberList.h"

#include "editors/TableEditorController.h"
#include "editors/TableGridModel.h"
#include "ini/AxisLabel.h"

#include <algorithm>

namespace {

// Works for the definition's containers whose entries are pairs of name and value. The names come
// out in the order in which the container iterates.
template <typename Map>
QStringList keysOf(const Map &map)
{
    QStringList keys;
    keys.reserve(map.size());
    for (const auto &entry : map)
        keys << entry.first;
    return keys;
}

} // namespace

// Gives an empty map when no definition is loaded or the id is unknown. When only the tune or its
// value is missing, the map is still complete, with an empty z, 0 rows and 0 columns.
QVariantMap AppController::tableData(const QString &tableId)
{
    const vl::ini::IniFile *definition = m_project.definition.get();
    const vl::ini::IniTable *table = definition ? definition->Tables.find(tableId) : nullptr;
    if (!table)
        return {};
    std::vector<double> z;
    int rows = 0;
    int cols = 0;
    if (const vl::tune::TuneValue *value = m_project.tune ? m_project.tune->fields.find(table->ZBinVariable) : nullptr) {
        // An array without a stored shape counts as a single row, so 16 values with neither rows
        // nor cols become 1 by 16.
        if (value->arrayValues) {
            z.assign(value->arrayValues->begin(), value->arrayValues->end());
            rows = value->rows.value_or(1);
            cols = value->cols.value_or(int(z.size()));
        } else if (value->scalarValue) {
            // A scalar is shown as a table of one cell, so the views need no special case for it.
            z = {*value->scalarValue};
            rows = cols = 1;
        }
    }
    // For an empty z both iterators are the end iterator and must not be dereferenced; the zMin
    // and zMax entries below test for that first. They also point into z, so z must not change
    // before the map is built.
    const auto [low, high] = std::minmax_element(z.begin(), z.end());
    const vl::ini::IniField *zField = m_project.findField(table->ZBinVariable).field;
    // value(0) and value(1) give an empty label when the definition names fewer than two. A z
    // variable without a field in the definition falls back to 1 digit.
    return {{QStringLiteral("id"), table->Id},
            {QStringLiteral("title"), table->Title},
            {QStringLiteral("page"), table->Page},
            {QStringLiteral("xLabel"), vl::ini::axisLabelShown(table->XyLabels.value(0))},
            {QStringLiteral("yLabel"), vl::ini::axisLabelShown(table->XyLabels.value(1))},
            {QStringLiteral("xBinName"), table->XBinVariable},
            {QStringLiteral("yBinName"), table->YBinVariable},
            {QStringLiteral("zBinName"), table->ZBinVariable},
            {QStringLiteral("xChannel"), table->XBinSource},
            {QStringLiteral("yChannel"), table->YBinSource},
            {QStringLiteral("xBins"), vl::viewdata::toVariantList(m_project.arrayValues(table->XBinVariable))},
            {QStringLiteral("yBins"), vl::viewdata::toVariantList(m_project.arrayValues(table->YBinVariable))},
            {QStringLiteral("z"), vl::viewdata::toVariantList(z)},
            {QStringLiteral("rows"), rows},
            {QStringLiteral("cols"), cols},
            {QStringLiteral("zMin"), z.empty() ? 0.0 : *low},
            {QStringLiteral("zMax"), z.empty() ? 0.0 : *high},
            {QStringLiteral("zDigits"), zField ? m_project.digitsOf(*zField) : 1}};
}

// The counterpart of tableData for curves, with the same empty map for an unknown id. Each axis
// has its own digits, 1 where the definition has no field for it.
QVariantMap AppController::curveData(const QString &curveId)
{
    const vl::ini::IniFile *definition = m_project.definition.get();
    const vl::ini::IniCurve *curve = definition ? definition->Curves.find(curveId) : nullptr;
    if (!curve)
        return {};
    const vl::ini::IniField *xField = m_project.findField(curve->XBinVariable).field;
    const vl::ini::IniField *yField = m_project.findField(curve->YBinVariable).field;
    return {{QStringLiteral("id"), curve->Id},
            {QStringLiteral("title"), curve->Title},
            {QStringLiteral("xLabel"), curve->XAxis},
            {QStringLiteral("yLabel"), curve->YAxis},
            {QStringLiteral("xBinName"), curve->XBinVariable},
            {QStringLiteral("yBinName"), curve->YBinVariable},
            {QStringLiteral("xBins"), vl::viewdata::toVariantList(m_project.arrayValues(curve->XBinVariable))},
            {QStringLiteral("yBins"), vl::viewdata::toVariantList(m_project.arrayValues(curve->YBinVariable))},
            {QStringLiteral("xDigits"), xField ? m_project.digitsOf(*xField) : 1},
            {QStringLiteral("yDigits"), yField ? m_project.digitsOf(*yField) : 1},
            {QStringLiteral("xBinReadOnly"), curve->XBinReadOnly}};
}

QStringList AppController::dialogIds() const
{
    const vl::ini::IniFile *definition = m_project.definition.get();
    if (!definition)
        return {};
    // The names are sorted in a copy without regard to case, so "alpha" comes before "Beta"; the
    // definition keeps its own order.
    QStringList names = keysOf(definition->Dialogs);
    std::sort(names.begin(), names.end(),
              [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return names;
}

// Unlike dialogIds, this and the two lists below stay in the order of the definition's container.
// Without a definition they are empty.
QStringList AppController::outputChannelNames() const
{
    const vl::ini::IniFile *definition = m_project.definition.get();
    return definition ? keysOf(definition->OutputChannels) : QStringList();
}

QStringList AppController::tableIds() const
{
    const vl::ini::IniFile *definition = m_project.definition.get();
    return definition ? keysOf(definition->Tables) : QStringList();
}

QStringList AppController::curveIds() const
{
    const vl::ini::IniFile *definition = m_project.definition.get();
    return definition ? keysOf(definition->Curves) : QStringList();
}

// Reads the application settings, not the open project. The first three flags change together in
// setTableOrientation, the last one in setXBinsBottom.
QVariantMap AppController::tableOrientation() const
{
    const vl::project::AppSettings &settings = m_settings.settings;
    return {{QStringLiteral("flipXy"), settings.FlipXy},
            {QStringLiteral("invertX"), settings.InvertX},
            {QStringLiteral("invertY"), settings.InvertY},
            {QStringLiteral("xBinsBottom"), settings.XBinsBottom}};
}

// Makes the open grids lay themselves out again after a display setting has changed, so the new
// setting must be in place before the call. Editors without a table are skipped.
void AppController::resetTableGrids()
{
    for (TableEditorController *editor : std::as_const(m_tableEditors))
        if (editor->hasTable())
            editor->model()->reset();
    // This editor is held apart from the list above and needs its own reset. It must exist, since
    // the pointer is used without a test.
    if (m_tableEditor->hasTable())
        m_tableEditor->model()->reset();
}

void AppController::setTableOrientation(bool flipXy, bool invertX, bool invertY)
{
    m_settings.settings.FlipXy = flipXy;
    m_settings.settings.InvertX = invertX;
    m_settings.settings.InvertY = invertY;
    // The project's copy of the orientation is set before the grids are reset below, so that they
    // do not redraw with the old one.
    m_project.tablesDrawn = vl::tableops::GridOrientation{flipXy, invertX, invertY};
    m_settings.save();
    // One table display for every view, whichever page sets it: the open
    // project's file carries it as well when it is next saved.
    if (hasProject())
        m_project.project->tableDisplay = {flipXy, invertX, invertY};
    resetTableGrids();
    // Emitted last, when the settings, the project and the grids already agree, so a listener that
    // reads them back gets the new state.
    emit settingsChanged();
}

void AppController::setXBinsBottom(bool bottom)
{
    // An unchanged value ends here, which spares a save, a redraw of the grids and a signal.
    if (bottom == m_settings.settings.XBinsBottom)
        return;
    m_settings.settings.XBinsBottom = bottom;
    m_settings.save();
    resetTableGrids();
    emit settingsChanged();
}

void AppController::setTableTheme(const QString &name)
{
    // A name that is not among the editor's colour maps is ignored: nothing changes and no signal
    // goes out.
    if (!m_tableEditor->colormapNames().contains(name))
        return;
    m_tableEditor->setColormapName(name);
    // The name is set on one editor only; the others are told to refresh their colours, after the
    // new name is in place.
    for (TableEditorController *editor : std::as_const(m_tableEditors))
        editor->refreshColors();
    emit settingsChanged();
}
