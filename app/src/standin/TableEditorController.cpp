/*
 * Tracks the selected table id, maps values to heat colours and writes the colour map name to the
 * settings. load() and unload() both emit tableChanged(), even if the id stays the same.
 */
#include "standin/TableEditorController.h"

#include "project/AppSettings.h"
#include "project/ProjectManager.h"

TableEditorController::TableEditorController(vl::project::ProjectManager *project,
                                             vl::project::AppSettingsService *settings, QObject *parent)
    : QObject(parent), grid(new TableGridModel(this)), m_project(project), m_settings(settings)
{
}

void TableEditorController::load(const QString &id)
{
    const bool known = m_project && m_project->definition && m_project->definition->Tables.contains(id);
    tableId = known ? id : QString();
    emit tableChanged();
}

QColor TableEditorController::heatColor(double value, double min, double max) const
{
    // For 25 between 0 and 100 the position is 0.25, which gives hue 180 degrees, or 0.5 for Qt.
    // The fixed 0.5 also avoids dividing by zero when min equals max.
    double position = min < max ? (value - min) / (max - min) : 0.5;
    // Written as a negation so that NaN, which fails every comparison, also ends up at 0.
    if (!(position >= 0))
        position = 0;
    position = qMin(position, 1.0);
    return QColor::fromHsvF(float((1.0 - position) * 240.0 / 360.0), 0.85f, 0.9f);
}

void TableEditorController::setColormapName(const QString &name)
{
    // Without a settings service the name is not kept, but the colours are still refreshed.
    if (m_settings) {
        m_settings->settings.ColormapName = name;
        m_settings->save();
    }
    refreshColors();
}

void TableEditorController::unload()
{
    tableId.clear();
    emit tableChanged();
}
