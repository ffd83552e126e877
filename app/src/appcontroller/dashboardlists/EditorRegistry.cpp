// Private table and curve editors for views: created, tracked, refreshed
// after every tune change, emptied before the project goes away and freed
// when their view hands them back.

#include "appcontroller/AppController.h"

#include "session/CommsController.h"
#include "editors/CurveEditorController.h"
#include "appcontroller/menus/ProjectTreeModel.h"
#include "editors/TableEditorController.h"

#include <QJSEngine>

QObject *AppController::createTableEditor(const QString &tableId)
{
    auto *editor = new TableEditorController(&m_project, &m_settings, this);
    editor->reportStatus = [this](const QString &text) { setStatusMessage(text); };
    QJSEngine::setObjectOwnership(editor, QJSEngine::CppOwnership);
    editor->load(tableId);
    // The editor of a view made anew for this table goes on with the steps
    // of the one it replaces, and is the one worked in when that one was.
    if (const std::shared_ptr<TableHistory> kept = m_keptTableHistories.take(tableId);
        kept && editor->adoptHistory(tableId, kept) && !m_activeTableEditor && m_activeTableId == tableId)
        m_activeTableEditor = editor;
    m_tableEditors.append(editor);
    return editor;
}

QObject *AppController::createCurveEditor(const QString &curveId)
{
    auto *editor = new CurveEditorController(&m_project, this);
    editor->reportStatus = [this](const QString &text) { setStatusMessage(text); };
    QJSEngine::setObjectOwnership(editor, QJSEngine::CppOwnership);
    editor->conditionEvaluator = [this](const QString &condition) {
        return m_evaluator->evaluateCondition(condition);
    };
    editor->load(curveId);
    m_curveEditors.append(editor);
    return editor;
}

void AppController::releaseEditor(QObject *editor)
{
    if (!editor)
        return;
    if (auto *table = qobject_cast<TableEditorController *>(editor)) {
        m_tableEditors.removeAll(table);
        if (table->hasTable() && (table->canUndo() || table->canRedo()))
            m_keptTableHistories.insert(table->tableId(), table->keptHistory());
        // The table stays the one worked in: an editor made anew for it
        // takes its place.
        if (m_activeTableEditor == table)
            m_activeTableEditor = nullptr;
    } else if (auto *curve = qobject_cast<CurveEditorController *>(editor)) {
        curve->endDrag();
        m_curveEditors.removeAll(curve);
    }
    editor->deleteLater();
}

// The table view that holds the focused item, found through the item's
// parents: its editor is the one worked in.
void AppController::followFocusedTable(QObject *focus)
{
    for (QObject *object = focus; object; object = object->parent()) {
        if (object->objectName() == QLatin1String("tableEditorView")) {
            noteTableEditorUsed(object->property("editor").value<QObject *>());
            return;
        }
    }
}

void AppController::noteTableEditorUsed(QObject *editor)
{
    auto *table = qobject_cast<TableEditorController *>(editor);
    if (!table || !table->hasTable())
        return;
    m_activeTableEditor = table;
    m_activeTableId = table->tableId();
}

TableEditorController *AppController::activeTableEditor() const
{
    if (m_activeTableEditor && m_activeTableEditor->hasTable())
        return m_activeTableEditor;
    if (!m_activeTableId.isEmpty()) {
        if (m_tableEditor->tableId() == m_activeTableId)
            return m_tableEditor;
        for (TableEditorController *editor : m_tableEditors) {
            if (editor->tableId() == m_activeTableId)
                return editor;
        }
    }
    return m_tableEditor;
}

void AppController::unloadEditors()
{
    // The histories belong to the project's tune: none outlives it.
    m_keptTableHistories.clear();
    m_activeTableEditor = nullptr;
    m_activeTableId.clear();
    clearTextView();
    for (TableEditorController *editor : std::as_const(m_tableEditors))
        editor->unload();
    for (CurveEditorController *editor : std::as_const(m_curveEditors))
        editor->unload();
    emit popoutsCloseRequested();
}

void AppController::onTuneModified()
{
    m_tuneModified = true;
    // An edit after the window's close was answered for is saved anew.
    m_quitSettled = false;
    m_quitSaved = false;
    statusStateChanged(StatusLine::Change::Edited);
    m_projectTree->rebuild();
    followMenuConditions();
    m_tableEditor->refresh();
    m_curveEditor->refresh();
    for (TableEditorController *editor : std::as_const(m_tableEditors))
        editor->refresh();
    for (CurveEditorController *editor : std::as_const(m_curveEditors))
        editor->refresh();
    pushTuneSnapshot();
    // A step may end choices sent and not burned, or a read or an import
    // replace them.
    noteBurnDueMayChange();
    emit projectChanged();
}

void AppController::pushTuneSnapshot()
{
    if (!m_comms || !m_project.tune)
        return;
    auto snapshot = std::make_shared<vl::tune::Tune>(*m_project.tune);
    QMetaObject::invokeMethod(m_comms, [comms = m_comms, snapshot] { comms->updateTuneSnapshot(snapshot); });
}
