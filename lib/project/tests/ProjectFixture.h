#pragma once

// A project of one of the small fixture definitions, made in a folder of
// its own and opened through the ProjectManager under a fixed clock, with
// every write it sends to the ECU kept in the order sent.

#include "project/ProjectManager.h"

#include "TestSupport.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <vector>

class ProjectFixture
{
public:
    ProjectFixture() = default;
    ProjectFixture(const ProjectFixture &) = delete; // the manager's write hook points here
    ProjectFixture &operator=(const ProjectFixture &) = delete;

    // A new project named `name` of the fixture definition `definition`;
    // the project before it and its folder are gone, and no write is kept.
    void create(const QString &name, const QString &definition)
    {
        m_manager.reset();
        m_dir = std::make_unique<QTemporaryDir>();
        if (!m_dir->isValid())
            qFatal("no temporary folder for the project: %s", qPrintable(m_dir->errorString()));
        m_manager = std::make_unique<vl::project::ProjectManager>();
        m_manager->clock = [] { return QStringLiteral("2025-01-01T00:00:00.000Z"); };
        m_manager->createProject(name, fixturePath(definition), m_dir->path(), vl::project::IniSettings());
        writes.clear();
        m_manager->fieldWritten = [this](const vl::project::ProjectManager::FieldWrite &write) {
            writes.push_back(write);
        };
    }

    vl::project::ProjectManager &manager() { return *m_manager; }

    // The definition's field of that name; a name of no field ends the
    // test program, as a fixture that lacks it is broken.
    const vl::ini::IniField &field(const QString &name)
    {
        const vl::ini::IniField *found = m_manager->findField(name).field;
        if (!found)
            qFatal("no field %s", qPrintable(name));
        return *found;
    }

    // The bytes held for the first page from `offset` on.
    QByteArray pageBytes(int offset, int size) { return m_manager->pageImages().value(1).mid(offset, size); }

    // The writes sent since the project was made or the list was cleared.
    std::vector<vl::project::ProjectManager::FieldWrite> writes;

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<vl::project::ProjectManager> m_manager;
};
