#pragma once

// The display-order record of a table that the views draw (grid headers,
// rebin dialog, surface): axes, values, labels and heat colours with the grid
// orientation applied, and the surface record built on it.

#include "tableops/GridLayout.h"
#include "tableops/ValueGrid.h"

#include <QString>
#include <QVariantMap>

#include <functional>
#include <vector>

namespace vl::tableops {

struct TableViewInput {
    GridLayout layout;
    std::vector<double> xBins;
    std::vector<double> yBins;
    ValueGrid grid;
    int zDigits = 0;
    QString xLabel;
    QString yLabel;
    bool xReadOnly = false;
    bool yReadOnly = false;
    std::function<QString(double)> colourName; // heat colour of a value as "#rrggbb"
};

// Keys "x", "y", "z", "labels", "colors", "xLabel", "yLabel", "xEditable",
// "yEditable". Breakpoints missing from a short list read as 0.
QVariantMap tableViewMap(const TableViewInput &input);

struct SurfaceInput {
    TableViewInput view;
    std::vector<int> selectionKeys;
    int cursorRow = 1;
    int cursorCol = 1;
    std::function<int(int, int)> editDirection; // grid (row, col) -> -1, 0, 1
    double zMin = 0;
    double zMax = 0;
    int xDigits = 0;
    int yDigits = 0;
};

// The table view map with "selected", "cursor", "edited", "raised",
// "legend", "rows", "cols", "zMin", "zMax", "zDigits", "xDigits", "yDigits".
QVariantMap surfaceData(const SurfaceInput &input);

} // namespace vl::tableops
