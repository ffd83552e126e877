#pragma once

// What the dialog scenarios share beside the view driver: opening a table,
// curve or dialog target in its pop-out window, clicking a button by name in
// one window, opening a QML dialog for a key, comparing a display text,
// live values that make the ECU look trigger-synced, a small table fixture
// for rebinning, the walkers over the definition's menus and a built
// dialog's node tree, and the evidence grab of VL_TYPES_EVIDENCE_DIR.
//
// Every helper reports through its result and at most one line with the
// scenario's prefix; none ends a scenario by itself. GUI thread only.

#include "selftest/UiDriver.h"

#include <QByteArray>
#include <QString>
#include <QVariantMap>

class AppController;
class QQuickItem;
class QQuickWindow;

namespace vl::ini {
struct IniMenuItem;
}
namespace vl::project {
class ProjectManager;
}

class DialogToolkit
{
public:
    // Lines go out as the prefix followed by the text, e.g. "std targets: ".
    DialogToolkit(AppController &app, const QByteArray &linePrefix);

    UiDriver &driver() { return m_driver; }
    const UiDriver &driver() const { return m_driver; }
    AppController &app() { return m_app; }

    // One line with the scenario's prefix.
    void line(const QString &text) const;

    // Navigates to the target and gives its pop-out window ("tuningPopout:"
    // and the target) resized to 1100 x 760, or null when the view did not
    // open one (no message). The tall form waits less and sizes 1000 x 850.
    QQuickWindow *openTuningPopout(const QString &target);
    QQuickWindow *openTuningPopoutTall(const QString &target);
    // A visible item of the window by objectName, or null.
    QQuickItem *find(QQuickWindow *window, const QString &name) const;
    // Clicks the named visible item of the window (enabled or not); a
    // missing one prints "missing button: <name>" and gives false.
    bool clickButton(QQuickWindow *window, const QString &name);
    // Calls openFor(key) on a QML dialog; true when the call went through
    // and the dialog is visible 160 ms later.
    bool openDialogFor(QObject *dialog, const QString &key);
    // The application's display text of the source equals the expected text
    // exactly; otherwise a line names source, actual and expected.
    bool expectDisplayText(const QString &source, const QString &expected);

    // Live values while the table is set: only the named channels have one.
    void setTriggerSyncOverride(int state);
    void setSyncedRpmOverride(double value);
    void clearOverrides();

    // Saves a grab of the window into VL_TYPES_EVIDENCE_DIR when that is set
    // and not empty.
    void grabTypesEvidence(QQuickWindow *window, const QString &name) const;

    // The target of the menu entry resolves (a table, a curve or a dialog
    // the engine builds) and so do those of its sub-entries, depth first;
    // the first that does not prints "unresolved menu: <target>".
    bool checkDefinitionMenuItem(const vl::ini::IniMenuItem &entry) const;
    // Counts the "unsupported" and "panelLink" nodes of a built dialog's
    // tree, printing "unresolved: <action>" for each; the walk never stops
    // early.
    int countUnresolvedNodes(const QVariantMap &node) const;

private:
    QQuickWindow *openPopout(const QString &target, int navigateWaitMs, int width, int height);
    void setOverrides(const QHash<QString, double> &table, int waitMs);

    AppController &m_app;
    UiDriver m_driver;
};

// Writes the 4 x 4 rebin fixture "xs", "ys" and "zs" as one modification:
// axes 0, 10, 20, 30 (or 30, 20, 10, 0 when descending) and
// zs[row][column] = xs[column] + 2 * ys[row].
void seedRebinTable(vl::project::ProjectManager &project, bool descending);
