#pragma once

// The application-wide preferences and their file "settings.json" in the
// data directory. Users change a member of the record and call save() at
// once, so the file always mirrors the record.

#include "base/SettingsFile.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace vl::project {

struct SerialDeviceHistoryEntry {
    QString Signature;
    QString Port;
    qint32 BaudRate = 115200;
    QString FirstConnectedUtc;
    QString LastConnectedUtc;
    qint32 SuccessfulConnections = 0;

    friend bool operator==(const SerialDeviceHistoryEntry &, const SerialDeviceHistoryEntry &) = default;
};

// One member per key of the file, in file order.
struct AppSettings {
    bool FlipXy = false;
    bool InvertX = false;
    bool InvertY = false;
    bool XBinsBottom = false;
    bool AutoHideProjectExplorer = false;
    bool AutoOpenLastProject = false;
    bool AutoStartDashMode = false;
    bool FirstRunComplete = false;
    qint32 NavigationMode = 2; // 0 explorer, 1 menus, 2 both
    bool ShowDisabledMenus = true;
    bool ShowEnableConditionTooltips = false;
    qint32 Theme = 0;
    std::optional<QString> ColormapName;
    std::optional<QString> ColormapInterpolation;
    std::optional<QString> CustomColormapColors;
    QString TableFontColor = QStringLiteral("White");
    double TraceTrailSeconds = 2;  // 0 … 10
    qint32 TableFontLimit = 16;    // 0 … 72; 0 means no limit
    bool MinimizeToTray = false;
    bool MaximizeOnLaunch = true;
    bool UsePopoutsOnly = false;
    double ProjectExplorerPaneWidth = 150;
    double UiScale = 1;
    bool RestorePointOnClose = true;
    bool RestorePointOnConnect = true;
    bool RestorePointOnTuneSave = true;
    bool RestorePointOnTuneOpen = true;
    bool RestorePointSkipNoChanges = true;
    qint32 RestorePointMaxCount = 40;
    std::vector<SerialDeviceHistoryEntry> SerialDeviceHistory;

    friend bool operator==(const AppSettings &, const AppSettings &) = default;
};

QByteArray appSettingsToJson(const AppSettings &settings);
AppSettings appSettingsFromJson(const QByteArray &text);
AppSettings loadAppSettings(const QString &path);
void saveAppSettings(const QString &path, const AppSettings &settings);

class AppSettingsService
{
public:
    // Creates the data directory, reads the file and writes the defaults
    // when there is none yet.
    explicit AppSettingsService(const QString &dataDir);

    // Replaces the record with the file's content. A file that cannot be
    // read or parsed gives the defaults and is kept aside, never written
    // over (UnreadableFile.h). Without a file nothing changes.
    void load();
    // Writes the record, to the file a link in the file's place leads to
    // (the link kept). Returns false when the file could not be written;
    // the record keeps its values either way, and the first failure after
    // a save that worked goes to the teller (SettingsFile.h).
    bool save();
    void setSaveTeller(std::function<void(const QString &)> tell, std::function<void(const QString &)> tellNotKept = {})
    {
        m_file.setTeller(std::move(tell), std::move(tellNotKept));
    }
    // Why the last save failed; empty after one that worked.
    const QString &saveFailure() const { return m_file.failure(); }
    void completeFirstRun();

    const QString &path() const { return m_path; }
    // For the user, once a load set the file aside: which file, why, and
    // where it is kept. Empty until a load did.
    const QString &setAsideNote() const { return m_setAside; }

    AppSettings settings;

private:
    QString m_path;
    vl::SettingsFile m_file;
    QString m_setAside;
};

} // namespace vl::project
