#pragma once

// Stand-in until the tuning-view editor is built: the surface the
// application controller uses. It edits no views of its own: serialize
// gives the project's definition as it stands, or the whole edited text a
// caller handed it with setEditedDefinition; an edit can also carry the
// error the real editor would raise (a view without a tab title).

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QString>
#include <QVariantList>

#include "project/ProjectManager.h"

#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

class DashboardController;

class TuningViewEditorController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    Q_PROPERTY(bool modified READ modified NOTIFY changed)

public:
    TuningViewEditorController(vl::project::ProjectManager *project, DashboardController *, QObject *parent)
        : QObject(parent), m_project(project)
    {
    }

    QVariantList rows() const { return {}; }
    bool modified() const { return m_edited.has_value(); }

    QString editLayout(int) { return QStringLiteral("Select a tuning view first."); }
    QString iniPath() const
    {
        if (!m_project || !m_project->project)
            return {};
        return QFileInfo(m_project->projectPath).absoluteDir().filePath(QStringLiteral("mainController.ini"));
    }
    QByteArray serialize()
    {
        if (!m_error.isEmpty())
            throw std::runtime_error(m_error.toStdString());
        if (m_edited)
            return *m_edited;
        // Nothing edited: the definition as it stands.
        QFile file(iniPath());
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error("Cannot read the project's definition.");
        return file.read(kReadLimit);
    }
    // (view key, fingerprint) pairs recorded by the last serialize.
    std::vector<std::pair<QString, QString>> views() const { return {}; }
    Q_INVOKABLE QString load()
    {
        m_edited.reset();
        m_error.clear();
        emit changed();
        return {};
    }

    void setEditedDefinition(const QByteArray &text, const QString &error = {})
    {
        m_edited = text;
        m_error = error;
        emit changed();
    }

signals:
    void changed();

private:
    static constexpr qint64 kReadLimit = 16LL * 1024 * 1024;
    vl::project::ProjectManager *m_project;
    std::optional<QByteArray> m_edited;
    QString m_error;
};
