/*
 * Drives dialogs, tables and curves through their pop-out windows and checks what the definition
 * offers. A navigation request goes to the application, the driver then runs events for a fixed
 * time, and only after that is the window looked up by object name, so the waits are part of the
 * result. The two override setters share one path into the live data, and what they set stays
 * until it is cleared. The menu walk stops at the first failure, while the node walk counts to the
 * end.
 */
#include "selftest/DialogToolkit.h"

#include "appcontroller/AppController.h"
#include "dialogs/DialogController.h"
#include "ini/IniMenu.h"
#include "project/ProjectManager.h"
#include "session/CommsController.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>

#include <cstdio>

namespace {

constexpr int kNavigateWaitMs = 300;
constexpr int kNavigateWaitTallMs = 160;
constexpr int kAfterResizeMs = 160;
constexpr int kAfterOpenForMs = 160;
constexpr int kAfterSyncMs = 260;
constexpr int kAfterSyncedRpmMs = 150;
constexpr double kSyncedRpm = 800.0;
constexpr int kRebinSize = 4;

// The target is appended unchanged, so a window is matched by its full object name and not by its
// prefix alone.
const QString kPopoutPrefix = QStringLiteral("tuningPopout:");

} // namespace

DialogToolkit::DialogToolkit(AppController &app, const QByteArray &linePrefix)
    : m_app(app), m_driver(dialogScenarioHelpers(linePrefix))
{
}

// Goes out through the driver's failure report, which was given the prefix at construction, so
// text passed here should not carry it again.
void DialogToolkit::line(const QString &text) const
{
    m_driver.reportFailure(text);
}

// Common path of both public forms. The window list is read once, after the wait, so a window that
// appears later is not found and the result is null.
QQuickWindow *DialogToolkit::openPopout(const QString &target, int navigateWaitMs, int width, int height)
{
    m_app.navigate(target);
    m_driver.waitMs(navigateWaitMs);
    const QList<QWindow *> windows = QGuiApplication::topLevelWindows();
    for (QWindow *window : windows) {
        // Top-level windows need not be Qt Quick windows; the cast gives null for the others and
        // the loop passes over them.
        auto *quick = qobject_cast<QQuickWindow *>(window);
        if (!quick || quick->objectName() != kPopoutPrefix + target)
            continue;
        quick->resize(width, height);
        // Gives the layout time to follow the new size before a caller measures or clicks
        // anything.
        m_driver.waitMs(kAfterResizeMs);
        return quick;
    }
    return nullptr;
}

QQuickWindow *DialogToolkit::openTuningPopout(const QString &target)
{
    return openPopout(target, kNavigateWaitMs, 1100, 760);
}

QQuickWindow *DialogToolkit::openTuningPopoutTall(const QString &target)
{
    return openPopout(target, kNavigateWaitTallMs, 1000, 850);
}

QQuickItem *DialogToolkit::find(QQuickWindow *window, const QString &name) const
{
    // A null window gives null, so the result of a failed open can be passed straight in.
    return window ? m_driver.findItem(window->contentItem(), name) : nullptr;
}

// True means that the button was found, not that it reacted. When no click was sent, the usual
// pause after a click is still made, so the timing is the same for enabled and disabled buttons.
bool DialogToolkit::clickButton(QQuickWindow *window, const QString &name)
{
    QQuickItem *item = find(window, name);
    if (!item) {
        line(QStringLiteral("missing button: %1").arg(name));
        return false;
    }
    // A disabled button takes no input: the click is simply not sent.
    if (!m_driver.clickItemAt(item, Qt::LeftButton, 0.5, 0.5))
        m_driver.waitMs(m_driver.set().afterClickMs);
    return true;
}

bool DialogToolkit::openDialogFor(QObject *dialog, const QString &key)
{
    const bool called = UiDriver::invokeNamed(dialog, "openFor", QVariant(key));
    m_driver.waitMs(kAfterOpenForMs);
    // Visibility is read after the wait, since the dialog may open over several events, and counts
    // only if openFor could be called.
    return called && dialog->property("visible").toBool();
}

bool DialogToolkit::expectDisplayText(const QString &source, const QString &expected)
{
    const QString actual = m_app.displayText(source, 0);
    if (actual == expected)
        return true;
    line(QStringLiteral("display text: '%1' => '%2', expected '%3'").arg(source, actual, expected));
    return false;
}

// Takes the whole table in one call, so channels that belong together are set together, then lets
// the views catch up.
void DialogToolkit::setOverrides(const QHash<QString, double> &table, int waitMs)
{
    m_app.commsController()->liveData().setValueOverrides(table);
    m_driver.waitMs(waitMs);
}

void DialogToolkit::setTriggerSyncOverride(int state)
{
    setOverrides({{QStringLiteral("triggerSyncState"), static_cast<double>(state)}}, kAfterSyncMs);
}

void DialogToolkit::setSyncedRpmOverride(double value)
{
    // The sync state comes with an engine speed of 800, so both are in place at the same moment.
    setOverrides({{QStringLiteral("triggerSyncState"), value}, {QStringLiteral("RPMValue"), kSyncedRpm}},
                 kAfterSyncedRpmMs);
}

// Does not wait, unlike the setters; a caller that reads the views next has to let events run
// first.
void DialogToolkit::clearOverrides()
{
    m_app.commsController()->liveData().clearValueOverrides();
}

void DialogToolkit::grabTypesEvidence(QQuickWindow *window, const QString &name) const
{
    const QString folder = qEnvironmentVariable("VL_TYPES_EVIDENCE_DIR");
    if (!folder.isEmpty())
        UiDriver::grabPng(folder, window, name);
}

// An empty target or a separator has nothing to resolve, but its sub-entries are still walked.
// Without a loaded definition, a real target counts as unresolved.
bool DialogToolkit::checkDefinitionMenuItem(const vl::ini::IniMenuItem &entry) const
{
    const QString &target = entry.Action;
    if (!target.isEmpty() && target != QLatin1String("std_separator")) {
        const vl::ini::IniFile *definition = m_app.projectManager().definition.get();
        // The dialog is built only when neither a table nor a curve has the name.
        const bool resolved = definition
                              && (definition->Tables.find(target) || definition->Curves.find(target)
                                  || !m_app.dialogs()->buildDialog(target).isEmpty());
        if (!resolved) {
            line(QStringLiteral("unresolved menu: %1").arg(target));
            return false;
        }
    }
    for (const vl::ini::IniMenuItem &child : entry.SubItems) {
        if (!checkDefinitionMenuItem(child))
            return false;
    }
    return true;
}

// A counted node is searched further too: an "unsupported" node holding one "panelLink" gives 2. A
// node without "items" yields an empty list, which ends the recursion.
int DialogToolkit::countUnresolvedNodes(const QVariantMap &node) const
{
    int count = 0;
    const QString kind = node.value(QStringLiteral("kind")).toString();
    if (kind == QLatin1String("unsupported") || kind == QLatin1String("panelLink")) {
        ++count;
        line(QStringLiteral("unresolved: %1").arg(node.value(QStringLiteral("action")).toString()));
    }
    const QVariantList items = node.value(QStringLiteral("items")).toList();
    for (const QVariant &item : items)
        count += countUnresolvedNodes(item.toMap());
    return count;
}

void seedRebinTable(vl::project::ProjectManager &project, bool descending)
{
    // The group makes the 24 writes one modification; it must be closed again after the last one.
    project.beginEditGroup();
    for (int i = 0; i < kRebinSize; ++i) {
        const double v = descending ? 30.0 - 10.0 * i : 10.0 * i;
        project.setValue(QStringLiteral("xs"), i, v);
        project.setValue(QStringLiteral("ys"), i, v);
    }
    for (int row = 0; row < kRebinSize; ++row) {
        for (int column = 0; column < kRebinSize; ++column) {
            // Reads the axes back from the project, so they must be written first. Ascending, row
            // 2 and column 3 give 30 + 2 * 20 = 70; descending, 0 + 2 * 10 = 20.
            const double z = project.value(QStringLiteral("xs"), column) + 2.0 * project.value(QStringLiteral("ys"), row);
            // Cells are stored row by row: row 2, column 3 is index 4 * 2 + 3 = 11.
            project.setValue(QStringLiteral("zs"), kRebinSize * row + column, z);
        }
    }
    project.endEditGroup();
}
