#pragma once

// The start-up scenario's run, shared by its two sources: the first-run
// flow, the welcome page, the new-project wizard and a recent-project click
// (StartupSmoke.cpp), then the tuning-view editor and the identification
// and definition download through the wizard (StartupTuningAndDownload.cpp).
// Internal to the scenario; GUI thread only.

#include "selftest/SmokeScenario.h"
#include "selftest/UiDriver.h"

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QTemporaryDir>
#include <QVariant>

class AppController;
class ProjectSetupController;
class QQuickItem;
class QQuickWindow;
class ThemeController;

class StartupRun
{
public:
    explicit StartupRun(SmokeContext &context);
    ~StartupRun();
    StartupRun(const StartupRun &) = delete;
    StartupRun &operator=(const StartupRun &) = delete;

    bool run();

private:
    bool fail(const QString &message) const;
    QQuickItem *find(const QString &name) const;
    // Sets the property of the named item of the main window, then waits
    // 100 ms; false when there is no such item.
    bool set(const QString &name, const char *property, const QVariant &value) const;
    // A left click at the centre of the named item of the main window, then
    // 100 ms; false when the item is missing, disabled or outside the window.
    bool click(const QString &name);
    // A left click at a scene point of the main window, then 100 ms.
    void clickAt(const QPointF &scenePos);
    // True when the named item is there and enabled; false otherwise, also
    // when it is missing.
    bool enabled(const QString &name) const;
    bool disabled(const QString &name) const;
    // Waits 150 ms, then saves a grab of the main window as <name>.png in
    // the evidence folder when one is set.
    void shot(const QString &name) const;
    void resizeMain(int width, int height) const;
    bool projectInFolder() const;

    bool setUp();
    bool firstRun();
    bool recentProjects();
    bool writeVeFixture();
    bool newProjectWizard();
    bool offlineProject();
    bool simulatorProject();
    bool tuningViews();
    bool tuningViewLayout(int row);
    bool tuningViewWindow();
    bool identifyAndDownload();
    bool waitWhileSetupBusy() const;

    AppController &m_app;
    ThemeController &m_theme;
    UiDriver m_driver;
    QTemporaryDir m_folder;
    QString m_evidence;
    QString m_fixture; // the definition of the project open at entry
    QPointer<QQuickWindow> m_window;
    ProjectSetupController *m_setup = nullptr;
};
