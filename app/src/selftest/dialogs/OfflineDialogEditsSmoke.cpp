/*
 * Changes a drop-down, a number and a checkbox by key events while offline, and checks after each
 * step that the tune and the rebuilt controls agree. The three stages in run build on each other:
 * embeddedEdits leaves the drop-down on its third option, the number at 4.5 and the checkbox set,
 * and popouts and reopen expect just these values. A failing stage ends the run, since the later
 * ones would have no valid starting state.
 */
#include "selftest/dialogs/OfflineDialogEditsSmoke.h"

#include "appcontroller/AppController.h"
#include "project/ProjectManager.h"
#include "selftest/UiDriver.h"

#include <QQuickItem>
#include <QQuickWindow>

#include <cstdio>

namespace {

const QString kModeKind = QStringLiteral("etbTestModeKind");
const QString kPGain = QStringLiteral("etb_pFactor");
const QString kInverted = QStringLiteral("etb1HbridgeInverted");
const QString kModeDialog = QStringLiteral("etbTestModeFields");
const QString kPidDialog = QStringLiteral("etbPidDialog");
const QString kInvertDialog = QStringLiteral("etb1InvertRow");
const QString kCombo = QStringLiteral("dialogCombo:etbTestModeKind");
const QString kValue = QStringLiteral("dialogValue:etb_pFactor");
const QString kCheck = QStringLiteral("dialogCheck:etb1HbridgeInverted");
constexpr int kWaitMs = 150;

class OfflineDialogEdits
{
public:
    explicit OfflineDialogEdits(AppController &app) : m_app(app), m_driver(offlineDialogEditsHelpers()) {}

    bool run()
    {
        m_app.setWorkOffline(true);
        m_app.setUsePopoutsOnly(false);
        m_options = m_app.tuneFieldInfo(kModeKind, false).value(QStringLiteral("options")).toList();
        // The embedded stage moves from option 0 to 1 and then to 2, so it needs three entries.
        if (m_options.size() < 3)
            return fail("test mode options missing");
        // A known start, so that one press of Down must land on the second entry whatever the
        // project held before.
        m_app.setTuneFieldValue(kModeKind, optionIndex(0));
        if (!embeddedEdits() || !popouts() || !reopen())
            return false;
        std::fprintf(stderr, "offline dialog edits: combo, checkbox and scalar input, embedded/popout recreation, "
                             "save/reopen OK\n");
        return true;
    }

private:
    bool fail(const char *reason) const
    {
        m_driver.reportFailure(QLatin1String(reason));
        return false;
    }

    // Maps a list position to the index the option carries, which is what the tune stores. If the
    // second entry carries index 3, the tune must read 3 while the combo's currentIndex is 1. A
    // position past the end yields 0.
    double optionIndex(int n) const { return m_options.value(n).toMap().value(QStringLiteral("index")).toInt(); }
    QString optionLabel(int n) const { return m_options.value(n).toMap().value(QStringLiteral("label")).toString(); }
    double value(const QString &field) { return m_app.projectManager().value(field, 0); }

    // Navigates, lets the panel be built and looks the control up anew. Pointers from an earlier
    // open must not be reused, because navigation may have destroyed their panel. Returns null
    // when the control does not show up.
    QQuickItem *open(const QString &dialog, const QString &item)
    {
        m_app.navigate(dialog);
        m_driver.settle();
        return m_driver.findItemInWindows(item);
    }

    // Gives the item active focus and delivers the key to its window.
    void key(QQuickItem *item, int code, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
             const QString &text = QString()) const
    {
        // A missing item is skipped silently; callers notice through the value check that follows.
        if (!item || !item->window())
            return;
        item->forceActiveFocus();
        m_driver.sendKey(item->window(), code, modifiers, text);
    }

    bool embeddedEdits()
    {
        QQuickItem *combo = open(kModeDialog, kCombo);
        if (!combo || !combo->isEnabled())
            return fail("test mode combo missing or disabled");
        key(combo, Qt::Key_Down);
        if (value(kModeKind) != optionIndex(1))
            return fail("keyboard combo change did not reach tune");
        QQuickItem *gain = open(kPidDialog, kValue);
        if (!gain)
            return fail("P gain missing");
        // Selects the old text first, so that the typed 4.5 replaces it rather than being added to
        // it; Return then commits the entry.
        key(gain, Qt::Key_A, Qt::ControlModifier);
        key(gain, 0, Qt::NoModifier, QStringLiteral("4.5"));
        key(gain, Qt::Key_Return);
        if (value(kPGain) != 4.5)
            return fail("numeric edit did not reach tune");
        // Coming back from another dialog gives a newly built combo, which has to take its
        // selection from the tune. Position, label and stored value are compared separately, since
        // a combo can show one option while the tune holds another.
        combo = open(kModeDialog, kCombo);
        std::fprintf(stderr, "offline dialog edits: after navigation tune=%.0f combo=%d text=%s\n", value(kModeKind),
                     combo ? combo->property("currentIndex").toInt() : -99,
                     combo ? combo->property("currentText").toString().toLocal8Bit().constData() : "missing");
        if (!combo || combo->property("currentIndex").toInt() != 1
            || combo->property("currentText").toString() != optionLabel(1) || value(kModeKind) != optionIndex(1))
            return fail("combo reverted on panel recreation");
        // Space opens the list, Down moves from the second entry to the third and Return accepts
        // it. A list that opened on the wrong entry after the rebuild would write a different
        // option.
        key(combo, Qt::Key_Space);
        key(combo, Qt::Key_Down);
        key(combo, Qt::Key_Return);
        if (value(kModeKind) != optionIndex(2))
            return fail("popup selection after navigation wrote the wrong option");
        QQuickItem *check = open(kInvertDialog, kCheck);
        // Space toggles, so the result of 1 checked below proves an edit only if the box starts
        // unset.
        if (!check || check->property("checked").toBool())
            return fail("initial checkbox state incorrect");
        key(check, Qt::Key_Space);
        if (value(kInverted) != 1)
            return fail("checkbox edit did not reach tune");
        gain = open(kPidDialog, kValue);
        // Compared as a number, so the field may show 4.50 as well as 4.5.
        if (!gain || gain->property("text").toString().toDouble() != 4.5)
            return fail("numeric edit reverted on panel recreation");
        check = open(kInvertDialog, kCheck);
        if (!check || !check->property("checked").toBool())
            return fail("checkbox reverted on panel recreation");
        return true;
    }

    // Twice, so that the second pass meets a newly made window and panel.
    bool popouts()
    {
        // Empties the text view before switching modes, so that the lookup cannot find the
        // embedded combo in place of the one in the pop-out.
        m_app.clearTextView();
        m_driver.settle();
        m_app.setUsePopoutsOnly(true);
        for (int pass = 0; pass < 2; ++pass) {
            QQuickItem *combo = open(kModeDialog, kCombo);
            if (!combo || combo->property("currentText").toString() != optionLabel(2))
                return fail("popout restored the wrong combo option");
            // Closing the window here makes the next pass restore the option from the tune instead
            // of from a control still alive.
            combo->window()->close();
            m_driver.settle();
        }
        return true;
    }

    bool reopen()
    {
        m_app.setUsePopoutsOnly(false);
        m_app.saveProject();
        // The path is copied before the project closes, as the reopening needs it afterwards.
        const QString path = m_app.projectManager().projectPath;
        m_app.closeProject();
        if (!m_app.openProject(path))
            return fail("project reopen failed");
        // Offline mode is set again for the reopened project before its dialog is looked at.
        // m_options still holds the list read at the start, so the labels compared below come from
        // before the save.
        m_app.setWorkOffline(true);
        const QQuickItem *combo = open(kModeDialog, kCombo);
        if (!combo || combo->property("currentText").toString() != optionLabel(2) || value(kModeKind) != optionIndex(2)
            || value(kInverted) != 1 || value(kPGain) != 4.5)
            return fail("offline edits lost on save/reopen");
        return true;
    }

    AppController &m_app;
    UiDriver m_driver;
    QVariantList m_options;
};

} // namespace

HelperSet offlineDialogEditsHelpers()
{
    HelperSet set;
    set.waitSliceMs = 20;
    set.waitSleepMs = 5;
    set.settleMs = kWaitMs;
    set.afterKeyMs = kWaitMs;
    set.keyRelease = true;
    set.findVisibleOnly = true;
    set.failurePrefix = "offline dialog edits: ";
    return set;
}

bool offlineDialogEditsSmoke(SmokeContext &context)
{
    return OfflineDialogEdits(context.app).run();
}
