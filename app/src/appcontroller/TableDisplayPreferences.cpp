// The application-wide table display preferences: the orientation of every
// table editor's grid, where the X bins go, and the colour map.

#include "appcontroller/AppController.h"

#include "editors/TableEditorController.h"
#include "editors/TableGridModel.h"

QVariantMap AppController::tableOrientation() const
{
    const vl::project::AppSettings &settings = m_settings.settings;
    return {{QStringLiteral("flipXy"), settings.FlipXy},
            {QStringLiteral("invertX"), settings.InvertX},
            {QStringLiteral("invertY"), settings.InvertY},
            {QStringLiteral("xBinsBottom"), settings.XBinsBottom}};
}

// Saves, resets the grids and emits even when the three flags are unchanged, unlike
// setXBinsBottom, which returns early. The settings are written before the reset, so grids rebuilt
// by it can already read the new values.
void AppController::setTableOrientation(bool flipXy, bool invertX, bool invertY)
{
    m_settings.settings.FlipXy = flipXy;
    m_settings.settings.InvertX = invertX;
    m_settings.settings.InvertY = invertY;
    saveSettings();
    resetLoadedTableGrids();
    emit settingsChanged();
}

void AppController::setXBinsBottom(bool bottom)
{
    if (m_settings.settings.XBinsBottom == bottom)
        return;
    m_settings.settings.XBinsBottom = bottom;
    saveSettings();
    resetLoadedTableGrids();
    emit settingsChanged();
}

void AppController::setTableTheme(const QString &name)
{
    // An unknown name leaves the current colour map in place and emits nothing.
    if (!m_tableEditor->colormapNames().contains(name))
        return;
    m_tableEditor->setColormapName(name);
    for (TableEditorController *editor : m_tableEditors)
        editor->refreshColors();
    emit settingsChanged();
}

// Covers the private editors and then m_tableEditor, which is handled apart from the list. Editors
// with no table loaded are skipped, as they have no grid to lay out again.
void AppController::resetLoadedTableGrids()
{
    for (TableEditorController *editor : m_tableEditors) {
        if (editor->hasTable())
            editor->model()->reset();
    }
    if (m_tableEditor->hasTable())
        m_tableEditor->model()->reset();
}
