#include "agent/CliProjectLoader.h"
#include "agent/AgentOutput.h"

#include <QDir>
#include <QScopeGuard>
#include <QFileInfo>

#include <algorithm>
#include <utility>

namespace vl::cli {

CliProjectLoader::CliProjectLoader()
{
    // The tool writes no settings: a settings file it cannot read stays
    // where it is, for the program to keep aside and tell at its next open,
    // and the answer says so.
    manager.keepUnreadableSettingsAside = false;
    // A save that kept a copy of a tune file read only in part says where,
    // in the answer, and so does every write whose files could not keep all
    // that the files they replaced carried.
    manager.saved = [this] { addNote(std::exchange(manager.tuneKeptAside, QString())); };
    manager.filesWritten = [this] { addNote(manager.takeNotKeptNote()); };
    manager.valueEdited = [this](const project::ValueEdit &edit) {
        if (edit.field)
            writtenElements[edit.field->Name].insert(edit.index);
    };
    manager.legacyUpgradePrompt = [](project::LegacyTuneUpgradePrompt &prompt) {
        prompt.accept = true;
        prompt.saveAfterUpgrade = true;
    };
}

void CliProjectLoader::load(const QString &path, Pushes pushes)
{
    const QString full = absoluteNativePath(path);
    if (!QFileInfo::exists(full))
        fail(QStringLiteral("Project file not found: ") + full);
    const auto tell = qScopeGuard([this] {
        addNote(manager.parser.textNote());
        addNote(manager.settingsSetAside());
        addNote(manager.tuneFormNote);
        addNote(manager.storageHoldNote);
        addNote(manager.optionsReadNote);
        addNote(manager.ecuRecordNote);
        addNote(manager.chosenRecordNote);
        addNote(manager.tuneMembersNote);
        addNote(manager.tunePagesNote);
        for (const QString &note : std::as_const(manager.refusedMathChannels))
            addNote(note);
    });
    manager.openProject(full);
    if (!manager.tunePagesNote.isEmpty())
        writeLine(stderr, QStringLiteral("[CLI] ") + manager.tunePagesNote);
    if (manager.tune && pushes == Pushes::Yes)
        loadedTune = *manager.tune;
    // What the open itself wrote is no step of the command's.
    writtenElements.clear();
}

namespace {

template<typename Write>
void refuseOverChanges(Write &&write)
{
    try {
        write();
    } catch (const project::ChangedOnDiskError &changed) {
        json::JsonValue files = json::JsonValue::makeArray();
        for (const QString &path : changed.changedFiles)
            files.append(QDir::toNativeSeparators(path));
        json::JsonValue details = json::JsonValue::makeObject();
        details.insert(QStringLiteral("changedFiles"), std::move(files));
        const bool tuneOnly = std::all_of(changed.changedFiles.cbegin(), changed.changedFiles.cend(),
                                          [](const QString &path) { return path.endsWith(QLatin1String(".vltune")); });
        throw Refusal(QString::fromUtf8(changed.what())
                          + (tuneOnly ? QStringLiteral(" Run the command again to work on the project as it is now, "
                                                       "or add --overwrite-changed to write over that change.")
                                      : QStringLiteral(" Run the command again to work on the project as it is now; "
                                                       "--overwrite-changed writes over a change of the tune file "
                                                       "only.")),
                      std::move(details));
    }
}

} // namespace

// The flag writes over another program's change of the tune, which holds
// what the command changed; the project file the command did not change is
// never written over theirs.
void CliProjectLoader::save(bool overwriteChanged)
{
    const QStringList tune{project::changeSuffix(manager.projectPath, QStringLiteral(".vltune"))};
    refuseOverChanges([&] { manager.saveOverwriting(overwriteChanged ? tune : QStringList()); });
}

void CliProjectLoader::saveTune(bool overwriteChanged)
{
    if (overwriteChanged)
        refuseOverChanges([this] { manager.saveTuneOverwriting(); });
    else
        refuseOverChanges([this] { manager.saveTune(); });
}

const ini::IniFile &CliProjectLoader::requireDefinition() const
{
    if (!manager.definition)
        fail(QStringLiteral("INI not loaded"));
    return *manager.definition;
}

tune::Tune &CliProjectLoader::requireTune() const
{
    if (!manager.tune)
        fail(QStringLiteral("Tune not loaded"));
    return *manager.tune;
}

QString absoluteNativePath(const QString &path)
{
    return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
}

int parseIniDataType(const QString &word)
{
    const QString lower = word.toLower();
    const auto is = [&lower](std::initializer_list<const char *> words) {
        for (const char *candidate : words) {
            if (lower == QLatin1String(candidate))
                return true;
        }
        return false;
    };
    if (is({"ubyte", "uint8", "u08"}))
        return 0;
    if (is({"byte", "int8", "s08"}))
        return 1;
    if (is({"ushort", "uint16", "u16"}))
        return 2;
    if (is({"short", "int16", "s16"}))
        return 3;
    if (is({"uint", "uint32", "u32"}))
        return 4;
    if (is({"int", "int32", "s32"}))
        return 5;
    return 7;
}

} // namespace vl::cli
