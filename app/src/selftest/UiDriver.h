#pragma once

// The helpers with which the self-test scenarios drive the live views from
// the GUI thread: bounded event-loop waits, item lookup by objectName,
// scrolling, synthetic mouse and key input through the window system's test
// entry points, calls by member name, evidence screenshots and the failure
// line. One implementation serves every scenario; a HelperSet holds what
// differs between the scenarios' sets (wait slices, settle time, the
// timestamps of mouse events, whether a lookup wants visible items, the
// failure line).
//
// Nothing here throws: a lookup that finds nothing gives null, a click that
// cannot be sent gives false, and the scenario decides what to report.
// GUI thread only; the views advance only while a helper waits.

#include <QElapsedTimer>
#include <QEvent>
#include <QPointF>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <QMetaObject>

#include <functional>

class AppController;

// How long a scenario waits for the simulated ECU to connect.
inline constexpr qint64 kSmokeConnectBoundMs = 15000;

// How synthetic mouse events are stamped. Two presses whose stamps lie
// closer than the double-click interval form a double click.
enum class MouseStamps {
    // A counter owned by the driver: each click adds 1000 and presses with
    // it, the release uses the counter plus the set's release offset.
    ClickCounter,
    // The process-wide event sequence: every event adds 20 first, a
    // completed click or drag adds 1000 after.
    Sequence,
    // Press at 1000, release at 1040.
    Fixed,
    // Press and release both stamped 0.
    Zero,
    // A counter owned by the driver, starting at 1000: every event adds 30
    // before it is sent, a release adds 1000 after.
    EventCounter,
};

struct HelperSet {
    int waitSliceMs = 20;   // longest event-processing slice of waitMs
    int waitSleepMs = 5;    // sleep after each slice
    int settleMs = 100;     // settle(); 0 when the set has none
    int afterScrollMs = 30;
    int pressHoldMs = 30;   // between press and release of a click; 0: at once
    int afterClickMs = 100;
    int afterKeyMs = 25;
    bool keyRelease = true;     // false: sendKey sends the press alone
    int afterMouseEventMs = 45; // after each event of mouseAt
    int releaseStampOffset = 40; // ClickCounter: the release's stamp after the press's
    MouseStamps stamps = MouseStamps::ClickCounter;
    bool findVisibleOnly = true;
    QByteArray failurePrefix; // put before the message of a failure line, e.g. "autotune: FAIL "
};

// The standard set, its failure line "<area>: FAIL %s".
HelperSet standardHelpers(const QByteArray &area);
// The MSQ import scenario's set: 20/3 ms waits, no settle.
HelperSet msqImportHelpers();
// The dashboard import scenario's set: 20/3 ms waits, fixed click stamps.
HelperSet dashImportHelpers();
// The tune-difference scenario's set: 20/3 ms waits, lookups by name alone.
HelperSet tuneDiffHelpers();
// The dialog scenarios' set: 30/5 ms waits, no settle, 50 ms after a
// scroll, clicks pressed and released at once (stamped 0) and followed by
// 160 ms, lines printed with the given prefix (for example "std targets: ").
HelperSet dialogScenarioHelpers(const QByteArray &linePrefix);
// The dashboard widget scenarios' set: 20/5 ms waits, 120 ms settle, 40 ms
// after a scroll, clicks held 45 ms and followed by 45 ms on the driver's
// event counter, key presses without release followed by 50 ms, lines
// printed with the given prefix (for example "widget editors: ").
HelperSet widgetScenarioHelpers(const QByteArray &linePrefix);
// The widget indicators scenario's set: 20/5 ms waits, 120 ms settle, 40 ms
// after a scroll, clicks held 30 ms and followed by 120 ms on the driver's
// click counter (release 30 after the press), key press and release
// followed by 20 ms, lines printed with "widget indicators: ".
HelperSet widgetIndicatorHelpers();
// The curve layout scenario's set: 20/5 ms waits, 180 ms settle, key
// press and release followed by 180 ms, lines printed with "curve layout: ".
HelperSet curveLayoutHelpers();
// The dialog layouts' set (screenshot modes, layout scenario): 25/5 ms
// waits, no settle, lines printed with "dialog layouts: ".
HelperSet dialogLayoutHelpers();
// The main set of the full run and the shell-side scenarios: 50/10 ms
// waits, the process-wide event sequence, lines printed with the given
// prefix (for example "smoke: ").
HelperSet mainHelpers(bool findVisibleOnly, const QByteArray &linePrefix);
// The plug-in scenarios' set: 20 ms slices without a sleep or settle, clicks
// pressed and released at once, visible items only, failures printed after
// the given prefix (for example "plugin tune: FAIL ").
HelperSet pluginScenarioHelpers(const QByteArray &failurePrefix);

class UiDriver
{
public:
    explicit UiDriver(HelperSet set);

    const HelperSet &set() const { return m_set; }

    // ---- waiting ---------------------------------------------------------
    // Processes events in slices with a sleep after each until ms have
    // passed; the body runs at least once.
    void waitMs(int ms) const;
    void settle() const;
    // n rounds of one 50 ms slice and a 10 ms sleep.
    static void pumpEvents(int rounds);
    // Polls the condition until it holds or timeoutMs have passed since
    // entry, measured on the scenario's running timer; the condition is
    // evaluated once more at the end and decides.
    static bool waitUntil(const QElapsedTimer &timer, const std::function<bool()> &condition, qint64 timeoutMs);

    // ---- finding items ---------------------------------------------------
    // Pre-order search below root (root included); with the set's
    // visibility rule an invisible item never matches, its children still do.
    QQuickItem *findItem(QQuickItem *root, const QString &name) const;
    // The first match in any top-level Qt Quick window, in window order.
    QQuickItem *findItemInWindows(const QString &name) const;

    // ---- scrolling and mouse input -----------------------------------------
    // Moves every enclosing flickable so that the item's top edge sits in
    // the middle of its viewport, within the content.
    void scrollIntoView(QQuickItem *item) const;
    // A click at a fraction of the item's size; false when the item is
    // missing, has no window or is disabled (then nothing is sent).
    bool clickItemAt(QQuickItem *item, Qt::MouseButton button, double fx, double fy);
    // A left click at the centre of the named item of any window.
    bool clickNamedItem(const QString &name);
    // Press and release at the item's centre at once, stamped -1.
    void clickItemCentre(QQuickWindow *window, QQuickItem *item, Qt::MouseButton button) const;
    // One left press at a window point, on the event sequence.
    void pressAt(QQuickWindow *window, double x, double y, Qt::KeyboardModifiers modifiers) const;
    // One left-button event of the given type at a window point. A release
    // ends the sequence (1000 ms later in event time) unless keepSequence
    // is set, so that the next press on the spot forms a double click.
    void windowMouseEvent(QQuickWindow *window, QEvent::Type type, Qt::KeyboardModifiers modifiers,
                          bool keepSequence, double x, double y) const;
    // One left-button press, move or release at a scene point of the
    // window, stamped by the set, then the set's wait after a mouse event.
    void mouseAt(QQuickWindow *window, QEvent::Type type, const QPointF &scenePos);
    // One mouse event as given, at a scene point of the window (the global
    // position the window's mapping of the rounded point); no wait.
    void sendMouse(QWindow *window, const QPointF &scenePos, Qt::MouseButtons held, Qt::MouseButton button,
                   QEvent::Type type, qint64 stamp) const;
    // ClickCounter: adds 1000 to the click counter and gives the new value,
    // for a click that a scenario sends itself.
    qint64 advanceClickCounter() { return m_clickCounter += 1000; }

    // ---- keys ----------------------------------------------------------------
    // Press and release (or the press alone, as the set says) delivered
    // synchronously to the target.
    void sendKey(QObject *target, int key, Qt::KeyboardModifiers modifiers, const QString &text) const;
    // One key event through the window system as a keyboard delivers it: a
    // press first goes to the shortcuts, and reaches the window only when no
    // shortcut took it.
    static void sendSystemKey(QWindow *window, QEvent::Type type, int key, Qt::KeyboardModifiers modifiers,
                              const QString &text);
    // Ctrl+Alt+F8 through the window system.
    void sendCtrlAltF8(QQuickWindow *window) const;

    // ---- calling into the views ----------------------------------------------
    static bool invokeNamed(QObject *object, const char *member);
    static bool invokeNamed(QObject *object, const char *member, const QVariant &argument);
    // "clicked" of the named descendant of root; false when there is none.
    bool clickChildButton(QObject *root, const QString &name) const;
    // "openFor" of the target with the text.
    bool invokeOpenFor(QObject *target, const QString &text) const;

    // ---- evidence and failures -----------------------------------------------
    // The first top-level window with the objectName, when it is a Qt Quick
    // window; null otherwise.
    static QQuickWindow *findWindow(const QString &objectName);
    // Saves a grab of the window as <dir>/<stem>.png; nothing when dir is
    // empty. A failed save is not reported.
    static void grabPng(const QString &dir, QQuickWindow *window, const QString &stem);
    void reportFailure(const QString &message) const;

    // ---- table cells ---------------------------------------------------------
    // Binds the table editor that the cell helpers work on: the item with
    // cellWidth and cellHeight (and the table view as its host, whose rows
    // and breakpoint strip the cells follow), the grid flickable and their
    // window.
    void bindTable(QObject *metrics, QQuickItem *grid, QQuickWindow *window);
    // Scrolls the bound grid (and any interactive enclosing "dialogRegion:")
    // so that the cell is visible and gives its centre in scene coordinates,
    // taken after the last event processing and only once the cell stays
    // in view, so a click sent at once meets it. Row 0 and column 0 are the
    // axis headers.
    QPointF locateCell(int row, int column) const;
    void clickCell(int row, int column, Qt::KeyboardModifiers modifiers) const;
    void rightClickCell(int row, int column) const;
    void dragCells(int row1, int column1, int row2, int column2) const;

    // ---- queries ---------------------------------------------------------------
    // The selected body cells of a table editor (its isSelected(row, column)
    // over gridRowCount x gridColumnCount without the header row and column).
    static int countSelectedCells(QObject *editor);
    // The item's horizontal extent lies within the viewport, one pixel of
    // tolerance on each side.
    static bool isHorizontallyInside(QQuickItem *item, QQuickItem *viewport);
    static QStringList readSelectedWidgetIds(QObject *view);

private:
    void mouse(QWindow *window, const QPointF &scenePos, Qt::MouseButtons held, Qt::MouseButton button,
               QEvent::Type type, Qt::KeyboardModifiers modifiers, qint64 stamp) const;
    double rowTop(int row) const;
    QQuickItem *binsStrip() const;
    struct CellSpot {
        QQuickItem *item = nullptr;
        QPointF at;
    };
    CellSpot cellSpot(int row, int column) const;
    bool scrollGridToCell(int row, int column, bool move) const;
    bool scrollClearAround(QQuickItem *item, QPointF at, bool move) const;

    HelperSet m_set;
    qint64 m_clickCounter = 0;
    qint64 m_eventCounter = 1000;
    QPointer<QObject> m_metrics;
    QPointer<QQuickItem> m_grid;
    QPointer<QQuickWindow> m_tableWindow;
};

// Connection and live-value conditions for waitUntil.
bool isConnected(const AppController &app);
bool isNotConnected(const AppController &app);
bool isConnectedOrSyncPending(const AppController &app);
bool isSmokeLiveAt(const AppController &app, double value);

// Counts the application controller's pop-out requests and menu rebuilds
// while a scenario acts; the scenario reads the counts afterwards. Counting
// ends with the counter (or, for the menus, with stopCountingMenus).
class AppSignalCounters
{
public:
    explicit AppSignalCounters(AppController &app);
    ~AppSignalCounters();
    AppSignalCounters(const AppSignalCounters &) = delete;
    AppSignalCounters &operator=(const AppSignalCounters &) = delete;

    int popoutRequests() const { return m_popoutRequests; }
    int menuRebuilds() const { return m_menuRebuilds; }
    // Menu rebuilds from now on are no longer counted.
    void stopCountingMenus();

private:
    int m_popoutRequests = 0;
    int m_menuRebuilds = 0;
    QMetaObject::Connection m_popoutConnection;
    QMetaObject::Connection m_menuConnection;
};

// Ends a failed check of the menus' enable filter: stops counting menu
// rebuilds, puts the menu preferences back (disabled entries shown, no
// condition tips) and prints "smoke: menu enable filter: <reason>".
void reportMenuFilterFailure(AppController &app, AppSignalCounters &counters, const QString &reason);
