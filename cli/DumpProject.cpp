/*
 * Opens a project and writes its state as one JSON document with three parts: the project, its
 * settings and its tune. dumpProject loads everything into a manager, then writeProjectState has
 * one builder make each part and passes the result to writeJsonFile. The builders share small
 * helpers that sort map keys, bring times to one form and turn absent optionals into a default
 * JsonValue, so the text does not depend on the order in which a map was filled. An exception from
 * loading or building ends in an error message and the return value 2.
 */
#include "DumpProject.h"

#include "DumpOutput.h"

#include "project/ProjectDocument.h"
#include "project/ProjectManager.h"
#include "project/ProjectPaths.h"

#include "base/JsonValue.h"

#include <QFileInfo>

#include <algorithm>

namespace vl::cli {
namespace {

using json::JsonValue;

// Sorts a copy of the keys and leaves the map in its own order. The comparison goes by character
// code and not by locale, so the order is the same on every machine and "Zeta" comes before
// "alpha".
template <typename Value>
QStringList sortedKeys(const ini::OrderedMap<QString, Value> &map)
{
    QStringList keys = map.keys();
    std::sort(keys.begin(), keys.end(), [](const QString &a, const QString &b) {
        return QString::compare(a, b, Qt::CaseSensitive) < 0;
    });
    return keys;
}

JsonValue timeText(const QString &text)
{
    return JsonValue(QString::fromUtf8(normalizeTimestamp(text)));
}

// Keeps absent and empty apart: a text that is present but empty gives an empty string, and only a
// missing one gives the default JsonValue.
JsonValue optionalText(const std::optional<QString> &text)
{
    return text ? JsonValue(*text) : JsonValue();
}

// Zero counts as a value here; only an empty optional gives the default JsonValue. T can be any
// type that JsonValue can be built from.
template <typename T>
JsonValue optionalInt(const std::optional<T> &value)
{
    return value ? JsonValue(*value) : JsonValue();
}

// Builds each nested object or array completely and then moves it into its parent, so a new member
// must be inserted before that move. Parts that are not set are still written, with a default
// JsonValue, so the set of top-level members is the same for every project.
JsonValue projectObject(const project::Project &p)
{
    JsonValue object = JsonValue::makeObject();
    object.insert(QStringLiteral("name"), p.name);
    object.insert(QStringLiteral("description"), p.description);
    object.insert(QStringLiteral("iniFileName"), project::storedFileName(p.iniFilePath));
    object.insert(QStringLiteral("createdAt"), timeText(p.createdAt));
    object.insert(QStringLiteral("lastModified"), timeText(p.lastModified));
    object.insert(QStringLiteral("workOffline"), p.workOffline);
    object.insert(QStringLiteral("autoHideProjectExplorer"), p.autoHideProjectExplorer);
    object.insert(QStringLiteral("tuneComments"), p.tuneComments);

    JsonValue connection = JsonValue::makeObject();
    connection.insert(QStringLiteral("port"), p.connection.port);
    connection.insert(QStringLiteral("baudRate"), p.connection.baudRate);
    connection.insert(QStringLiteral("protocol"), p.connection.protocol);
    connection.insert(QStringLiteral("host"), p.connection.host);
    connection.insert(QStringLiteral("tcpPort"), p.connection.tcpPort);
    object.insert(QStringLiteral("connection"), std::move(connection));

    JsonValue display = JsonValue::makeObject();
    display.insert(QStringLiteral("flipXy"), p.tableDisplay.flipXy);
    display.insert(QStringLiteral("invertX"), p.tableDisplay.invertX);
    display.insert(QStringLiteral("invertY"), p.tableDisplay.invertY);
    object.insert(QStringLiteral("tableDisplay"), std::move(display));

    JsonValue flags = JsonValue::makeObject();
    // Dereferencing the result of find without a check holds because the keys come from the same
    // map, which does not change during the loop.
    for (const QString &key : sortedKeys(p.iniSettings.flagOverrides))
        flags.insert(key, *p.iniSettings.flagOverrides.find(key));
    JsonValue groups = JsonValue::makeObject();
    for (const QString &key : sortedKeys(p.iniSettings.settingGroupSelections))
        groups.insert(key, *p.iniSettings.settingGroupSelections.find(key));
    JsonValue iniSettings = JsonValue::makeObject();
    iniSettings.insert(QStringLiteral("flagOverrides"), std::move(flags));
    iniSettings.insert(QStringLiteral("settingGroupSelections"), std::move(groups));
    object.insert(QStringLiteral("iniSettings"), std::move(iniSettings));

    if (p.lastOpenView) {
        JsonValue view = JsonValue::makeObject();
        view.insert(QStringLiteral("viewType"), p.lastOpenView->viewType);
        view.insert(QStringLiteral("viewName"), p.lastOpenView->viewName);
        object.insert(QStringLiteral("lastOpenView"), std::move(view));
    } else {
        object.insert(QStringLiteral("lastOpenView"), JsonValue());
    }

    // Unlike the maps above, the lists of shortcuts and channels keep the project's own order, so
    // reordering them in the project changes the dump.
    JsonValue overrides = JsonValue::makeArray();
    for (const project::ShortcutOverride &shortcut : p.shortcutOverrides) {
        JsonValue entry = JsonValue::makeObject();
        entry.insert(QStringLiteral("id"), shortcut.id);
        // An override may leave out its key, modifiers or toggle state, so these three go through
        // the optional form, whereas a custom shortcut below has plain values for all its members.
        entry.insert(QStringLiteral("key"), optionalText(shortcut.key));
        entry.insert(QStringLiteral("modifiers"), optionalText(shortcut.modifiers));
        entry.insert(QStringLiteral("isToggle"), shortcut.isToggle ? JsonValue(*shortcut.isToggle) : JsonValue());
        entry.insert(QStringLiteral("isDisabled"), shortcut.isDisabled);
        overrides.append(std::move(entry));
    }
    object.insert(QStringLiteral("shortcutOverrides"), std::move(overrides));

    JsonValue custom = JsonValue::makeArray();
    for (const project::CustomShortcut &shortcut : p.customShortcuts) {
        JsonValue entry = JsonValue::makeObject();
        entry.insert(QStringLiteral("id"), shortcut.id);
        entry.insert(QStringLiteral("name"), shortcut.name);
        entry.insert(QStringLiteral("key"), shortcut.key);
        entry.insert(QStringLiteral("modifiers"), shortcut.modifiers);
        entry.insert(QStringLiteral("target"), shortcut.target);
        entry.insert(QStringLiteral("isToggle"), shortcut.isToggle);
        custom.append(std::move(entry));
    }
    object.insert(QStringLiteral("customShortcuts"), std::move(custom));

    JsonValue channels = JsonValue::makeArray();
    // The shape of a channel is decided by mathChannelToJson, so a change there changes this dump
    // too.
    for (const project::MathChannel &channel : p.mathChannels)
        channels.append(project::mathChannelToJson(channel));
    object.insert(QStringLiteral("mathChannels"), std::move(channels));
    return object;
}

// Reads the settings from the file beside the project, not from the manager, so the result shows
// what is on disk at the time of the call.
JsonValue settingsObject(const QString &projectPath)
{
    const qsizetype dot = projectPath.lastIndexOf(u'.');
    // Everything from the last dot on gives way to the new ending, and a path with no dot gets it
    // appended: "car.abc" and "car" both lead to "car.vlsettings".
    const QString path = (dot < 0 ? projectPath : projectPath.left(dot)) + QStringLiteral(".vlsettings");
    JsonValue object = JsonValue::makeObject();
    // A project without a settings file is a normal case and gives an empty object, not an error.
    if (!QFileInfo::exists(path))
        return object;
    const project::ProjectSettings settings = project::loadSettingsFile(path);
    for (const QString &key : sortedKeys(settings))
        object.insert(key, *settings.find(key));
    return object;
}

// Writes a member for every form a tune value can take, scalar, array, text, enumeration or raw
// bits, and leaves those it does not hold as a default JsonValue, so the form can be read from
// which members are filled.
JsonValue fieldObject(const tune::TuneValue &value)
{
    JsonValue object = JsonValue::makeObject();
    object.insert(QStringLiteral("name"), value.name);
    object.insert(QStringLiteral("units"), optionalText(value.units));
    object.insert(QStringLiteral("digits"), value.digits);
    object.insert(QStringLiteral("scalarValue"), value.scalarValue ? JsonValue(*value.scalarValue) : JsonValue());
    // An array with no elements still gives an empty JSON array; only a missing one takes the
    // other branch.
    if (value.arrayValues) {
        JsonValue values = JsonValue::makeArray();
        for (double element : *value.arrayValues)
            values.append(JsonValue(element));
        object.insert(QStringLiteral("arrayValues"), std::move(values));
    } else {
        object.insert(QStringLiteral("arrayValues"), JsonValue());
    }
    object.insert(QStringLiteral("rows"), optionalInt(value.rows));
    object.insert(QStringLiteral("cols"), optionalInt(value.cols));
    object.insert(QStringLiteral("stringValue"), optionalText(value.stringValue));
    object.insert(QStringLiteral("enumValue"), optionalText(value.enumValue));
    object.insert(QStringLiteral("bitsRawValue"), optionalInt(value.bitsRawValue));
    return object;
}

JsonValue tuneObject(const tune::Tune &tune)
{
    JsonValue object = JsonValue::makeObject();
    object.insert(QStringLiteral("signature"), tune.signature);
    object.insert(QStringLiteral("firmwareInfo"), optionalText(tune.firmwareInfo));
    object.insert(QStringLiteral("nPages"), tune.nPages);
    object.insert(QStringLiteral("lastSaved"), timeText(tune.lastSaved));
    object.insert(QStringLiteral("writeTimestamp"), timeText(tune.writeTimestamp));
    object.insert(QStringLiteral("fieldCount"), qint64(tune.fields.size()));
    JsonValue fields = JsonValue::makeObject();
    for (const QString &key : sortedKeys(tune.fields))
        fields.insert(key, fieldObject(*tune.fields.find(key)));
    object.insert(QStringLiteral("fields"), std::move(fields));
    return object;
}

} // namespace

// Gives the fraction of a second exactly seven characters by padding with zeros or cutting,
// without rounding, and keeps a closing Z. "10:20:30.5Z" becomes "10:20:30.5000000Z", and
// "10:20:30" becomes "10:20:30.0000000". The text is not checked to be a time, so an empty one
// gives ".0000000".
QByteArray normalizeTimestamp(const QString &text)
{
    QString base = text;
    // The Z has to come off before the padding, or it would count as part of the fraction: "5Z"
    // would turn into "5Z00000".
    const bool zulu = base.endsWith(u'Z');
    if (zulu)
        base.chop(1);
    QString fraction;
    const qsizetype dot = base.indexOf(u'.');
    if (dot >= 0) {
        fraction = base.mid(dot + 1);
        base = base.left(dot);
    }
    // Seven zeros are enough even for an empty fraction, and a longer one loses its tail:
    // "123456789" becomes "1234567".
    fraction = (fraction + QStringLiteral("0000000")).left(7);
    return (base + u'.' + fraction + (zulu ? QStringLiteral("Z") : QString())).toUtf8();
}

// The manager must already hold both a project and a tune, since both are dereferenced here. The
// project path serves only to find the settings file.
int writeProjectState(const project::ProjectManager &manager, const QString &projectPath, const QString &outputPath)
{
    JsonValue document = JsonValue::makeObject();
    document.insert(QStringLiteral("project"), projectObject(*manager.project));
    document.insert(QStringLiteral("projectSettings"), settingsObject(projectPath));
    document.insert(QStringLiteral("tune"), tuneObject(*manager.tune));
    return writeJsonFile(document, outputPath);
}

// Answers the prompt without asking a user; it changes this one choice and leaves the rest of the
// prompt as it came.
void upgradeWithoutSaving(project::LegacyTuneUpgradePrompt &prompt)
{
    prompt.saveAfterUpgrade = false;
}

int dumpProject(const QStringList &args)
{
    const QString projectPath = args.at(0);
    const QString outputPath = args.at(1);
    try {
        project::ProjectManager manager;
        // Both settings have to be in place before openProject, since they govern what happens
        // while the project loads.
        manager.legacyUpgradePrompt = upgradeWithoutSaving;
        manager.keepUnreadableSettingsAside = false; // a dump changes no file
        manager.openProject(projectPath);
        return writeProjectState(manager, projectPath, outputPath);
    } catch (const std::exception &error) {
        return reportError(QString::fromUtf8(error.what()));
    }
}

} // namespace vl::cli
