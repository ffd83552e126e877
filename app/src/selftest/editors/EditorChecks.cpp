/*
 * Runs five checks in a fixed order on the open project and stops at the first that fails, after
 * printing one line with the reason. The checks drive the application's shared table and curve
 * editors and its dialog controller directly, without synthetic mouse or key input. Each editor
 * check counts its own edits and undoes them by that count, so adding or removing an edit means
 * changing the number of undo calls as well.
 */
#include "selftest/editors/EditorChecks.h"

#include "appcontroller/AppController.h"
#include "dialogs/DialogController.h"
#include "editors/CurveEditorController.h"
#include "editors/TableEditorController.h"
#include "editors/TableGridModel.h"
#include "project/ProjectManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

#include <cmath>
#include <optional>

namespace {

constexpr int kEventPassMs = 50;
constexpr int kTimedDialogs = 20;
constexpr double kRoundTripValue = 7.0;

bool failWith(const QString &line)
{
    smokeLine(line);
    return false;
}

// Comparing only the first two characters keeps the checks independent of how many decimals a
// table displays: "55" and "55.0" both match "55".
QString firstTwo(const QString &text)
{
    return text.left(2);
}

bool widgetDataAccessors(AppController &app)
{
    const QStringList tables = app.tableIds();
    const QStringList curves = app.curveIds();
    if (tables.isEmpty() || curves.isEmpty())
        return failWith(QStringLiteral("no tables/curves in INI"));
    const QVariantMap table = app.tableData(tables.first());
    if (table.value(QStringLiteral("z")).toList().isEmpty() || table.value(QStringLiteral("rows")).toInt() < 1)
        return failWith(QStringLiteral("tableData empty for %1").arg(tables.first()));
    if (app.curveData(curves.first()).value(QStringLiteral("yBins")).toList().isEmpty())
        return failWith(QStringLiteral("curveData empty for %1").arg(curves.first()));
    smokeLine(QStringLiteral("widget data accessors OK (%1 tables, %2 curves)").arg(tables.size()).arg(curves.size()));
    return true;
}

// The run's temporary folder: the one that holds the project's folder.
QString runFolder(AppController &app)
{
    // The first absolutePath() strips the project's file name and the second its folder: /a/b/c.x
    // gives /a/b, then /a.
    return QFileInfo(QFileInfo(app.projectManager().projectPath).absolutePath()).absolutePath();
}

bool tableEditorChecks(AppController &app)
{
    const QStringList tables = app.tableIds();
    // first() needs a non-empty list; widgetDataAccessors has already failed the run when the
    // definition has no tables.
    const QString tableId = tables.contains(QStringLiteral("veTableTbl")) ? QStringLiteral("veTableTbl") : tables.first();
    TableEditorController &editor = *app.tableEditor();
    if (!editor.load(tableId))
        return failWith(QStringLiteral("table editor load failed for %1").arg(tableId));
    const int rows = editor.model()->rowCount();
    const int columns = editor.model()->columnCount();
    if (rows < 2 || columns < 2)
        return failWith(QStringLiteral("table grid too small"));
    // The block checks reach cell (3, 3).
    if (rows < 4 || columns < 4)
        return failWith(QStringLiteral("table grid too small for a 3 x 3 block (%1x%2)").arg(rows - 1).arg(columns - 1));

    const QString original = editor.displayText(1, 1);
    if (!editor.commitCellText(1, 1, QStringLiteral("55")))
        return failWith(QStringLiteral("table cell edit failed"));
    if (const QString text = editor.displayText(1, 1); firstTwo(text) != QLatin1String("55"))
        return failWith(QStringLiteral("table cell write-back mismatch (%1)").arg(text));
    // Selects the block from (1, 1) to (3, 3), the second call extending the first. Its middle
    // cell (2, 2) then shows whether the value 70 reached more than the two corners.
    editor.selectCell(1, 1, false);
    editor.selectCell(3, 3, true);
    editor.setSelectedValue(70);
    if (firstTwo(editor.displayText(2, 2)) != QLatin1String("70"))
        return failWith(QStringLiteral("table set-selected failed"));
    // The text is committed at one corner of the selection and read at the opposite one, (3, 3),
    // because a value typed while a block is selected has to fill the whole block.
    if (!editor.commitCellText(1, 1, QStringLiteral("60")) || firstTwo(editor.displayText(3, 3)) != QLatin1String("60"))
        return failWith(QStringLiteral("typed value did not apply to the selection"));
    editor.interpolateSelected();
    // One undo for each of the four edits above: 55 typed into one cell, 70 set on the block, 60
    // typed into the block, and the interpolation. The text is compared in full this time, against
    // what the cell showed before the first edit.
    for (int i = 0; i < 4; ++i)
        editor.undo();
    if (const QString text = editor.displayText(1, 1); text != original)
        return failWith(QStringLiteral("table undo did not restore (%1 vs %2)").arg(text, original));
    const QString tableFile = runFolder(app) + QStringLiteral("/smoke.table");
    if (!editor.exportTable(tableFile) || !editor.importTable(tableFile))
        return failWith(QStringLiteral("table export/import round trip failed"));
    // Pastes the block back where the cursor stands and takes that one step back, so the paste
    // leaves no edit behind.
    editor.copySelection();
    editor.pasteAtCursor();
    editor.undo();
    smokeLine(QStringLiteral("table editor OK (%1, %2x%3)").arg(tableId).arg(rows - 1).arg(columns - 1));
    return true;
}

// The first curve that loads with at least two points, one whose x axis can
// be edited before any other.
std::optional<QString> chooseCurve(AppController &app)
{
    // Loading is a side effect the caller relies on: when an id is returned, the shared curve
    // editor holds that curve.
    CurveEditorController &editor = *app.curveEditor();
    std::optional<QString> fallback;
    for (const QString &id : app.curveIds()) {
        if (!editor.load(id) || editor.pointCount() < 2)
            continue;
        if (!editor.xReadOnly())
            return id;
        if (!fallback)
            fallback = id;
    }
    // The loop went on loading other curves after it noted the fallback, so the editor has to load
    // the fallback again. Without one, the empty optional is returned.
    if (fallback && !editor.load(*fallback))
        return std::nullopt;
    return fallback;
}

bool curveEditorChecks(AppController &app)
{
    const std::optional<QString> curveId = chooseCurve(app);
    if (!curveId)
        return failWith(QStringLiteral("no editable curve found"));
    CurveEditorController &editor = *app.curveEditor();
    const double first = editor.yValues().value(0).toDouble();
    if (!editor.setYValue(0, first + 1.0))
        return failWith(QStringLiteral("curve numeric edit failed"));
    // The edits between beginDrag and endDrag count as one undo step. With points at 10 and 20,
    // the numeric edit makes the first 11 and the drag makes the second 22; the first undo takes
    // back the drag, the second returns the first point to 10.
    editor.beginDrag();
    editor.dragY(1, editor.yValues().value(1).toDouble() + 2.0);
    editor.endDrag();
    editor.undo();
    editor.undo();
    if (std::abs(editor.yValues().value(0).toDouble() - first) > 1e-9)
        return failWith(QStringLiteral("curve undo did not restore"));
    smokeLine(QStringLiteral("curve editor OK (%1, %2 points)").arg(*curveId).arg(editor.pointCount()));
    return true;
}

QStringList dialogNames(AppController &app)
{
    QStringList names;
    // Without a loaded definition the list stays empty, and the walker then passes with 0 dialogs.
    if (const vl::ini::IniFile *definition = app.projectManager().definition.get()) {
        for (const auto &[name, dialog] : definition->Dialogs)
            names.append(name);
    }
    return names;
}

bool dialogWalker(AppController &app)
{
    const QStringList names = dialogNames(app);
    int empty = 0;
    for (const QString &name : names) {
        const QVariantMap built = app.dialogs()->buildDialog(name);
        // An empty map means the dialog could not be built and fails the run, while a dialog that
        // builds without items is only counted.
        if (built.isEmpty())
            return failWith(QStringLiteral("dialog build FAILED for %1").arg(name));
        if (built.value(QStringLiteral("items")).toList().isEmpty())
            ++empty;
    }
    smokeLine(QStringLiteral("dialog walker OK (%1 dialogs, %2 empty)").arg(names.size()).arg(empty));
    // mid() copes with fewer than twenty names. The time covers navigate() and one pass over the
    // pending events, which takes no new event once 50 ms are up; a single slow handler can still
    // exceed that.
    for (const QString &name : names.mid(0, kTimedDialogs)) {
        QElapsedTimer timer;
        timer.start();
        app.navigate(name);
        QCoreApplication::processEvents(QEventLoop::AllEvents, kEventPassMs);
        smokeLine(QStringLiteral("dialog %1 %2 ms").arg(name).arg(timer.elapsed()));
    }
    return true;
}

// A number field of a dialog that takes the round-trip value: not a bit or
// text field, and the value lies within its limits.
bool takesRoundTripValue(const QVariantMap &info)
{
    // The upper limit must be at least 10, not just 7: a field from 0 to 255 is taken, one from 0
    // to 8 is not. A missing "max" reads as 0 and rules the field out.
    return !info.isEmpty() && !info.value(QStringLiteral("isBits")).toBool()
        && !info.value(QStringLiteral("isString")).toBool() && info.value(QStringLiteral("max")).toDouble() >= 10
        && info.value(QStringLiteral("min")).toDouble() <= kRoundTripValue;
}

std::optional<QString> roundTripField(AppController &app)
{
    const vl::ini::IniFile *definition = app.projectManager().definition.get();
    if (!definition)
        return std::nullopt;
    for (const auto &[name, dialog] : definition->Dialogs) {
        for (const vl::ini::IniDialogItem &item : dialog.Items) {
            if (item.Type == QLatin1String("Field") && !item.FieldName.isEmpty()
                && takesRoundTripValue(app.tuneFieldInfo(item.FieldName)))
                return item.FieldName;
        }
    }
    return std::nullopt;
}

bool dialogFieldRoundTrip(AppController &app)
{
    const std::optional<QString> field = roundTripField(app);
    // A definition without a suitable field is no failure; the check then passes without printing
    // a line.
    if (!field)
        return true;
    const double start = app.tuneFieldInfo(*field).value(QStringLiteral("value")).toDouble();
    if (!app.setTuneFieldValue(*field, kRoundTripValue))
        return failWith(QStringLiteral("dialog field write failed (%1)").arg(*field));
    const double read = app.tuneFieldInfo(*field).value(QStringLiteral("value")).toDouble();
    if (std::abs(read - kRoundTripValue) > 1e-6)
        return failWith(QStringLiteral("dialog field round trip mismatch (%1: %2)").arg(*field).arg(read, 0, 'f', 6));
    // Puts the starting value back, so that the probe value 7 does not stay in the tune.
    app.setTuneFieldValue(*field, start);
    smokeLine(QStringLiteral("dialog field round trip OK (%1)").arg(*field));
    return true;
}

} // namespace

bool editorChecks(SmokeContext &context)
{
    AppController &app = context.app;
    // The order matters: the first check establishes that there are tables, which
    // tableEditorChecks takes for granted.
    return widgetDataAccessors(app) && tableEditorChecks(app) && curveEditorChecks(app) && dialogWalker(app)
        && dialogFieldRoundTrip(app);
}
