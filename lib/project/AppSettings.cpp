/*
 * Turns the AppSettings record into JSON text and back, and keeps it in a file for
 * AppSettingsService. On construction the service makes the directory, loads, and saves when no
 * file stands at the path. Loading goes through loadAppSettings() to appSettingsFromJson(), which
 * has the text checked against a table of kinds before it takes any value. Saving sends the output
 * of appSettingsToJson() through the service's SettingsFile. The table, the writer and the reader
 * each spell out the same key names, so a new setting needs an entry in all three.
 */
#include "project/AppSettings.h"

#include "project/JsonReading.h"

#include "base/FileIo.h"
#include "base/JsonValue.h"
#include "base/UnreadableFile.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>

#include <algorithm>
#include <stdexcept>

namespace vl::project {
namespace {

using json::JsonValue;

// Names the file in error texts, both when reading and in the exception of saveAppSettings().
const char kKind[] = "app settings";

// An unset text still writes its key, with a default-made value, so unset stays distinct from an
// empty text.
JsonValue optionalText(const std::optional<QString> &text)
{
    return text ? JsonValue(*text) : JsonValue();
}

JsonValue historyEntryToJson(const SerialDeviceHistoryEntry &entry)
{
    JsonValue object = JsonValue::makeObject();
    object.insert(QStringLiteral("Signature"), entry.Signature);
    object.insert(QStringLiteral("Port"), entry.Port);
    object.insert(QStringLiteral("BaudRate"), entry.BaudRate);
    object.insert(QStringLiteral("FirstConnectedUtc"), entry.FirstConnectedUtc);
    object.insert(QStringLiteral("LastConnectedUtc"), entry.LastConnectedUtc);
    object.insert(QStringLiteral("SuccessfulConnections"), entry.SuccessfulConnections);
    return object;
}

// Works on an object with keys missing: the fallbacks repeat the initialisers of
// SerialDeviceHistoryEntry, so an empty object gives a blank entry at 115200 baud with 0
// connections.
SerialDeviceHistoryEntry historyEntryFromJson(const QJsonObject &object)
{
    SerialDeviceHistoryEntry entry;
    entry.Signature = readJsonString(object, "Signature", QString());
    entry.Port = readJsonString(object, "Port", QString());
    entry.BaudRate = readJsonInt(object, "BaudRate", 115200);
    entry.FirstConnectedUtc = readJsonString(object, "FirstConnectedUtc", QString());
    entry.LastConnectedUtc = readJsonString(object, "LastConnectedUtc", QString());
    entry.SuccessfulConnections = readJsonInt(object, "SuccessfulConnections", 0);
    return entry;
}

// What each member may hold; a file with another kind anywhere is kept
// aside rather than read as the defaults and written over.
const JsonKinds &appSettingsKinds()
{
    // Built once, on the first call, and shared by later parses. JsonNumber goes with the members
    // read by readJsonInt(), JsonReal with those kept as doubles; a setting whose type changes
    // needs its kind changed here too.
    static const JsonKinds kinds({
        {"FlipXy", JsonBool},
        {"InvertX", JsonBool},
        {"InvertY", JsonBool},
        {"XBinsBottom", JsonBool},
        {"AutoHideProjectExplorer", JsonBool},
        {"AutoOpenLastProject", JsonBool},
        {"AutoStartDashMode", JsonBool},
        {"FirstRunComplete", JsonBool},
        {"NavigationMode", JsonNumber},
        {"ShowDisabledMenus", JsonBool},
        {"ShowEnableConditionTooltips", JsonBool},
        {"Theme", JsonNumber},
        {"ColormapName", JsonText | JsonNull},
        {"ColormapInterpolation", JsonText | JsonNull},
        {"CustomColormapColors", JsonText | JsonNull},
        {"TableFontColor", JsonText},
        {"TraceTrailSeconds", JsonReal},
        {"TableFontLimit", JsonNumber},
        {"MinimizeToTray", JsonBool},
        {"MaximizeOnLaunch", JsonBool},
        {"UsePopoutsOnly", JsonBool},
        {"ProjectExplorerPaneWidth", JsonReal},
        {"UiScale", JsonReal},
        {"RestorePointOnClose", JsonBool},
        {"RestorePointOnConnect", JsonBool},
        {"RestorePointOnTuneSave", JsonBool},
        {"RestorePointOnTuneOpen", JsonBool},
        {"RestorePointSkipNoChanges", JsonBool},
        {"RestorePointMaxCount", JsonNumber},
        {"SerialDeviceHistory", JsonList},
    });
    return kinds;
}

} // namespace

// Writes the values as the record holds them, without bringing them into range; that happens on
// reading. A TraceTrailSeconds of 12 is written as 12 and comes back as 10.
QByteArray appSettingsToJson(const AppSettings &s)
{
    JsonValue root = JsonValue::makeObject();
    const auto add = [&root](const char *key, JsonValue value) {
        root.insert(QString::fromLatin1(key), std::move(value));
    };
    add("FlipXy", s.FlipXy);
    add("InvertX", s.InvertX);
    add("InvertY", s.InvertY);
    add("XBinsBottom", s.XBinsBottom);
    add("AutoHideProjectExplorer", s.AutoHideProjectExplorer);
    add("AutoOpenLastProject", s.AutoOpenLastProject);
    add("AutoStartDashMode", s.AutoStartDashMode);
    add("FirstRunComplete", s.FirstRunComplete);
    add("NavigationMode", s.NavigationMode);
    add("ShowDisabledMenus", s.ShowDisabledMenus);
    add("ShowEnableConditionTooltips", s.ShowEnableConditionTooltips);
    add("Theme", s.Theme);
    add("ColormapName", optionalText(s.ColormapName));
    add("ColormapInterpolation", optionalText(s.ColormapInterpolation));
    add("CustomColormapColors", optionalText(s.CustomColormapColors));
    add("TableFontColor", s.TableFontColor);
    add("TraceTrailSeconds", JsonValue::fromDouble(s.TraceTrailSeconds));
    add("TableFontLimit", s.TableFontLimit);
    add("MinimizeToTray", s.MinimizeToTray);
    add("MaximizeOnLaunch", s.MaximizeOnLaunch);
    add("UsePopoutsOnly", s.UsePopoutsOnly);
    add("ProjectExplorerPaneWidth", JsonValue::fromDouble(s.ProjectExplorerPaneWidth));
    add("UiScale", JsonValue::fromDouble(s.UiScale));
    add("RestorePointOnClose", s.RestorePointOnClose);
    add("RestorePointOnConnect", s.RestorePointOnConnect);
    add("RestorePointOnTuneSave", s.RestorePointOnTuneSave);
    add("RestorePointOnTuneOpen", s.RestorePointOnTuneOpen);
    add("RestorePointSkipNoChanges", s.RestorePointSkipNoChanges);
    add("RestorePointMaxCount", s.RestorePointMaxCount);
    JsonValue history = JsonValue::makeArray();
    for (const SerialDeviceHistoryEntry &entry : s.SerialDeviceHistory)
        history.append(historyEntryToJson(entry));
    add("SerialDeviceHistory", std::move(history));
    return json::toJson(root);
}

AppSettings appSettingsFromJson(const QByteArray &text)
{
    // The kinds are checked for the whole object first, so a member of the wrong kind fails the
    // parse before any setting is taken over.
    const QJsonObject root = parseJsonObject(text, kKind, appSettingsKinds());
    AppSettings s;
    // The member's own initial value is the fallback, so a flag missing from the file keeps the
    // default set in AppSettings: MaximizeOnLaunch stays true, FlipXy stays false.
    const auto flag = [&root](const char *key, bool &member) { member = readJsonBool(root, key, member); };
    flag("FlipXy", s.FlipXy);
    flag("InvertX", s.InvertX);
    flag("InvertY", s.InvertY);
    flag("XBinsBottom", s.XBinsBottom);
    flag("AutoHideProjectExplorer", s.AutoHideProjectExplorer);
    flag("AutoOpenLastProject", s.AutoOpenLastProject);
    flag("AutoStartDashMode", s.AutoStartDashMode);
    flag("FirstRunComplete", s.FirstRunComplete);
    flag("ShowDisabledMenus", s.ShowDisabledMenus);
    flag("ShowEnableConditionTooltips", s.ShowEnableConditionTooltips);
    flag("MinimizeToTray", s.MinimizeToTray);
    flag("MaximizeOnLaunch", s.MaximizeOnLaunch);
    flag("UsePopoutsOnly", s.UsePopoutsOnly);
    flag("RestorePointOnClose", s.RestorePointOnClose);
    flag("RestorePointOnConnect", s.RestorePointOnConnect);
    flag("RestorePointOnTuneSave", s.RestorePointOnTuneSave);
    flag("RestorePointOnTuneOpen", s.RestorePointOnTuneOpen);
    flag("RestorePointSkipNoChanges", s.RestorePointSkipNoChanges);
    // Unlike the flags, these fallbacks are written out here a second time. They must match the
    // initialisers in AppSettings, or a file without the key would load differently from a fresh
    // record.
    s.NavigationMode = readJsonInt(root, "NavigationMode", 2);
    s.Theme = readJsonInt(root, "Theme", 0);
    s.RestorePointMaxCount = readJsonInt(root, "RestorePointMaxCount", 40);
    s.ColormapName = readJsonOptionalString(root, "ColormapName");
    s.ColormapInterpolation = readJsonOptionalString(root, "ColormapInterpolation");
    s.CustomColormapColors = readJsonOptionalString(root, "CustomColormapColors");
    s.TableFontColor = readJsonString(root, "TableFontColor", QStringLiteral("White"));
    s.TraceTrailSeconds = readJsonNumber(root.value(QLatin1StringView("TraceTrailSeconds")), 2);
    // Held to 0 to 10 seconds: -3 becomes 0, 12 becomes 10, and 2.5 stays.
    if (s.TraceTrailSeconds < 0)
        s.TraceTrailSeconds = 0;
    else if (s.TraceTrailSeconds > 10)
        s.TraceTrailSeconds = 10;
    // 100 becomes 72. A negative number becomes 0, which means no limit, not the smallest font.
    s.TableFontLimit = std::clamp(readJsonInt(root, "TableFontLimit", 16), 0, 72);
    s.ProjectExplorerPaneWidth = readJsonNumber(root.value(QLatin1StringView("ProjectExplorerPaneWidth")), 150);
    s.UiScale = readJsonNumber(root.value(QLatin1StringView("UiScale")), 1);
    // A missing key gives an empty array and so an empty history. An element that is no object is
    // read as an empty one, so it adds an entry of defaults and is not skipped.
    for (const QJsonValue &element : root.value(QLatin1StringView("SerialDeviceHistory")).toArray())
        s.SerialDeviceHistory.push_back(historyEntryFromJson(element.toObject()));
    return s;
}

AppSettings loadAppSettings(const QString &path)
{
    return appSettingsFromJson(readJsonFile(path, kKind));
}

// Reports failure by throwing, where AppSettingsService::save() returns false. The three texts go
// in with one arg() call, so a path that itself contains "%3" is inserted as it stands.
void saveAppSettings(const QString &path, const AppSettings &settings)
{
    QString reason;
    if (!writeSettingsFileAtomically(path, appSettingsToJson(settings), &reason))
        throw std::runtime_error(QStringLiteral("Cannot write %1: %2 (%3)")
                                     .arg(QLatin1StringView(kKind), path, reason)
                                     .toStdString());
}

// m_file is built from m_path, which works because m_path is declared first in the class; members
// are initialised in declaration order, whatever the order of this list.
AppSettingsService::AppSettingsService(const QString &dataDir)
    : m_path(QDir(dataDir).filePath(QStringLiteral("settings.json")))
    , m_file(m_path, QStringLiteral("The application settings"))
{
    // Comes before load() and save(), since a first save needs the directory to exist.
    QDir().mkpath(dataDir);
    load();
    // Asked after load(), so that it also covers an unreadable file whose setting aside left the
    // path free. The result of save() is dropped here; saveFailure() tells the reason.
    if (!QFileInfo::exists(m_path))
        save();
}

void AppSettingsService::load()
{
    if (!QFileInfo::exists(m_path))
        return;
    try {
        // When this throws, the assignment does not happen and the record keeps what it held
        // before. The handler therefore resets it, or a repeated load would go on with the old
        // values.
        settings = loadAppSettings(m_path);
    } catch (const std::exception &error) {
        // Kept aside: the defaults written next must not replace it.
        settings = AppSettings();
        // The note stays through later loads that succeed, as nothing here clears it.
        m_setAside = setAsideUnreadable(m_path, QStringLiteral("The application settings file"),
                                        QString::fromUtf8(error.what()), QStringLiteral("default settings are used"))
                         .message;
    }
}

bool AppSettingsService::save()
{
    return m_file.write(appSettingsToJson(settings));
}

// Writes the whole record, so other changes not yet saved go to the file as well. If the write
// fails, the flag is true in memory only, and the next start reads the old value unless a later
// save works.
void AppSettingsService::completeFirstRun()
{
    settings.FirstRunComplete = true;
    save();
}

} // namespace vl::project
