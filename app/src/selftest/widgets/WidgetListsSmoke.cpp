/*
 * Builds a channel list and a scalar list through their selector dialog, edits scalars through the
 * in-place editor, and checks the values and texts that come out. Live inputs are injected as
 * overrides and table and curve contents are written to the tune, so each expected result can be
 * worked out by hand. The steps run in a fixed order and stop at the first failure. The channel
 * rows saved by the dialog serve later as lookup requests and as the reference after a reopen. The
 * injected values are cleared when the scenario object goes.
 */
#include "selftest/widgets/WidgetListsSmoke.h"

#include "appcontroller/AppController.h"
#include "dashboard/DashboardController.h"
#include "ini/IniFile.h"
#include "project/ProjectManager.h"
#include "selftest/UiDriver.h"
#include "session/CommsController.h"

#include <QColor>
#include <QDir>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>

#include <cmath>
#include <cstdio>

namespace {

// These names must exist in the project's definition; writeLookupFixture() fails when the table or
// the curve is not there.
const QString kTableId = QStringLiteral("boostTableTbl");
const QString kCurveId = QStringLiteral("brakeForceCurve");
// The channel that feeds the curve. It is never typed into the dialog: choosing the curve has to
// fill it in, which checkSavedOrder() verifies.
const QString kCurveInput = QStringLiteral("transBrakePressure");
constexpr double kLookupTolerance = 0.01;
constexpr int kChannelRowWaitMs = 180;
constexpr int kLookupWaitMs = 200;
constexpr int kStepWaitMs = 100;

// 20 ms slices with 5 ms sleeps; key presses without release, 8 ms apart;
// lines with the scenario's prefix. Clicks are stamped by the scenario's
// own counter (see WidgetLists::clickItem).
HelperSet widgetListHelpers()
{
    HelperSet set;
    set.waitSliceMs = 20;
    set.waitSleepMs = 5;
    set.settleMs = 0;
    set.pressHoldMs = 25;
    set.afterClickMs = 70;
    set.keyRelease = false;
    set.afterKeyMs = 8;
    set.failurePrefix = "widget lists: ";
    return set;
}

// Plain notation without an exponent, so fixed(1500, 2) is "1500.00" and can be compared with what
// a row shows.
QString fixed(double value, int digits)
{
    return QString::number(value, 'f', digits);
}

// One lookup case: x and y are the live values on the table's axes, curveInput the one on the
// curve's, and the last two are the results expected from them.
struct Lookup {
    double x;
    double y;
    double curveInput;
    double table;
    double curve;
};

// Carries the widget ids, the saved rows and the fixture's sizes from step to step. It refers to
// the application in the context, which must outlive it because the destructor still uses it.
class WidgetLists
{
public:
    // Dereferences the dashboard pointer, so the controller must exist already.
    explicit WidgetLists(SmokeContext &context)
        : m_app(context.app), m_dashboard(*context.app.dashboard()), m_driver(widgetListHelpers())
    {
    }

    // Every way out, exceptions included, leaves no injected live value.
    ~WidgetLists() { clearOverrides(); }

    // A copy's destructor would clear the overrides while the other object was still relying on
    // them.
    WidgetLists(const WidgetLists &) = delete;
    WidgetLists &operator=(const WidgetLists &) = delete;

    // Each step prints its own reason before it returns false. selectChannels() leaves the dialog
    // open for editRowProperties(), and the lookups need the rows saved by checkSavedOrder(), so
    // the order cannot be changed freely.
    bool run()
    {
        m_app.setWorkOffline(true);
        wait(kStepWaitMs);
        if (!placeLists() || !findWindow() || !selectChannels() || !editRowProperties() || !checkSavedOrder()
            || !cancelKeepsRows() || !liveRowValues() || !writeLookupFixture() || !lookups() || !authorScalars()
            || !editScalars() || !saveAndReopen() || !checkAfterReopen() || !evidence())
            return false;
        std::fprintf(stderr, "widget lists: real selection, row properties/order/cancel, warnings, "
                             "interpolation/clamping, scalar/string/bitfield edits and save/reopen passed\n");
        return true;
    }

private:
    // ---- helpers -------------------------------------------------------------

    bool fail(const char *reason) const
    {
        m_driver.reportFailure(QLatin1String(reason));
        return false;
    }

    void wait(int ms) const { m_driver.waitMs(ms); }

    vl::project::ProjectManager &project() { return m_app.projectManager(); }

    void setOverrides(const QHash<QString, double> &values)
    {
        m_app.commsController()->liveData().setValueOverrides(values);
    }

    // Runs from the destructor on every way out, so a missing controller is tolerated here, unlike
    // in setOverrides().
    void clearOverrides()
    {
        if (CommsController *comms = m_app.commsController())
            comms->liveData().clearValueOverrides();
    }

    // Searches only the dashboard's window and finds nothing until findWindow() has set it.
    QQuickItem *find(const QString &name) const
    {
        return m_window ? m_driver.findItem(m_window->contentItem(), name) : nullptr;
    }

    // A missing item gives a visible marker and not an empty text. Otherwise the check for an
    // emptied string scalar would also pass when the row had vanished.
    QString textOf(const QString &name) const
    {
        QQuickItem *item = find(name);
        return item ? item->property("text").toString() : QStringLiteral("<missing>");
    }

    // For prefix "widgetScalarRow:", a widget id and row 0 the name is "widgetScalarRow:<id>:0".
    // Rows count from 0.
    static QString rowName(const char *prefix, const QString &id, int row)
    {
        return QLatin1String(prefix) + id + QLatin1Char(':') + QString::number(row);
    }

    // A click at the item's centre through the window system, so that Qt's
    // own double-click detection applies: each click steps the counter by
    // 100, the release is stamped 30 after the press.
    bool clickItem(QQuickItem *item, Qt::MouseButton button = Qt::LeftButton)
    {
        if (!item || !item->window())
            return false;
        QQuickWindow *window = item->window();
        const QPointF centre = item->mapToScene(QPointF(0.5 * item->width(), 0.5 * item->height()));
        // Two clicks in a row on one item are thus 100 apart in event time, close enough for a
        // double click. Callers that need a fresh single click add 1000 first.
        m_eventTime += 100;
        m_driver.sendMouse(window, centre, button, button, QEvent::MouseButtonPress, m_eventTime);
        wait(25);
        m_driver.sendMouse(window, centre, Qt::NoButton, button, QEvent::MouseButtonRelease, m_eventTime + 30);
        wait(70);
        return true;
    }

    bool clickNamed(const QString &name) { return clickItem(find(name)); }

    QObject *listDialog() const
    {
        QQuickItem *view = find(QStringLiteral("dashboardView"));
        return view ? view->findChild<QObject *>(QStringLiteral("widgetListDialog")) : nullptr;
    }

    // Tells whether Apply was accepted: the dialog closes on success and stays open when a value
    // is refused.
    bool listDialogVisible() const
    {
        QObject *dialog = listDialog();
        return dialog && dialog->property("visible").toBool();
    }

    // Right-clicks the widget, presses the selection entry of its menu and reports whether the
    // dialog is open.
    bool openListSelector(const QString &id)
    {
        // Sets the right click well apart in time from whatever was clicked before.
        m_eventTime += 1000;
        if (!clickItem(find(QStringLiteral("dashboardWidget:") + id), Qt::RightButton))
            return false;
        QQuickItem *view = find(QStringLiteral("dashboardView"));
        QObject *menu = view ? view->findChild<QObject *>(QStringLiteral("dashboardWidgetMenu")) : nullptr;
        if (!menu || !menu->property("visible").toBool())
            return false;
        if (!clickItem(menu->findChild<QQuickItem *>(QStringLiteral("widgetListSelectAction"))))
            return false;
        return listDialogVisible();
    }

    // Ctrl+A, the text one character at a time (or one Backspace for the
    // empty text), then Tab: key presses only, as a keyboard that repeats
    // nothing sends them.
    bool typeIntoField(const QString &name, const QString &text)
    {
        QQuickItem *field = find(name);
        if (!field || !field->window())
            return false;
        field->forceActiveFocus();
        QQuickWindow *window = field->window();
        m_driver.sendKey(window, Qt::Key_A, Qt::ControlModifier, QString());
        // For an empty text the loop below sends nothing, so Backspace has to remove the selected
        // content.
        if (text.isEmpty())
            m_driver.sendKey(window, Qt::Key_Backspace, Qt::NoModifier, QString());
        for (const QChar character : text)
            m_driver.sendKey(window, 0, Qt::NoModifier, QString(character));
        m_driver.sendKey(window, Qt::Key_Tab, Qt::NoModifier, QString());
        wait(kStepWaitMs);
        return true;
    }

    // Filters the dialog's sources by the full key and then clicks the add button carrying the
    // same key. Channels, tables and curves have a prefix such as "channel:"; scalars are named
    // plainly. An unknown key has no button, so the call returns false.
    bool addListSource(const QString &key)
    {
        return typeIntoField(QStringLiteral("widgetListSearch"), key)
               && clickNamed(QStringLiteral("widgetListAdd:") + key);
    }

    // A double click on the scalar row (two clicks 100 apart in event time).
    bool openScalarEditor(int row)
    {
        // Keeps the first click from pairing with an earlier one. From 5000, the presses are
        // stamped 6100 and 6200, so only these two make the double click.
        m_eventTime += 1000;
        const QString name = rowName("widgetScalarRow:", m_scalarId, row);
        if (!clickNamed(name) || !clickNamed(name))
            return false;
        wait(kStepWaitMs);
        QObject *editor = scalarEditor();
        return editor && editor->property("visible").toBool();
    }

    // Looked up anew on each call and below the scalar widget, so no pointer is kept across an
    // edit that may rebuild the row.
    QObject *scalarEditor() const
    {
        QQuickItem *widget = find(QStringLiteral("dashboardWidget:") + m_scalarId);
        return widget ? widget->findChild<QObject *>(QStringLiteral("widgetScalarEditor:") + m_scalarId) : nullptr;
    }

    QString scalarName(const char *prefix) const { return QLatin1String(prefix) + m_scalarId; }

    // Reads what the dashboard has stored, not what an open dialog shows, so an edit appears here
    // only once it was applied.
    QVariantList channelRows() const
    {
        return m_dashboard.widgetById(m_channelId).value(QStringLiteral("channelListItems")).toList();
    }

    QVariant scalarRows() const { return m_dashboard.widgetById(m_scalarId).value(QStringLiteral("scalarListItems")); }

    // An unavailable value also becomes 0 here. Checks for "unavailable" therefore call
    // widgetListValue() themselves and ask isValid().
    double listValue(const QVariant &row) const
    {
        return m_app.widgetListValue(row.toMap(), 0).toDouble();
    }

    // Null without a definition or without the table. The result points into the definition, so it
    // is fetched again for each use and not stored.
    const vl::ini::IniTable *fixtureTable()
    {
        const vl::ini::IniFile *definition = project().definition.get();
        return definition ? definition->Tables.find(kTableId) : nullptr;
    }

    // ---- the steps -----------------------------------------------------------

    bool placeLists()
    {
        m_dashboard.addPage(QStringLiteral("List authoring"));
        m_channelId = m_dashboard.addWidget(QStringLiteral("ChannelList"), QString());
        m_scalarId = m_dashboard.addWidget(QStringLiteral("ScalarList"), QString());
        // With a width of 850 the first list covers x 20 to 870 and the second starts at 900, so a
        // click on one cannot land on the other.
        const auto geometry = [](int x) {
            return QVariantMap{{QStringLiteral("x"), x},
                               {QStringLiteral("y"), 20},
                               {QStringLiteral("width"), 850},
                               {QStringLiteral("height"), 500}};
        };
        if (m_channelId.isEmpty() || m_scalarId.isEmpty()
            || !m_dashboard.applyWidgetProperties(m_channelId, geometry(20))
            || !m_dashboard.applyWidgetProperties(m_scalarId, geometry(900)))
            return fail("list widgets were refused");
        wait(kStepWaitMs);
        return true;
    }

    // Uses the driver's search over windows, because find() needs the very pointer that is being
    // set here.
    bool findWindow()
    {
        QQuickItem *widget = m_driver.findItemInWindows(QStringLiteral("dashboardWidget:") + m_channelId);
        m_window = widget ? widget->window() : nullptr;
        if (!m_window)
            return fail("dashboard window missing");
        m_window->showNormal();
        m_window->resize(1600, 1000);
        wait(kStepWaitMs);
        m_eventTime = 1000;
        return true;
    }

    // Adds the four rows that the later steps address by index: RPMValue 0, TPSValue 1, the table
    // 2, the curve 3. The dialog is left open.
    bool selectChannels()
    {
        if (!openListSelector(m_channelId) || !addListSource(QStringLiteral("channel:RPMValue"))
            || !addListSource(QStringLiteral("channel:TPSValue")))
            return fail("channel selection UI failed");
        // Up turns RPMValue, TPSValue into TPSValue, RPMValue; Remove then drops TPSValue and the
        // last call appends it again. The order is back to RPMValue, TPSValue after using both
        // buttons.
        if (!clickNamed(QStringLiteral("widgetListUp")) || !clickNamed(QStringLiteral("widgetListRemove"))
            || !addListSource(QStringLiteral("channel:TPSValue")))
            return fail("list reorder/removal failed");
        if (!addListSource(QStringLiteral("table:") + kTableId) || !addListSource(QStringLiteral("curve:") + kCurveId))
            return fail("table/curve selection UI failed");
        return true;
    }

    bool editRowProperties()
    {
        // The braces in the display name are a placeholder: liveRowValues() expects the channel's
        // current value there. The limits 1000 and 2000 are the ones it crosses.
        if (!clickNamed(QStringLiteral("widgetListRow:0"))
            || !typeIntoField(QStringLiteral("widgetProperty:displayName"), QStringLiteral("Speed {RPMValue}"))
            || !typeIntoField(QStringLiteral("widgetProperty:units"), QStringLiteral("rpm"))
            || !typeIntoField(QStringLiteral("widgetProperty:decimalPlaces"), QStringLiteral("2"))
            || !typeIntoField(QStringLiteral("widgetProperty:warningLow"), QStringLiteral("1000"))
            || !typeIntoField(QStringLiteral("widgetProperty:warningHigh"), QStringLiteral("2000")))
            return fail("channel row properties input failed");
        // Eleven decimal places must be refused, so Apply has to leave the dialog open; the valid
        // 2 below must then close it.
        if (!typeIntoField(QStringLiteral("widgetProperty:decimalPlaces"), QStringLiteral("11"))
            || !clickNamed(QStringLiteral("widgetListApply")) || !listDialogVisible())
            return fail("invalid precision was accepted");
        if (!typeIntoField(QStringLiteral("widgetProperty:decimalPlaces"), QStringLiteral("2"))
            || !clickNamed(QStringLiteral("widgetListApply")) || listDialogVisible())
            return fail("channel list save failed");
        return true;
    }

    // Keeps the applied rows as the reference for cancelling, lookups and the reopen. The size is
    // tested first, as reading row 3 of a shorter list would be out of range.
    bool checkSavedOrder()
    {
        m_savedChannelRows = channelRows();
        const auto channelOf = [this](int row) {
            return m_savedChannelRows.at(row).toMap().value(QStringLiteral("channelName")).toString();
        };
        if (m_savedChannelRows.size() != 4 || channelOf(0) != QLatin1String("RPMValue")
            || channelOf(1) != QLatin1String("TPSValue") || channelOf(3) != kCurveInput)
            return fail("list ordering or explicit curve input was lost");
        return true;
    }

    // Removes a row in the dialog and cancels; the stored rows must not have changed.
    bool cancelKeepsRows()
    {
        if (!openListSelector(m_channelId) || !clickNamed(QStringLiteral("widgetListRemove"))
            || !clickNamed(QStringLiteral("widgetListCancel")) || channelRows() != m_savedChannelRows)
            return fail("cancel mutated saved list");
        return true;
    }

    bool liveRowValues()
    {
        QColor baseline;
        // 1500 lies within the limits, 999 is just under the low one and 2001 just over the high
        // one. The first must be in range because it sets the reference colour, and the last shows
        // that the warning goes away again.
        for (const double value : {1500.0, 999.0, 2001.0, 1500.0}) {
            setOverrides({{QStringLiteral("RPMValue"), value}});
            wait(kChannelRowWaitMs);
            QQuickItem *item = find(rowName("widgetChannelValue:", m_channelId, 0));
            // For 1500 the value reads "1500.00 rpm", with the two decimals and the unit typed
            // earlier, and the label reads "Speed 1500".
            if (!item || item->property("text").toString() != fixed(value, 2) + QStringLiteral(" rpm")
                || textOf(rowName("widgetChannelLabel:", m_channelId, 0))
                       != QStringLiteral("Speed %1").arg(fixed(value, 0)))
                return fail("live list value/label/precision failed");
            const QColor colour = item->property("color").value<QColor>();
            if (value == 1500.0) {
                // On the first pass there is no reference yet, so the colour is only stored; the
                // final 1500 is compared with it.
                if (baseline.isValid() && colour != baseline)
                    return fail("warning did not recover");
                baseline = colour;
            } else if (colour == baseline) {
                return fail("low/high warnings did not render");
            }
        }
        return true;
    }

    // Fills the table and the curve with values that have simple formulas. The axis steps are
    // uneven, so a lookup that treated them as evenly spaced would give a wrong result.
    bool writeLookupFixture()
    {
        const vl::ini::IniFile *definition = project().definition.get();
        const vl::ini::IniTable *table = fixtureTable();
        const vl::ini::IniCurve *curve = definition ? definition->Curves.find(kCurveId) : nullptr;
        if (!table || !curve)
            return fail("lookup fixture missing");
        // The sizes come from the application's own data, and the expected results are computed
        // from them, so nothing here depends on a fixed table size.
        const QVariantMap tableData = m_app.tableData(kTableId);
        m_cols = tableData.value(QStringLiteral("cols")).toInt();
        m_rows = tableData.value(QStringLiteral("rows")).toInt();
        m_points = static_cast<int>(m_app.curveData(kCurveId).value(QStringLiteral("xBins")).toList().size());
        m_tableValues = table->ZBinVariable;
        m_curveX = curve->XBinVariable;
        vl::project::ProjectManager &manager = project();
        // Columns get 100, 200, 500, 1000 and so on; the rows below get 0, 10, 40, 90 and so on.
        for (int c = 0; c < m_cols; ++c)
            manager.setValue(table->XBinVariable, c, (c * c + 1) * 100.0);
        for (int r = 0; r < m_rows; ++r)
            manager.setValue(table->YBinVariable, r, r * r * 10.0);
        for (int r = 0; r < m_rows; ++r) {
            // Cells are stored row by row. Cell (r, c) holds 4r + 3c, so row 1, column 2 holds 10,
            // and a swap of rows and columns would show.
            for (int c = 0; c < m_cols; ++c)
                manager.setValue(m_tableValues, r * m_cols + c, 4.0 * r + 3.0 * c);
        }
        writeAscendingCurveBins();
        for (int i = 0; i < m_points; ++i)
            manager.setValue(curve->YBinVariable, i, 10.0 * i);
        return true;
    }

    // Gives 0, 100, 400, 900 and so on. The lookups use it before they spoil the order and again
    // to restore it.
    void writeAscendingCurveBins()
    {
        for (int i = 0; i < m_points; ++i)
            project().setValue(m_curveX, i, i * i * 100.0);
    }

    // Injects the inputs, waits for the display and checks the result twice: as a number from the
    // application and as text in the table's row.
    bool checkLookup(const Lookup &expected)
    {
        const vl::ini::IniTable *table = fixtureTable();
        if (!table)
            return false;
        // The names of the table's axis channels come from the definition, while the curve's input
        // is the known channel.
        setOverrides({{table->XBinSource, expected.x},
                      {table->YBinSource, expected.y},
                      {kCurveInput, expected.curveInput}});
        wait(kLookupWaitMs);
        const double tableValue = listValue(m_savedChannelRows.at(2));
        const double curveValue = listValue(m_savedChannelRows.at(3));
        if (std::abs(tableValue - expected.table) > kLookupTolerance
            || std::abs(curveValue - expected.curve) > kLookupTolerance) {
            std::fprintf(stderr, "lookup %.3f %.3f expected %.3f %.3f\n", tableValue, curveValue, expected.table,
                         expected.curve);
            return false;
        }
        // The expected number is written with the row's own decimal places. Only the start of the
        // text is compared, so a unit may follow.
        const int digits = m_savedChannelRows.at(2).toMap().value(QStringLiteral("decimalPlaces")).toInt();
        return textOf(rowName("widgetChannelValue:", m_channelId, 2)).startsWith(fixed(expected.table, digits));
    }

    bool lookups()
    {
        // First case: 350 is halfway from 200 to 500, so column 1.5, and 25 is halfway from 10 to
        // 40, so row 1.5: 4 * 1.5 + 3 * 1.5 = 10.5. On the curve 250 is halfway from 100 to 400,
        // index 1.5, giving 15. Last case: the final cell is 4 * (rows - 1) + 3 * (cols - 1),
        // which is 3 * cols + 4 * rows - 7.
        const Lookup cases[] = {
            {350, 25, 250, 10.5, 15},    // halfway between nonuniform breakpoints
            {-100, -100, -100, 0, 0},    // clamped below the first
            {100000, 100000, 100000, 3.0 * m_cols + 4.0 * m_rows - 7, 10.0 * m_points - 10}, // above the last
        };
        for (const Lookup &lookup : cases) {
            if (!checkLookup(lookup))
                return fail("nonuniform/clamped interpolation failed");
        }
        // The overrides of the last case stay: the lookup sits on the last cell.
        project().setValue(m_tableValues, m_cols * m_rows - 1, 80);
        wait(kStepWaitMs);
        if (!textOf(rowName("widgetChannelValue:", m_channelId, 2)).startsWith(QLatin1String("80")))
            return fail("lookup did not refresh after tune edit");

        for (int i = 0; i < m_points; ++i) {
            // The same breakpoints in falling order, ending at 0, while the y values still rise by
            // 10 per index.
            const int mirrored = (m_points - 1) - i;
            project().setValue(m_curveX, i, mirrored * mirrored * 100.0);
        }
        setOverrides({{kCurveInput, 250}});
        wait(kStepWaitMs);
        // With n points, 400 is at index n - 3 and 100 at n - 2, so 250 falls on index n - 2.5 and
        // the result is 10n - 25.
        if (std::abs(listValue(m_savedChannelRows.at(3)) - (10.0 * m_points - 25)) > kLookupTolerance)
            return fail("descending curve interpolation failed");

        // A 0 in second place, with larger values around it, makes the breakpoints neither rising
        // nor falling. The value must then be invalid and the row must show a dash, not a number.
        project().setValue(m_curveX, 1, 0);
        wait(kStepWaitMs);
        if (m_app.widgetListValue(m_savedChannelRows.at(3).toMap(), 0).isValid()
            || !textOf(rowName("widgetChannelValue:", m_channelId, 3)).startsWith(QStringLiteral("\u2014")))
            return fail("invalid breakpoint order was not reported unavailable");
        // Puts the rising order back, because the curve is saved with the project and
        // checkAfterReopen() expects 15 from it.
        writeAscendingCurveBins();
        return true;
    }

    // Adds a number, a bit field and a string as rows 0, 1 and 2, the indexes used by the editing
    // steps. Both display switches are clicked once, so the custom name is shown and the number
    // appears without its unit.
    bool authorScalars()
    {
        if (!openListSelector(m_scalarId) || !addListSource(QStringLiteral("cranking_rpm"))
            || !addListSource(QStringLiteral("fuelAlgorithm")) || !addListSource(QStringLiteral("scriptCurveName1"))
            || !clickNamed(QStringLiteral("widgetListRow:0"))
            || !typeIntoField(QStringLiteral("widgetProperty:displayName"), QStringLiteral("Cranking speed"))
            || !clickNamed(QStringLiteral("widgetListShowNames")) || !clickNamed(QStringLiteral("widgetListFormatted"))
            || !clickNamed(QStringLiteral("widgetListApply")))
            return fail("scalar/bitfield/string authoring failed");
        return true;
    }

    bool editScalars()
    {
        // Text that is no number must leave the editor open, which shows in its input still being
        // found. The next check types 450 into that same editor.
        if (!openScalarEditor(0) || !typeIntoField(scalarName("widgetScalarInput:"), QStringLiteral("invalid"))
            || !clickNamed(scalarName("widgetScalarApply:")) || !find(scalarName("widgetScalarInput:")))
            return fail("invalid numeric edit closed the editor");
        if (!typeIntoField(scalarName("widgetScalarInput:"), QStringLiteral("450"))
            || !clickNamed(scalarName("widgetScalarApply:")) || project().value(QStringLiteral("cranking_rpm"), 0) != 450)
            return fail("numeric scalar edit failed");
        if (textOf(rowName("widgetScalarLabel:", m_scalarId, 0)) != QLatin1String("Cranking speed")
            || textOf(rowName("widgetScalarValue:", m_scalarId, 0)) != QLatin1String("450"))
            return fail("scalar display options were not applied");
        // Clicking the same switch again brings the formatted text back, so "450" becomes "450
        // RPM".
        if (!openListSelector(m_scalarId) || !clickNamed(QStringLiteral("widgetListFormatted"))
            || !clickNamed(QStringLiteral("widgetListApply"))
            || textOf(rowName("widgetScalarValue:", m_scalarId, 0)) != QLatin1String("450 RPM"))
            return fail("scalar precision/units mode did not restore");
        return editBitField() && editString();
    }

    bool editBitField()
    {
        // Sets a known starting value, so that the editor's initial choice can be checked.
        project().setValue(QStringLiteral("fuelAlgorithm"), 0, 2);
        wait(kStepWaitMs);
        if (!openScalarEditor(1))
            return fail("bitfield editor did not open");
        QQuickItem *combo = find(scalarName("widgetScalarOptions:"));
        const QVariantList options =
            m_app.tuneFieldInfo(QStringLiteral("fuelAlgorithm")).value(QStringLiteral("options")).toList();
        // An option's "index" is the value stored in the tune and need not equal its position in
        // the list, so the position for value 2 is searched for.
        qsizetype current = -1;
        for (qsizetype i = 0; i < options.size(); ++i) {
            if (options.at(i).toMap().value(QStringLiteral("index")).toInt() == 2)
                current = i;
        }
        // There must be a following option too, otherwise Down would have nowhere to go and
        // reading it below would be out of range.
        if (!combo || current < 0 || current + 1 >= options.size()
            || combo->property("currentIndex").toInt() != current)
            return fail("current bitfield value was not selected");
        // One Down selects the next position, but the tune must then hold that option's own stored
        // value.
        const double target = options.at(current + 1).toMap().value(QStringLiteral("index")).toDouble();
        combo->forceActiveFocus();
        m_driver.sendKey(combo->window(), Qt::Key_Down, Qt::NoModifier, QString());
        wait(kStepWaitMs);
        if (!clickNamed(scalarName("widgetScalarApply:")) || project().value(QStringLiteral("fuelAlgorithm"), 0) != target)
            return fail("bitfield edit failed");
        return true;
    }

    // Writes a name and then an empty text through the editor. An empty string is a valid value,
    // unlike the bad number in row 0, so the row must be there and show nothing.
    bool editString()
    {
        if (!openScalarEditor(2) || !typeIntoField(scalarName("widgetScalarInput:"), QStringLiteral("ListName"))
            || !clickNamed(scalarName("widgetScalarApply:"))
            || project().valueText(QStringLiteral("scriptCurveName1"), 0) != QLatin1String("ListName"))
            return fail("string scalar edit failed");
        if (!openScalarEditor(2) || !typeIntoField(scalarName("widgetScalarInput:"), QString())
            || !clickNamed(scalarName("widgetScalarApply:"))
            || !textOf(rowName("widgetScalarValue:", m_scalarId, 2)).isEmpty())
            return fail("empty string scalar failed");
        return true;
    }

    bool saveAndReopen()
    {
        // Replaces the empty string, so that the reopen has real text to bring back.
        project().setValueText(QStringLiteral("scriptCurveName1"), QStringLiteral("Saved"), 0);
        wait(kStepWaitMs);
        m_savedScalarRows = scalarRows();
        // Copied before the project is closed, as it is needed to open it again.
        const QString path = project().projectPath;
        m_app.saveProject();
        m_app.closeProject();
        if (!m_app.openProject(path))
            return fail("list project reopen failed");
        m_app.setWorkOffline(true);
        wait(kStepWaitMs);
        return true;
    }

    // Uses the widget ids and rows from before the close, so it also requires that ids are kept.
    // The first checks need no live input; the lookups get theirs injected again.
    bool checkAfterReopen()
    {
        if (channelRows() != m_savedChannelRows || scalarRows() != m_savedScalarRows
            || textOf(rowName("widgetScalarValue:", m_scalarId, 0)) != QLatin1String("450 RPM")
            || textOf(rowName("widgetScalarValue:", m_scalarId, 2)) != QLatin1String("Saved"))
            return fail("authored lists or scalar values did not survive reopen");
        // The same inputs as the first case in lookups(), so 10.5 and 15 are expected again, now
        // from the reloaded table and curve.
        setOverrides({{QStringLiteral("RPMValue"), 350},
                      {QStringLiteral("boostOpenLoopYAxisValue"), 25},
                      {kCurveInput, 250}});
        wait(kChannelRowWaitMs);
        if (std::abs(listValue(m_savedChannelRows.at(2)) - 10.5) > kLookupTolerance
            || listValue(m_savedChannelRows.at(3)) != 15
            || textOf(rowName("widgetScalarLabel:", m_scalarId, 0)) != QLatin1String("Cranking speed"))
            return fail("lookup/display options did not survive reopen");
        QVariantMap tableRow = m_savedChannelRows.at(2).toMap();
        const QVariant stored = m_app.widgetListValue(tableRow, 0);
        // Works on a copy of the row, so the saved list is untouched. The table's plain id must
        // lead to the same value as the id the dialog stored.
        tableRow.insert(QStringLiteral("tableOrCurveId"), kTableId);
        if (m_app.widgetListValue(tableRow, 0) != stored)
            return fail("legacy table ID compatibility failed");
        // An id that matches nothing must give an invalid value; a 0 would look like a real
        // reading.
        tableRow.insert(QStringLiteral("tableOrCurveId"), QStringLiteral("missing"));
        if (m_app.widgetListValue(tableRow, 0).isValid())
            return fail("missing lookup did not return explicit unavailable value");
        return true;
    }

    // Without the folder variable there is nothing to do and the step succeeds. The overrides from
    // the check before are still active, so the picture shows live values.
    bool evidence()
    {
        const QString folder = qEnvironmentVariable("VL_WIDGET_EVIDENCE_DIR");
        if (folder.isEmpty())
            return true;
        QDir().mkpath(folder);
        UiDriver::grabPng(folder, m_window, QStringLiteral("authored-lists"));
        if (!openListSelector(m_channelId))
            return fail("reopened selector missing");
        UiDriver::grabPng(folder, m_window, QStringLiteral("list-selector"));
        clickNamed(QStringLiteral("widgetListCancel"));
        return true;
    }

    AppController &m_app;
    DashboardController &m_dashboard;
    UiDriver m_driver;
    // Becomes null if the window is destroyed; find() then reports every item as missing.
    QPointer<QQuickWindow> m_window;
    // Event time in milliseconds for the mouse events; it only moves forward once findWindow() has
    // set its start.
    qint64 m_eventTime = 1000;
    QString m_channelId;
    QString m_scalarId;
    QVariantList m_savedChannelRows;
    // Kept as the raw variant, as it is only compared as a whole after the reopen.
    QVariant m_savedScalarRows;
    int m_cols = 0;
    int m_rows = 0;
    int m_points = 0;
    // Names of the tune variables behind the table's cells and the curve's x axis, kept so that
    // lookups() can edit them directly.
    QString m_tableValues;
    QString m_curveX;
};

} // namespace

// The scenario lives on the stack, so its destructor clears the injected values before the result
// reaches the caller.
bool widgetListsSmoke(SmokeContext &context)
{
    WidgetLists scenario(context);
    return scenario.run();
}
