/*
 * Sets up a project in a temporary folder with a dashboard controller on top, for tests that
 * compare what the controller does with what reaches the settings file. Changes go through
 * `dashboard` or `manager`, and the readers flush the shared settings writer before they open the
 * file, so they see completed writes. Layouts are stored as JSON text inside the settings JSON and
 * are therefore parsed a second time.
 */
#pragma once

// A project on the dashboard test definition with its dashboard controller,
// and readers of what the project's settings file holds.

#include "dash/LayoutJson.h"
#include "dashboard/DashboardController.h"
#include "project/ProjectManager.h"
#include "project/SettingsWriter.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

class DashboardProject
{
public:
    explicit DashboardProject(bool open = true)
    {
        // Counted ids make results predictable: the first new widget or page id is "id-1", the
        // next "id-2".
        dashboard.setIdMaker([this] { return QStringLiteral("id-%1").arg(++m_ids); });
        if (open)
            create();
    }

    // Called by the constructor unless `open` is false; a test can then look at the controller
    // without a project first, or pass another definition. The name given here has to match the
    // file name in settingsPath().
    void create(const QString &definition = QStringLiteral(VL_FIXTURE_DIR "/dashboard-ecu.ini"))
    {
        manager.createProject(QStringLiteral("Dash"), definition, folder(), vl::project::IniSettings());
    }

    QString folder() const { return dir.path(); }
    QString projectFile() const { return manager.projectPath; }
    QString settingsPath() const { return QDir(folder()).filePath(QStringLiteral("Dash.vlsettings")); }

    // The settings file as written, or an empty object.
    QJsonObject storedSettings() const
    {
        vl::project::SettingsWriter::shared().flush();
        QFile file(settingsPath());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).object();
    }
    QByteArray settingsBytes() const
    {
        vl::project::SettingsWriter::shared().flush();
        QFile file(settingsPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    vl::dash::DashboardLayout storedLayout(const QString &key) const
    {
        // A missing file or a text the reader refuses gives a default layout, so a test cannot
        // tell these cases apart here.
        return vl::dash::fromJson(storedSettings().value(key).toString().toUtf8()).value_or(vl::dash::DashboardLayout());
    }
    void store(const QString &key, const vl::dash::DashboardLayout &layout)
    {
        manager.setSetting(key, QString::fromUtf8(vl::dash::toJson(layout)));
    }

    // The order matters: the controller takes the manager's address, and destruction runs
    // backwards, so the controller goes first and the folder last.
    QTemporaryDir dir;
    vl::project::ProjectManager manager;
    DashboardController dashboard{&manager};

private:
    int m_ids = 0;
};

// A widget of a kind at a place, with an id.
inline vl::dash::DashboardWidget placedWidget(const QString &id, double x, double y, double width = 100,
                                              double height = 50)
{
    vl::dash::DashboardWidget widget = vl::dash::defaultWidget();
    widget.id = id;
    widget.x = x;
    widget.y = y;
    widget.width = width;
    widget.height = height;
    return widget;
}

inline vl::dash::DashboardPage pageWith(const QString &id, const QList<vl::dash::DashboardWidget> &widgets = {})
{
    vl::dash::DashboardPage page;
    page.id = id;
    page.title = id;
    page.widgets = widgets;
    return page;
}
