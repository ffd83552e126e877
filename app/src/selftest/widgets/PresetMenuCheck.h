#pragma once

// Chooses one predefined indicator for a dashboard widget the way a tuner
// does: a right click opens the widget menu, the keyboard opens its
// predefined indicators and walks the category submenus to the preset's
// row (Home, then Down), the menu must stay within its 480 px and the row
// inside the window, and Return applies it. True when the widget took the
// preset's channel and the menu closed; otherwise it prints its reason
// ("widget indicators: ...") and diagnostics and gives false.

#include <QPointer>
#include <QString>
#include <QVariantList>

class DashboardController;
class QQuickWindow;
class UiDriver;

struct PresetMenuTarget {
    QQuickWindow *window = nullptr; // the dashboard window
    QString widgetId;
    DashboardController *dashboard = nullptr;
    QVariantList presets; // DashboardController::predefinedIndicators()
};

bool applyPresetThroughMenu(UiDriver &driver, const PresetMenuTarget &target, int presetIndex);

// The category path of a preset: its source, then the non-empty parts of
// its category split at "/".
QStringList presetCategoryPath(const QVariantMap &preset);
// The preset's row in its menu: the earlier presets of the same source and
// category.
int presetMenuRow(const QVariantList &presets, int presetIndex);
