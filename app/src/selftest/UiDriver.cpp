#include "selftest/UiDriver.h"

#include "appcontroller/AppController.h"
#include "editors/TableEditorController.h"

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QJSValue>
#include <QKeyEvent>
#include <QMetaObject>
#include <QQuickItem>
#include <QQuickWindow>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <utility>

// The window system's test entry points, exported by Qt GUI.
QT_BEGIN_NAMESPACE
Q_GUI_EXPORT void qt_handleMouseEvent(QWindow *window, const QPointF &local, const QPointF &global,
                                      Qt::MouseButtons state, Qt::MouseButton button, QEvent::Type type,
                                      Qt::KeyboardModifiers mods, int timestamp);
Q_GUI_EXPORT void qt_handleKeyEvent(QWindow *w, QEvent::Type t, int k, Qt::KeyboardModifiers mods,
                                    const QString &text, bool autorep, ushort count);
Q_GUI_EXPORT bool qt_sendShortcutOverrideEvent(QObject *o, ulong timestamp, int k, Qt::KeyboardModifiers mods,
                                               const QString &text, bool autorep, ushort count);
QT_END_NAMESPACE

namespace {

constexpr int kPumpSliceMs = 50;
constexpr int kPumpSleepMs = 10;
constexpr double kCellMargin = 12.0;
constexpr qint64 kEventStep = 20;
constexpr qint64 kSequenceGap = 1000;

// The main set's event time, shared by every driver on the sequence for the
// whole process.
qint64 &eventTimestamp()
{
    static qint64 timestamp = 0;
    return timestamp;
}

void processSlice(int sliceMs, int sleepMs)
{
    QCoreApplication::processEvents(QEventLoop::AllEvents, sliceMs);
    // Objects let go of (a page's widget items) go as the main loop would
    // let them: a scenario runs inside a loop of its own.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QThread::msleep(static_cast<unsigned long>(sleepMs));
}

double number(const QObject *object, const char *property)
{
    return object->property(property).toDouble();
}

} // namespace

HelperSet standardHelpers(const QByteArray &area)
{
    HelperSet set;
    set.failurePrefix = area + ": FAIL ";
    return set;
}

HelperSet msqImportHelpers()
{
    HelperSet set;
    set.waitSleepMs = 3;
    set.settleMs = 0;
    set.failurePrefix = "msq import: ";
    return set;
}

HelperSet dashImportHelpers()
{
    HelperSet set;
    set.waitSleepMs = 3;
    set.stamps = MouseStamps::Fixed;
    set.failurePrefix = "dash import: ";
    return set;
}

HelperSet tuneDiffHelpers()
{
    HelperSet set;
    set.waitSleepMs = 3;
    set.settleMs = 0;
    set.findVisibleOnly = false;
    set.failurePrefix = "tune diff: ";
    return set;
}

HelperSet dialogScenarioHelpers(const QByteArray &linePrefix)
{
    HelperSet set;
    set.waitSliceMs = 30;
    set.settleMs = 0;
    set.afterScrollMs = 50;
    set.pressHoldMs = 0;
    set.afterClickMs = 160;
    set.stamps = MouseStamps::Zero;
    set.failurePrefix = linePrefix;
    return set;
}

HelperSet dialogLayoutHelpers()
{
    HelperSet set;
    set.waitSliceMs = 25;
    set.settleMs = 0;
    set.failurePrefix = "dialog layouts: ";
    return set;
}

HelperSet widgetScenarioHelpers(const QByteArray &linePrefix)
{
    HelperSet set;
    set.settleMs = 120;
    set.afterScrollMs = 40;
    set.pressHoldMs = 45;
    set.afterClickMs = 45;
    set.afterKeyMs = 50;
    set.keyRelease = false;
    set.afterMouseEventMs = 45;
    set.stamps = MouseStamps::EventCounter;
    set.failurePrefix = linePrefix;
    return set;
}

HelperSet widgetIndicatorHelpers()
{
    HelperSet set;
    set.settleMs = 120;
    set.afterScrollMs = 40;
    set.pressHoldMs = 30;
    set.afterClickMs = 120;
    set.afterKeyMs = 20;
    set.releaseStampOffset = 30;
    set.failurePrefix = "widget indicators: ";
    return set;
}

HelperSet curveLayoutHelpers()
{
    HelperSet set;
    set.settleMs = 180;
    set.afterKeyMs = 180;
    set.failurePrefix = "curve layout: ";
    return set;
}

HelperSet pluginScenarioHelpers(const QByteArray &failurePrefix)
{
    HelperSet set;
    set.waitSliceMs = 20;
    set.waitSleepMs = 0;
    set.settleMs = 0;
    set.pressHoldMs = 0;
    set.afterClickMs = 0;
    set.failurePrefix = failurePrefix;
    return set;
}

HelperSet mainHelpers(bool findVisibleOnly, const QByteArray &linePrefix)
{
    HelperSet set;
    set.waitSliceMs = kPumpSliceMs;
    set.waitSleepMs = kPumpSleepMs;
    set.settleMs = 0;
    set.stamps = MouseStamps::Sequence;
    set.findVisibleOnly = findVisibleOnly;
    set.failurePrefix = linePrefix;
    return set;
}

UiDriver::UiDriver(HelperSet set) : m_set(std::move(set)) {}

// ---- waiting -------------------------------------------------------------

void UiDriver::waitMs(int ms) const
{
    QElapsedTimer timer;
    timer.start();
    do {
        processSlice(m_set.waitSliceMs, m_set.waitSleepMs);
    } while (timer.elapsed() < ms);
}

void UiDriver::settle() const
{
    if (m_set.settleMs > 0)
        waitMs(m_set.settleMs);
}

void UiDriver::pumpEvents(int rounds)
{
    for (int i = 0; i < rounds; ++i)
        processSlice(kPumpSliceMs, kPumpSleepMs);
}

bool UiDriver::waitUntil(const QElapsedTimer &timer, const std::function<bool()> &condition, qint64 timeoutMs)
{
    const qint64 entry = timer.elapsed();
    while (timer.elapsed() - entry < timeoutMs) {
        if (condition())
            break;
        processSlice(kPumpSliceMs, kPumpSleepMs);
    }
    return condition();
}

// ---- finding items -------------------------------------------------------

QQuickItem *UiDriver::findItem(QQuickItem *root, const QString &name) const
{
    if (!root)
        return nullptr;
    if ((!m_set.findVisibleOnly || root->isVisible()) && root->objectName() == name)
        return root;
    const QList<QQuickItem *> children = root->childItems();
    for (QQuickItem *child : children) {
        if (QQuickItem *found = findItem(child, name))
            return found;
    }
    return nullptr;
}

QQuickItem *UiDriver::findItemInWindows(const QString &name) const
{
    const QList<QWindow *> windows = QGuiApplication::topLevelWindows();
    for (QWindow *window : windows) {
        auto *quickWindow = qobject_cast<QQuickWindow *>(window);
        if (!quickWindow)
            continue;
        if (QQuickItem *found = findItem(quickWindow->contentItem(), name))
            return found;
    }
    return nullptr;
}

// ---- scrolling and mouse input -------------------------------------------

void UiDriver::scrollIntoView(QQuickItem *item) const
{
    if (!item)
        return;
    for (QQuickItem *ancestor = item->parentItem(); ancestor; ancestor = ancestor->parentItem()) {
        if (ancestor->metaObject()->indexOfProperty("contentY") < 0)
            continue;
        const double contentY = number(ancestor, "contentY");
        const double y = item->mapToItem(ancestor, QPointF(0, 0)).y();
        const double target = contentY + y - 0.5 * ancestor->height();
        const double maxY = number(ancestor, "contentHeight") - ancestor->height();
        ancestor->setProperty("contentY", maxY <= 0 ? 0.0 : std::clamp(target, 0.0, maxY));
    }
    waitMs(m_set.afterScrollMs);
}

void UiDriver::mouse(QWindow *window, const QPointF &scenePos, Qt::MouseButtons held, Qt::MouseButton button,
                     QEvent::Type type, Qt::KeyboardModifiers modifiers, qint64 stamp) const
{
    if (!window)
        return;
    const QPointF global = QPointF(window->mapToGlobal(scenePos.toPoint()));
    qt_handleMouseEvent(window, scenePos, global, held, button, type, modifiers, static_cast<int>(stamp));
}

bool UiDriver::clickItemAt(QQuickItem *item, Qt::MouseButton button, double fx, double fy)
{
    if (!item || !item->window() || !item->isEnabled())
        return false;
    scrollIntoView(item);
    QQuickWindow *window = item->window();
    const QPointF local = item->mapToScene(QPointF(item->width() * fx, item->height() * fy));
    qint64 pressStamp = 0;
    qint64 releaseStamp = 0;
    switch (m_set.stamps) {
    case MouseStamps::ClickCounter:
        m_clickCounter += 1000;
        pressStamp = m_clickCounter;
        releaseStamp = m_clickCounter + m_set.releaseStampOffset;
        break;
    case MouseStamps::Fixed:
        pressStamp = 1000;
        releaseStamp = 1040;
        break;
    case MouseStamps::Sequence:
        pressStamp = eventTimestamp() += kEventStep;
        break;
    case MouseStamps::Zero:
        break;
    case MouseStamps::EventCounter:
        pressStamp = m_eventCounter += 30;
        break;
    }
    mouse(window, local, button, button, QEvent::MouseButtonPress, Qt::NoModifier, pressStamp);
    if (m_set.pressHoldMs > 0)
        waitMs(m_set.pressHoldMs);
    if (m_set.stamps == MouseStamps::Sequence)
        releaseStamp = eventTimestamp() += kEventStep;
    if (m_set.stamps == MouseStamps::EventCounter)
        releaseStamp = m_eventCounter += 30;
    mouse(window, local, Qt::NoButton, button, QEvent::MouseButtonRelease, Qt::NoModifier, releaseStamp);
    if (m_set.stamps == MouseStamps::Sequence)
        eventTimestamp() += kSequenceGap;
    if (m_set.stamps == MouseStamps::EventCounter)
        m_eventCounter += 1000;
    waitMs(m_set.afterClickMs);
    return true;
}

bool UiDriver::clickNamedItem(const QString &name)
{
    QQuickItem *item = findItemInWindows(name);
    return item && clickItemAt(item, Qt::LeftButton, 0.5, 0.5);
}

void UiDriver::clickItemCentre(QQuickWindow *window, QQuickItem *item, Qt::MouseButton button) const
{
    if (!window || !item)
        return;
    const QPointF local = item->mapToScene(QPointF(item->width() * 0.5, item->height() * 0.5));
    mouse(window, local, button, button, QEvent::MouseButtonPress, Qt::NoModifier, -1);
    mouse(window, local, Qt::NoButton, button, QEvent::MouseButtonRelease, Qt::NoModifier, -1);
    pumpEvents(8);
}

void UiDriver::pressAt(QQuickWindow *window, double x, double y, Qt::KeyboardModifiers modifiers) const
{
    const qint64 stamp = eventTimestamp() += kEventStep;
    mouse(window, QPointF(x, y), Qt::LeftButton, Qt::LeftButton, QEvent::MouseButtonPress, modifiers, stamp);
    pumpEvents(5);
}

void UiDriver::windowMouseEvent(QQuickWindow *window, QEvent::Type type, Qt::KeyboardModifiers modifiers,
                                bool keepSequence, double x, double y) const
{
    const qint64 stamp = eventTimestamp() += kEventStep;
    const bool release = type == QEvent::MouseButtonRelease;
    const Qt::MouseButtons held = release ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    mouse(window, QPointF(x, y), held, button, type, modifiers, stamp);
    pumpEvents(5);
    if (release && !keepSequence)
        eventTimestamp() += kSequenceGap;
}

void UiDriver::sendMouse(QWindow *window, const QPointF &scenePos, Qt::MouseButtons held, Qt::MouseButton button,
                         QEvent::Type type, qint64 stamp) const
{
    mouse(window, scenePos, held, button, type, Qt::NoModifier, stamp);
}

void UiDriver::mouseAt(QQuickWindow *window, QEvent::Type type, const QPointF &scenePos)
{
    const bool release = type == QEvent::MouseButtonRelease;
    qint64 stamp = 0;
    switch (m_set.stamps) {
    case MouseStamps::EventCounter:
        stamp = m_eventCounter += 30;
        break;
    case MouseStamps::Sequence:
        stamp = eventTimestamp() += kEventStep;
        break;
    case MouseStamps::ClickCounter:
        stamp = release ? m_clickCounter + m_set.releaseStampOffset : (m_clickCounter += 1000);
        break;
    case MouseStamps::Fixed:
        stamp = release ? 1040 : 1000;
        break;
    case MouseStamps::Zero:
        break;
    }
    const Qt::MouseButtons held = release ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    mouse(window, scenePos, held, button, type, Qt::NoModifier, stamp);
    waitMs(m_set.afterMouseEventMs);
    if (release && m_set.stamps == MouseStamps::EventCounter)
        m_eventCounter += 1000;
    if (release && m_set.stamps == MouseStamps::Sequence)
        eventTimestamp() += kSequenceGap;
}

// ---- keys ------------------------------------------------------------------

void UiDriver::sendKey(QObject *target, int key, Qt::KeyboardModifiers modifiers, const QString &text) const
{
    if (target) {
        QKeyEvent press(QEvent::KeyPress, key, modifiers, text, false, 1);
        QCoreApplication::sendEvent(target, &press);
        if (m_set.keyRelease) {
            QKeyEvent release(QEvent::KeyRelease, key, modifiers, text, false, 1);
            QCoreApplication::sendEvent(target, &release);
        }
    }
    waitMs(m_set.afterKeyMs);
}

void UiDriver::sendSystemKey(QWindow *window, QEvent::Type type, int key, Qt::KeyboardModifiers modifiers,
                             const QString &text)
{
    if (type == QEvent::KeyPress && qt_sendShortcutOverrideEvent(window, 0, key, modifiers, text, false, 1))
        return;
    qt_handleKeyEvent(window, type, key, modifiers, text, false, 1);
}

void UiDriver::sendCtrlAltF8(QQuickWindow *window) const
{
    const Qt::KeyboardModifiers modifiers = Qt::ControlModifier | Qt::AltModifier;
    sendSystemKey(window, QEvent::KeyPress, Qt::Key_F8, modifiers, QString());
    sendSystemKey(window, QEvent::KeyRelease, Qt::Key_F8, modifiers, QString());
    pumpEvents(8);
}

// ---- calling into the views ------------------------------------------------

bool UiDriver::invokeNamed(QObject *object, const char *member)
{
    return object && QMetaObject::invokeMethod(object, member, Qt::AutoConnection);
}

bool UiDriver::invokeNamed(QObject *object, const char *member, const QVariant &argument)
{
    return object && QMetaObject::invokeMethod(object, member, Qt::AutoConnection, Q_ARG(QVariant, argument));
}

bool UiDriver::clickChildButton(QObject *root, const QString &name) const
{
    QObject *child = root ? root->findChild<QObject *>(name) : nullptr;
    if (!child)
        return false;
    invokeNamed(child, "clicked");
    pumpEvents(8);
    return true;
}

bool UiDriver::invokeOpenFor(QObject *target, const QString &text) const
{
    const bool called = invokeNamed(target, "openFor", QVariant(text));
    pumpEvents(5);
    return called;
}

// ---- evidence and failures ---------------------------------------------------

QQuickWindow *UiDriver::findWindow(const QString &objectName)
{
    const QWindowList windows = QGuiApplication::topLevelWindows();
    for (QWindow *window : windows) {
        if (window->objectName() == objectName)
            return qobject_cast<QQuickWindow *>(window);
    }
    return nullptr;
}

void UiDriver::grabPng(const QString &dir, QQuickWindow *window, const QString &stem)
{
    if (dir.isEmpty() || !window)
        return;
    QDir().mkpath(dir);
    window->grabWindow().save(QDir(dir).filePath(stem + QStringLiteral(".png")));
}

void UiDriver::reportFailure(const QString &message) const
{
    std::fprintf(stderr, "%s%s\n", m_set.failurePrefix.constData(), message.toLocal8Bit().constData());
}

// ---- table cells -------------------------------------------------------------

void UiDriver::bindTable(QObject *metrics, QQuickItem *grid, QQuickWindow *window)
{
    m_metrics = metrics;
    m_grid = grid;
    m_tableWindow = window;
}

// The top of a grid row in the grid's content, as the table view lays its
// rows out: with the breakpoints in a strip of their own, row 0 is a sliver
// and the value rows start under it.
double UiDriver::rowTop(int row) const
{
    QObject *host = m_metrics ? m_metrics->property("host").value<QObject *>() : nullptr;
    QVariant top;
    if (host && QMetaObject::invokeMethod(host, "rowTop", Qt::DirectConnection, Q_RETURN_ARG(QVariant, top),
                                          Q_ARG(QVariant, row)))
        return top.toDouble();
    return row * (number(m_metrics, "cellHeight") + 1);
}

// The strip the breakpoints stand in beside the grid, when the view shows it.
QQuickItem *UiDriver::binsStrip() const
{
    QQuickItem *frame = m_grid ? m_grid->parentItem() : nullptr;
    for (QQuickItem *child : frame ? frame->childItems() : QList<QQuickItem *>()) {
        if (child->objectName() == QLatin1String("tableXBinsStrip") && child->isVisible())
            return child;
    }
    return nullptr;
}

// The cell's centre in the item it is drawn in (the grid, or the strip of
// breakpoints for row 0 when the view shows one), as the grid now lies.
UiDriver::CellSpot UiDriver::cellSpot(int row, int column) const
{
    const double cw = number(m_metrics, "cellWidth");
    const double ch = number(m_metrics, "cellHeight");
    const double x = column * (cw + 1) + cw * 0.5 - number(m_grid, "contentX");
    if (QQuickItem *strip = row == 0 ? binsStrip() : nullptr)
        return {strip, QPointF(x, strip->height() * 0.5)};
    return {m_grid.data(), QPointF(x, rowTop(row) + ch * 0.5 - number(m_grid, "contentY"))};
}

// Scrolls the grid so that the cell lies in its view, clear of the margin;
// false when it already does, or when the grid already lies where that
// scroll puts it (a cell wider than the view). With `move` false, nothing
// moves and it tells whether the grid would.
bool UiDriver::scrollGridToCell(int row, int column, bool move) const
{
    const double cw = number(m_metrics, "cellWidth");
    const double ch = number(m_metrics, "cellHeight");
    bool moved = false;
    const double x = column * (cw + 1);
    const double cx = number(m_grid, "contentX");
    const double width = m_grid->width();
    const double toX = std::max(0.0, x - (width - cw - kCellMargin) * 0.5);
    if ((cx > x || x + cw > width + cx - kCellMargin) && toX != cx) {
        if (!move)
            return true;
        m_grid->setProperty("contentX", toX);
        moved = true;
    }
    // The strip does not scroll down; across it follows the grid.
    if (row == 0 && binsStrip())
        return moved;
    const double y = rowTop(row);
    const double cy = number(m_grid, "contentY");
    const double height = m_grid->height();
    const double toY = std::max(0.0, y - (height - ch - kCellMargin) * 0.5);
    if ((cy > y || y + ch > height + cy - kCellMargin) && toY != cy) {
        if (!move)
            return true;
        m_grid->setProperty("contentY", toY);
        moved = true;
    }
    return moved;
}

// The grid may move while events are processed after a scroll (it follows
// a live cell on a connected project): the cell is taken where it lies after
// the last processing, and only once nothing would scroll for it any more,
// so that a click sent next (nothing is processed before it) meets it.
QPointF UiDriver::locateCell(int row, int column) const
{
    if (!m_metrics || !m_grid)
        return {};
    constexpr int kTries = 20;
    CellSpot spot;
    for (int tries = 1;; ++tries) {
        scrollGridToCell(row, column, true);
        pumpEvents(5);
        spot = cellSpot(row, column);
        scrollClearAround(spot.item, spot.at, true);
        spot = cellSpot(row, column);
        if (tries == kTries || (!scrollGridToCell(row, column, false) && !scrollClearAround(spot.item, spot.at, false)))
            break;
    }
    return spot.item->mapToScene(spot.at);
}

namespace {

// The edge of a view's room along one direction that its scroll bar across
// that direction leaves clear: the top of a bar along its bottom, the left
// of a bar down its right side; the view's own extent where none shows.
double clearEdge(const QQuickItem *view, Qt::Orientation across)
{
    double edge = across == Qt::Horizontal ? view->height() : view->width();
    for (const QQuickItem *child : view->childItems()) {
        if (!child->isVisible() || !child->inherits("QQuickScrollBar")
            || child->property("orientation").toInt() != across)
            continue;
        edge = std::min(edge, across == Qt::Horizontal ? child->y() : child->x());
    }
    return edge;
}

bool showsScrollBar(const QQuickItem *view, Qt::Orientation orientation)
{
    const QList<QQuickItem *> children = view->childItems();
    return std::any_of(children.cbegin(), children.cend(), [orientation](const QQuickItem *child) {
        return child->isVisible() && child->inherits("QQuickScrollBar")
            && child->property("orientation").toInt() == orientation;
    });
}

// The content offset that brings `at` (in the view) between `margin` and
// `clear - margin`, within the content's bounds.
double offsetBringingClear(double offset, double at, double clear, double margin, double content, double extent)
{
    double shift = 0;
    if (at < margin)
        shift = at - margin;
    else if (at > clear - margin)
        shift = at - clear + margin;
    return std::clamp(offset + shift, 0.0, std::max(0.0, content - extent));
}

} // namespace

// Scrolls each view around the grid that the user can scroll (one that
// takes the pointer, or shows a scroll bar for the direction) so that the
// point at `at` in the item keeps the margin to its edges and lies clear of
// the scroll bars drawn over its content. True when a view moved; with
// `move` false, nothing moves and it tells whether one would.
bool UiDriver::scrollClearAround(QQuickItem *item, QPointF at, bool move) const
{
    bool moved = false;
    for (QQuickItem *view = m_grid->parentItem(); view; view = view->parentItem()) {
        if (!view->inherits("QQuickFlickable"))
            continue;
        const bool interactive = view->property("interactive").toBool();
        const QPointF p = item->mapToItem(view, at);
        const double contentX = number(view, "contentX");
        const double contentY = number(view, "contentY");
        const double width = number(view, "contentWidth");
        const double height = number(view, "contentHeight");
        double x = contentX;
        double y = contentY;
        if (width > view->width() && (interactive || showsScrollBar(view, Qt::Horizontal)))
            x = offsetBringingClear(contentX, p.x(), clearEdge(view, Qt::Vertical), kCellMargin, width,
                                    view->width());
        if (height > view->height() && (interactive || showsScrollBar(view, Qt::Vertical)))
            y = offsetBringingClear(contentY, p.y(), clearEdge(view, Qt::Horizontal), kCellMargin, height,
                                    view->height());
        if (x == contentX && y == contentY)
            continue;
        if (!move)
            return true;
        moved = true;
        view->setProperty("contentX", x);
        view->setProperty("contentY", y);
        pumpEvents(5);
    }
    return moved;
}

void UiDriver::clickCell(int row, int column, Qt::KeyboardModifiers modifiers) const
{
    QPointF p = locateCell(row, column);
    mouse(m_tableWindow, p, Qt::LeftButton, Qt::LeftButton, QEvent::MouseButtonPress, modifiers,
          eventTimestamp() += kEventStep);
    pumpEvents(5);
    p = locateCell(row, column);
    mouse(m_tableWindow, p, Qt::NoButton, Qt::LeftButton, QEvent::MouseButtonRelease, modifiers,
          eventTimestamp() += kEventStep);
    pumpEvents(5);
    eventTimestamp() += kSequenceGap;
}

void UiDriver::rightClickCell(int row, int column) const
{
    const QPointF p = locateCell(row, column);
    const qint64 stamp = eventTimestamp() += kSequenceGap;
    mouse(m_tableWindow, p, Qt::RightButton, Qt::RightButton, QEvent::MouseButtonPress, Qt::NoModifier, stamp);
    pumpEvents(5);
    mouse(m_tableWindow, p, Qt::NoButton, Qt::RightButton, QEvent::MouseButtonRelease, Qt::NoModifier,
          stamp + kEventStep);
    pumpEvents(5);
}

void UiDriver::dragCells(int row1, int column1, int row2, int column2) const
{
    QPointF p = locateCell(row1, column1);
    mouse(m_tableWindow, p, Qt::LeftButton, Qt::LeftButton, QEvent::MouseButtonPress, Qt::NoModifier,
          eventTimestamp() += kEventStep);
    pumpEvents(5);
    p = locateCell(row2, column2);
    mouse(m_tableWindow, p, Qt::LeftButton, Qt::NoButton, QEvent::MouseMove, Qt::NoModifier,
          eventTimestamp() += kEventStep);
    pumpEvents(5);
    p = locateCell(row2, column2);
    mouse(m_tableWindow, p, Qt::NoButton, Qt::LeftButton, QEvent::MouseButtonRelease, Qt::NoModifier,
          eventTimestamp() += kEventStep);
    pumpEvents(5);
    eventTimestamp() += kSequenceGap;
}

// ---- queries -------------------------------------------------------------------

int UiDriver::countSelectedCells(QObject *editor)
{
    if (!editor)
        return 0;
    int rows = editor->property("gridRowCount").toInt();
    int columns = editor->property("gridColumnCount").toInt();
    if (const auto *table = qobject_cast<const TableEditorController *>(editor)) {
        rows = table->gridRowCount();
        columns = table->gridColumnCount();
    }
    int count = 0;
    for (int row = 1; row < rows; ++row) {
        for (int column = 1; column < columns; ++column) {
            bool selected = false;
            QMetaObject::invokeMethod(editor, "isSelected", Qt::DirectConnection, Q_RETURN_ARG(bool, selected),
                                      Q_ARG(int, row), Q_ARG(int, column));
            count += selected ? 1 : 0;
        }
    }
    return count;
}

bool UiDriver::isHorizontallyInside(QQuickItem *item, QQuickItem *viewport)
{
    if (!item || !viewport || item->width() <= 0 || item->height() <= 0)
        return false;
    const double x = item->mapToItem(viewport, QPointF(0, 0)).x();
    return x >= -1 && x + item->width() <= viewport->width() + 1;
}

QStringList UiDriver::readSelectedWidgetIds(QObject *view)
{
    if (!view)
        return {};
    const QVariant value = view->property("selectedWidgetIds");
    if (value.metaType() == QMetaType::fromType<QJSValue>())
        return value.value<QJSValue>().toVariant().toStringList();
    return value.toStringList();
}

// ---- conditions ----------------------------------------------------------------

bool isConnected(const AppController &app)
{
    return app.connectionStatus() == QLatin1String("Connected");
}

bool isNotConnected(const AppController &app)
{
    return !isConnected(app);
}

bool isConnectedOrSyncPending(const AppController &app)
{
    return isConnected(app) || app.syncPending();
}

bool isSmokeLiveAt(const AppController &app, double value)
{
    return app.liveValue(QStringLiteral("vlSmokeLive")) == value;
}

// ---- signal counters and the menu filter's failure ---------------------------

AppSignalCounters::AppSignalCounters(AppController &app)
    : m_popoutConnection(QObject::connect(&app, &AppController::popoutRequested, &app,
                                          [this] { ++m_popoutRequests; })),
      m_menuConnection(QObject::connect(&app, &AppController::menusChanged, &app, [this] { ++m_menuRebuilds; }))
{
}

AppSignalCounters::~AppSignalCounters()
{
    QObject::disconnect(m_popoutConnection);
    stopCountingMenus();
}

void AppSignalCounters::stopCountingMenus()
{
    QObject::disconnect(m_menuConnection);
}

void reportMenuFilterFailure(AppController &app, AppSignalCounters &counters, const QString &reason)
{
    counters.stopCountingMenus();
    app.setShowDisabledMenus(true);
    app.setShowEnableConditionTooltips(false);
    std::fprintf(stderr, "smoke: menu enable filter: %s\n", reason.toLocal8Bit().constData());
}
