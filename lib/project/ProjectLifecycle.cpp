#include "project/ProjectManager.h"

#include "project/ChoiceRecord.h"
#include "project/HeldPagesCheck.h"
#include "project/JsonReading.h"
#include "project/KeptTuneText.h"
#include "project/PageBytesCarry.h"
#include "project/ProjectDocument.h"
#include "project/ProjectPaths.h"
#include "project/SettingsWriter.h"
#include "project/TuneDocument.h"

#include "base/DiskFingerprint.h"
#include "base/FileIo.h"
#include "base/UnreadableFile.h"
#include "ini/IniConstantExtensions.h"
#include "ini/IniLimits.h"
#include "ini/IniSettingSymbols.h"
#include "ini/IniValueSyntax.h"
#include "tune/EarlierValues.h"
#include "tune/ElementName.h"
#include "tune/TuneSize.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QScopeGuard>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <future>
#include <system_error>
#include <optional>
#include <utility>

namespace vl::project {
namespace {

[[noreturn]] void fail(const QString &message)
{
    throw std::runtime_error(message.toUtf8().toStdString());
}

const QString kDefinitionCopy = QStringLiteral("mainController.ini");

// The definition at path, parsed by the manager's parser (from bytes when
// given, read from the file named source). Throws the parser's reason when
// the file could not be read, and refuses a file that yields neither a
// signature nor a page: an empty file, or one of another kind, is no
// definition, and a project on it would save its tune without signature and
// pages.
std::unique_ptr<ini::IniFile> parseDefinition(ini::IniParser &parser, const QString &path,
                                              const QByteArray *bytes = nullptr, const QString &source = {})
{
    auto parsed = std::make_unique<ini::IniFile>(bytes ? parser.parse(path, *bytes) : parser.parse(path));
    if (!parser.readError().isEmpty())
        fail(parser.readError());
    if (parsed->Signature.isEmpty() && parsed->NPages == 0 && parsed->Pages.isEmpty())
        fail(QStringLiteral("INI: not an ECU definition (no signature and no page): ")
             + (source.isEmpty() ? path : source));
    // No tune is made, read or written on a definition whose tune file
    // could not be read back.
    tune::checkTuneSize(*parsed);
    return parsed;
}

// The outermost folder of the path that is not there yet, which making the
// path would make; empty when the path is there.
QString firstMissingFolder(const QString &path)
{
    QString missing;
    for (QFileInfo at(QDir::cleanPath(QDir(path).absolutePath())); !at.exists() && !at.isSymLink();
         at = QFileInfo(at.absolutePath())) {
        missing = at.absoluteFilePath();
        if (at.absolutePath() == missing)
            break;
    }
    return missing;
}

void setParserOptions(ini::IniParser &parser, const IniSettings &options)
{
    ini::IniParser::FlagOverrides flags;
    for (const auto &[name, on] : options.flagOverrides)
        flags.emplace_back(name, on);
    ini::IniParser::GroupSelections groups;
    for (const auto &[name, option] : options.settingGroupSelections)
        groups.emplace_back(name, option);
    parser.flagOverrides = std::move(flags);
    parser.settingGroupSelections = std::move(groups);
}

tune::Tune newTuneFor(const ini::IniFile &definition)
{
    tune::Tune tune;
    tune.signature = definition.Signature;
    tune.nPages = definition.NPages;
    return tune;
}

qint32 definitionFieldCount(const ini::IniFile &definition)
{
    qint64 count = 0;
    for (const auto &[number, page] : definition.Pages)
        count += qint64(page.Fields.size());
    return qint32(std::min<qint64>(count, std::numeric_limits<qint32>::max()));
}

// The option of a bits field that a default names, by its text or by its
// number; none when it names none.
std::optional<ini::IniBitValue> namedOption(const ini::IniField &field, const QString &text)
{
    for (const ini::IniBitLabel &option : field.BitValues) {
        if (option.OptionText == text)
            return option.toValue();
    }
    bool isNumber = false;
    const qint64 number = text.toLongLong(&isNumber);
    for (const ini::IniBitLabel &option : field.BitValues) {
        if (isNumber && option.OptionValue == number)
            return option.toValue();
    }
    return std::nullopt;
}

// A single number comes as the default's text, several as its numbers.
std::optional<double> defaultNumber(const ini::IniConstantExtension &given)
{
    if (!given.ArrayValues.empty())
        return given.ArrayValues.front();
    double number = 0;
    if (ini::parseDouble(given.Value, &number))
        return number;
    return std::nullopt;
}

void applyDefault(tune::TuneValue &value, const ini::IniField &field, const ini::IniConstantExtension &given)
{
    switch (field.Type) {
    case ini::IniFieldKind::Scalar:
        if (const std::optional<double> number = defaultNumber(given))
            value.scalarValue = *number;
        break;
    case ini::IniFieldKind::Bits:
        if (const std::optional<ini::IniBitValue> option = namedOption(field, ini::unquoteTrimmed(given.Value))) {
            value.bitsRawValue = option->OptionValue;
            value.enumValue = option->OptionText;
        }
        break;
    case ini::IniFieldKind::Array: {
        QList<double> &values = *value.arrayValues;
        const qsizetype count = std::min(values.size(), qsizetype(given.ArrayValues.size()));
        std::copy_n(given.ArrayValues.begin(), count, values.begin());
        break;
    }
    case ini::IniFieldKind::String:
        value.stringValue = ini::unquoteTrimmed(given.Value);
        break;
    }
}

// The starting value of a PC variable, which lives in the tune alone: the
// default the definition gives it, else what a raw zero means.
tune::TuneValue defaultValue(const ini::IniFile &definition, const ini::IniField &field)
{
    tune::TuneValue value;
    value.name = field.Name;
    value.units = field.Units;
    value.digits = field.Digits;
    switch (field.Type) {
    case ini::IniFieldKind::Scalar:
        value.scalarValue = field.Translate;
        break;
    case ini::IniFieldKind::Bits:
        value.bitsRawValue = 0;
        for (const ini::IniBitLabel &option : field.BitValues) {
            if (option.OptionValue == 0) {
                value.enumValue = option.OptionText;
                break;
            }
        }
        break;
    case ini::IniFieldKind::Array: {
        const qint64 count = tune::arrayElementCount(field).value_or(0);
        value.arrayValues = QList<double>(qsizetype(count), field.Translate);
        if (field.Shape.size() == 1) {
            value.rows = 1;
            value.cols = field.Shape[0];
        } else if (field.Shape.size() >= 2) {
            value.cols = field.Shape[0];
            value.rows = field.Shape[1];
        }
        break;
    }
    case ini::IniFieldKind::String:
        value.stringValue = QString();
        break;
    }
    if (const ini::IniConstantExtension *given = ini::defaultValueOf(definition, field.Name))
        applyDefault(value, field, *given);
    return value;
}

// The fields of a layout from which its digest takes longer than a thread
// to start and join (about 0.1 ms, some 3,000 fields' worth).
constexpr qsizetype kLayoutFieldsForAThread = 4096;

qsizetype layoutFieldCount(const ini::IniFile &definition)
{
    qsizetype count = 0;
    for (const auto &[number, page] : definition.Pages)
        count += qsizetype(page.Fields.size());
    return count;
}

tune::TakenUnder optionsTakenUnder(const IniSettings &options)
{
    tune::TakenUnder under;
    under.flagOverrides = options.flagOverrides;
    under.settingGroupSelections = options.settingGroupSelections;
    return under;
}

tune::TakenUnder takenUnderOf(const ini::IniFile &definition, const IniSettings &options, const QString &layout)
{
    tune::TakenUnder under = optionsTakenUnder(options);
    under.signature = definition.Signature;
    under.layout = layout;
    return under;
}

tune::TakenUnder takenUnderOf(const ini::IniFile &definition, const IniSettings &options)
{
    return takenUnderOf(definition, options, pageLayoutFingerprint(definition));
}

IniSettings optionsOf(const tune::TakenUnder &under)
{
    IniSettings options;
    options.flagOverrides = under.flagOverrides;
    options.settingGroupSelections = under.settingGroupSelections;
    return options;
}

// A setting group's title in the definition, and the title of one of its
// options; the name itself where the definition gives none.
QString groupTitle(const ini::IniFile &definition, const QString &group)
{
    const ini::IniSettingGroup *found = definition.SettingGroups.find(group);
    return found && !found->DisplayName.trimmed().isEmpty() ? found->DisplayName.trimmed() : group;
}

QString optionTitle(const ini::IniFile &definition, const QString &group, const QString &option)
{
    if (const ini::IniSettingGroup *found = definition.SettingGroups.find(group)) {
        for (const ini::IniSettingOption &each : found->Options) {
            if (each.Name == option && !each.DisplayName.trimmed().isEmpty())
                return each.DisplayName.trimmed();
        }
    }
    return option;
}

// The names a note gives: at most kNamesTold, then "and N more".
constexpr qsizetype kNamesTold = 8;

QString namesText(const QStringList &names, const QString &separator = QStringLiteral(", "))
{
    QString text = names.mid(0, kNamesTold).join(separator);
    if (names.size() > kNamesTold)
        text += QStringLiteral(" and %1 more").arg(names.size() - kNamesTold);
    return text;
}

// The choices of `options` that name something the definition has: a
// setting group and one of its options, a flag it names. The others are
// left out, their names in `unknown`.
IniSettings knownOptions(const IniSettings &options, const ini::IniFile &definition, QStringList &unknown)
{
    IniSettings known;
    for (const auto &[name, option] : options.settingGroupSelections) {
        const ini::IniSettingGroup *group = definition.SettingGroups.find(name);
        const QString &chosen = option;
        const bool named = group && std::any_of(group->Options.begin(), group->Options.end(),
                                                [&chosen](const ini::IniSettingOption &o) { return o.Name == chosen; });
        if (named)
            known.settingGroupSelections.insertOrAssign(name, option);
        else
            unknown.append(group ? QStringLiteral("%1 %2").arg(name, option) : name);
    }
    for (const auto &[name, on] : options.flagOverrides) {
        if (definition.SettingFlags.find(name) || definition.SettingNames.contains(name))
            known.flagOverrides.insertOrAssign(name, on);
        else
            unknown.append(name);
    }
    return known;
}

// Whether two parses of one definition file read under the same choices in
// force: every group's option and every flag alike, whatever each side
// names (a default named or left unnamed is the same choice).
bool sameChoicesInForce(const ini::IniFile &a, const ini::IniFile &b)
{
    for (const auto &[name, group] : a.SettingGroups) {
        const ini::IniSettingGroup *other = b.SettingGroups.find(name);
        if (!other || other->SelectedOption != group.SelectedOption)
            return false;
    }
    for (const auto &[name, flag] : a.SettingFlags) {
        const ini::IniSettingFlag *other = b.SettingFlags.find(name);
        if (!other || other->IsActive != flag.IsActive)
            return false;
    }
    return a.SettingGroups.size() == b.SettingGroups.size() && a.SettingFlags.size() == b.SettingFlags.size();
}

// "Temperature Display Fahrenheit, now Celsius; …": the choices that differ,
// of the groups and flags the definition has, at most kNamesTold of them; a
// group and its options by the titles the definitions give them (those
// stored under `earlier`, those of now under `next`), a flag by its name.
QString optionChanges(const IniSettings &before, const IniSettings &after, const ini::IniFile &earlier,
                      const ini::IniFile &next)
{
    QStringList changes;
    // Whether the choice of `name` differs in force and names something of
    // the definition.
    const auto changed = [&](const QString &name) {
        // Where both sides' choices in force agree, nothing changed.
        const ini::IniSettingGroup *groupWas = earlier.SettingGroups.find(name);
        const ini::IniSettingGroup *groupIs = next.SettingGroups.find(name);
        if (groupWas && groupIs && groupWas->SelectedOption == groupIs->SelectedOption)
            return false;
        const ini::IniSettingFlag *flagWas = earlier.SettingFlags.find(name);
        const ini::IniSettingFlag *flagIs = next.SettingFlags.find(name);
        if (!groupWas && !groupIs && flagWas && flagIs && flagWas->IsActive == flagIs->IsActive)
            return false;
        // A name the definition does not have is no choice of it.
        return groupIs || flagIs || next.SettingNames.contains(name);
    };
    const auto add = [&](const QString &shown, const QString *was, const QString *is) {
        changes.append(QStringLiteral("%1 %2, now %3")
                           .arg(shown, was ? *was : QStringLiteral("as the definition sets it"),
                                is ? *is : QStringLiteral("as the definition sets it")));
    };
    const auto addGroup = [&](const QString &name, const QString *from, const QString *to) {
        if ((from && to && *from == *to) || !changed(name))
            return;
        const std::optional<QString> fromTitle =
            from ? std::optional<QString>(optionTitle(earlier, name, *from)) : std::nullopt;
        const std::optional<QString> toTitle = to ? std::optional<QString>(optionTitle(next, name, *to)) : std::nullopt;
        add(groupTitle(next, name), fromTitle ? &*fromTitle : nullptr, toTitle ? &*toTitle : nullptr);
    };
    const auto addFlag = [&](const QString &name, const QString *from, const QString *to) {
        if ((from && to && *from == *to) || !changed(name))
            return;
        add(name, from, to);
    };
    const auto flagText = [](const bool *on) {
        return on ? std::optional<QString>(*on ? QStringLiteral("on") : QStringLiteral("off")) : std::nullopt;
    };
    for (const auto &[name, option] : before.settingGroupSelections)
        addGroup(name, &option, after.settingGroupSelections.find(name));
    for (const auto &[name, option] : after.settingGroupSelections) {
        if (!before.settingGroupSelections.find(name))
            addGroup(name, nullptr, &option);
    }
    for (const auto &[name, on] : before.flagOverrides) {
        const std::optional<QString> was = flagText(&on);
        const std::optional<QString> is = flagText(after.flagOverrides.find(name));
        addFlag(name, &*was, is ? &*is : nullptr);
    }
    for (const auto &[name, on] : after.flagOverrides) {
        if (!before.flagOverrides.find(name)) {
            const std::optional<QString> is = flagText(&on);
            addFlag(name, nullptr, &*is);
        }
    }
    return namesText(changes, QStringLiteral("; "));
}

// Why a record's pages cannot be the ECU's pages of the definition, whose
// layout the record was taken under: a page of another size (cut short).
QString recordSizeProblem(const tune::PageImages &record, const ini::IniFile &definition)
{
    for (auto it = record.begin(); it != record.end(); ++it) {
        const ini::IniPage *page = definition.Pages.find(it.key());
        if (!page)
            continue;
        const int size = tune::declaredPageSize(definition, *page);
        if (it.value().size() != size)
            return QStringLiteral("page %1 holds %2 bytes where the definition has %3")
                .arg(it.key())
                .arg(it.value().size())
                .arg(size);
    }
    return {};
}

} // namespace

QString changeSuffix(const QString &path, const QString &suffix)
{
    const qsizetype separator = std::max(path.lastIndexOf(u'\\'), path.lastIndexOf(u'/'));
    const qsizetype dot = path.lastIndexOf(u'.');
    if (dot > separator)
        return path.left(dot) + suffix;
    return path + suffix;
}

ProjectManager::ProjectManager()
    : clock([] { return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs); })
{
    settingGroupStore.loadDefaults();
    parser.defaultSettingGroups = &settingGroupStore.groups();
}

// The project's folder may go with the manager: its settings are written
// first. A failure left then has no save of this manager to report it, and
// must not be laid on the next manager's project.
ProjectManager::~ProjectManager()
{
    SettingsWriter::shared().wait();
    if (projectPath.isEmpty())
        return;
    const QString settingsPath = changeSuffix(projectPath, QStringLiteral(".vlsettings"));
    SettingsWriter::shared().takeError(settingsPath);
    SettingsWriter::shared().takeNotKept(settingsPath);
}

void ProjectManager::dropLookup()
{
    fieldLookup.reset();
}

void ProjectManager::copyOptionsToParser(const IniSettings &options)
{
    setParserOptions(parser, options);
}

void ProjectManager::createProject(const QString &name, const QString &iniPath, const QString &folder,
                                   const IniSettings &configuration)
{
    if (!QFileInfo::exists(iniPath))
        fail(QStringLiteral("INI file not found: ") + iniPath);
    // A new project never replaces one that is there: its tune would be lost.
    const QString projectFile = QDir(folder).filePath(sanitizeFileName(name) + QStringLiteral(".vlproj"));
    if (QFileInfo::exists(projectFile))
        fail(QStringLiteral("Project already exists: %1. Open it, or choose another name or folder.").arg(projectFile));
    // Nor a tune that stands there without its project: it holds values
    // nobody read, and a new tune would take its place. (A link there is
    // refused as a link, below.)
    const QString tuneFile = changeSuffix(projectFile, QStringLiteral(".vltune"));
    if (QFileInfo::exists(tuneFile) && !QFileInfo(tuneFile).isSymLink())
        fail(QStringLiteral("A tune file is already there: %1. Move it away, or choose another name or folder.")
                 .arg(tuneFile));
    // Links are refused before anything is written.
    const QString copy = QDir(folder).filePath(kDefinitionCopy);
    refuseSymbolicLink(projectFile, QStringLiteral("Cannot write project file"));
    refuseSymbolicLink(tuneFile, QStringLiteral("Cannot write tune file"));
    refuseSymbolicLink(copy, QStringLiteral("Cannot copy INI into project folder"));
    // The template may already be the folder's copy: never replace it with
    // itself.
    copyOptionsToParser(configuration);
    std::unique_ptr<ini::IniFile> parsed;
    if (QFileInfo::exists(copy) && isSameFile(copy, iniPath)) {
        parsed = parseDefinition(parser, copy);
    } else {
        // The template is read once, without waiting on a pipe and within
        // the definition's limit, and taken as a definition before anything
        // is made: a refused create leaves the folder as it found it, or
        // leaves none where there was none.
        const FileReadResult source = readFileLimited(iniPath, ini::kMaxDefinitionFileBytes);
        if (!source.ok) {
            parser.parse(iniPath); // for the parser's own words
            fail(parser.readError().isEmpty() ? source.error : parser.readError());
        }
        // Parsed as the copy it becomes, so that its includes are found
        // where the project will find them; refused in the template's name.
        parsed = parseDefinition(parser, copy, &source.bytes, iniPath);
        // Nor the definition another project in the folder reads, unless it
        // holds these very bytes: then the projects share it as it is.
        const bool shared = QFileInfo::exists(copy)
                            && readFileLimited(copy, ini::kMaxDefinitionFileBytes).bytes == source.bytes;
        if (QFileInfo::exists(copy) && !shared)
            fail(QStringLiteral("A definition is already there: %1, and another project in this folder may read it. "
                                "Choose another folder.")
                     .arg(copy));
        const QString madeFolder = firstMissingFolder(folder);
        QString reason;
        if (!QDir().mkpath(folder))
            reason = QStringLiteral("the folder %1 could not be made").arg(folder);
        else if (!shared && !writeFileAtomically(copy, source.bytes, &reason) && reason.isEmpty())
            reason = QStringLiteral("it could not be written");
        if (!reason.isEmpty()) {
            if (!madeFolder.isEmpty())
                QDir(madeFolder).removeRecursively();
            fail(QStringLiteral("Cannot copy INI into project folder: %1 (%2)").arg(copy, reason));
        }
    }
    // A failure left by the settings file of a project that stood here
    // before (its folder since removed) is that project's, not this one's.
    const QString settingsFile = changeSuffix(projectFile, QStringLiteral(".vlsettings"));
    SettingsWriter::shared().wait();
    SettingsWriter::shared().takeError(settingsFile);
    SettingsWriter::shared().takeNotKept(settingsFile);
    auto newTune = std::make_unique<tune::Tune>(newTuneFor(*parsed));
    newTune->lastSaved = clock();
    definition = std::move(parsed);
    tune = std::move(newTune);
    completeTune(*tune);

    auto document = std::make_unique<Project>();
    document->name = name;
    document->iniFilePath = copy;
    document->iniSettings = configuration;
    document->createdAt = clock();
    document->lastModified = document->createdAt;
    tuneReadInPart.clear();
    project = std::move(document);
    dropLookup();
    definitionReplaced();
    pageImagesStale = true;
    lastReconciled = reconcileTune();
    applyMathChannels();
    projectPath = projectFile;
    takeFingerprints();
    // What the project before it last saved is none of its text.
    savedOrders.reset();
    unsavedTuneChanges = false;
    offlineNote.clear();
    // A new project has no settings of its own: nothing of the project open
    // before it (its dashboards, the view it reopens) is written into it.
    settings.clear();
    try {
        save();
    } catch (...) {
        // The project was not written: it is not left half open, and what
        // held the definition it replaced lets go of it.
        close();
        throw;
    }
    if (projectOpened)
        projectOpened();
}

QString ProjectManager::chooseDefinitionFile(const QString &projectFile, Project &document) const
{
    const QDir folder = QFileInfo(projectFile).absoluteDir();
    const QString copy = folder.filePath(kDefinitionCopy);
    if (QFileInfo::exists(copy)) {
        document.iniFilePath = copy;
        return copy;
    }
    if (!document.iniFilePath.isEmpty() && QFileInfo::exists(document.iniFilePath))
        return document.iniFilePath;
    const QString name = storedFileName(document.iniFilePath);
    const QString beside = name.isEmpty() ? QString() : folder.filePath(name);
    if (beside.isEmpty() || !QFileInfo::exists(beside))
        fail(QStringLiteral("Referenced INI file not found: ") + document.iniFilePath);
    return beside;
}

void ProjectManager::openProject(const QString &projectFile)
{
    choiceRules.forget();
    if (!QFileInfo::exists(projectFile))
        fail(QStringLiteral("Project file not found: ") + projectFile);
    // Each file is read once, and its fingerprint is of the bytes parsed: a
    // change made while it is read counts as a change, never as what the
    // project read.
    DiskFingerprint projectRead;
    auto document = std::make_unique<Project>(loadProjectFile(projectFile, &projectRead));
    const QString iniPath = chooseDefinitionFile(projectFile, *document);
    copyOptionsToParser(document->iniSettings);
    // A definition that could not be read, or holds none, gives nothing to
    // open the project on: its tune would later be saved without a page.
    std::unique_ptr<ini::IniFile> parsed = parseDefinition(parser, iniPath);

    const QString tunePath = changeSuffix(projectFile, QStringLiteral(".vltune"));
    // A tune file made after this look has appeared: it is not written over.
    const bool tuneMissing = !QFileInfo::exists(tunePath);
    DiskFingerprint tuneRead = DiskFingerprint::ofAbsent(tunePath);
    int valueForm = tune::kValueForm;
    QList<int> unreadPages;
    QString ecuRecordProblem;
    QString chosenProblem;
    tuneMemberProblems.clear();
    // The text read, which the first save copies the record's lines from.
    auto textRead = std::make_shared<KeptTuneText>();
    auto newTune = std::make_unique<tune::Tune>(tuneMissing ? newTuneFor(*parsed)
                                                            : loadTuneFile(tunePath, &valueForm, &unreadPages,
                                                                           &ecuRecordProblem, &chosenProblem,
                                                                           &tuneMemberProblems, &tuneRead,
                                                                           textRead.get()));
    // A tune saved before scale arithmetic was evaluated keeps the bytes it
    // meant; a marker that is no form is named and its values read as written.
    if (valueForm == tune::kValueForm - 1)
        tune::adoptEarlierValueForm(*newTune, *parsed);
    tuneFormNote = valueForm == 0 ? QStringLiteral("The tune's value form marker in %1 is not one this version "
                                                   "writes; its values were read as written")
                                        .arg(QFileInfo(tunePath).fileName())
                                  : QString();

    bool saveAfterUpgrade = false;
    if (newTune->pages && !newTune->pages->isEmpty() && newTune->fields.isEmpty()) {
        LegacyTuneUpgradePrompt prompt;
        prompt.pageCount = qint32(newTune->pages->size());
        prompt.fieldCount = definitionFieldCount(*parsed);
        prompt.tunePath = tunePath;
        if (legacyUpgradePrompt)
            legacyUpgradePrompt(prompt);
        if (!prompt.accept)
            throw UpgradeCancelledError();
        tune::Tune decoded = codec.decodePages(*newTune->pages, *parsed);
        decoded.signature = newTune->signature;
        decoded.lastSaved = newTune->lastSaved;
        decoded.writeTimestamp = newTune->writeTimestamp;
        decoded.chosenComplete = newTune->chosenComplete;
        *newTune = std::move(decoded);
        saveAfterUpgrade = prompt.saveAfterUpgrade;
    }
    const QString tuneFile = QFileInfo(tunePath).fileName();
    QStringList heldUnderStored;
    optionsReadNote = readUnderStoredOptions(*newTune, iniPath, *parsed, document->iniSettings, &heldUnderStored,
                                             tableDrawing(document.get()));
    if (!optionsReadNote.isEmpty())
        optionsReadNote = QStringLiteral("The values in %1 were stored under other options (%2); they were read from "
                                         "their bytes under the project's, as a change in Project Settings reads "
                                         "them: no byte changed.")
                              .arg(tuneFile, optionsReadNote);
    if (!heldUnderStored.isEmpty())
        optionsReadNote += QStringLiteral(" Their storage under those options could not hold %1 number(s), which were "
                                          "held and which nobody chose; a burn does not write them: %2.")
                               .arg(heldUnderStored.size())
                               .arg(namedFew(heldUnderStored));
    // The layout of the definition opened is digested once in the open.
    std::optional<QString> parsedLayout;
    ecuRecordNote = ecuRecordProblem.isEmpty()
                        ? checkEcuRecord(*newTune, iniPath, *parsed, document->iniSettings, parsedLayout)
                        : ecuRecordProblem;
    if (!ecuRecordNote.isEmpty())
        ecuRecordNote = QStringLiteral("The record in %1 of what the ECU was last seen to hold was dropped: %2. Until "
                                       "the ECU is read again, no value counts as changed in the project since.")
                            .arg(tuneFile, ecuRecordNote);
    if (newTune->ecuPages) {
        if (!parsedLayout)
            parsedLayout = pageLayoutFingerprint(*parsed);
        newTune->ecuPagesUnder = takenUnderOf(*parsed, document->iniSettings, *parsedLayout);
    } else
        newTune->ecuPagesUnder.reset();
    if (newTune->signature != parsed->Signature) {
        // Bytes held for another firmware's pages say nothing of these.
        newTune->pages.reset();
        unreadPages.clear();
        adoptTuneDefinition(nullptr, *parsed, *newTune);
    }
    const QString chosenDropped = dropChoicesOfNothing(*newTune, *parsed);
    if (!chosenDropped.isEmpty())
        chosenProblem += (chosenProblem.isEmpty() ? QString() : QStringLiteral("; ")) + chosenDropped;
    chosenRecordNote = chosenProblem.isEmpty()
                           ? QString()
                           : QStringLiteral("The record in %1 of what the user chose: %2.").arg(tuneFile, chosenProblem);
    keepHeldOfDefinition(*newTune, *parsed);
    tuneMembersNote = tuneMemberProblems.isEmpty()
                          ? QString()
                          : QStringLiteral("In %1, %2.").arg(tuneFile, tuneMemberProblems.join(QStringLiteral("; ")));
    tuneMemberProblems.clear();
    // The tune document's numbers keep no sign of zero when read; its page
    // bytes do.
    codec.takeZeroSignsFromPages(*newTune, *parsed);
    tunePagesNote = heldPagesNote(*newTune, *parsed, unreadPages, QFileInfo(tunePath).fileName());
    tuneReadInPart = unreadPagesReason(unreadPages);
    tuneReadInPartPath = tunePath;
    if (!tuneReadInPart.isEmpty())
        tunePagesNote += QStringLiteral(" Before the tune is next saved, a copy of %1 as it is now is kept beside it.")
                             .arg(QFileInfo(tunePath).fileName());

    project = std::move(document);
    definition = std::move(parsed);
    tune = std::move(newTune);
    if (tuneMissing)
        completeTune(*tune);
    dropLookup();
    definitionReplaced();
    if (parsedLayout) {
        layoutDigest = std::move(parsedLayout);
        layoutDigestOf = definition.get();
    }
    pageImagesStale = true;
    storageHoldNote = holdStoredValues();
    lastReconciled = reconcileTune();
    applyMathChannels();
    projectPath = projectFile;
    projectOnDisk = std::move(projectRead);
    tuneOnDisk = std::move(tuneRead);
    // What the project before it last saved is none of its text; what it
    // read is.
    savedOrders = textRead->id != 0 ? std::move(textRead) : nullptr;
    unsavedTuneChanges = false;
    offlineNote.clear();
    // Only what this project stores: one without a settings file starts
    // with none, not with those of the project open before it.
    settings.clear();
    loadSettings();
    if (projectOpened)
        projectOpened();
    if (saveAfterUpgrade)
        save();
}

// The numbers an earlier open held name an element of a field the
// definition stores in its pages, once each: any other entry says nothing
// of this tune. It is left out, so that no later save writes it again, and
// told.
void ProjectManager::keepHeldOfDefinition(tune::Tune &read, const ini::IniFile &next)
{
    if (read.heldAtOpen.isEmpty())
        return;
    QHash<QString, const ini::IniField *> fields;
    for (const auto &[number, page] : next.Pages) {
        for (const ini::IniField &field : page.Fields) {
            if (!field.IsPcVariable && field.Type != ini::IniFieldKind::String && !fields.contains(field.Name))
                fields.insert(field.Name, &field);
        }
    }
    QSet<std::pair<QString, qint32>> seen;
    QStringList unknown;
    QList<tune::HeldAtOpen> kept;
    for (const tune::HeldAtOpen &entry : std::as_const(read.heldAtOpen)) {
        const ini::IniField *field = fields.value(entry.field);
        const qint64 count = !field ? 0
                             : field->Type == ini::IniFieldKind::Array ? tune::arrayElementCount(*field).value_or(0)
                                                                       : 1;
        if (!field || entry.index >= count || seen.contains({entry.field, entry.index})) {
            unknown.append(QStringLiteral("%1[%2]").arg(entry.field.left(64)).arg(entry.index));
            continue;
        }
        seen.insert({entry.field, entry.index});
        kept.append(entry);
    }
    if (unknown.isEmpty())
        return;
    read.heldAtOpen = std::move(kept);
    tuneMemberProblems.append(
        QStringLiteral("heldAtOpen names elements the definition does not have, or names one twice (%1); left out")
            .arg(namesText(unknown)));
}

// A tune stored under other option choices than those of the project's
// definition now is read from its bytes, as a change of the choices in the
// window reads it: its values are encoded under the choices they were stored
// under, and every page field is read anew from those bytes. Returns the
// choices that differ; empty when nothing was read anew (the same choices,
// a document that does not say, or bytes of another definition).
QString ProjectManager::readUnderStoredOptions(tune::Tune &read, const QString &iniPath, const ini::IniFile &next,
                                               const IniSettings &options, QStringList *heldWords,
                                               tableops::GridOrientation drawn)
{
    if (!read.storedUnder || read.fields.isEmpty() || read.signature != next.Signature)
        return {};
    // What names nothing of the definition is no choice of it: left out,
    // and told.
    QStringList unknown;
    const IniSettings stored = knownOptions(optionsOf(*read.storedUnder), next, unknown);
    if (!unknown.isEmpty())
        tuneMemberProblems.append(QStringLiteral("storedUnder names what the definition does not have (%1); left out")
                                      .arg(namesText(unknown)));
    if (stored == options)
        return {};
    ini::IniParser earlier;
    earlier.defaultSettingGroups = parser.defaultSettingGroups;
    setParserOptions(earlier, stored);
    std::unique_ptr<ini::IniFile> previous;
    try {
        previous = parseDefinition(earlier, iniPath);
    } catch (const std::exception &) {
        return {};
    }
    if (previous->Signature != next.Signature
        || (!read.storedUnder->layout.isEmpty() && pageLayoutFingerprint(*previous) != read.storedUnder->layout))
        return {};
    // The same choices in force, named otherwise (a default named on one
    // side only): the values mean what they meant.
    if (sameChoicesInForce(*previous, next))
        return {};
    // A number the storage under the stored options cannot hold is held as
    // it holds it before its bytes are read: nobody chose the number held.
    QList<tune::HeldAtOpen> holds;
    for (const auto &[number, page] : previous->Pages) {
        for (const ini::IniField &field : page.Fields) {
            const tune::TuneValue *entry = read.fields.find(field.Name);
            if (field.IsPcVariable || field.Type == ini::IniFieldKind::String || !entry
                || tune::scaleRefusal(field, read, *previous))
                continue;
            const std::pair<double, double> scaling = field.Type == ini::IniFieldKind::Bits
                                                          ? std::pair<double, double>(1, 0)
                                                          : codec.scalingOf(field, read, *previous);
            const auto hold = [&](qint32 index, double value) {
                if (std::isfinite(value) && tune::storedNumber(field, value, scaling.first, scaling.second).held)
                    holds.append({field.Name, index, value, 0});
            };
            if (field.Type == ini::IniFieldKind::Array && entry->arrayValues) {
                for (qsizetype i = 0; i < entry->arrayValues->size(); ++i)
                    hold(qint32(i), entry->arrayValues->at(i));
            } else if (field.Type == ini::IniFieldKind::Scalar && entry->scalarValue) {
                hold(0, *entry->scalarValue);
            } else if (field.Type == ini::IniFieldKind::Bits && entry->bitsRawValue) {
                hold(0, *entry->bitsRawValue);
            }
        }
    }
    const tune::PageImages images = codec.encodePages(read, *previous);
    read = carryTuneByPageBytes(read, images, *previous, next, codec,
                                [&next](const ini::IniField &field) { return defaultValue(next, field); });
    const tune::CellNames cells(next, read, drawn);
    for (tune::HeldAtOpen &held : holds) {
        const tune::TuneValue *carried = read.fields.find(held.field);
        if (!carried)
            continue;
        if (carried->arrayValues && held.index < carried->arrayValues->size())
            held.heldValue = carried->arrayValues->at(held.index);
        else if (carried->scalarValue)
            held.heldValue = *carried->scalarValue;
        else if (carried->bitsRawValue)
            held.heldValue = *carried->bitsRawValue;
        else
            continue;
        read.heldAtOpen.removeIf([&](const tune::HeldAtOpen &other) {
            return other.field == held.field && other.index == held.index;
        });
        read.heldAtOpen.append(held);
        if (heldWords)
            heldWords->append((carried->arrayValues ? QStringLiteral("%1: %2 held at %3")
                                                    : QStringLiteral("%1 %2 held at %3"))
                                  .arg(carried->arrayValues ? cells.of(held.field, held.index) : held.field,
                                       QString::number(held.fileValue, 'g', 10),
                                       QString::number(held.heldValue, 'g', 10)));
    }
    return optionChanges(stored, options, *previous, next);
}

// Why the record of what the ECU holds says nothing of the pages as the
// definition reads them now; empty when it does (or there is none).
QString ProjectManager::checkEcuRecord(tune::Tune &read, const QString &iniPath, const ini::IniFile &next,
                                       const IniSettings &current, std::optional<QString> &nextLayout)
{
    if (!read.ecuPages)
        return {};
    QString why;
    if (!read.ecuPagesUnder) {
        why = QStringLiteral("it does not say which definition it was taken under (an earlier version saved it)");
    } else if (read.ecuPagesUnder->signature != next.Signature) {
        why = QStringLiteral("it was taken under the definition '%1', not '%2'")
                  .arg(read.ecuPagesUnder->signature, next.Signature);
    } else {
        // The layout the record's own choices give the definition file now.
        std::unique_ptr<ini::IniFile> own;
        const ini::IniFile *taken = &next;
        const IniSettings options = optionsOf(*read.ecuPagesUnder);
        if (!(options == current)) {
            ini::IniParser earlier;
            earlier.defaultSettingGroups = parser.defaultSettingGroups;
            setParserOptions(earlier, options);
            try {
                own = parseDefinition(earlier, iniPath);
                taken = own.get();
            } catch (const std::exception &) {
                taken = nullptr;
            }
        }
        if (taken == &next && !nextLayout)
            nextLayout = pageLayoutFingerprint(next);
        if (!taken || (taken == &next ? *nextLayout : pageLayoutFingerprint(*taken)) != read.ecuPagesUnder->layout)
            why = QStringLiteral("it was taken under another layout of the definition's pages (the definition file "
                                 "changed since)");
        else
            why = recordSizeProblem(*read.ecuPages, *taken);
    }
    if (!why.isEmpty()) {
        read.ecuPages.reset();
        read.ecuPagesUnder.reset();
    }
    return why;
}

// The definition does not change while it is the project's: its layout is
// digested once, and again only for another definition.
const QString &ProjectManager::definitionLayout() const
{
    if (!layoutDigest || layoutDigestOf != definition.get()) {
        layoutDigest = definition ? pageLayoutFingerprint(*definition) : QString();
        layoutDigestOf = definition.get();
    }
    return *layoutDigest;
}

tune::TakenUnder ProjectManager::takenUnder() const
{
    if (!definition)
        return tune::TakenUnder();
    tune::TakenUnder under = optionsTakenUnder(project ? project->iniSettings : IniSettings());
    under.signature = definition->Signature;
    under.layout = definitionLayout();
    return under;
}

const tune::PageImages *ProjectManager::ecuRecord() const
{
    if (!hasProject() || !tune->ecuPages || !tune->ecuPagesUnder)
        return nullptr;
    if (tune->ecuPagesUnder->signature != definition->Signature || tune->ecuPagesUnder->layout != definitionLayout())
        return nullptr;
    return &*tune->ecuPages;
}

void ProjectManager::reloadDefinition()
{
    reloadDefinitionFile(false);
}

void ProjectManager::reparseDefinition()
{
    reloadDefinitionFile(true);
}

void ProjectManager::reloadDefinitionFile(bool keepPageBytes)
{
    if (!project || project->iniFilePath.isEmpty())
        return;
    if (!QFileInfo::exists(project->iniFilePath))
        fail(QStringLiteral("INI file not found: ") + project->iniFilePath);
    // The bytes the tune stands for, taken before the parse replaces what
    // they are read through.
    const tune::PageImages images = keepPageBytes && hasProject() ? pageImages() : tune::PageImages();
    copyOptionsToParser(project->iniSettings);
    std::unique_ptr<ini::IniFile> parsed = parseDefinition(parser, project->iniFilePath);
    if (tune && keepPageBytes && definition) {
        const ini::IniFile &next = *parsed;
        *tune = carryTuneByPageBytes(*tune, images, *definition, next, codec,
                                     [&next](const ini::IniField &field) { return defaultValue(next, field); });
        // The bytes stay, so the record of the ECU's stays true of them.
        if (tune->ecuPages && ecuRecord())
            tune->ecuPagesUnder = takenUnderOf(next, project->iniSettings);
        pageImagesStale = true;
    } else if (tune) {
        // The bytes held stay only where they mean the same under the new
        // file; a page of another layout starts from zeros again.
        if (!definition || !samePageLayout(*definition, *parsed))
            tune->pages.reset();
        adoptTuneDefinition(definition.get(), *parsed, *tune);
    }
    definition = std::move(parsed);
    dropLookup();
    definitionReplaced();
    pageImagesStale = true;
    lastReconciled = reconcileTune();
    applyMathChannels();
    if (projectOpened)
        projectOpened();
}

void ProjectManager::adoptTuneDefinition(const ini::IniFile *previous, const ini::IniFile &next, tune::Tune &target)
{
    static const ini::IniFile none;
    codec.adoptDefinition(target, previous ? *previous : none, next);
    pageImagesStale = true;
}

void ProjectManager::completeTune(tune::Tune &target) const
{
    if (!definition)
        return;
    // A page field starts as what its bytes decode to in an all-zero page:
    // a new tune then equals its own zero image, and writing it to a fresh
    // ECU changes no field. A field the codec never writes (its bytes do not
    // lie inside its page) gets no value at all.
    const tune::PageImages zeroImages = codec.encodePages(tune::Tune(), *definition);
    const bool bigEndian = tune::isBigEndian(*definition);
    for (const auto &[number, page] : definition->Pages) {
        const auto image = zeroImages.constFind(number);
        for (const ini::IniField &field : page.Fields) {
            if (field.IsPcVariable) {
                target.fields.insertOrAssign(field.Name, defaultValue(*definition, field));
                continue;
            }
            if (image == zeroImages.constEnd())
                continue;
            if (std::optional<tune::TuneValue> value = codec.decodeFieldValue(*image, field, bigEndian))
                target.fields.insertOrAssign(field.Name, std::move(*value));
        }
    }
}

void ProjectManager::save()
{
    writeFiles(true, true, {});
}

void ProjectManager::saveOverwriting(const QStringList &files)
{
    writeFiles(true, true, files);
}

void ProjectManager::saveTune()
{
    writeFiles(false, true, {});
}

void ProjectManager::saveTuneOverwriting()
{
    writeFiles(false, true, {changeSuffix(projectPath, QStringLiteral(".vltune"))});
}

void ProjectManager::tellTuneModified()
{
    unsavedTuneChanges = true;
    if (tuneModified)
        tuneModified();
}

void ProjectManager::takeFingerprints()
{
    projectOnDisk = DiskFingerprint::of(projectPath, kDocumentReadLimit);
    tuneOnDisk = DiskFingerprint::of(changeSuffix(projectPath, QStringLiteral(".vltune")), kDocumentReadLimit);
}

// How the file differs from what the project last read or wrote there, in
// a sentence; empty when it does not.
QString ProjectManager::changedOnDisk(const DiskFingerprint &print) const
{
    const QString name = QFileInfo(print.path).fileName();
    switch (changeSince(print, kDocumentReadLimit)) {
    case DiskChange::None:
    case DiskChange::Removed: // nothing there is lost by writing it again
        return {};
    case DiskChange::Appeared:
        return QStringLiteral("%1 was made by another program since the project was opened").arg(name);
    case DiskChange::Changed:
        break;
    }
    return QStringLiteral("%1 was changed by another program since the project read it").arg(name);
}

// Every file to be written is compared first, so that a refusal writes
// none of them; a change is written over only in the files overwrite names.
void ProjectManager::writeFiles(bool projectFile, bool tuneFile, const QStringList &overwrite)
{
    if (!project || !tune || projectPath.isEmpty())
        return;
    const QString tunePath = changeSuffix(projectPath, QStringLiteral(".vltune"));
    // The digest of the definition's layout the tune is stored under, where
    // it is not known yet, is worked out beside the looks at the files on
    // disk and the writing of the fields, which leave the definition as it
    // is; the members after the fields wait for it. A layout of a few
    // thousand fields is digested in turn: a thread costs more than that.
    std::future<QString> layout;
    if (tuneFile && definition && !(layoutDigest && layoutDigestOf == definition.get())
        && layoutFieldCount(*definition) >= kLayoutFieldsForAThread) {
        try {
            layout = std::async(std::launch::async, [of = definition.get()] { return pageLayoutFingerprint(*of); });
        } catch (const std::system_error &) {
            // No thread to be had: it is worked out in turn where it is needed.
        }
    }
    // What the open could not read of the tune document is not written
    // over: a copy of the file as it was is kept first, or nothing is saved.
    if (tuneFile && !tuneReadInPart.isEmpty()) {
        const bool thatFile = tunePath == tuneReadInPartPath && QFileInfo::exists(tunePath);
        const QString reason = std::exchange(tuneReadInPart, QString());
        if (thatFile) {
            const UnreadableFile kept = keepCopyAside(tunePath, kDocumentReadLimit, QStringLiteral("The tune file"),
                                                      reason, QStringLiteral("the tune is saved without them"));
            if (kept.keptPath.isEmpty())
                fail(kept.message);
            tuneKeptAside = kept.message;
        }
    }
    // A link in a file's place is refused as such, before any comparison,
    // and a read-only file before either file is written.
    if (projectFile) {
        refuseSymbolicLink(projectPath, QStringLiteral("Cannot write project file"));
        refuseReadOnlyFile(projectPath, "project file");
    }
    if (tuneFile) {
        refuseSymbolicLink(tunePath, QStringLiteral("Cannot write tune file"));
        refuseReadOnlyFile(tunePath, "tune file");
    }
    {
        QStringList reasons;
        QStringList files;
        const auto compare = [&](bool wanted, const DiskFingerprint &print, const QString &path) {
            // A fingerprint of another path says nothing of this file.
            if (!wanted || print.path != path || overwrite.contains(path))
                return;
            const QString reason = changedOnDisk(print);
            if (!reason.isEmpty()) {
                reasons.append(reason);
                files.append(path);
            }
        };
        compare(projectFile, projectOnDisk, projectPath);
        compare(tuneFile, tuneOnDisk, tunePath);
        if (!reasons.isEmpty())
            throw ChangedOnDiskError(QStringLiteral("%1; nothing was saved, so %2 kept.")
                                         .arg(reasons.join(QStringLiteral("; ")),
                                              reasons.size() == 1 ? QStringLiteral("that change is")
                                                                  : QStringLiteral("those changes are")),
                                     files);
    }
    const QString now = clock();
    if (projectFile)
        project->lastModified = now;
    if (tuneFile)
        tune->lastSaved = now;
    const auto storeUnder = [&] {
        if (!definition)
            return;
        if (layout.valid()) {
            layoutDigest = layout.get();
            layoutDigestOf = definition.get();
        }
        tune->storedUnder = takenUnder();
    };
    // A tune text made and not written leaves the text on disk held by its
    // fingerprint alone: its digest takes its place.
    bool tuneWritten = false;
    const auto heldLeft = qScopeGuard([&] {
        if (tuneFile && !tuneWritten)
            tuneOnDisk.digestHeld();
    });
    // Both files are written beside their own before either takes its
    // name; one that took it is what the project holds on disk from then
    // on, also where the other then failed.
    std::vector<JsonFileWrite> writes;
    if (projectFile)
        writes.push_back({projectPath, projectToJson(*project), "project file"});
    if (tuneFile) {
        if (!savedOrders)
            savedOrders = std::make_shared<KeptTuneText>();
        writes.push_back({tunePath, tuneToJson(*tune, savedOrders.get(), storeUnder), "tune file"});
    }
    int committed = 0;
    const auto written = qScopeGuard([&] {
        for (int i = 0; i < committed; ++i) {
            const JsonFileWrite &write = writes[size_t(i)];
            if (projectFile && i == 0) {
                projectOnDisk = DiskFingerprint::ofWritten(write.path, write.text);
            } else {
                // The text is kept for the next save's copies anyway.
                tuneOnDisk = DiskFingerprint::ofWrittenHeld(write.path, write.text);
                tuneWritten = true;
                unsavedTuneChanges = false;
            }
        }
    });
    keepNotKept(writeJsonFiles(writes, &committed));
    // Settings set before the save are on disk with it. The settings file,
    // written in the background, tells what it could not keep with the
    // save; of this project's file only: another project's write is told
    // as its own.
    const QString settingsPath = changeSuffix(projectPath, QStringLiteral(".vlsettings"));
    SettingsWriter::shared().flush(settingsPath);
    keepNotKept(SettingsWriter::shared().takeNotKept(settingsPath));
    if (filesWritten)
        filesWritten();
    // What was saved holds the tune: a write of the project file alone
    // leaves the tune's changes waiting.
    if (tuneFile && saved)
        saved();
}

// A loss is told once, also where two writes met the same.
void ProjectManager::keepNotKept(const QString &sentences)
{
    if (!sentences.isEmpty() && !savedNotKept.contains(sentences))
        savedNotKept.append(sentences);
}

QString ProjectManager::takeNotKeptNote()
{
    return std::exchange(savedNotKept, {}).join(QLatin1Char(' '));
}

void ProjectManager::close()
{
    SettingsWriter::shared().wait(); // a failure waits for the next save to report it
    project.reset();
    tune.reset();
    definition.reset();
    choiceRules.forget();
    dropLookup();
    definitionReplaced();
    lastReconciled.clear();
    pageImagesStale = true;
    projectPath.clear();
    tuneReadInPart.clear();
    projectOnDisk = {};
    tuneOnDisk = {};
    savedOrders.reset();
    unsavedTuneChanges = false;
    offlineNote.clear();
    settings.clear();
    if (projectClosed)
        projectClosed();
}

void ProjectManager::openRemoteSession(ini::IniFile &&newDefinition, tune::Tune &&newTune)
{
    auto document = std::make_unique<Project>();
    document->name = QStringLiteral("Remote Session");
    document->workOffline = true;
    project = std::move(document);
    definition = std::make_unique<ini::IniFile>(std::move(newDefinition));
    tune = std::make_unique<tune::Tune>(std::move(newTune));
    projectPath.clear();
    tuneReadInPart.clear();
    projectOnDisk = {};
    tuneOnDisk = {};
    savedOrders.reset();
    unsavedTuneChanges = false;
    offlineNote.clear();
    dropLookup();
    definitionReplaced();
    pageImagesStale = true;
    lastReconciled = reconcileTune();
    if (projectOpened)
        projectOpened();
}

void ProjectManager::setConnectionSettings(const ConnectionSettings &connection)
{
    if (!project)
        return;
    project->connection = connection;
    save();
}

// A step that changes the flag writes the flag: the tune goes with it only
// where writing it loses nothing, neither an edit the user has not saved
// nor what another program put in the file.
void ProjectManager::setWorkOffline(bool offline)
{
    if (!project)
        return;
    project->workOffline = offline;
    offlineNote.clear();
    if (!tune || projectPath.isEmpty())
        return;
    const QString tunePath = changeSuffix(projectPath, QStringLiteral(".vltune"));
    QString tuneLeft;
    if (unsavedTuneChanges)
        tuneLeft = QStringLiteral("the tune holds changes not saved yet, which wait for Save Project");
    else if (tuneOnDisk.path == tunePath)
        tuneLeft = changedOnDisk(tuneOnDisk);
    writeFiles(true, tuneLeft.isEmpty(), {});
    if (!tuneLeft.isEmpty())
        offlineNote = QStringLiteral("The tune file was left as it is: %1.").arg(tuneLeft);
}

QString ProjectManager::setting(const QString &key) const
{
    const QString *value = settings.find(key);
    return value ? *value : QString();
}

QString ProjectManager::keepSettingAside(const QString &name, const QString &text)
{
    QString kept = name;
    for (int n = 2; settings.find(kept); ++n)
        kept = name + u'.' + QString::number(n);
    setSetting(kept, text);
    return kept;
}

void ProjectManager::setSetting(const QString &key, const QString &value)
{
    settings.insertOrAssign(key, value);
    saveSettings();
}

// Written in the background; the store keeps every value, so a failed
// write is tried again by the next, and the failure waits in the writer for
// the next save or flush to report it.
void ProjectManager::saveSettings()
{
    if (projectPath.isEmpty())
        return;
    SettingsWriter::shared().write(changeSuffix(projectPath, QStringLiteral(".vlsettings")), settings);
}

// A settings file that does not read is set aside before anything may
// write its path (the dashboard stores its default layout at once): the
// project opens without settings and the owner tells where the file is kept.
void ProjectManager::loadSettings()
{
    settingsNote.clear();
    if (projectPath.isEmpty())
        return;
    SettingsWriter::shared().wait(); // a write of this file may still be queued
    const QString path = changeSuffix(projectPath, QStringLiteral(".vlsettings"));
    if (!QFileInfo::exists(path))
        return;
    try {
        settings = loadSettingsFile(path);
    } catch (const std::exception &error) {
        settings.clear();
        const QString what = QStringLiteral("The project settings file");
        const QString reason = QString::fromUtf8(error.what());
        settingsNote = keepUnreadableSettingsAside
                           ? setAsideUnreadable(path, what, reason,
                                                QStringLiteral("the project opened with default settings"))
                                 .message
                           : unreadableLeftAsItIs(path, what, reason,
                                                  QStringLiteral("the project was read without its settings, and "
                                                                 "the program keeps the file aside and tells when "
                                                                 "it next opens the project"));
    }
}

SettingGroups ProjectManager::settingGroups() const
{
    return definition ? settingGroupStore.describe(*definition) : SettingGroups();
}

SettingGroups ProjectManager::settingGroupsForDefinition(const QString &iniPath) const
{
    ini::IniParser plain;
    plain.defaultSettingGroups = &settingGroupStore.groups();
    return settingGroupStore.describe(plain.parse(iniPath));
}

const std::vector<DefinitionVariant> &ProjectManager::definitionVariants()
{
    if (variants && variantsOf == definition.get())
        return *variants;
    variants.emplace();
    variantsOf = definition.get();
    alternativeFields.clear();
    if (!project || !definition || definition->LeftOutLines.empty())
        return *variants;
    alternativeFields = ini::readAlternativeFields(*definition);
    // A choice switched changes only what the symbols of its group or flag
    // stand for, and each left-out line fails under the settings in force:
    // only the lines whose failing terms that switch changes can hold under it.
    const ini::IniSettingSymbols symbols(*definition);
    const ini::IniSwitchableLines switchable(symbols, alternativeFields);
    const SettingGroups choices = settingGroups();
    QSet<QString> chosen;
    for (const SettingGroupChoice &choice : choices) {
        // A request names the first choice of its name.
        if (chosen.contains(choice.name))
            continue;
        chosen.insert(choice.name);
        for (const ini::IniSettingOption &option : choice.options) {
            if (option.Name == choice.selected)
                continue;
            const ini::IniSettingSwitch switched = choice.isFlag
                                                       ? ini::IniSettingSymbols::flagSwitched(choice.name, option.Name == choice.name)
                                                       : symbols.groupSwitched(choice.name, option.Name);
            DefinitionVariant variant;
            for (const qsizetype i : switchable.candidates(switched)) {
                const ini::IniAlternativeField &alternative = alternativeFields[size_t(i)];
                if (symbols.termsHold(alternative.When, switched))
                    variant.fields.insert(alternative.Field.Name, &alternative.Field);
            }
            if (!variant.fields.isEmpty())
                variants->push_back(std::move(variant));
        }
    }
    return *variants;
}

void ProjectManager::applySettingGroupSelections(const ini::OrderedMap<QString, QString> &requested)
{
    if (!project)
        return;
    project->iniSettings = resolveSettingGroupSelections(settingGroups(), requested, project->iniSettings);
    reparseDefinition();
    save();
}

} // namespace vl::project
