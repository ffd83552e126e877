/*
 * Keeps a requested curve id only if the loaded definition has that curve; otherwise the id is
 * emptied, which turns refresh() into a no-op.
 */
#include "standin/CurveEditorController.h"

#include "project/ProjectManager.h"

CurveEditorController::CurveEditorController(vl::project::ProjectManager *project, QObject *parent)
    : QObject(parent), m_project(project)
{
}

void CurveEditorController::load(const QString &id)
{
    const bool known = m_project && m_project->definition && m_project->definition->Curves.contains(id);
    curveId = known ? id : QString();
}
