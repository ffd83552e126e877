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
    } else if (auto *curve = qobject_cast<CurveEditorController *>(editor)) {
        curve->endDrag();
        m_curveEditors.removeAll(curve);
    }
    editor->deleteLater();
}

void AppController::unloadEditors()
{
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
    emit projectChanged();
}

void AppController::pushTuneSnapshot()
{
    if (!m_comms || !m_project.tune)
        return;
    auto snapshot = std::make_shared<vl::tune::Tune>(*m_project.tune);
    QMetaObject::invokeMethod(m_comms, [comms = m_comms, snapshot] { comms->updateTuneSnapshot(snapshot); });
}
