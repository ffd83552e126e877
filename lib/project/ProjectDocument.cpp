/*
 * Turns a Project and a ProjectSettings store into JSON text and back, in memory or through a
 * file. Writing builds a JsonValue tree from small helpers, one for each nested struct, and
 * serialises it once at the end; reading parses the text into a QJsonObject and hands its parts to
 * the mirror-image helpers. The project reader falls back to a default where a member is missing,
 * while the settings reader demands text for every value. The defaults tie both sides together:
 * some members are left out when they hold their default, so the reader must supply the same one.
 * Both save functions refuse a symbolic link before they write anything.
 */
#include "project/ProjectDocument.h"

#include "project/JsonReading.h"
#include "project/ProjectPaths.h"

#include <QJsonArray>
#include <QJsonObject>

namespace vl::project {
namespace {

using json::JsonValue;

// Words for messages as well as a kind: saveProjectFile builds "Cannot write project file" from
// it.
const char kProjectKind[] = "project file";
const char kSettingsKind[] = "settings file";

// The port, baud rate, protocol, host and TCP port are written whatever they hold; the other
// members appear only when they differ from their default. A member left out comes back through
// the fallback in connectionFromJson, so changing a fallback there also changes what existing
// files without that member mean.
JsonValue connectionToJson(const ConnectionSettings &connection)
{
    JsonValue object = JsonValue::makeObject();
    object.insert(QStringLiteral("port"), connection.port);
    object.insert(QStringLiteral("baudRate"), connection.baudRate);
    object.insert(QStringLiteral("protocol"), connection.protocol);
    object.insert(QStringLiteral("host"), connection.host);
    object.insert(QStringLiteral("tcpPort"), connection.tcpPort);
    // Zero means no limit and is left out, so a rate of 50 is written and a rate of 0 reads back
    // from the missing member.
    if (connection.requestRateHz != 0)
        object.insert(QStringLiteral("requestRateHz"), connection.requestRateHz);
    // The flags that default to true are written only when false, and fastLinkTcp, which defaults
    // to false, only when true. The value written is therefore a constant.
    if (!connection.verifyOnBurn)
        object.insert(QStringLiteral("verifyOnBurn"), false);
    if (!connection.fastLink)
        object.insert(QStringLiteral("fastLink"), false);
    if (connection.fastLinkTcp)
        object.insert(QStringLiteral("fastLinkTcp"), true);
    if (!connection.j2534Device.isEmpty())
        object.insert(QStringLiteral("j2534Device"), connection.j2534Device);
    return object;
}

// Both inner objects are written even when empty. Flags go out as booleans and group choices as
// text, the two types readIniSettings accepts for them.
JsonValue iniSettingsToJson(const IniSettings &settings)
{
    JsonValue flags = JsonValue::makeObject();
    for (const auto &[name, on] : settings.flagOverrides)
        flags.insert(name, on);
    JsonValue groups = JsonValue::makeObject();
    for (const auto &[name, option] : settings.settingGroupSelections)
        groups.insert(name, option);
    JsonValue object = JsonValue::makeObject();
    object.insert(QStringLiteral("flagOverrides"), std::move(flags));
    object.insert(QStringLiteral("settingGroupSelections"), std::move(groups));
    return object;
}

// An unset optional leaves its member out, which is different from an optional holding an empty
// string or false: those are written, and read back as set.
JsonValue shortcutOverrideToJson(const ShortcutOverride &shortcut)
{
    JsonValue object = JsonValue::makeObject();
    object.insert(QStringLiteral("id"), shortcut.id);
    if (shortcut.key)
        object.insert(QStringLiteral("key"), *shortcut.key);
    if (shortcut.modifiers)
        object.insert(QStringLiteral("modifiers"), *shortcut.modifiers);
    if (shortcut.isToggle)
        object.insert(QStringLiteral("isToggle"), *shortcut.isToggle);
    object.insert(QStringLiteral("isDisabled"), shortcut.isDisabled);
    return object;
}

// Has no optional members, so every field is written, empty or not.
JsonValue customShortcutToJson(const CustomShortcut &shortcut)
{
    JsonValue object = JsonValue::makeObject();
    object.insert(QStringLiteral("id"), shortcut.id);
    object.insert(QStringLiteral("name"), shortcut.name);
    object.insert(QStringLiteral("key"), shortcut.key);
    object.insert(QStringLiteral("modifiers"), shortcut.modifiers);
    object.insert(QStringLiteral("target"), shortcut.target);
    object.insert(QStringLiteral("isToggle"), shortcut.isToggle);
    return object;
}

// The fallbacks repeat the initialisers of ConnectionSettings and must stay equal to them: a file
// without a "connection" object gets the initialisers, and one with an object that lacks a member
// gets the fallback.
ConnectionSettings connectionFromJson(const QJsonObject &object)
{
    ConnectionSettings connection;
    connection.port = readJsonString(object, "port", QString());
    connection.protocol = readJsonString(object, "protocol", QStringLiteral("Serial"));
    connection.host = readJsonString(object, "host", QString());
    connection.j2534Device = readJsonString(object, "j2534Device", QString());
    connection.baudRate = readJsonInt(object, "baudRate", 115200);
    connection.tcpPort = readJsonInt(object, "tcpPort", 29001);
    connection.requestRateHz = readJsonInt(object, "requestRateHz", 0);
    // A rate outside the allowed list, such as 30, becomes 0 (no limit) and is not rounded to a
    // neighbour.
    if (!isAllowedRequestRate(connection.requestRateHz))
        connection.requestRateHz = 0;
    connection.verifyOnBurn = readJsonBool(object, "verifyOnBurn", true);
    connection.fastLink = readJsonBool(object, "fastLink", true);
    connection.fastLinkTcp = readJsonBool(object, "fastLinkTcp", false);
    return connection;
}

// Adds to the maps it is given; projectFromJson passes those of a fresh Project, which are empty.
// QJsonObject iterates sorted by key, so the entries are inserted in key order, whatever order the
// file had them in.
void readIniSettings(const QJsonObject &object, IniSettings &settings)
{
    const QJsonObject flags = readJsonObject(object, "flagOverrides");
    // A flag whose value is not a boolean is kept as an override to false, not dropped: "X": 1
    // gives X = false.
    for (auto it = flags.begin(); it != flags.end(); ++it)
        settings.flagOverrides.insertOrAssign(it.key(), it.value().isBool() ? it.value().toBool() : false);
    const QJsonObject groups = readJsonObject(object, "settingGroupSelections");
    // In the same way a group with a value that is not text stays in the map, with an empty
    // option.
    for (auto it = groups.begin(); it != groups.end(); ++it)
        settings.settingGroupSelections.insertOrAssign(it.key(), it.value().isString() ? it.value().toString() : QString());
}

ShortcutOverride shortcutOverrideFromJson(const QJsonObject &object)
{
    ShortcutOverride shortcut;
    shortcut.id = readJsonString(object, "id", QString());
    shortcut.key = readJsonOptionalString(object, "key");
    shortcut.modifiers = readJsonOptionalString(object, "modifiers");
    // Looked at by type, because readJsonBool with a fallback could not tell a missing member from
    // one that says false. Anything but a boolean leaves isToggle unset.
    const QJsonValue toggle = object.value(QLatin1StringView("isToggle"));
    if (toggle.isBool())
        shortcut.isToggle = toggle.toBool();
    shortcut.isDisabled = readJsonBool(object, "isDisabled", false);
    return shortcut;
}

CustomShortcut customShortcutFromJson(const QJsonObject &object)
{
    CustomShortcut shortcut;
    shortcut.id = readJsonString(object, "id", QString());
    shortcut.name = readJsonString(object, "name", QString());
    shortcut.key = readJsonString(object, "key", QString());
    shortcut.modifiers = readJsonString(object, "modifiers", QString());
    shortcut.target = readJsonString(object, "target", QString());
    shortcut.isToggle = readJsonBool(object, "isToggle", false);
    return shortcut;
}

// QJsonValue::toArray gives an empty array for a missing member or one of another type, so the
// loops over the result simply run zero times.
QJsonArray readJsonArray(const QJsonObject &object, const char *key)
{
    return object.value(QLatin1StringView(key)).toArray();
}

} // namespace

// Matches exactly, so 0 passes and 30 or a negative number does not. It stands outside the unnamed
// namespace because Project.h declares it for other code too.
bool isAllowedRequestRate(qint32 rate)
{
    switch (rate) {
    case 0: case 10: case 25: case 50: case 100: case 250: case 500:
        return true;
    default:
        return false;
    }
}

// Writes every member, defaults included, unlike connectionToJson: a stored channel keeps its
// numbers even if the initialisers in MathChannel change later.
JsonValue mathChannelToJson(const MathChannel &channel)
{
    JsonValue object = JsonValue::makeObject();
    object.insert(QStringLiteral("name"), channel.name);
    object.insert(QStringLiteral("units"), channel.units);
    object.insert(QStringLiteral("expression"), channel.expression);
    object.insert(QStringLiteral("digits"), channel.digits);
    object.insert(QStringLiteral("addGauge"), channel.addGauge);
    object.insert(QStringLiteral("gaugeTitle"), channel.gaugeTitle);
    object.insert(QStringLiteral("gaugeCategory"), channel.gaugeCategory);
    object.insert(QStringLiteral("gaugeMin"), JsonValue::fromDouble(channel.gaugeMin));
    object.insert(QStringLiteral("gaugeMax"), JsonValue::fromDouble(channel.gaugeMax));
    object.insert(QStringLiteral("gaugeLowCritical"), JsonValue::fromDouble(channel.gaugeLowCritical));
    object.insert(QStringLiteral("gaugeLowWarning"), JsonValue::fromDouble(channel.gaugeLowWarning));
    object.insert(QStringLiteral("gaugeHighWarning"), JsonValue::fromDouble(channel.gaugeHighWarning));
    object.insert(QStringLiteral("gaugeHighCritical"), JsonValue::fromDouble(channel.gaugeHighCritical));
    object.insert(QStringLiteral("gaugeDecimalPlaces"), channel.gaugeDecimalPlaces);
    object.insert(QStringLiteral("addDatalogField"), channel.addDatalogField);
    object.insert(QStringLiteral("logFieldName"), channel.logFieldName);
    object.insert(QStringLiteral("logValueFormat"), channel.logValueFormat);
    object.insert(QStringLiteral("logDecimalPlaces"), channel.logDecimalPlaces);
    object.insert(QStringLiteral("logEnabledExpression"), channel.logEnabledExpression);
    object.insert(QStringLiteral("logRecordLag"), channel.logRecordLag);
    return object;
}

MathChannel mathChannelFromJson(const QJsonObject &object)
{
    // The fallbacks are taken from a default-constructed channel, so they follow the initialisers
    // in Project.h with no second copy to keep in step. A channel without "gaugeMax" gets 100, and
    // one without "logValueFormat" gets "float".
    const MathChannel defaults;
    MathChannel channel;
    channel.name = readJsonString(object, "name", defaults.name);
    channel.units = readJsonString(object, "units", defaults.units);
    channel.expression = readJsonString(object, "expression", defaults.expression);
    channel.digits = readJsonInt(object, "digits", defaults.digits);
    channel.addGauge = readJsonBool(object, "addGauge", defaults.addGauge);
    channel.gaugeTitle = readJsonString(object, "gaugeTitle", defaults.gaugeTitle);
    channel.gaugeCategory = readJsonString(object, "gaugeCategory", defaults.gaugeCategory);
    // Shortens the six gauge limits, which go through readJsonNumber with the value itself instead
    // of the object and key.
    const auto number = [&object](const char *key, double fallback) {
        return readJsonNumber(object.value(QLatin1StringView(key)), fallback);
    };
    channel.gaugeMin = number("gaugeMin", defaults.gaugeMin);
    channel.gaugeMax = number("gaugeMax", defaults.gaugeMax);
    channel.gaugeLowCritical = number("gaugeLowCritical", defaults.gaugeLowCritical);
    channel.gaugeLowWarning = number("gaugeLowWarning", defaults.gaugeLowWarning);
    channel.gaugeHighWarning = number("gaugeHighWarning", defaults.gaugeHighWarning);
    channel.gaugeHighCritical = number("gaugeHighCritical", defaults.gaugeHighCritical);
    channel.gaugeDecimalPlaces = readJsonInt(object, "gaugeDecimalPlaces", defaults.gaugeDecimalPlaces);
    channel.addDatalogField = readJsonBool(object, "addDatalogField", defaults.addDatalogField);
    channel.logFieldName = readJsonString(object, "logFieldName", defaults.logFieldName);
    channel.logValueFormat = readJsonString(object, "logValueFormat", defaults.logValueFormat);
    channel.logDecimalPlaces = readJsonInt(object, "logDecimalPlaces", defaults.logDecimalPlaces);
    channel.logEnabledExpression = readJsonString(object, "logEnabledExpression", defaults.logEnabledExpression);
    channel.logRecordLag = readJsonString(object, "logRecordLag", defaults.logRecordLag);
    return channel;
}

// Writes lastModified as it stands; setting it to the present time is up to the caller, as
// ProjectManager::writeFiles does just before. A new member of Project needs a line here and one
// in projectFromJson, or it is lost between a save and the next open.
QByteArray projectToJson(const Project &project)
{
    JsonValue root = JsonValue::makeObject();
    root.insert(QStringLiteral("name"), project.name);
    root.insert(QStringLiteral("description"), project.description);
    root.insert(QStringLiteral("iniFilePath"), project.iniFilePath);
    root.insert(QStringLiteral("createdAt"), project.createdAt);
    root.insert(QStringLiteral("lastModified"), project.lastModified);
    root.insert(QStringLiteral("connection"), connectionToJson(project.connection));
    root.insert(QStringLiteral("workOffline"), project.workOffline);
    JsonValue display = JsonValue::makeObject();
    display.insert(QStringLiteral("flipXy"), project.tableDisplay.flipXy);
    display.insert(QStringLiteral("invertX"), project.tableDisplay.invertX);
    display.insert(QStringLiteral("invertY"), project.tableDisplay.invertY);
    root.insert(QStringLiteral("tableDisplay"), std::move(display));
    root.insert(QStringLiteral("iniSettings"), iniSettingsToJson(project.iniSettings));
    root.insert(QStringLiteral("autoHideProjectExplorer"), project.autoHideProjectExplorer);
    root.insert(QStringLiteral("tuneComments"), project.tuneComments);
    // Leaving the member out is how "no view" is stored. A view with two empty names is still
    // written, and reads back as a view.
    if (project.lastOpenView) {
        JsonValue view = JsonValue::makeObject();
        view.insert(QStringLiteral("viewType"), project.lastOpenView->viewType);
        view.insert(QStringLiteral("viewName"), project.lastOpenView->viewName);
        root.insert(QStringLiteral("lastOpenView"), std::move(view));
    }
    // The three lists are written even when empty; the reader treats an empty list and a missing
    // one alike.
    JsonValue overrides = JsonValue::makeArray();
    for (const ShortcutOverride &shortcut : project.shortcutOverrides)
        overrides.append(shortcutOverrideToJson(shortcut));
    root.insert(QStringLiteral("shortcutOverrides"), std::move(overrides));
    JsonValue custom = JsonValue::makeArray();
    for (const CustomShortcut &shortcut : project.customShortcuts)
        custom.append(customShortcutToJson(shortcut));
    root.insert(QStringLiteral("customShortcuts"), std::move(custom));
    JsonValue channels = JsonValue::makeArray();
    for (const MathChannel &channel : project.mathChannels)
        channels.append(mathChannelToJson(channel));
    root.insert(QStringLiteral("mathChannels"), std::move(channels));
    return json::toJson(root);
}

// Starts from a default Project and fills in what the text has. Members it does not name have no
// place in Project, so they are absent from the text projectToJson makes afterwards.
Project projectFromJson(const QByteArray &text)
{
    const QJsonObject root = parseJsonObject(text, kProjectKind);
    Project project;
    project.name = readJsonString(root, "name", QStringLiteral("New Project"));
    project.description = readJsonString(root, "description", QString());
    project.iniFilePath = readJsonString(root, "iniFilePath", QString());
    // Times are kept as plain text and not checked as dates here; a missing one reads as
    // 0001-01-01T00:00:00.
    project.createdAt = readJsonString(root, "createdAt", neverSetTime());
    project.lastModified = readJsonString(root, "lastModified", neverSetTime());
    // Without a "connection" object the struct's own initialisers stand; the nested parts below
    // follow the same pattern.
    if (root.value(QLatin1StringView("connection")).isObject())
        project.connection = connectionFromJson(readJsonObject(root, "connection"));
    project.workOffline = readJsonBool(root, "workOffline");
    if (root.value(QLatin1StringView("tableDisplay")).isObject()) {
        const QJsonObject display = readJsonObject(root, "tableDisplay");
        project.tableDisplay.flipXy = readJsonBool(display, "flipXy");
        project.tableDisplay.invertX = readJsonBool(display, "invertX");
        project.tableDisplay.invertY = readJsonBool(display, "invertY");
    }
    if (root.value(QLatin1StringView("iniSettings")).isObject())
        readIniSettings(readJsonObject(root, "iniSettings"), project.iniSettings);
    project.autoHideProjectExplorer = readJsonBool(root, "autoHideProjectExplorer");
    project.tuneComments = readJsonString(root, "tuneComments", QString());
    // Only an object sets the optional; null or any other type leaves it empty.
    if (root.value(QLatin1StringView("lastOpenView")).isObject()) {
        const QJsonObject view = readJsonObject(root, "lastOpenView");
        project.lastOpenView = LastOpenView{readJsonString(view, "viewType", QString()),
                                            readJsonString(view, "viewName", QString())};
    }
    // An element that is not an object becomes an empty one through toObject, and so an entry made
    // of defaults. Three elements always give three entries, in the order of the array.
    for (const QJsonValue &element : readJsonArray(root, "shortcutOverrides"))
        project.shortcutOverrides.push_back(shortcutOverrideFromJson(element.toObject()));
    for (const QJsonValue &element : readJsonArray(root, "customShortcuts"))
        project.customShortcuts.push_back(customShortcutFromJson(element.toObject()));
    for (const QJsonValue &element : readJsonArray(root, "mathChannels"))
        project.mathChannels.push_back(mathChannelFromJson(element.toObject()));
    return project;
}

// ProjectManager::openProject keeps the fingerprint filled in here and compares the file with it
// before a later save, to notice a change made by another program.
Project loadProjectFile(const QString &path, DiskFingerprint *read)
{
    return projectFromJson(readJsonFile(path, kProjectKind, read));
}

// ProjectManager::writeFiles does not come through here: it takes the text from projectToJson and
// writes it together with the tune file in one call.
QByteArray saveProjectFile(const QString &path, const Project &project)
{
    // Comes before the text is made, so a refusal leaves the path untouched.
    refuseSymbolicLink(path, QStringLiteral("Cannot write ") + QLatin1StringView(kProjectKind));
    QByteArray text = projectToJson(project);
    writeJsonFile(path, text, kProjectKind);
    return text;
}

// One flat object with a text member for each key; an empty store gives an empty object.
QByteArray settingsToJson(const ProjectSettings &settings)
{
    JsonValue root = JsonValue::makeObject();
    for (const auto &[key, value] : settings)
        root.insert(key, value);
    return json::toJson(root);
}

// Stricter than projectFromJson, which replaces a value of the wrong type with a default.
// ProjectManager::loadSettings catches the exceptions of a failed load and carries on with an
// empty store.
ProjectSettings settingsFromJson(const QByteArray &text)
{
    // Every value is text; any other would be read as none and written over.
    const QJsonObject root = parseJsonObject(text, kSettingsKind, JsonKinds({}, JsonText));
    ProjectSettings settings;
    // The kinds demanded above leave only text here, so toString loses nothing.
    for (auto it = root.begin(); it != root.end(); ++it)
        settings.insertOrAssign(it.key(), it.value().toString());
    return settings;
}

// The path may still have a write queued in SettingsWriter; ProjectManager::loadSettings waits for
// that writer first, so that it does not read the older text.
ProjectSettings loadSettingsFile(const QString &path)
{
    return settingsFromJson(readJsonFile(path, kSettingsKind));
}

// Writes the whole store each time, so a key missing from settings is gone from the file
// afterwards.
QString saveSettingsFile(const QString &path, const ProjectSettings &settings)
{
    refuseSymbolicLink(path, QStringLiteral("Cannot write ") + QLatin1StringView(kSettingsKind));
    return writeJsonFile(path, settingsToJson(settings), kSettingsKind);
}

} // namespace vl::project
