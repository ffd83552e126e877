/*
 * Sends mouse and key events to the real main window over a page of four readouts made for the
 * purpose, and compares the selection, positions and properties that result. run() takes the
 * canvas phase through both views; the properties dialog and the gauge templates are tested inside
 * the pass over the "dashboard" view. The steps form one chain: each relies on the positions,
 * sizes and selection left by the one before, so a changed drag alters the numbers expected
 * further down. The dashboard is reloaded between steps so that the values compared are those that
 * were saved.
 */
#include "selftest/dashboard/DashboardSelectionSmoke.h"

#include "appcontroller/AppController.h"
#include "dashboard/DashboardController.h"
#include "project/ProjectManager.h"
#include "selftest/FullRunHelpers.h"
#include "selftest/UiDriver.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// How many rounds of event processing follow an input before its effect is read.
constexpr int kRounds = 5;

// Holds the state that the phases hand on: the ids of the four widgets, the view's items found for
// the current pass, and the dialog's fields found at its last opening.
class DashboardSelection
{
public:
    DashboardSelection(AppController &app, QQuickWindow *window)
        : m_app(app), m_dashboard(*app.dashboard()), m_window(window), m_driver(mainHelpers(true, "smoke: "))
    {
    }

    bool run()
    {
        // A plain window of a fixed size comes first, since a maximised or full-screen one would
        // not take the size asked for.
        m_window->setVisibility(QWindow::Windowed);
        m_window->resize(1280, 720);
        for (const char *kind : {"dash", "dashboard"}) {
            m_kind = QString::fromLatin1(kind);
            if (!canvasPhase())
                return false;
        }
        smokeLine(QStringLiteral("dashboard marquee, group drag, modifiers, locks, resize and persistence OK"));
        return true;
    }

private:
    static void pump() { UiDriver::pumpEvents(kRounds); }

    // Takes canvas units, the same in which widget positions are stored, so the tests can aim at a
    // widget whatever the size of the view.
    void canvasMouseEvent(QEvent::Type type, Qt::KeyboardModifiers modifiers, double x, double y,
                          Qt::MouseButton button = Qt::LeftButton)
    {
        // Scales from canvas units to the pointer item: if the item is half as wide as the canvas,
        // canvas x 100 becomes 50 in the item.
        const QPointF local(x * m_pointer->width() / m_dashboard.canvasWidth(),
                            y * m_pointer->height() / m_dashboard.canvasHeight());
        const QPointF scene = m_pointer->mapToScene(local);
        const auto whole = [](double v) {
            // Converting a double beyond the range of int is undefined in C++, so the rounded
            // value is clamped first.
            return int(std::clamp(std::round(v), double(std::numeric_limits<int>::min()),
                                  double(std::numeric_limits<int>::max())));
        };
        const QPointF global = QPointF(m_window->mapToGlobal(QPoint(whole(scene.x()), whole(scene.y()))));
        const bool move = type == QEvent::MouseMove;
        const bool release = type == QEvent::MouseButtonRelease;
        // Follows Qt's rules for mouse events: a move names no button of its own but lists the
        // held one, and a release names its button while none is held any more. sendEvent()
        // delivers at once; the pump afterwards lets the view react.
        QMouseEvent event(type, scene, scene, global, move ? Qt::NoButton : button,
                          release ? Qt::NoButton : Qt::MouseButtons(button), modifiers,
                          QPointingDevice::primaryPointingDevice());
        QCoreApplication::sendEvent(m_window, &event);
        pump();
    }

    void press(double x, double y, Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        canvasMouseEvent(QEvent::MouseButtonPress, m, x, y);
    }
    void moveTo(double x, double y) { canvasMouseEvent(QEvent::MouseMove, Qt::NoModifier, x, y); }
    void release(double x, double y, Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        canvasMouseEvent(QEvent::MouseButtonRelease, m, x, y);
    }
    void click(double x, double y, Qt::KeyboardModifiers m)
    {
        press(x, y, m);
        release(x, y, m);
    }
    // The single move goes straight to the end point, and the release there ends the drag.
    void drag(double x1, double y1, double x2, double y2)
    {
        press(x1, y1);
        moveTo(x2, y2);
        release(x2, y2);
    }

    QStringList selection() const { return UiDriver::readSelectedWidgetIds(m_view); }

    bool widgetIsAt(int index, double x, double y) const
    {
        const QVariantMap widget = m_dashboard.widgetById(m_ids.value(index));
        // Compared exactly, without a tolerance: the expected positions are whole canvas units.
        return widget.value(QStringLiteral("x")).toDouble() == x && widget.value(QStringLiteral("y")).toDouble() == y;
    }

    bool positions(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4) const
    {
        return widgetIsAt(0, x1, y1) && widgetIsAt(1, x2, y2) && widgetIsAt(2, x3, y3) && widgetIsAt(3, x4, y4);
    }

    // Builds the starting state: four 80 x 80 readouts at y 100 with their left edges at 100, 300,
    // 500 and 800, the third one locked. Each pass gets new widgets, so the old ids are dropped
    // first.
    bool fixture()
    {
        m_app.showView(m_kind);
        m_startPage = m_dashboard.activePageIndex();
        m_dashboard.addPage(QStringLiteral("Selection smoke"));
        m_ids.clear();
        for (const double x : {100.0, 300.0, 500.0, 800.0}) {
            const QString id = m_dashboard.addWidget(QStringLiteral("Readout"), QStringLiteral("RPMValue"));
            m_dashboard.moveWidget(id, x, 100);
            m_dashboard.resizeWidget(id, 80, 80);
            m_ids << id;
        }
        m_dashboard.setWidgetLocked(m_ids.value(2), true);
        m_app.clearTextView();
        m_dashboard.setEditMode(true);
        pump();
        // Looked up on each pass, after the view is shown and edit mode is on, because the two
        // views need not share these items.
        m_view = m_driver.findItem(m_window->contentItem(), QStringLiteral("dashboardView"));
        m_pointer = m_driver.findItem(m_window->contentItem(), QStringLiteral("dashboardEditPointer"));
        return (m_view && m_pointer) || checkFailed(QStringLiteral("dashboard selection (%1 view)").arg(m_kind));
    }

    bool canvasPhase()
    {
        if (!fixture())
            return false;
        // The marquee spans x 80 to 590 and y 80 to 220, which holds the first three widgets (the
        // third ends at 580) and misses the fourth at 800. The locked widget is selected as well.
        drag(80, 80, 590, 220);
        if (selection().size() != 3)
            return failWith(QStringLiteral("marquee selected %1 widgets in %2, expected 3")
                                .arg(selection().size())
                                .arg(m_kind));
        // The press lands in the middle of the first selected widget, so it drags the group and
        // starts no new marquee.
        press(140, 140);
        moveTo(240, 190);
        // During the drag only the preview offset changes: the pointer has gone from 140 to 240,
        // which is 100, while the stored position is still 100, 100 until the release.
        if (m_pointer->property("deltaX").toDouble() != 100.0 || !widgetIsAt(0, 100, 100))
            return checkFailed(QStringLiteral("group move preview in %1").arg(m_kind));
        UiDriver::grabPng(layoutEvidenceDir(), m_window, m_kind + QStringLiteral("-group-drag"));
        release(240, 190);
        // The first two widgets move by 100 and 50. The third is selected but locked and stays at
        // 500, 100; the fourth was not selected.
        if (!positions(200, 150, 400, 150, 500, 100, 800, 100))
            return failWith(QStringLiteral("group drag/locked widget positions wrong in %1").arg(m_kind));
        // The second widget now covers x 400 to 480 and y 150 to 230, so the Ctrl click hits it
        // and takes it out of the selection. The Shift click adds the fourth, which leaves the
        // first, third and fourth.
        click(440, 190, Qt::ControlModifier);
        click(840, 140, Qt::ShiftModifier);
        const QStringList additive = selection();
        if (additive.size() != 3 || additive.contains(m_ids.value(1)) || !additive.contains(m_ids.value(3)))
            return checkFailed(QStringLiteral("additive clicks in %1").arg(m_kind));
        // The pointer asks for a shift of -250, which would put the first widget at x -50. The
        // whole group is held to -200 instead: the first goes to 0 and the fourth from 800 to 600,
        // so their distance is kept. The second is no longer selected and the third is locked.
        drag(240, 190, -10, 190);
        if (!positions(0, 150, 400, 150, 500, 100, 600, 100))
            return checkFailed(QStringLiteral("clamped group move in %1").arg(m_kind));
        // Reads the dashboard back from the project, so the positions compared next are the saved
        // ones.
        m_dashboard.loadProject();
        pump();
        if (!positions(0, 150, 400, 150, 500, 100, 600, 100))
            return checkFailed(QStringLiteral("dashboard positions after a reload in %1").arg(m_kind));
        // The first widget ends at 80, 230, so the press at 78, 228 is on its lower right corner.
        // The 40 units to the right make its width 120, and the later clicks on this widget count
        // on the new size.
        drag(78, 228, 118, 248);
        if (m_dashboard.widgetById(m_ids.value(0)).value(QStringLiteral("width")).toDouble() != 120.0)
            return failWith(QStringLiteral("resize handle blocked by selection overlay"));
        // The template phase runs only if the properties phase passed, since it uses the same
        // dialog and widget.
        if (m_kind == QLatin1String("dashboard") && (!propertiesPhase() || !predefinedGaugePhase()))
            return false;
        // A press, move and release on one spot far from all widgets must act as a click on the
        // empty canvas and clear the selection.
        drag(1000, 600, 1000, 600);
        if (!selection().isEmpty())
            return checkFailed(QStringLiteral("empty-canvas click in %1").arg(m_kind));
        // Drawn from lower right to upper left, so the corners have to be put in order by the
        // view. The area x 390 to 490, y 140 to 240 holds only the second widget, at 400 to 480
        // and 150 to 230.
        drag(490, 240, 390, 140);
        if (selection() != QStringList{m_ids.value(1)})
            return checkFailed(QStringLiteral("reversed marquee in %1").arg(m_kind));
        m_dashboard.setEditMode(false);
        pump();
        if (!selection().isEmpty())
            return checkFailed(QStringLiteral("selection after edit mode in %1").arg(m_kind));
        // The test page goes and the earlier page is shown again, so the next pass starts from the
        // pages that were there before.
        m_dashboard.removePage(m_dashboard.activePageIndex());
        m_dashboard.setActivePageIndex(m_startPage);
        pump();
        return true;
    }

    // ---- the widget properties dialog's channel field ------------------------

    QString channelOf(int index) const
    {
        return m_dashboard.widgetById(m_ids.value(index)).value(QStringLiteral("channel")).toString();
    }
    QString fieldText() const { return m_channelField->property("editText").toString(); }
    // Each opening makes the dialog's rows anew, those of the last opening
    // gone first: the channel field and Apply are looked up again.
    bool openFor(int index)
    {
        // Objects handed to deleteLater() still exist until such deletions are processed, and a
        // search by name could find one of them instead of the new row.
        flushDeferredDeletes();
        if (!m_driver.invokeOpenFor(m_dialog, m_ids.value(index)))
            return false;
        m_channelField = findObjectBelow(m_dialog, QStringLiteral("widgetChannelField"));
        m_apply = findObjectBelow(m_dialog, QStringLiteral("applyWidgetProperties"));
        return m_channelField && m_apply;
    }
    // Closes without Apply, so text typed since the opening must not reach the widget.
    void closeDialog()
    {
        UiDriver::invokeNamed(m_dialog, "close");
        pump();
    }
    // Emits the button's signal directly, so the result does not depend on where the button lies
    // in the window.
    void apply()
    {
        UiDriver::invokeNamed(m_apply, "clicked");
        pump();
    }

    // Expects the first two widgets to still have the channel "RPMValue" given by fixture(). It
    // leaves the first one on "coolant" and the second unchanged, which the last check needs to
    // tell the two apart.
    bool propertiesPhase()
    {
        m_dialog = findObjectBelow(m_view, QStringLiteral("widgetPropertiesDialog"));
        if (!m_dialog)
            return failWith(QStringLiteral("properties dialog missing"));
        if (!openFor(0))
            return checkFailed(QStringLiteral("properties dialog openFor"));
        if (fieldText() != QLatin1String("RPMValue"))
            return failWith(QStringLiteral("properties did not load the widget channel"));
        UiDriver::grabPng(layoutEvidenceDir(), m_window, QStringLiteral("widget-current-channel"));
        // Apply without an edit must write back the same channel and not, for instance, an empty
        // one.
        apply();
        if (channelOf(0) != QLatin1String("RPMValue"))
            return checkFailed(QStringLiteral("unchanged Apply kept the channel"));
        openFor(0);
        // The field is a combo box whose text editor is its content item; that item has to take
        // the keys, so it is checked to be enabled and writable.
        auto *editor = qobject_cast<QQuickItem *>(m_channelField->property("contentItem").value<QObject *>());
        if (!editor || !editor->isEnabled() || editor->property("readOnly").toBool())
            return checkFailed(QStringLiteral("channel field editor writable"));
        editor->forceActiveFocus();
        // Ctrl+A selects the old text so that the typed word replaces it; otherwise the field
        // would end up with both.
        pressKeyOnly(m_window, Qt::Key_A, Qt::ControlModifier);
        pressKeyOnly(m_window, 0, Qt::NoModifier, QStringLiteral("coolant"));
        if (fieldText() != QLatin1String("coolant"))
            return failWith(QStringLiteral("typing did not edit the channel"));
        apply();
        m_dashboard.loadProject();
        pump();
        if (channelOf(0) != QLatin1String("coolant"))
            return checkFailed(QStringLiteral("typed channel after a reload"));
        openFor(0);
        if (fieldText() != QLatin1String("coolant"))
            return checkFailed(QStringLiteral("reopened channel field"));
        // Written straight into the field and then dropped by closing; the next opening has to
        // show the saved "coolant" again.
        m_channelField->setProperty("editText", QStringLiteral("uncommitted_channel"));
        closeDialog();
        openFor(0);
        if (fieldText() != QLatin1String("coolant"))
            return checkFailed(QStringLiteral("channel text left at closing was kept"));
        closeDialog();
        // The dialog was last used for the first widget, so "RPMValue" here shows that its field
        // follows the widget it is opened for.
        openFor(1);
        if (fieldText() != QLatin1String("RPMValue"))
            return checkFailed(QStringLiteral("properties dialog on another widget"));
        closeDialog();
        return true;
    }

    // ---- the predefined gauge templates -------------------------------------

    QVariantMap w1() const { return m_dashboard.widgetById(m_ids.value(0)); }

    // A count below zero means no decimals: -1 gives 0, while 2 stays 2.
    static int expectedDigits(const vl::ini::IniGauge &gauge) { return std::max(0, int(gauge.ValueDigits)); }

    // A template replaces the channel, title, range, units and decimals, but must leave the place
    // and the type of the widget alone. The caller passes the widget's properties from before the
    // template was applied.
    bool templateCarried(const vl::ini::IniGauge &gauge, const QVariantMap &before) const
    {
        const QVariantMap now = w1();
        return now.value(QStringLiteral("channel")).toString() == gauge.Channel
            && now.value(QStringLiteral("title")).toString() == gauge.Title
            && now.value(QStringLiteral("min")).toDouble() == gauge.Min
            && now.value(QStringLiteral("max")).toDouble() == gauge.Max
            && now.value(QStringLiteral("units")).toString() == gauge.Units
            && now.value(QStringLiteral("decimalPlaces")).toInt() == expectedDigits(gauge)
            && now.value(QStringLiteral("x")) == before.value(QStringLiteral("x"))
            && now.value(QStringLiteral("widgetType")) == before.value(QStringLiteral("widgetType"));
    }

    // Tries one gauge without value digits and one with some; a definition that lacks either kind
    // fails. The widget is set to 5 decimals beforehand, so a template that leaves the number
    // alone is noticed, above all where it should become 0.
    bool decimalPlaces(const std::vector<const vl::ini::IniGauge *> &gauges)
    {
        for (const bool positive : {false, true}) {
            const auto found = std::find_if(gauges.begin(), gauges.end(), [positive](const vl::ini::IniGauge *g) {
                return (g->ValueDigits > 0) == positive;
            });
            if (found == gauges.end())
                return checkFailed(QStringLiteral("a gauge with %1 value digits").arg(positive ? "some" : "no"));
            m_dashboard.applyWidgetProperties(m_ids.value(0), {{QStringLiteral("decimalPlaces"), 5}});
            if (!m_dashboard.applyPredefinedGauge(m_ids.value(0), (*found)->Name))
                return checkFailed(QStringLiteral("applying gauge %1").arg((*found)->Name));
            m_dashboard.loadProject();
            if (w1().value(QStringLiteral("decimalPlaces")).toInt() != expectedDigits(**found))
                return checkFailed(QStringLiteral("decimal places of gauge %1").arg((*found)->Name));
        }
        return true;
    }

    // Takes the first gauge for each distinct unit, so a large definition does not repeat the same
    // case. The units are set to "C" beforehand; a gauge with empty units must clear that text and
    // not leave it standing.
    bool units(const std::vector<const vl::ini::IniGauge *> &gauges)
    {
        QSet<QString> seen;
        bool percent = false;
        for (const vl::ini::IniGauge *gauge : gauges) {
            if (seen.contains(gauge->Units))
                continue;
            seen.insert(gauge->Units);
            m_dashboard.applyWidgetProperties(m_ids.value(0), {{QStringLiteral("units"), QStringLiteral("C")}});
            if (!m_dashboard.applyPredefinedGauge(m_ids.value(0), gauge->Name))
                return checkFailed(QStringLiteral("applying gauge %1").arg(gauge->Name));
            m_dashboard.loadProject();
            if (w1().value(QStringLiteral("units")).toString() != gauge->Units)
                return failWith(QStringLiteral("preset %1 retained stale units").arg(gauge->Name));
            if (gauge->Units != QLatin1String("%"))
                continue;
            percent = true;
            pump();
            // Items waiting to be deleted after the reload go first, so that the search by name
            // finds the readout now on screen.
            flushDeferredDeletes();
            QQuickItem *text =
                m_driver.findItem(m_window->contentItem(), QStringLiteral("readoutUnits:") + m_ids.value(0));
            if (!text || text->property("text").toString() != QLatin1String("%"))
                return checkFailed(QStringLiteral("readout units text \"%\""));
            UiDriver::grabPng(layoutEvidenceDir(), m_window, QStringLiteral("preset-percent-units"));
        }
        // The run needs at least one gauge in "%", as the check of the text on screen is made only
        // for that unit.
        return percent || checkFailed(QStringLiteral("a gauge with the units \"%\""));
    }

    bool predefinedGaugePhase()
    {
        // The gauges collected below are pointers into this definition, which the project manager
        // owns, so it has to stay loaded until the phase ends.
        const vl::ini::IniFile *definition = m_app.projectManager().definition.get();
        std::vector<const vl::ini::IniGauge *> gauges;
        if (definition) {
            for (const auto &[name, gauge] : definition->Gauges)
                gauges.push_back(&gauge);
        }
        if (gauges.empty())
            return failWith(QStringLiteral("predefined gauge phase needs a definition with gauges"));
        const vl::ini::IniGauge &first = *gauges.front();
        const QVariantMap before = w1();
        // After the resize the first widget covers x 0 to 120 from y 150 down, so the right click
        // at 40, 190 falls on it and opens its menu.
        canvasMouseEvent(QEvent::MouseButtonPress, Qt::NoModifier, 40, 190, Qt::RightButton);
        canvasMouseEvent(QEvent::MouseButtonRelease, Qt::NoModifier, 40, 190, Qt::RightButton);
        QObject *menu = findObjectBelow(m_view, QStringLiteral("dashboardWidgetMenu"));
        if (!menu || !menu->property("visible").toBool())
            return failWith(QStringLiteral("predefined gauge context action missing"));
        // Indexes count from 0, so the submenu has to be the second entry of the menu. The Right
        // key then opens it as a user would; an entry put in before it changes this number.
        menu->setProperty("currentIndex", 1);
        pressKeyOnly(m_window, Qt::Key_Right, Qt::NoModifier);
        QObject *categories = findObjectBelow(m_view, QStringLiteral("predefinedGaugesMenu"));
        if (!categories || !categories->property("visible").toBool())
            return failWith(QStringLiteral("predefined categories submenu did not open"));
        // A category makes its entries when it first shows; make them all.
        for (QObject *category : categories->findChildren<QObject *>()) {
            // indexOfMethod() gives -1 for the many descendants without such a method, and those
            // are passed over.
            if (category->metaObject()->indexOfMethod("makePending()") >= 0)
                UiDriver::invokeNamed(category, "makePending");
        }
        QObject *entry = findObjectBelow(m_view, QStringLiteral("predefinedGauge:") + first.Name);
        if (!entry)
            return failWith(QStringLiteral("predefined gauge context action missing"));
        UiDriver::grabPng(layoutEvidenceDir(), m_window, QStringLiteral("predefined-gauge-categories"));
        UiDriver::invokeNamed(categories, "close");
        // The lists of all categories together must be as long as the definition's list of gauges;
        // one gauge left out or listed twice changes the sum, for example 41 against 40.
        qsizetype templates = 0;
        for (const QVariant &category : m_dashboard.predefinedGaugeCategories())
            templates += category.toMap().value(QStringLiteral("gauges")).toList().size();
        if (templates != qsizetype(gauges.size()))
            return checkFailed(QStringLiteral("template count %1 of %2 gauges").arg(templates).arg(gauges.size()));
        // The entry found above is triggered by its signal, which works although its submenu has
        // already been closed.
        UiDriver::invokeNamed(entry, "triggered");
        UiDriver::invokeNamed(menu, "close");
        pump();
        m_dashboard.loadProject();
        pump();
        if (!templateCarried(first, before))
            return failWith(QStringLiteral("predefined gauge did not persist correctly"));
        if (!decimalPlaces(gauges) || !units(gauges))
            return false;
        // The checks before left the widget with some other gauge, so the first template is
        // applied again to make the expected channel known. The menu is then opened and closed
        // once more before the dialog is tried.
        m_dashboard.applyPredefinedGauge(m_ids.value(0), first.Name);
        pump();
        UiDriver::invokeNamed(menu, "open");
        pump();
        UiDriver::invokeNamed(menu, "close");
        pump();
        if (!openFor(0) || fieldText() != first.Channel)
            return checkFailed(QStringLiteral("properties dialog after a template"));
        closeDialog();
        smokeLine(QStringLiteral("widget channel typing/reopen/cancel and %1 categorized gauge templates OK")
                      .arg(templates));
        return true;
    }

    AppController &m_app;
    DashboardController &m_dashboard;
    QQuickWindow *m_window;
    UiDriver m_driver;
    QString m_kind;
    // The ids in the order of creation, which is also left to right: index 2 is the locked widget,
    // and index 0 the one that the dialog and template phases change.
    QStringList m_ids;
    int m_startPage = 0; // the page shown before the check's own page
    // None of these pointers owns its object. The view and pointer items are found again on each
    // pass, the channel field and the Apply button at each opening of the dialog.
    QQuickItem *m_view = nullptr;
    QQuickItem *m_pointer = nullptr;
    QObject *m_dialog = nullptr;
    QObject *m_channelField = nullptr;
    QObject *m_apply = nullptr;
};

} // namespace

bool dashboardSelectionSmoke(SmokeContext &context)
{
    // Without a window there is nothing to send events to, so the scenario fails here before the
    // class, which uses the pointer unchecked, is made.
    QQuickWindow *window = firstQuickWindow();
    if (!window)
        return checkFailed(QStringLiteral("dashboard selection (main window)"));
    DashboardSelection scenario(context.app, window);
    return scenario.run();
}
