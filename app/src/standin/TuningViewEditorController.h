#pragma once

// Stand-in until the tuning-view editor is built: the surface the
// application controller uses. It has no views to edit.

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QObject>
#include <QString>

#include "project/ProjectManager.h"

#include <utility>
#include <vector>

class DashboardController;

class TuningViewEditorController : public QObject
{
    Q_OBJECT

public:
    TuningViewEditorController(vl::project::ProjectManager *project, DashboardController *, QObject *parent)
        : QObject(parent), m_project(project)
    {
    }

    QString editLayout(int) { return QStringLiteral("Select a tuning view first."); }
    QString iniPath() const
    {
        if (!m_project || !m_project->project)
            return {};
        return QFileInfo(m_project->projectPath).absoluteDir().filePath(QStringLiteral("mainController.ini"));
    }
    QByteArray serialize() { return {}; }
    std::vector<std::pair<QString, QString>> views() const { return {}; }
    void load() {}

private:
    vl::project::ProjectManager *m_project;
};
