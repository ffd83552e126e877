/*
 * Answers the questions about updates with constants, except for version(), whose text comes from
 * the source file. The setters and actions have empty bodies, so a value written to a property is
 * dropped and the next read gives the default again. No code in the class emits changed() or
 * closeRequested(). Both close checks return true, so a caller that asks them first can go on at
 * once.
 */
#pragma once

// Stand-in until the update controller is built: the full surface the views
// and the start-up use, with no feed, no worker and nothing installed. It
// checks, downloads and shows nothing; closing is always allowed.

#include <QObject>
#include <QString>

// Enough for the pointer parameter of the constructor; the source file includes the full type.
class AppController;

class UpdateController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString feed READ feed WRITE setFeed NOTIFY changed)
    Q_PROPERTY(bool autoCheck READ autoCheck WRITE setAutoCheck NOTIFY changed)
    Q_PROPERTY(bool autoInstall READ autoInstall WRITE setAutoInstall NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(bool available READ available NOTIFY changed)
    Q_PROPERTY(bool downloaded READ downloaded NOTIFY changed)
    Q_PROPERTY(bool installed READ installed NOTIFY changed)
    Q_PROPERTY(QString version READ version NOTIFY changed)
    Q_PROPERTY(QString status READ status NOTIFY changed)
    Q_PROPERTY(QString targetVersion READ targetVersion NOTIFY changed)
    Q_PROPERTY(bool notificationVisible READ notificationVisible NOTIFY changed)
    Q_PROPERTY(bool installOnClose READ installOnClose NOTIFY changed)
    Q_PROPERTY(bool installRequested READ installRequested NOTIFY changed)

public:
    // Q_ENUM makes the names known to Qt's meta-object system. No member of this class takes or
    // returns the type.
    enum InstallMode { None = 0, Now = 1, OnClose = 2 };
    Q_ENUM(InstallMode)

    UpdateController(const QString &dataDir, AppController *app);

    QString feed() const { return {}; }
    bool autoCheck() const { return false; }
    bool autoInstall() const { return false; }
    bool busy() const { return false; }
    bool available() const { return false; }
    bool downloaded() const { return false; }
    bool installed() const { return false; }
    QString version() const;
    QString status() const { return QStringLiteral("No update feed configured."); }
    QString targetVersion() const { return {}; }
    bool notificationVisible() const { return false; }
    bool installOnClose() const { return false; }
    bool installRequested() const { return false; }

    // Present because the property declares a WRITE function: after setFeed the feed still reads
    // as empty.
    void setFeed(const QString &) {}
    void setAutoCheck(bool) {}
    void setAutoInstall(bool) {}

    Q_INVOKABLE void check() {}
    Q_INVOKABLE void download() {}
    Q_INVOKABLE void install() {}
    Q_INVOKABLE void scheduleOnClose() {}
    Q_INVOKABLE void dismissNotification() {}
    Q_INVOKABLE bool canClose() { return true; }
    Q_INVOKABLE bool prepareClose() { return true; }

signals:
    void changed();
    void closeRequested();
};
