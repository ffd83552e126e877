/*
 * Walks the dialogs of the loaded definition twice, first offline and then against the simulated
 * ECU, operating their controls with key presses and putting each change back. For every dialog it
 * navigates, waits for a drawn frame, lists the controls, and hands each to the routine for its
 * kind. That routine presses keys, lets the view settle, looks the control up again by name and
 * undoes the change. Controls are held by name rather than by pointer because a change may rebuild
 * the rows. The first failing step reports its reason and ends the walk.
 */
#include "selftest/dialogs/DialogWalkSmoke.h"

#include "appcontroller/AppController.h"
#include "ini/IniFile.h"
#include "project/ProjectManager.h"
#include "selftest/UiDriver.h"
#include "startup/ThemeController.h"

#include <QCoreApplication>
#include <QJSValue>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>

#include <cstdio>
#include <functional>

namespace {

// Bounds of the waits for a change to reach the tune or the view; a
// change that the view does not show by then fails the walk.
constexpr qint64 kChangeBoundMs = 5000;
constexpr qint64 kFrameBoundMs = 2000;
constexpr int kSliceMs = 5;

// The colon belongs to the prefix, and the field name follows it. A radio button's name carries
// its value as a third part, as in "dialogRadio:field:1".
const QString kCombo = QStringLiteral("dialogCombo:");
const QString kCheck = QStringLiteral("dialogCheck:");
const QString kValue = QStringLiteral("dialogValue:");
const QString kRadio = QStringLiteral("dialogRadio:");

// One control of a dialog: its object name and which of the items of that
// name it is, in the order of the dialog's tree.
struct Control {
    QString name;
    int occurrence = 0;
};

// Takes the part between the first and second colon, so "dialogCombo:field" and
// "dialogRadio:field:1" both give "field".
QString fieldOf(const QString &objectName)
{
    return objectName.section(QLatin1Char(':'), 1, 1);
}

bool isWalked(const QString &name)
{
    return name.startsWith(kCombo) || name.startsWith(kCheck) || name.startsWith(kValue) || name.startsWith(kRadio);
}

// Qt reports visibility and enabling with the ancestors taken into account, so a control in a
// hidden or switched-off group is left out as well. The size test drops items that a layout has
// collapsed to nothing.
bool shownAndEnabled(const QQuickItem *item)
{
    return item->isVisible() && item->isEnabled() && item->width() > 0 && item->height() > 0;
}

// Visits a parent before its children, in child order. An invisible item ends the descent, so
// nothing below it is visited. A null root visits nothing, which lets callers pass the result of
// view() unchecked.
void collect(QQuickItem *item, const std::function<void(QQuickItem *)> &visit)
{
    if (!item || !item->isVisible())
        return;
    visit(item);
    const QList<QQuickItem *> children = item->childItems();
    for (QQuickItem *child : children)
        collect(child, visit);
}

class DialogWalk
{
public:
    explicit DialogWalk(SmokeContext &context)
        : m_app(context.app), m_theme(context.theme), m_driver(dialogScenarioHelpers("dialog walk: ")),
          m_evidence(qEnvironmentVariable("VL_WALK_EVIDENCE_DIR")),
          m_shots(qEnvironmentVariable("VL_DIALOG_WALK_SHOTS").split(QLatin1Char(','), Qt::SkipEmptyParts))
    {
    }

    // Theme, scale and window mode are set before the first pass so that both passes run under the
    // same settings. Returns false at the first failure, after its reason has been reported.
    bool run()
    {
        const vl::ini::IniFile *definition = m_app.projectManager().definition.get();
        if (!definition)
            return fail(QStringLiteral("no definition"));
        // A comma-separated list narrows the walk to the named dialogs. Unset or empty means all
        // of them.
        const QStringList chosen = qEnvironmentVariable("VL_DIALOG_WALK_ONLY").split(QLatin1Char(','), Qt::SkipEmptyParts);
        // The names are copied, so the walk itself does not go back to the definition.
        for (const auto &[name, dialog] : definition->Dialogs) {
            if (chosen.isEmpty() || chosen.contains(name))
                m_dialogs.append(name);
        }
        m_app.setUsePopoutsOnly(false);
        if (qEnvironmentVariableIsSet("VL_DIALOG_WALK_SCALE"))
            m_theme.setUiScale(qEnvironmentVariable("VL_DIALOG_WALK_SCALE").toDouble());
        if (qEnvironmentVariableIsSet("VL_SHOTS_THEME"))
            m_theme.setThemeName(qEnvironmentVariable("VL_SHOTS_THEME"));
        m_app.setWorkOffline(true);
        if (!walkAll(QStringLiteral("offline")))
            return false;
        if (!connectSimulator())
            return fail(QStringLiteral("the simulated ECU did not connect"));
        if (!walkAll(QStringLiteral("connected")))
            return false;
        // Reached with zero when the name filter matches no dialog or no dialog shows a control of
        // the four kinds. Such a walk has tested nothing and must not pass.
        if (m_changed == 0)
            return fail(QStringLiteral("no control to change in any dialog"));
        std::fprintf(stderr, "dialog walk: %lld dialogs, %d controls changed and changed back\n",
                     static_cast<long long>(m_dialogs.size()), m_changed);
        std::fprintf(stderr, "dialog walk: every control changed and changed back, offline and connected, OK\n");
        return true;
    }

private:
    // Returns false so that callers can report and leave in one statement.
    bool fail(const QString &reason) const
    {
        m_driver.reportFailure(reason);
        return false;
    }

    // The protocol is chosen before offline mode is left, so that the connection is made with the
    // simulated one.
    bool connectSimulator()
    {
        m_app.applyConnectionSettings({{QStringLiteral("protocol"), QStringLiteral("Mock")}});
        m_app.setWorkOffline(false);
        QElapsedTimer timer;
        timer.start();
        return UiDriver::waitUntil(
            timer,
            [this] {
                // A pending sync is answered inside the polled condition because it can come up at
                // any moment of the wait.
                if (m_app.syncPending())
                    m_app.resolveSync(0);
                return isConnected(m_app);
            },
            kSmokeConnectBoundMs);
    }

    bool walkAll(const QString &pass)
    {
        m_pass = pass;
        for (const QString &dialog : std::as_const(m_dialogs)) {
            // view() finds the dialog by this name, so it has to be set before anything is looked
            // up or settled.
            m_dialog = dialog;
            if (qEnvironmentVariableIsSet("VL_DIALOG_WALK_TRACE"))
                std::fprintf(stderr, "dialog walk: %s (%s)\n", qPrintable(dialog), qPrintable(pass));
            m_app.navigate(dialog);
            if (!settled())
                return false;
            // The list is taken once, before any change. A control that appears only because of a
            // change is therefore not walked, while one that has since been switched off is passed
            // over in walk().
            const QList<Control> controls = controlsOf(view());
            for (const Control &control : controls) {
                if (!walk(control))
                    return false;
            }
        }
        return true;
    }

    // The dialog view of the main window that shows the current dialog.
    QQuickItem *view() const
    {
        // The first match wins. Comparing the dialog's name as well as the object name keeps a
        // view that still shows another dialog from being taken for this one.
        QQuickItem *found = nullptr;
        const QWindowList windows = QGuiApplication::topLevelWindows();
        for (QWindow *window : windows) {
            auto *quick = qobject_cast<QQuickWindow *>(window);
            if (!quick || !quick->isVisible() || found)
                continue;
            collect(quick->contentItem(), [this, &found](QQuickItem *item) {
                if (!found && item->objectName() == QLatin1String("dialogView")
                    && item->property("dialogId").toString() == m_dialog)
                    found = item;
            });
        }
        return found;
    }

    QList<Control> controlsOf(QQuickItem *root) const
    {
        QList<Control> controls;
        QHash<QString, int> seen;
        collect(root, [&](QQuickItem *item) {
            const QString name = item->objectName();
            if (isWalked(name) && shownAndEnabled(item))
                controls.append({name, seen[name]++});
        });
        return controls;
    }

    // The control as it stands, also while switched off.
    QQuickItem *standing(const Control &control) const
    {
        QQuickItem *found = nullptr;
        int seen = 0;
        collect(view(), [&](QQuickItem *item) {
            if (!found && item->objectName() == control.name && seen++ == control.occurrence)
                found = item;
        });
        return found;
    }

    // Null means either gone or switched off. Callers that must tell these apart ask standing(),
    // as putBack() does.
    QQuickItem *find(const Control &control) const
    {
        QQuickItem *found = nullptr;
        int seen = 0;
        collect(view(), [&](QQuickItem *item) {
            if (!found && item->objectName() == control.name && seen++ == control.occurrence)
                found = item;
        });
        return found && shownAndEnabled(found) ? found : nullptr;
    }

    // Deferred deletions run, then the window lays out and draws a frame:
    // a layout that kept a row that is gone reaches it here.
    bool settled()
    {
        // Items released with deleteLater() stay in the tree until this event is delivered.
        // Removing them first keeps the lookup of the view from finding one about to go.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QQuickItem *shown = view();
        QQuickWindow *window = shown ? shown->window() : nullptr;
        if (!window)
            return fail(QStringLiteral("%1 (%2): no view shows the dialog").arg(m_dialog, m_pass));
        int frames = 0;
        // With the window as context object, the counting runs in the window's thread even if the
        // frame is swapped in a render thread.
        const QMetaObject::Connection counting =
            QObject::connect(window, &QQuickWindow::frameSwapped, window, [&frames] { ++frames; });
        // An idle window draws nothing by itself. Without this request the wait could run out
        // although the view is fine.
        window->update();
        QElapsedTimer timer;
        timer.start();
        const bool drawn = UiDriver::waitUntil(timer, [&frames] { return frames > 0; }, kFrameBoundMs);
        QObject::disconnect(counting);
        // Catches the items released while the frame was awaited, so that callers look up their
        // control in a tree without them.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (!drawn)
            return fail(QStringLiteral("%1 (%2): the window drew no frame").arg(m_dialog, m_pass));
        return true;
    }

    // Keys are sent to the window, which passes them to the item with active focus. Focus must
    // therefore be on the control before each key.
    void press(QQuickItem *item, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
               const QString &text = QString()) const
    {
        item->forceActiveFocus();
        m_driver.sendKey(item->window(), key, modifiers, text);
    }

    bool waitFor(const std::function<bool()> &condition) const
    {
        QElapsedTimer timer;
        timer.start();
        return UiDriver::waitUntil(timer, condition, kChangeBoundMs);
    }

    // Read from the tune and not from the view, so that a control which merely looks changed does
    // not count as changed.
    QVariant tuneValue(const QString &field) { return m_app.tuneFieldInfo(field, false).value(QStringLiteral("value")); }

    // The last branch takes the text boxes without testing their prefix. It relies on controlsOf()
    // listing just the four known prefixes, so a new kind needs a branch here too.
    bool walk(const Control &control)
    {
        QQuickItem *item = find(control);
        if (!item)
            return true; // an earlier change of the dialog switched it off
        bool ok = false;
        if (control.name.startsWith(kCombo))
            ok = walkCombo(control, item);
        else if (control.name.startsWith(kCheck))
            ok = walkCheck(control, item);
        else if (control.name.startsWith(kRadio))
            ok = walkRadio(control, item);
        else
            ok = walkValue(control, item);
        if (ok)
            ++m_changed;
        return ok;
    }

    bool refused(const Control &control, const char *what) const
    {
        return fail(QStringLiteral("%1 (%2): %3 #%4 %5").arg(m_dialog, m_pass, control.name).arg(control.occurrence).arg(QLatin1String(what)));
    }

    // Down to the next entry (up from the last) and back.
    bool walkCombo(const Control &control, QQuickItem *combo)
    {
        const int count = combo->property("count").toInt();
        const int index = combo->property("currentIndex").toInt();
        // A list with one entry has nothing to change to, and an index of -1 means that no entry
        // is current, so there would be none to return to.
        if (count < 2 || index < 0)
            return true;
        const QString field = fieldOf(control.name);
        const QVariant before = tuneValue(field);
        // With 3 entries, index 0 or 1 goes down and index 2 goes up. The way back is the opposite
        // key, so both steps stay inside the list.
        const bool down = index + 1 < count;
        press(combo, down ? Qt::Key_Down : Qt::Key_Up);
        if (!waitFor([&] { return tuneValue(field) != before; }))
            return refused(control, "did not change the tune");
        if (!settled())
            return false;
        // Taken while the changed entry is showing. It may resize the window and let the view
        // settle, so the pointer to the drop-down is looked up again after it.
        grab(field);
        combo = find(control);
        if (!combo)
            return putBack(control, [&] { m_app.setTuneFieldValue(field, before.toDouble()); });
        if (!offers(combo, before)) {
            // A stored value that is no choice of the list (an "INVALID"
            // entry) is listed only while it is stored: it goes back as
            // the tune's own value, as an Undo gives it back (no step may
            // set a number no option names).
            {
                // The guard lives for this one write and ends with the block, before the view
                // settles.
                const vl::project::ProjectManager::Restoring restoring(m_app.projectManager());
                m_app.setTuneFieldValue(field, before.toDouble());
            }
            return settled();
        }
        press(combo, down ? Qt::Key_Up : Qt::Key_Down);
        if (!waitFor([&] { return tuneValue(field) == before; }))
            return refused(control, "did not change back");
        if (!settled())
            return false;
        // Its index is only read here, so a drop-down that is switched off will do.
        combo = standing(control);
        if (!combo || combo->property("currentIndex").toInt() != index)
            return refused(control, "does not show its entry again");
        return true;
    }

    // A control that its own change switched off (its enable condition
    // reads its own field) cannot be changed back in the dialog: its value
    // goes back through the tune. One that is gone from the dialog fails.
    bool putBack(const Control &control, const std::function<void()> &restore)
    {
        // Tested before the value is restored, since restoring could bring a missing control back
        // and hide the failure.
        if (!present(control))
            return refused(control, "is gone after its change");
        restore();
        return settled();
    }

    bool present(const Control &control) const { return standing(control) != nullptr; }

    // The array element the value row of the control edits, or -1.
    int rowElement(const Control &control) const
    {
        // The name is compared first, so the counter advances only for items of the same name.
        // Climbing from the item to its row then tells whether the row stands for a single array
        // element.
        int seen = 0;
        int element = -1;
        collect(view(), [&](QQuickItem *item) {
            if (item->objectName() != control.name || seen++ != control.occurrence)
                return;
            for (const QQuickItem *it = item; it; it = it->parentItem()) {
                if (it->objectName() == QLatin1String("dialogField")) {
                    if (it->property("elementRow").toBool())
                        element = it->property("elementIndex").toInt();
                    return;
                }
            }
        });
        return element;
    }

    // Whether the drop-down lists the value among its entries.
    static bool offers(const QQuickItem *combo, const QVariant &value)
    {
        // The model reaches C++ as a JavaScript value, hence the conversion. Entries are matched
        // by their stored value and not by their position in the list.
        const QVariantList entries = combo->property("model").value<QJSValue>().toVariant().toList();
        for (const QVariant &entry : entries) {
            if (entry.toMap().value(QStringLiteral("index")) == value)
                return true;
        }
        return false;
    }

    bool walkCheck(const Control &control, QQuickItem *check)
    {
        const QString field = fieldOf(control.name);
        const QVariant before = tuneValue(field);
        const bool checked = check->property("checked").toBool();
        press(check, Qt::Key_Space);
        if (!waitFor([&] { return tuneValue(field) != before; }))
            return refused(control, "did not change the tune");
        if (!settled())
            return false;
        check = find(control);
        if (!check)
            return putBack(control, [&] { m_app.setTuneFieldValue(field, before.toDouble()); });
        press(check, Qt::Key_Space);
        if (!waitFor([&] { return tuneValue(field) == before; }))
            return refused(control, "did not change back");
        if (!settled())
            return false;
        // The tune was compared above. This confirms that the box itself has followed it back.
        check = standing(control);
        if (!check || check->property("checked").toBool() != checked)
            return refused(control, "does not show its state again");
        return true;
    }

    // The first radio button of the field that is not chosen, then the one
    // that was.
    bool walkRadio(const Control &control, QQuickItem *radio)
    {
        if (radio->property("checked").toBool())
            return true; // its field is walked from a button not chosen
        const QString field = fieldOf(control.name);
        const QVariant before = tuneValue(field);
        // The name of the button that stands for the old value. If the field holds 1, the buttons
        // for 0 and 2 are each walked, and both go back through "dialogRadio:field:1".
        const Control back{kRadio + field + QLatin1Char(':') + before.toString(), 0};
        press(radio, Qt::Key_Space);
        if (!waitFor([&] { return tuneValue(field) != before; }))
            return refused(control, "did not change the tune");
        if (!settled())
            return false;
        // The button must be enabled as well as shown, because it is about to be pressed. Unlike
        // the other kinds, a radio field is not restored through the tune when the way back is
        // closed.
        QQuickItem *chosen = find(back);
        if (!chosen)
            return refused(control, "left no way back");
        press(chosen, Qt::Key_Space);
        if (!waitFor([&] { return tuneValue(field) == before; }))
            return refused(control, "did not change back");
        return settled();
    }

    // The row's description of its field, as the view holds it.
    static QVariantMap rowInfo(const QQuickItem *item)
    {
        for (const QQuickItem *it = item; it; it = it->parentItem()) {
            if (it->objectName() == QLatin1String("dialogField"))
                return it->property("info").value<QJSValue>().toVariant().toMap();
        }
        return {};
    }

    // A value of the field's other bound typed and Return, then the text it
    // showed before typed and Return.
    bool walkValue(const Control &control, QQuickItem *box)
    {
        if (box->property("readOnly").toBool())
            return true;
        const QString shown = box->property("text").toString();
        const QVariantMap info = rowInfo(box);
        QString typed;
        // A stored value outside the field's limits cannot be typed back:
        // the field then keeps showing the value typed first.
        bool typedBack = true;
        if (info.value(QStringLiteral("isString")).toBool()) {
            // Two words are needed so that the typed text differs from a box that already shows
            // "walk".
            typed = shown == QLatin1String("walk") ? QStringLiteral("step") : QStringLiteral("walk");
        } else {
            const double low = info.value(QStringLiteral("min"), 0.0).toDouble();
            const double high = info.value(QStringLiteral("max"), 1.0).toDouble();
            const double value = info.value(QStringLiteral("value")).toDouble();
            // With limits 0 and 100, a value of 40 types 0 and a value of 0 types 100. A value of
            // 120 also types 0, but lies outside the limits and so clears typedBack.
            typed = QString::number(value != low ? low : high, 'g', 12);
            typedBack = value >= low && value <= high;
        }
        if (!typeInto(control, box, typed))
            return false;
        if (!settled())
            return false;
        box = find(control);
        if (!box) {
            const QString field = fieldOf(control.name);
            const QVariant value = info.value(QStringLiteral("value"));
            return putBack(control, [&] {
                // The array case comes first because such a row stands for one element, and the
                // value must go back to that element. Text goes back as the string the box showed,
                // and other fields as the number in the description read before the change.
                if (rowElement(control) >= 0)
                    m_app.setArrayElement(field, rowElement(control), value.toDouble());
                else if (info.value(QStringLiteral("isString")).toBool())
                    m_app.setTuneFieldString(field, shown);
                else
                    m_app.setTuneFieldValue(field, value.toDouble());
            });
        }
        // Read before the old text is typed. In the example of 120 with limits 0 and 100, the box
        // must still show what it showed after the 0 was entered.
        const QString expected = typedBack ? shown : box->property("text").toString();
        if (!typeInto(control, box, shown))
            return false;
        if (!settled())
            return false;
        box = standing(control);
        if (!box)
            return refused(control, "is gone after its change back");
        if (box->property("text").toString() != expected) {
            return fail(QStringLiteral("%1 (%2): %3 #%4 shows \"%5\" after \"%6\" was typed back (the tune holds %7; %8)")
                            .arg(m_dialog, m_pass, control.name)
                            .arg(control.occurrence)
                            .arg(box->property("text").toString(), shown,
                                 tuneValue(fieldOf(control.name)).toString(), m_app.statusMessage()));
        }
        return true;
    }

    // Selecting everything first makes the new text replace the old instead of joining it. Empty
    // text cannot be typed, so the selection is deleted instead.
    bool typeInto(const Control &control, QQuickItem *box, const QString &text)
    {
        press(box, Qt::Key_A, Qt::ControlModifier);
        if (text.isEmpty())
            press(box, Qt::Key_Delete);
        else
            press(box, 0, Qt::NoModifier, text);
        // Compared before Return, while the box still holds the raw input. Afterwards the row may
        // show the value in its own format.
        if (box->property("text").toString() != text) {
            return fail(QStringLiteral("%1 (%2): %3 #%4 shows \"%5\" after \"%6\" was typed")
                            .arg(m_dialog, m_pass, control.name)
                            .arg(control.occurrence)
                            .arg(box->property("text").toString(), text));
        }
        // The write is made on Return; the change back and its check show
        // whether the row followed it.
        press(box, Qt::Key_Return);
        return true;
    }

    // With VL_WALK_EVIDENCE_DIR set, a grab of the window after the change
    // of each drop-down of the dialogs VL_DIALOG_WALK_SHOTS names.
    void grab(const QString &field)
    {
        if (m_evidence.isEmpty() || !m_shots.contains(m_dialog))
            return;
        QQuickItem *shown = view();
        // Gives all pictures one size. The view settles at the new size before the picture is
        // taken.
        if (shown && shown->window() && shown->window()->size() != QSize(1280, 800)) {
            shown->window()->resize(1280, 800);
            settled();
        }
        // The pass is part of the name, so the offline and the connected picture of the same field
        // do not share one.
        if (shown && shown->window())
            UiDriver::grabPng(m_evidence, shown->window(), m_dialog + QLatin1Char('-') + field + QLatin1Char('-') + m_pass);
    }

    AppController &m_app;
    ThemeController &m_theme;
    UiDriver m_driver;
    QString m_evidence;
    QStringList m_shots;
    QStringList m_dialogs;
    QString m_dialog;
    // Goes into the failure messages and picture names to tell the two passes apart.
    QString m_pass;
    int m_changed = 0;
};

} // namespace

// Each call builds its own walk, so no counts or dialog names carry over from an earlier one.
bool dialogWalkSmoke(SmokeContext &context)
{
    return DialogWalk(context).run();
}
