// The record the surface view draws: the table in display order with the
// selection, cursor, edit marks, colour legend, shape, range and digits.

#include "editors/TableEditorController.h"

#include "tableops/TableView.h"

QVariantMap TableEditorController::surfaceData() const
{
    if (!hasTable())
        return {};
    vl::tableops::SurfaceInput input;
    input.view.layout = layout();
    input.view.xBins = m_xBins;
    input.view.yBins = m_yBins;
    input.view.grid = m_grid;
    input.view.zDigits = m_zDigits;
    input.view.xLabel = m_xLabel;
    input.view.yLabel = m_yLabel;
    input.view.xReadOnly = m_xReadOnly;
    input.view.yReadOnly = m_yReadOnly;
    input.view.colourName = [this](double value) { return heatColor(value, m_zMin, m_zMax).name(); };
    input.selectionKeys.assign(m_selection.cbegin(), m_selection.cend());
    input.cursorRow = m_cursorRow;
    input.cursorCol = m_cursorCol;
    input.editDirection = [this](int row, int col) { return editDirection(row, col); };
    input.zMin = m_zMin;
    input.zMax = m_zMax;
    input.xDigits = m_xDigits;
    input.yDigits = m_yDigits;
    return vl::tableops::surfaceData(input);
}
