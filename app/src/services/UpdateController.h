#pragma once

// Keeps the installed program up to date through the update framework
// (updatefw/Velopack.h): reads and writes updates.json in the data
// directory, checks the feed, downloads a found release on a worker thread
// and has it installed either at once with a restart, when the application
// is in a safe state, or when the program closes.
//
// All state lives on the GUI thread. At most one worker thread runs: it
// works on copies (feed text, update information) and hands its result back
// as a queued call; the destructor waits for it.

#include "base/SettingsFile.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

class ControllerHost;
class QThread;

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
    enum InstallMode { None = 0, Now = 1, OnClose = 2 };
    Q_ENUM(InstallMode)

    // One release file as the framework describes it.
    struct Asset {
        QByteArray packageId, version, type, fileName, sha1, sha256, notesMarkdown, notesHtml;
        quint64 size = 0;
    };
    // What a check found: the full release to install, and the framework's
    // other records, handed back to it unchanged.
    struct UpdateInfo {
        Asset target;
        std::optional<Asset> base;
        QList<Asset> deltas;
        bool downgrade = false;
    };

    UpdateController(const QString &dataDir, ControllerHost *app, QObject *parent = nullptr);
    ~UpdateController() override;

    QString feed() const { return m_feed; }
    bool autoCheck() const { return m_autoCheck; }
    bool autoInstall() const { return m_autoInstall; }
    bool busy() const { return m_busy; }
    bool available() const { return m_info.has_value(); }
    bool downloaded() const { return m_downloaded; }
    bool installed() const { return m_installed; }
    QString version() const { return m_version; }
    QString status() const { return m_status; }
    QString targetVersion() const;
    bool notificationVisible() const { return available() && !m_dismissed; }
    bool installOnClose() const { return m_installMode == OnClose; }
    bool installRequested() const { return m_installMode != None; }

    void setFeed(const QString &feed);
    void setAutoCheck(bool value);
    void setAutoInstall(bool value);

    Q_INVOKABLE void check();
    Q_INVOKABLE void download();
    Q_INVOKABLE void install();
    Q_INVOKABLE void scheduleOnClose();
    Q_INVOKABLE void dismissNotification();
    Q_INVOKABLE bool canClose();
    Q_INVOKABLE bool prepareClose();

    // The safe state for an immediate install, and one pass of the gate
    // that the 2 s timer runs.
    bool isSafeToInstall() const;
    void installGate();

    // The maker's feed: the build's update host with the stable path.
    static QString defaultFeed();

    // For the user, when the settings file did not read and was kept aside
    // at construction: which file, why and where. Empty otherwise.
    const QString &setAsideNote() const { return m_setAsideNote; }
    // Who tells the user when the settings file could not be saved, and
    // who when it was saved without keeping all it carried (SettingsFile.h).
    void setSaveTeller(std::function<void(const QString &)> tell, std::function<void(const QString &)> tellNotKept = {})
    {
        m_file.setTeller(std::move(tell), std::move(tellNotKept));
    }

signals:
    void changed();
    void closeRequested();

private:
    struct WorkResult {
        std::optional<UpdateInfo> info;
        QString text;
        bool downloaded = false;
        bool success = false;
    };

    void loadSettings();
    void saveSettings() const;
    void probePackage();
    void work(bool download);
    void applyWorkResult(const WorkResult &result);
    void request(InstallMode mode);
    void setStatusIfChanged(const QString &status);
    bool feedSet() const;
    static WorkResult runWorker(const QByteArray &feed, const std::optional<UpdateInfo> &info, bool download);

    ControllerHost *m_app;
    mutable vl::SettingsFile m_file; // updates.json in the data folder
    QString m_setAsideNote;
    QString m_feed;
    QString m_version;
    QString m_status;
    bool m_autoCheck = true;
    bool m_busy = false;
    bool m_downloaded = false;
    bool m_installed = false;
    bool m_autoInstall = true;
    bool m_installing = false;
    bool m_failed = false;
    InstallMode m_installMode = None;
    bool m_dismissed = false;
    std::optional<UpdateInfo> m_info;
    QThread *m_worker = nullptr;
    QTimer *m_gateTimer;
};
