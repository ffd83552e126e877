#pragma once

// The project document in memory: what a project folder's ".vlproj" file
// holds. Plain values, copied freely.

#include "ini/OrderedMap.h"

#include <QMetaType>
#include <QString>

#include <optional>
#include <vector>

namespace vl::project {

// The project's way of reaching its ECU, handed to the ECU session.
struct ConnectionSettings {
    QString port;
    qint32 baudRate = 115200;
    QString protocol = QStringLiteral("Serial"); // "Serial", "TcpBridge", "Mock" or "J2534"
    QString j2534Device;
    QString host;
    qint32 tcpPort = 29001;
    qint32 requestRateHz = 0; // 0: no limit; else 10, 25, 50, 100, 250 or 500
    bool verifyOnBurn = true;
    bool fastLink = true;
    bool fastLinkTcp = false;

    friend bool operator==(const ConnectionSettings &, const ConnectionSettings &) = default;
};

// True for the live-data request rates a project may choose (0 included).
bool isAllowedRequestRate(qint32 rate);

struct TableDisplay {
    bool flipXy = false;
    bool invertX = false;
    bool invertY = false;

    friend bool operator==(const TableDisplay &, const TableDisplay &) = default;
};

// Options applied when the project's definition is parsed: on/off flags by
// symbol name and the chosen option of each setting group.
struct IniSettings {
    ini::OrderedMap<QString, bool> flagOverrides;
    ini::OrderedMap<QString, QString> settingGroupSelections;

    friend bool operator==(const IniSettings &, const IniSettings &) = default;
};

struct LastOpenView {
    QString viewType;
    QString viewName;

    friend bool operator==(const LastOpenView &, const LastOpenView &) = default;
};

struct ShortcutOverride {
    QString id;
    std::optional<QString> key;
    std::optional<QString> modifiers;
    std::optional<bool> isToggle;
    bool isDisabled = false;

    friend bool operator==(const ShortcutOverride &, const ShortcutOverride &) = default;
};

struct CustomShortcut {
    QString id;
    QString name;
    QString key;
    QString modifiers;
    QString target;
    bool isToggle = false;

    friend bool operator==(const CustomShortcut &, const CustomShortcut &) = default;
};

// A derived channel computed from the ECU's channels, optionally with a
// gauge and a datalog column.
struct MathChannel {
    QString name;
    QString units;
    QString expression;
    qint32 digits = 2;
    bool addGauge = false;
    QString gaugeTitle;
    QString gaugeCategory = QStringLiteral("Math Channels");
    double gaugeMin = 0;
    double gaugeMax = 100;
    double gaugeLowCritical = 0;
    double gaugeLowWarning = 0;
    double gaugeHighWarning = 100;
    double gaugeHighCritical = 100;
    qint32 gaugeDecimalPlaces = 1;
    bool addDatalogField = true;
    QString logFieldName;
    QString logValueFormat = QStringLiteral("float");
    qint32 logDecimalPlaces = 2;
    QString logEnabledExpression;
    QString logRecordLag;

    friend bool operator==(const MathChannel &, const MathChannel &) = default;
};

inline QString neverSetTime()
{
    return QStringLiteral("0001-01-01T00:00:00");
}

struct Project {
    QString name = QStringLiteral("New Project");
    QString description;
    QString iniFilePath;
    QString createdAt = neverSetTime();
    QString lastModified = neverSetTime();
    ConnectionSettings connection;
    bool workOffline = false;
    TableDisplay tableDisplay;
    IniSettings iniSettings;
    bool autoHideProjectExplorer = false;
    QString tuneComments;
    std::optional<LastOpenView> lastOpenView;
    std::vector<ShortcutOverride> shortcutOverrides;
    std::vector<CustomShortcut> customShortcuts;
    std::vector<MathChannel> mathChannels;

    friend bool operator==(const Project &, const Project &) = default;
};

// The project key/value store (the ".vlsettings" document).
using ProjectSettings = ini::OrderedMap<QString, QString>;

} // namespace vl::project

Q_DECLARE_METATYPE(vl::project::ConnectionSettings)
