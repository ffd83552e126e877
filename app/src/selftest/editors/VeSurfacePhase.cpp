// The VE table's 3-D surface in the tuning readability scenario: the same
// cells, labels and axis name as the grid; arrow and increment keys with
// undo; dragging a point up raises it in one undo step; a box selects
// exactly the points drawn inside it; a right-drag rotates without the cell
// menu, a right click opens it; the live crosshair is drawn; and the
// surface follows every flip and invert of the table orientation.

#include "appcontroller/AppController.h"
#include "editors/TableEditorController.h"
#include "selftest/editors/TuningReadabilityRun.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJSValue>
#include <QMimeData>

#include <cmath>

namespace {

// A QML var property can reach C++ wrapped in a QJSValue, which has to be unwrapped before toMap
// sees a map. Anything that is not a map gives an empty one, so callers then read 0 and empty
// lists.
QVariantMap surfaceOf(const QQuickItem *surface)
{
    QVariant value = surface->property("surface");
    if (value.canConvert<QJSValue>())
        value = value.value<QJSValue>().toVariant();
    return value.toMap();
}

// The surface's labels match the grid's display texts, row by row.
bool labelsFollowGrid(const TableEditorController &editor, const QVariantList &labels, int cols)
{
    // Labels are stored row by row without headers, hence the +1 on both indices: with 16 columns,
    // label 18 belongs to grid row 2, column 3. cols must not be 0 when there are labels.
    for (int k = 0; k < labels.size(); ++k) {
        if (labels.at(k).toString() != editor.displayText(k / cols + 1, k % cols + 1))
            return false;
    }
    return true;
}

// Calls a QML function by name. Such functions take and return QVariant, so the arguments are
// passed as that type whatever they hold. A failed call or an unsupported number of arguments
// gives an invalid QVariant, which callers see as an empty list.
QVariant invokeSurface(QQuickItem *surface, const char *member, const QVariantList &arguments)
{
    QVariant result;
    bool called = false;
    // Q_ARG has to be written out once per argument, so each supported count needs its own case:
    // three for project, four for pointsInRect.
    switch (arguments.size()) {
    case 3:
        called = QMetaObject::invokeMethod(surface, member, Qt::DirectConnection, Q_RETURN_ARG(QVariant, result),
                                           Q_ARG(QVariant, arguments[0]), Q_ARG(QVariant, arguments[1]),
                                           Q_ARG(QVariant, arguments[2]));
        break;
    case 4:
        called = QMetaObject::invokeMethod(surface, member, Qt::DirectConnection, Q_RETURN_ARG(QVariant, result),
                                           Q_ARG(QVariant, arguments[0]), Q_ARG(QVariant, arguments[1]),
                                           Q_ARG(QVariant, arguments[2]), Q_ARG(QVariant, arguments[3]));
        break;
    default:
        break;
    }
    if (!called)
        return {};
    // A list made in JavaScript arrives wrapped, and toList on the wrapper would not give its
    // elements.
    if (result.canConvert<QJSValue>())
        result = result.value<QJSValue>().toVariant();
    return result;
}

// The hill pasted for the evidence image: rows fall from 100 to 25, each
// row a bump across the columns, one decimal, tab separated.
QString hillText(int rows, int cols)
{
    QString text;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            // The first sine falls from 1 in the first row to 0 in the last, the second peaks in
            // the middle column. The first row thus runs from 66.25 at its edges to about 100 in
            // the middle, and the last row is 25 throughout. rows and cols must both be above 1,
            // as each less 1 is a divisor.
            const double v = 25 + 75 * std::sin((1 - double(r) / (rows - 1)) * 1.5708)
                                      * (0.55 + 0.45 * std::sin(c * 3.1416 / (cols - 1)));
            if (c > 0)
                text += QLatin1Char('\t');
            text += QString::number(v, 'f', 1);
        }
        text += QLatin1Char('\n');
    }
    return text;
}

// One pass over the 3-D view, as a chain of steps that share the surface item, its column count
// and the starting text of one cell. The steps build on what earlier ones left behind, so they
// cannot be reordered freely.
class SurfacePhase
{
public:
    explicit SurfacePhase(TuningReadabilityRun &run) : m_run(run), m_editor(*run.veEditor) {}

    // opens must come first because it finds the surface, and keys must come before dragUp because
    // it leaves the cursor on cell 2,3 and its text in m_start. orientations comes last because it
    // closes the 3-D view.
    bool run()
    {
        return opens() && keys() && dragUp() && boxSelect() && rotateAndMenu() && crosshair() && hill()
               && orientations();
    }

private:
    bool fail(const char *reason) const { return m_run.fail(QLatin1String(reason)); }

    bool opens()
    {
        m_run.veTableView->setProperty("show3D", true);
        m_run.settle();
        // Looked up after the view has been switched on and has settled, since findItem passes
        // over hidden items.
        m_surface = m_run.findItem(m_run.veTableView, QStringLiteral("tableSurface"));
        const QVariantMap data = m_editor.surfaceData();
        const QVariantList labels = data.value(QStringLiteral("labels")).toList();
        m_cols = data.value(QStringLiteral("cols")).toInt();
        // The column count is tested here because labelsFollowGrid divides by it. The grid's row
        // count includes the header row, which has no points on the surface, hence the -1.
        if (!m_surface || m_cols <= 0 || labels.size() != (m_editor.gridRowCount() - 1) * m_cols)
            return fail("3D surface missing");
        if (!labelsFollowGrid(m_editor, labels, m_cols))
            return fail("3D surface ignores the grid's flip/invert orientation");
        if (m_surface->property("yName").toString() != QLatin1String("load"))
            return fail("3D axis name shows an unresolved expression");
        return true;
    }

    bool keys()
    {
        m_editor.selectCell(2, 2, false);
        // selectCell moves the table's cursor but does not by itself give the view keyboard focus,
        // and the keys below are sent to the window.
        m_run.veTableView->forceActiveFocus();
        m_run.settle();
        m_run.sendKey(m_run.veWindow, Qt::Key_Right);
        // The surface's cursor is a flat index from 0 without headers: grid cell 2,3 is (2 - 1) *
        // m_cols + (3 - 1), or 18 with 16 columns.
        if (m_editor.cursorCol() != 3 || surfaceOf(m_surface).value(QStringLiteral("cursor")).toInt() != m_cols + 2)
            return fail("3D view arrow keys do not move the cursor");
        // Kept in a member because dragUp edits the same cell and must come back to the same text.
        m_start = m_editor.displayText(2, 3);
        m_run.sendKey(m_run.veWindow, Qt::Key_Greater, QStringLiteral(">"));
        if (m_editor.displayText(2, 3) == m_start)
            return fail("3D view increment key did not edit the cell");
        m_editor.undo();
        m_run.settle();
        if (m_editor.displayText(2, 3) != m_start)
            return fail("3D edit undo failed");
        return true;
    }

    // Drags the point of the cell that keys left selected. The pointer position comes from the
    // surface's own projection, so the test does not depend on a particular view angle.
    bool dragUp()
    {
        const QVariantMap data = surfaceOf(m_surface);
        const int c = data.value(QStringLiteral("cursor")).toInt();
        const int n = data.value(QStringLiteral("cols")).toInt();
        const QVariantList z = data.value(QStringLiteral("z")).toList();
        const QVariantList point = invokeSurface(m_surface, "project", {c / n, c % n, z.value(c)}).toList();
        if (n <= 0 || point.size() < 2)
            return fail("dragging a 3D point up did not raise the cell");
        // The projected point is in the surface item's coordinates, while the mouse events are
        // sent in the window's.
        QPointF at = m_surface->mapToScene(QPointF(point[0].toDouble(), point[1].toDouble()));
        m_run.sendMouseAt(at, m_run.veWindow, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton);
        // y grows downwards, so subtracting moves up, by 40 pixels in all. Several moves are
        // needed to show that a drag with intermediate values still ends up as one undo step.
        for (int i = 0; i < 4; ++i) {
            at.ry() -= 10;
            m_run.sendMouseAt(at, m_run.veWindow, QEvent::MouseMove, Qt::LeftButton, Qt::LeftButton);
        }
        m_run.sendMouseAt(at, m_run.veWindow, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton);
        if (!(m_editor.cellEditText(2, 3).toDouble() > m_start.toDouble()) || m_editor.editDirection(2, 3) == 0)
            return fail("dragging a 3D point up did not raise the cell");
        m_run.grabPng(m_run.veWindow, QStringLiteral("ve-3d-drag"));
        // Exactly one undo: if the moves had been recorded separately, the cell would still show
        // one of the values in between.
        m_editor.undo();
        m_run.settle();
        if (m_editor.displayText(2, 3) != m_start)
            return fail("3D drag was not a single undo step");
        m_run.grabPng(m_run.veWindow, QStringLiteral("ve-3d-cursor"));
        return true;
    }

    // Compares two ways of counting the same points: the surface's own answer for a rectangle, and
    // the selection that a left-drag across that rectangle makes.
    bool boxSelect()
    {
        const double w = m_surface->width();
        const double h = m_surface->height();
        // Asked for before the drag, with the same two corners, 8,70 and w - 8,h - 8, that the
        // drag then uses.
        const int inside = invokeSurface(m_surface, "pointsInRect", {8.0, 70.0, w - 8, h - 8}).toList().size();
        m_run.dragOnItem(m_surface, m_run.veWindow, Qt::LeftButton, QPointF(8, 70), QPointF(w - 8, h - 8));
        const QVariantMap data = surfaceOf(m_surface);
        const int selected = data.value(QStringLiteral("selected")).toList().size();
        // Equal counts alone would also pass if both were 0, so at least half of the points must
        // lie in the box: 128 of 256, for example.
        if (data.value(QStringLiteral("z")).toList().size() / 2 > inside || selected != inside)
            return m_run.fail(QStringLiteral("box select picked %1 points, %2 drawn inside the box").arg(selected).arg(inside));
        m_run.grabPng(m_run.veWindow, QStringLiteral("ve-3d-boxselect"));
        return true;
    }

    bool rotateAndMenu()
    {
        const QPointF centre(m_surface->width() / 2, m_surface->height() / 2);
        const double yaw = m_surface->property("yaw").toDouble();
        m_run.dragOnItem(m_surface, m_run.veWindow, Qt::RightButton, centre, centre + QPointF(80, 0));
        // The cell menu is made when it first opens.
        auto *menu = m_run.veTableView->findChild<QObject *>(QStringLiteral("tableCellMenu"));
        // An exact comparison of doubles is right here, as an untouched yaw reads back as the same
        // number. A menu that has not been made yet counts as not open.
        if (m_surface->property("yaw").toDouble() == yaw || (menu && menu->property("visible").toBool()))
            return fail("3D right-drag did not rotate cleanly");
        // With the same start and end point the drag is a press and release in place, that is, a
        // right click.
        m_run.dragOnItem(m_surface, m_run.veWindow, Qt::RightButton, centre, centre);
        menu = m_run.veTableView->findChild<QObject *>(QStringLiteral("tableCellMenu"));
        if (!menu || !menu->property("visible").toBool())
            return fail("3D right click did not open the cell menu");
        // Closed again so that the open menu neither takes the input of the next steps nor shows
        // in their pictures.
        UiDriver::invokeNamed(menu, "close");
        m_run.settle();
        return true;
    }

    // The trace and its info item must both be found, and findItem passes over hidden ones, so
    // being found means being shown.
    bool crosshair()
    {
        m_editor.selectCell(2, 3, false);
        m_run.settle();
        m_editor.setTraceValues(3000, 60);
        m_run.settle();
        if (!m_run.findItem(m_surface, QStringLiteral("tableSurfaceTrace"))
            || !m_run.findItem(m_surface, QStringLiteral("tableSurfaceTraceInfo")))
            return fail("3D live crosshair not shown");
        m_run.grabPng(m_run.veWindow, QStringLiteral("ve-3d-crosshair"));
        return true;
    }

    // The tuner's clipboard is put back afterwards.
    bool hill()
    {
        QClipboard *clipboard = QGuiApplication::clipboard();
        // The formats are copied one by one because the clipboard's own data object may no longer
        // be valid once setText has replaced the content.
        auto *saved = new QMimeData;
        if (const QMimeData *current = clipboard->mimeData()) {
            const QStringList formats = current->formats();
            for (const QString &format : formats)
                saved->setData(format, current->data(format));
        }
        // Sized to the grid without its header row and column, so that pasting at cell 1,1 covers
        // the table exactly.
        clipboard->setText(hillText(m_editor.gridRowCount() - 1, m_editor.gridColumnCount() - 1));
        m_editor.selectCell(1, 1, false);
        m_editor.pasteAtCursor();
        m_editor.selectCell(8, 12, false);
        m_surface->setProperty("yaw", 0.75);
        m_surface->setProperty("pitch", 0.5);
        m_editor.setTraceValues(3000, 60);
        m_run.waitMs(300);
        m_run.grabPng(m_run.veWindow, QStringLiteral("ve-3d-hill"));
        // One undo takes the whole paste back, so the table has its own values again for the
        // orientation checks.
        m_editor.undo();
        m_run.settle();
        // The clipboard takes ownership of saved, so it must not be deleted here.
        clipboard->setMimeData(saved);
        return true;
    }

    bool orientations()
    {
        AppController &app = m_run.appController;
        // Read before the first change, because setTableOrientation changes the application's
        // setting and not just this view.
        const QVariantMap remembered = app.tableOrientation();
        const int cols = m_editor.gridColumnCount() - 1;
        // Bits 1, 2 and 4 stand for flipXy, invertX and invertY, so 1 to 7 are the combinations
        // with at least one of them on. Mask 5, for example, is flipXy with invertY.
        for (int mask = 1; mask <= 7; ++mask) {
            app.setTableOrientation((mask & 1) != 0, (mask & 2) != 0, (mask & 4) != 0);
            m_run.settle();
            const QVariantList labels = surfaceOf(m_surface).value(QStringLiteral("labels")).toList();
            if (labels.size() != (m_editor.gridRowCount() - 1) * cols)
                return fail("3D surface lost orientation dimensions");
            if (!labelsFollowGrid(m_editor, labels, cols))
                return fail("3D surface did not follow a flip/invert change");
        }
        app.setTableOrientation(remembered.value(QStringLiteral("flipXy")).toBool(),
                                remembered.value(QStringLiteral("invertX")).toBool(),
                                remembered.value(QStringLiteral("invertY")).toBool());
        m_run.settle();
        m_run.veTableView->setProperty("show3D", false);
        m_run.settle();
        return true;
    }

    TuningReadabilityRun &m_run;
    TableEditorController &m_editor;
    // Null until opens has found it; the item belongs to the table view.
    QQuickItem *m_surface = nullptr;
    // Columns with values, without the header column; set by opens.
    int m_cols = 0;
    // Text of cell 2,3 before its first edit, set by keys and used again by dragUp.
    QString m_start;
};

} // namespace

// The constructor takes references to run and its editor, so run.veEditor must already be set, as
// openTable does.
bool veSurfacePhase(TuningReadabilityRun &run)
{
    return SurfacePhase(run).run();
}
