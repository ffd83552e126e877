// Heat colours of the table editor: the colour maps (loaded once per
// editor), the chosen map and easing from the application settings, the
// colour of a value in a range and of a grid cell, and the text colour.

#include "editors/TableEditorController.h"

#include "project/AppSettings.h"
#include "tableops/CellValues.h"

// Turns a value into a colour by finding its position in the range, then asking the chosen map and
// easing for the stop there. The map name and easing are read from the settings at each call; only
// the loaded maps are kept, and the references returned here and by currentColormap() point into
// them. Changes end in colormapChanged and notifyAllCells().
const std::vector<vl::tableops::Colormap> &TableEditorController::colormaps() const
{
    if (!m_colormaps)
        m_colormaps = vl::tableops::loadColormaps();
    return *m_colormaps;
}

QStringList TableEditorController::colormapNames() const
{
    QStringList names;
    for (const vl::tableops::Colormap &map : colormaps())
        names << map.name;
    return names;
}

QString TableEditorController::colormapName() const
{
    const auto stored = m_settings ? m_settings->settings.ColormapName : std::nullopt;
    return stored.value_or(QStringLiteral("FENK"));
}

void TableEditorController::setColormapName(const QString &name)
{
    // Without settings the name is dropped and colormapName() keeps its default. Storing comes
    // before the refresh, so listeners that ask again get the new name.
    if (m_settings) {
        m_settings->settings.ColormapName = name;
        m_settings->save();
    }
    refreshColors();
}

void TableEditorController::refreshColors()
{
    emit colormapChanged();
    notifyAllCells();
}

void TableEditorController::setColorByValue(bool on)
{
    if (on == m_colorByValue)
        return;
    // Set before the notifications, because cellColor() reads it when the cells are asked again.
    m_colorByValue = on;
    notifyAllCells();
    emit colormapChanged();
}

QString TableEditorController::fontColor() const
{
    const QString setting = m_settings ? m_settings->settings.TableFontColor : QString();
    // Only "black", in any letter case, gives black; an empty or other setting gives white.
    return setting.compare(QLatin1String("black"), Qt::CaseInsensitive) == 0 ? QStringLiteral("#000000")
                                                                              : QStringLiteral("#FFFFFF");
}

const vl::tableops::Colormap &TableEditorController::currentColormap() const
{
    const std::vector<vl::tableops::Colormap> &maps = colormaps();
    const QString name = colormapName();
    // The match is exact, so a stored name that no map has falls through to the first map, while
    // colormapName() still reports the stored one.
    for (const vl::tableops::Colormap &map : maps)
        if (map.name == name)
            return map;
    return maps.front(); // "Classic" is always first
}

vl::tableops::ColormapEasing TableEditorController::colormapEasing() const
{
    const auto stored = m_settings ? m_settings->settings.ColormapInterpolation : std::nullopt;
    return vl::tableops::easingFromName(stored.value_or(QStringLiteral("Quadratic")));
}

QColor TableEditorController::heatColor(double value, double min, double max) const
{
    const vl::tableops::ColormapStop stop =
        vl::tableops::heatStop(currentColormap(), colormapEasing(), vl::tableops::heatPosition(value, min, max));
    return QColor(stop.red, stop.green, stop.blue);
}

QColor TableEditorController::cellColor(int row, int col) const
{
    if (!m_colorByValue)
        return QColor(QStringLiteral("#252525"));
    // Positions on screen go through the layout to table indexes; one with no table cell behind it
    // gets an invalid QColor.
    const auto at = layout().toTable(row, col);
    if (!at)
        return {};
    const vl::tableops::ColormapStop stop = vl::tableops::heatStop(
        currentColormap(), colormapEasing(), vl::tableops::cellHeatPosition(m_grid.at(at->yIndex, at->xIndex), m_zMin, m_zMax));
    return QColor(stop.red, stop.green, stop.blue);
}
