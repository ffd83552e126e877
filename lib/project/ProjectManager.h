#pragma once

// The open project: its document, the definition parsed from it, the tune,
// the key/value settings and the project file path. It is the only way to
// change tune fields: every change is quantized to the field's storage,
// stored, re-encoded and reported as the page bytes the ECU must receive.
//
// A plain class: it reports to its owner through callback members, called
// synchronously inside the operation that fires them; an unassigned callback
// is skipped (except clock, which the operations that stamp times need).

#include "project/ChoiceRules.h"
#include "project/Project.h"
#include "project/SettingGroupStore.h"
#include "project/SettingGroups.h"

#include "ini/IniFile.h"
#include "ini/IniParser.h"
#include "tableops/GridLayout.h"
#include "tune/Tune.h"
#include "tune/ElementName.h"
#include "tune/TuneCodec.h"
#include "tune/ScaleReaders.h"
#include "tune/StoredNumber.h"
#include "tune/StorageOverlaps.h"
#include "tune/TuneLookup.h"

#include "base/DiskFingerprint.h"

#include <QByteArray>
#include <QHash>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace vl::project {

class TuneFormulas;
struct KeptTuneText;

// One other choice of a setting group or flag: the declarations that choice
// gives fields in place of the project's, by name. Taken from the
// definition as it was read once (the branches its own choices left out),
// never from a second parse; it points into that definition.
struct DefinitionVariant {
    QHash<QString, const ini::IniField *> fields;
};

struct LegacyTuneUpgradePrompt {
    qint32 pageCount = 0;  // raw page images in the tune file
    qint32 fieldCount = 0; // fields the definition declares over all pages
    QString tunePath;
    bool accept = true;           // false cancels the open
    bool saveAfterUpgrade = true; // save project and tune once converted
};

class UpgradeCancelledError : public std::runtime_error
{
public:
    UpgradeCancelledError() : std::runtime_error("Legacy tune upgrade was cancelled by user.") {}
};

// A save refused because another program changed a file of the project
// since the project last read or wrote it: nothing was written. The message
// names the files; the owner may ask the user what to keep (see
// ProjectManager::saveOverwriting and reopen the project for theirs).
class ChangedOnDiskError : public std::runtime_error
{
public:
    ChangedOnDiskError(const QString &message, QStringList files)
        : std::runtime_error(message.toUtf8().toStdString()), changedFiles(std::move(files))
    {
    }
    QStringList changedFiles; // paths
};

// Payload of valueEdited: a single numeric value about to be stored.
struct ValueEdit {
    const ini::IniField *field = nullptr;
    qint32 page = 0; // definition page number
    qint32 index = 0;
    double oldValue = 0;
    double newValue = 0;
};

// A number the field's limits or its storage held: what was asked for, the
// limit that took it and the value stored. The storage holds a number its
// limits let through (or its limits give no number for): the range of its
// storage type after scale and translate, or the width of its bits.
struct LimitedValue {
    QString field;
    qint32 index = 0;
    double requested = 0;
    double limit = 0;
    bool above = false; // the high limit took it
    double kept = 0;
    bool storage = false; // the storage, not the field's own limit, took it
    // The field's limit lies where its storage holds no number: the storage
    // bound nearest to it was kept.
    std::optional<double> storageBound;
    // The limit on that side gives no number (a ratio over a setting still
    // 0): it held nothing.
    bool noNumber = false;
    // No number the storage holds lies within the field's limits: the one
    // nearest, past `limit`, was kept.
    bool outsideLimits = false;
    // What a storage bound was read under where that is not the tune ("the
    // file's stoich 13.0"): the bound is the number it reads as there.
    QString follows;
    // The element held `kept` past `limit` already and the step gave that
    // number: it was left as it is held, not written.
    bool leftAsHeld = false;
};

// The elements of a field that shares bytes with a written one and that
// the edit changed: the field's own limits are checked on them when the
// edit is told (see ProjectManager::limitNote).
struct SharedReach {
    QString writtenField; // the first written field that reached them
    QSet<qint32> indices;
};

// One field that a raw overwrite of page bytes would change.
struct RawByteChange {
    QString field;
    tune::TuneValue before;
    tune::TuneValue after;
    // A field outside the bytes whose scale or translate reads a field
    // inside them: its bytes stay and its number follows.
    bool readsChanged = false;
};

// One element edit of a batch, and one result row.
struct FieldEdit {
    QString field;
    qint32 index = 0;
    double expected = 0; // the value the element must hold now (result: held before)
    double value = 0;    // the value to store (result: stored, read back)

    friend bool operator==(const FieldEdit &, const FieldEdit &) = default;
};

// The path with the text after its last dot replaced by the suffix (which
// includes its dot); appended when the last dot is not in the file name.
QString changeSuffix(const QString &path, const QString &suffix);

class ProjectManager
{
public:
    // One changed byte range of a tune page.
    struct FieldWrite {
        qint32 page = 0;   // definition page number - 1
        qint32 offset = 0;
        QByteArray bytes;  // the page bytes of the range after the change
        QString field;     // names joined with "+" when merged; "Plugin edit" for batches
    };

    ProjectManager();
    ~ProjectManager();
    ProjectManager(const ProjectManager &) = delete;
    ProjectManager &operator=(const ProjectManager &) = delete;

    // ---- lifecycle ----------------------------------------------------
    void createProject(const QString &name, const QString &iniPath, const QString &folder,
                       const IniSettings &configuration);
    void openProject(const QString &projectFile);
    // Parses the definition file again and keeps the tune's values by name:
    // for a definition file that was replaced or edited.
    void reloadDefinition();
    // Parses the same definition file again under the project's current
    // option choices: the page bytes stay as they are and every field reads
    // anew from them (a temperature in other units keeps its byte).
    void reparseDefinition();
    // Writes the project and tune files. Each is first compared with what
    // the project last read or wrote there (DiskFingerprint.h): when another
    // program changed either, nothing is written and ChangedOnDiskError is
    // thrown. A read-only file is never replaced (the writer throws).
    void save();
    // The user's "keep mine": the same, written over what another program
    // put since in the files named (the refusal's changedFiles); a change
    // of any other file is still refused.
    void saveOverwriting(const QStringList &files);
    // The tune file alone, compared as save compares it: for a step that
    // changed only the tune.
    void saveTune();
    // The tune file alone, written over what another program put in it.
    void saveTuneOverwriting();
    // What the files written since it was last taken could not keep of the
    // files they replaced, a sentence for each (writeJsonFiles), the
    // settings file's among them; empty when they kept everything. It
    // gathers over every write until taken, and taking it empties it: a
    // step that writes twice loses neither's, and each is told once.
    QString takeNotKeptNote();
    // True while the tune holds changes that no save wrote yet.
    bool hasUnsavedTuneChanges() const { return unsavedTuneChanges; }
    void close();
    void openRemoteSession(ini::IniFile &&definition, tune::Tune &&tune);
    void setConnectionSettings(const ConnectionSettings &settings);
    // Stores the flag and writes the project file, compared as save compares
    // it (ChangedOnDiskError leaves the flag stored). The tune file is
    // written with it only while the tune holds no unsaved change and no
    // other program changed the file; else it is left as it is and
    // workOfflineNote says which.
    void setWorkOffline(bool offline);
    // Why the last setWorkOffline left the tune file as it was; empty when
    // it was written.
    const QString &workOfflineNote() const { return offlineNote; }
    QString setting(const QString &key) const;
    void setSetting(const QString &key, const QString &value);
    // For the user, after an open whose settings file could not be read:
    // which file, why, and where it is kept (UnreadableFile.h), or that it
    // was left as it is (keepUnreadableSettingsAside off); the project then
    // opened without settings. Empty otherwise.
    const QString &settingsSetAside() const { return settingsNote; }
    // Keeps a stored value that its reader could not read under a key of its
    // own, before the reader stores its default over it: name, or while that
    // is taken name ".2", ".3", …; returns the key it is kept under.
    QString keepSettingAside(const QString &name, const QString &text);
    void completeTune(tune::Tune &tune) const;
    SettingGroups settingGroups() const;
    SettingGroups settingGroupsForDefinition(const QString &iniPath) const;
    void applySettingGroupSelections(const ini::OrderedMap<QString, QString> &requested);
    // The definition with one setting group or flag set to each other
    // option it offers, as the declarations that option gives fields;
    // derived once per definition. A choice that gives no field another
    // declaration is left out.
    const std::vector<DefinitionVariant> &definitionVariants();

    // ---- constant expressions ----------------------------------------
    double evaluateConstant(const QString &text);
    double evaluateExpression(const QString &text, double fallback);
    // A gauge's range, limit or digits text, read as a field's formulas are,
    // where it names a live channel with that channel's value (channelValue);
    // the fallback when the text is empty, no project is open or the text
    // gives no finite number.
    double evaluateNumber(const QString &text, double fallback);
    // A scale, limit or digits text of a field, evaluated over the tune as
    // it is now; NaN when it names what neither the tune nor the definition
    // knows.
    double evaluateFieldFormula(const QString &text);
    // The value a live output channel reads now, for the gauge texts that
    // name one; unset, such a name gives no number.
    std::function<double(const QString &)> channelValue;

    // ---- reading values -----------------------------------------------
    const tune::TuneLookup &lookup();
    tune::TuneLookup::FieldEntry lookupField(const QString &name) { return findField(name); }
    tune::TuneLookup::FieldEntry findField(const QString &name);
    double value(const QString &name, int index);
    double valueOf(const ini::IniField &field, int page, int index) const;
    QString valueText(const QString &name, int index);
    QString evaluateText(const QString &text);
    double scaleOf(const ini::IniField &field);
    double translateOf(const ini::IniField &field);
    double minimumOf(const ini::IniField &field);
    double maximumOf(const ini::IniField &field);
    int digitsOf(const ini::IniField &field);
    QString unitsOf(const ini::IniField &field);
    double clampToLimits(const ini::IniField &field, double value);
    double quantize(const ini::IniField &field, double value);
    // The title of a channel (matched without regard to case): its datalog
    // label, a gauge's title, a table axis' label, "EGO correction" for a
    // VE Analyze map's correction channel; else the text itself.
    QString resolveLabel(const QString &channel);
    // A gauge's low and high ends, its expressions evaluated while a project is open.
    std::pair<double, double> gaugeLimits(const ini::IniGauge &gauge);
    // The display range of a channel named by its name, its gauge title or its
    // datalog label; (0, 0) when nothing declares one.
    std::pair<double, double> channelLimits(const QString &name);
    std::vector<double> arrayValues(const QString &name);
    QMap<int, QByteArray> pageImages();

    // ---- writing values -----------------------------------------------
    // Stores the number as its limits and storage hold it, each hold told;
    // where that is the step the element holds already, the element keeps
    // its number and its bytes.
    void writeValue(const ini::IniField &field, int page, int index, double value);
    // The number the element would hold after writeValue of this number,
    // which it does not make: held to the limits and the storage, or the
    // element's own where it keeps it.
    double valueAfterWrite(const ini::IniField &field, int page, int index, double value);
    void setValue(const QString &name, int index, double value);
    void setValueText(const QString &name, const QString &text, int index);
    QString previewRawBytes(int page, int offset, const QByteArray &bytes, std::vector<RawByteChange> *changes);
    QString overwriteRawBytes(int page, int offset, const QByteArray &bytes, QByteArray *written);
    void beginEditGroup();
    void endEditGroup();
    // While one is alive, the writes put back numbers the tune held before
    // (an Undo or Redo step, or what a failed step had written): they give
    // back the bytes from then, so no limit holds them; the storage still
    // does, as for every write.
    class Restoring
    {
    public:
        explicit Restoring(ProjectManager &manager) : m_manager(manager)
        {
            if (m_manager.restoringDepth++ == 0)
                m_manager.choiceRules.givingBackBegins();
        }
        ~Restoring()
        {
            if (--m_manager.restoringDepth == 0)
                m_manager.choiceRules.givingBackEnds();
        }
        Restoring(const Restoring &) = delete;
        Restoring &operator=(const Restoring &) = delete;

    private:
        ProjectManager &m_manager;
    };
    static std::vector<FieldWrite> mergeWriteRanges(std::vector<FieldWrite> writes);
    // After the tune object was changed from outside: its fields that share
    // bytes are made to agree (see reconciledFields), the page images are
    // encoded again on the next read. Returns the names of the fields whose
    // values were replaced.
    QStringList notifyTuneChanged();
    // Fields sharing bytes with others whose values the last opened or
    // adopted tune had to give up: the page image, encoded in definition
    // order, decided them (the later field wins).
    const QStringList &reconciledFields() const { return lastReconciled; }
    // Fields written in the last edit group whose bytes a later write of the
    // group to a field sharing them changed again.
    const QStringList &overwrittenInEditGroup() const { return groupOverwritten; }
    // The bytes read from the ECU become the bytes held for their pages
    // (pages of the definition only): the tune's values are encoded over
    // them from here on, so that bytes no value changes keep what the ECU
    // holds. The values themselves stay as they are. The pages are also
    // kept as those the ECU was last seen to hold (Tune::ecuPages). Pages
    // read (not `burned`) may hold in working memory what the project sent
    // and the ECU has not burned: where they hold such an element as the
    // project does, the record keeps what the flash held and the element
    // stays chosen; where they hold it otherwise, the ECU lost it. Pages the
    // ECU acknowledged burning end every such mark.
    void holdPageBytes(const tune::PageImages &pages, bool burned = false);
    // Bytes the ECU acknowledged writing into its working memory: the
    // choices among them whose bytes read as the project's own stay choices,
    // marked as sent and not burned (Tune::sentNotBurned), since the ECU
    // loses them when switched off before a burn. The record of what its
    // flash holds (Tune::ecuPages) stays as it is.
    void holdEcuBytes(int pageNumber, int offset, const QByteArray &bytes);
    // The ECU acknowledged burning its working memory to flash: the bytes it
    // was sent become part of the record of what it holds (Tune::ecuPages),
    // and their choices end.
    void ecuBurned();
    // The choices the ECU now holds end (Tune::chosen): each chosen element
    // of the page whose bytes lie within the range the ECU holds and read
    // there as the project's own read, except one sent and not burned
    // (Tune::sentNotBurned), which ends only at a burn the ECU acknowledged.
    void endChoicesTheEcuHolds(int pageNumber, int offset, const QByteArray &bytes);
    // An Undo or Redo gives back the record of what the user chose with the
    // bytes: where the project holds no record of the ECU's page, the
    // record of these fields becomes `before` (Tune::chosen as the step
    // found it). Where it holds one, the bytes tell what is chosen and the
    // writes of the step settled each element they wrote; the elements of
    // every field over bytes these share take their choice from `before`
    // as far as their bytes still hold it.
    // The marks of sent and not burned elements come back with the record:
    // an element the Undo or Redo wrote back (in its Restoring scope, the
    // last one) that `before` marks is marked again where it is chosen
    // now, for the ECU holds the bytes it took then; no other mark changes.
    void giveBackChoices(const QStringList &fields, const tune::RecordOfChoices &before);
    // The record of choices and its marks as they are now, for an Undo.
    tune::RecordOfChoices recordOfChoices() const
    {
        return tune ? tune::recordOfChoices(*tune) : tune::RecordOfChoices();
    }
    // The definition and options the open project's bytes are read under.
    tune::TakenUnder takenUnder() const;
    // The record of what the ECU holds, when there is one taken under the
    // definition as it is now (its signature and page layout); else null.
    const tune::PageImages *ecuRecord() const;
    // The tune read from the ECU becomes the project's: the pages it was
    // read from (when it carries them) are held, and every field they hold
    // takes the value they decode to. What the pages do not hold, the PC
    // variables and any entry of no field, stays as the project has it.
    // The caller tells of the change (notifyTuneChanged).
    void takeEcuTune(const tune::Tune &ecu);
    // The same in place of every choice of the project's: no mark of what
    // was sent tells of the ECU's flash then, and no choice is left.
    void replaceByEcuTune(const tune::Tune &ecu);
    // Pages the ECU holds (read from it: all of them, or one it changed on
    // its own) and values they decode to become the project's: the pages
    // are held, the values taken (their numbers held at open end), and a
    // choice ends where the project's bytes are then those of the record of
    // what the ECU holds, so one whose number the ECU replaced ends while
    // one it holds only in its working memory stays. The caller tells of
    // the change (notifyTuneChanged).
    void takeEcuValues(const std::optional<tune::PageImages> &pages,
                       const ini::OrderedMap<QString, tune::TuneValue> &values);
    // A page the ECU changed on its own (1-based number), read from it
    // while connected: every field of the page it decodes takes that value
    // as takeEcuValues takes it, and fields of other pages whose scales
    // read a replaced one keep their bytes and read anew from them. Null
    // when there is no project or no such page, or when the page holds the
    // bytes the project holds. The caller tells of the change
    // (notifyTuneChanged).
    struct EcuPageTaken {
        QStringList changed;  // the fields whose values it replaced, in the page's order
        QStringList replaced; // the user's own changes among them, as choicesReplacedBy names them
    };
    std::optional<EcuPageTaken> takeEcuPage(int pageNumber, const QByteArray &bytes);
    // The user's own changes (Tune::chosen) that these values of the ECU's
    // would replace, each with both numbers ("rpmLimit 6100 by the ECU's
    // 4321", a cell by its row and column), sorted.
    QStringList choicesReplacedBy(const ini::OrderedMap<QString, tune::TuneValue> &values) const;
    // The index of fields that share bytes, built once per definition.
    const tune::StorageOverlaps &storageOverlaps();
    // The index of fields whose scale or translate reads other fields,
    // built once per definition.
    const tune::ScaleReaders &scaleReaders();
    // The numbers the limits or the storage held in the last write made
    // outside an edit group, or in the last edit group.
    const std::vector<LimitedValue> &limitedValues() const { return lastLimited; }
    // A number its storage held before it reached a write (an import reads
    // a file's number under the file's own ratio into the bytes it means):
    // told with the open edit group's holds. Outside a group, nothing.
    void noteStorageHold(const LimitedValue &held)
    {
        if (editGroupOpen)
            lastLimited.push_back(held);
    }
    // What the limits did to them, one sentence per field, naming the field
    // by its title and the limit that took each number ("VE Table: 8000 is
    // above its maximum 999.0; 999.0 kept."); then, for a field that shares
    // the written bytes and now reads outside its own limits, one sentence
    // that says so ("Target AFR shares its bytes with Target Lambda, which
    // now reads 0.06, below its minimum 0.60."); empty when there is
    // nothing to tell.
    QString limitNote();
    // The first part of limitNote alone: what the limits or the storage did
    // to the numbers written.
    QString heldValuesNote();
    void checkPowerCycle(const QString &fieldName);
    void dismissPowerCycleWarning();
    void markBurnPending() { setBurnPending(); }
    void clearBurnPending();
    bool isPowerCycleRequired() const { return powerCycleRequired; }
    bool isBurnPending() const { return burnPending; }
    // Whether the project holds choices the ECU took into its working memory
    // and has not burned (Tune::chosen): the next burn writes them, whatever the session that sent
    // them knows.
    bool holdsSentNotBurned() const
    {
        return tune && tune->chosen.anySent();
    }
    bool isEditGroupOpen() const { return editGroupOpen; }

    // ---- batch edits and math channels --------------------------------
    QString applyFieldEdits(const std::vector<FieldEdit> &edits, bool commit, std::vector<FieldEdit> *results,
                            bool allowOutOfBounds);
    void applyMathChannels();


    // ---- members --------------------------------------------------------
    bool enforceLimits = true;
    // Set at open: a sentence naming a value form marker of the tune
    // document that is there but not understood; empty otherwise.
    QString tuneFormNote;
    // Set at open: a sentence naming the page bytes of the tune document
    // that were not read or disagree with its fields (HeldPagesCheck.h);
    // empty otherwise.
    QString tunePagesNote;
    // Set at open: the values of the tune document that their storage
    // cannot hold, held as it holds them before anything reaches the ECU,
    // in the words of every other storage hold ("Cranking RPM: 5000 is
    // above its storage maximum 2550; 2550 kept."); empty otherwise.
    QString storageHoldNote;
    // Set at open: the tune document's values were stored under other
    // option choices than the project's, and were read from their bytes
    // under the project's (as a change of options in the window reads
    // them); which choices, in a sentence. Empty otherwise.
    QString optionsReadNote;
    // Set at open: why the record of what the ECU holds (Tune::ecuPages)
    // was dropped, in a sentence; empty when it was kept or there was none.
    QString ecuRecordNote;
    // Set at open: what of the record of the user's choices (Tune::chosen)
    // did not read or named nothing of the definition and was dropped, in a
    // sentence; empty otherwise.
    QString chosenRecordNote;
    // Set where the math channels are applied: each math channel of the
    // project that is not evaluated because its formula is longer than a
    // formula may be, with the sentence that tells it, and those sentences
    // joined; empty otherwise. Such a channel stays in the project.
    QHash<QString, QString> refusedMathChannels;
    QString mathChannelsNote;
    // Set at open: the members of the tune document that were left out
    // (of another kind, past their bound, naming nothing the definition
    // has), in a sentence that names a few of each; empty otherwise.
    QString tuneMembersNote;
    // Set by a save that wrote a tune document which the open could read
    // only in part (a page entry that is not base64): where the copy of it
    // as it was is kept (UnreadableFile.h keepCopyAside), for the user;
    // cleared by whoever tells it.
    QString tuneKeptAside;

    // A settings file that does not read is moved aside at open (see
    // settingsSetAside); a reader that writes no settings, such as a dump
    // or the command-line tool, sets this false to leave the folder as it
    // is (and is told all the same).
    bool keepUnreadableSettingsAside = true;

private:
    // Why the open read the tune document only in part; its first save
    // keeps a copy of it first. Empty when it read whole.
    QString tuneReadInPart;
    QString tuneReadInPartPath;

public:
    std::function<void(LegacyTuneUpgradePrompt &)> legacyUpgradePrompt;
    std::function<void()> projectOpened;
    std::function<void()> saved;
    // After every write of the project's files, of the project file alone
    // too, with what they could not keep waiting in takeNotKeptNote.
    std::function<void()> filesWritten;
    std::function<void()> projectClosed;
    std::function<void()> tuneModified;
    std::function<void()> unitPreferenceChanged;
    std::function<void()> mathChannelsApplied;
    std::function<void(const FieldWrite &)> fieldWritten;
    std::function<void(const ValueEdit &)> valueEdited;
    std::function<void(bool)> powerCycleRequiredChanged;
    std::function<void(bool)> burnPendingChanged;
    std::function<QString()> clock;
    SettingGroupStore settingGroupStore;
    ini::IniParser parser;
    tune::TuneCodec codec;
    std::unique_ptr<Project> project;
    std::unique_ptr<tune::Tune> tune;
    std::unique_ptr<ini::IniFile> definition;
    QString projectPath;
    ProjectSettings settings;
    // How the views draw tables (axes swapped, X or Y reversed: high values
    // on top): a sentence names a cell by the row and column it is drawn
    // at. The window sets its preferences here; unset, the open project's
    // own table display.
    std::optional<tableops::GridOrientation> tablesDrawn;
    // As `document` draws them (else the open project).
    tableops::GridOrientation tableDrawing(const Project *document = nullptr) const;
    // The cells of the open tune as a sentence names them
    // (tune::CellNames, drawn as tableDrawing says); with `ecu`, the fields
    // the ECU holds, each cell also by the ECU's own axes where they read
    // otherwise there. Needs an open project.
    tune::CellNames cellNames(const ini::OrderedMap<QString, tune::TuneValue> *ecu = nullptr) const;

private:
    // What the open left out of the tune document's members, gathered for
    // tuneMembersNote.
    QStringList tuneMemberProblems;
    // What the tune's last saved text was written as.
    std::shared_ptr<KeptTuneText> savedOrders;
    bool hasProject() const { return definition && tune; }
    void tellTuneModified();
    void writeFiles(bool projectFile, bool tuneFile, const QStringList &overwrite);
    void keepNotKept(const QString &sentences);
    QString changedOnDisk(const DiskFingerprint &print) const;
    void takeFingerprints();
    void dropLookup();
    void setBurnPending();
    void copyOptionsToParser(const IniSettings &options);
    void reloadDefinitionFile(bool keepPageBytes);
    void adoptTuneDefinition(const ini::IniFile *previous, const ini::IniFile &next, tune::Tune &tune);
    void saveSettings();
    void loadSettings();
    QString chooseDefinitionFile(const QString &projectFile, Project &document) const;
    void keepHeldOfDefinition(tune::Tune &read, const ini::IniFile &next);
    // `drawn`: how the project being opened draws tables, for the names of
    // the cells in `heldWords`.
    QString readUnderStoredOptions(tune::Tune &read, const QString &iniPath, const ini::IniFile &next,
                                   const IniSettings &options, QStringList *heldWords,
                                   tableops::GridOrientation drawn);
    // nextLayout: the layout digest of `next`, kept when the check made it.
    QString checkEcuRecord(tune::Tune &read, const QString &iniPath, const ini::IniFile &next,
                           const IniSettings &current, std::optional<QString> &nextLayout);
    void reexpressUnitDependentFields(const QMap<int, QByteArray> &before);
    void followScaleReaders(const QStringList &changed, const QMap<int, QByteArray> &before);
    void addScaleFollowers(std::vector<RawByteChange> &changes, tune::PageImages images, int page,
                           const QByteArray &changed);
    double heldValue(const ini::IniField &field, int index, double requested);
    // Throws NotAnOption where the write would leave a bits field holding
    // a number none of its options names.
    void requireOption(const ini::IniField &field, int page, int index, double requested);
    // One element's write, as writeValue takes it step by step.
    struct ElementWrite {
        const ini::IniField *field = nullptr;
        int page = 0;
        int index = 0;
        qsizetype entry = -1; // of the field in the tune's fields; -1: none yet
        double before = 0;    // the number the element held
        double after = 0;     // the number it holds after the write
        bool wasHeld = false; // it held a number held at open, which the write ends
        bool sameNumber() const { return before == after || (std::isnan(before) && std::isnan(after)); }
    };
    struct BytesBeforeWrite {
        std::optional<QMap<int, QByteArray>> units;   // before a write of a unit preference
        std::optional<QMap<int, QByteArray>> readers; // before a write of a field scales read
    };
    void refuseWrite(const ini::IniField &field, int page, int index, double requested);
    BytesBeforeWrite bytesBeforeWrite(const ini::IniField &field);
    ElementWrite elementBeforeWrite(const ini::IniField &field, int page, int index);
    double numberToHold(const ElementWrite &write, double requested);
    void storeNumber(ElementWrite &write);
    qint64 writePosition(const ElementWrite &write) const;
    void queueGroupWrite(const ElementWrite &write);
    void settleAndSend(const ElementWrite &write);
    static double elementValue(const ini::IniField &field, const tune::TuneValue &entry, int index);
    qsizetype fieldEntry(const ini::IniField &field, qsizetype lastSeen) const;
    // The project as the choice rules take it now, its pages `own`.
    ChoiceGround choiceGround(const QMap<int, QByteArray> &own);
    // One element a step wrote, settled by the rules.
    void settleChoice(const ini::IniField &field, int page, qint32 index, bool changed,
                      const QMap<int, QByteArray> &images, const ChoiceRules::Numbers &numbers);
    void settleGroupChoices(const QMap<int, QByteArray> &images);
    bool holdsAlready(const ini::IniField &field, int page, int index, double requested);
    // The same where the field's entry is known (null: the tune holds none).
    bool holdsAlready(const ini::IniField &field, const tune::TuneValue *entry, int page, int index,
                      double requested);
    bool keepsElement(const ini::IniField &field, int page, int index, double requested);
    double storedFor(const ini::IniField &field, double requested);
    QString holdStoredValues();
    void noteLimitsOfNoNumber(const ini::IniField &field, int index, double requested, double kept);
    QString limitSource(const ini::IniField &field, bool high);
    bool boundReads(const QString &reader, const QString &changed);
    QString noLimitClause(const ini::IniField &field);
    tune::StoredNumber storedNumber(const ini::IniField &field, double value);
    // The field's limits as they are now; a side without one, or whose
    // formula gives no number, unbounded.
    tune::NumberLimits limitsOf(const ini::IniField &field);
    // A number the limits let through, as the storage keeps it inside them.
    tune::StoredNumber storedWithinLimits(const ini::IniField &field, double limited,
                                          const tune::NumberLimits &limits);
    // A write's number held to the limits (while they hold writes), then
    // to the storage inside them: the number they let through, the limits
    // as they were and what is stored.
    struct HeldWrite {
        double limited = 0;
        tune::NumberLimits limits;
        tune::StoredNumber stored;
    };
    HeldWrite holdWrite(const ini::IniField &field, double requested);
    // Whether the number asked for is the one the element holds, exactly or
    // as the field shows it: the step leaves the element as it is held.
    bool leavesAsHeld(const ini::IniField &field, const tune::TuneValue *entry, int index, double requested);
    // Whether the element holds a number its storage held at open.
    bool heldAtOpenNow(const ini::IniField &field, int index) const;
    // A number the step left as the element holds it, outside the limits
    // as they are now: told with the limit it lies past.
    void noteLeftAsHeld(const ini::IniField &field, int index, double held);
    // Whether the field's limits hold the writes made now: not while they are
    // off (an import) nor while numbers are given back (Restoring).
    bool limitsHoldWrites() const { return enforceLimits && restoringDepth == 0; }
    double fieldValueByName(const QString &name, bool *understood);
    double constantValue(const QString &text, bool *understood);
    double expressionValue(const QString &text, double fallback, bool *understood);
    // The names a limit's text reads, as its number is read from them now.
    QStringList namesLimitReads(const QString &text);
    TuneFormulas &formulas();
    void definitionReplaced();
    QStringList reconcileTune();
    qint32 sharedStoragePosition(const ini::IniField &field, int page);
    QByteArray imageBeforeWrite(int page);
    void spreadSharedStorage(const ini::IniField &field, int page, int index, qint32 position, QByteArray image);
    void noteReached(const ini::IniField &field, int page, int index, const QStringList &changed);
    QString sharedLimitNote();
    // For the fields whose bounds read a field the last edit changed: the
    // values now outside them ("Don't exceed now reads 762, above its
    // maximum 27, which follows Home steps.").
    QString movedBoundsNote();
    double formulaNumber(const QString &text, const std::function<double(const QString &)> *channels);
    void reportTextWrite(const tune::TuneLookup::FieldEntry &entry, const QString &name);
    QString checkFieldEdit(const FieldEdit &edit, ProjectManager &scratch);
    void commitFieldEdits(const std::vector<FieldEdit> &edits, std::unique_ptr<tune::Tune> newTune,
                          const QMap<int, QByteArray> &before, const QMap<int, QByteArray> &after);

    QString settingsNote;
    QString offlineNote;
    QStringList savedNotKept;
    // The project and tune files as the project last read or wrote them.
    DiskFingerprint projectOnDisk;
    DiskFingerprint tuneOnDisk;
    bool unsavedTuneChanges = false;
    std::optional<tune::TuneLookup> fieldLookup;
    QMap<int, QByteArray> pageImageCache;
    bool pageImagesStale = true;
    bool powerCycleRequired = false;
    bool burnPending = false;
    bool editGroupOpen = false;
    bool editGroupHasWrites = false;
    int restoringDepth = 0; // Restoring scopes alive
    // The rules of what the user chose, which every write path reaches.
    ChoiceRules choiceRules;
    std::vector<FieldWrite> pendingWrites;
    // Where the entry of the element written last lay in the tune's fields:
    // a hint, checked by name before it is taken.
    qsizetype lastWrittenEntry = -1;
    // An element written in the open group and the number it held before;
    // whether it is chosen is settled once the group's bytes are known.
    struct WrittenElement {
        const ini::IniField *field = nullptr;
        int page = 0;
        qint32 index = 0;
        double before = 0;
        bool wasHeld = false; // it held a number held at open
        qsizetype entry = -1; // where the field's entry lay in the tune's fields
    };
    std::vector<WrittenElement> groupElements;
    // Each write of the open group lay past the one before it in the pages.
    bool groupWritesInOrder = true;
    void endGroupHolds(std::vector<WrittenElement> &written);
    std::shared_ptr<const tune::StorageOverlaps> overlapIndex;
    std::shared_ptr<const tune::ScaleReaders> readerIndex;
    std::vector<LimitedValue> lastLimited;
    std::shared_ptr<TuneFormulas> formulaEngine;
    QMap<QString, SharedReach> lastReached; // by field: elements the last edit's shared bytes changed
    // The fields whose numbers the last edit changed, in the order it first
    // changed them (a field may be named again after others): the bounds
    // that read them moved.
    QStringList lastChanged;
    QMap<int, QByteArray> groupImages; // the images of pages with shared bytes written in the open group
    QSet<QString> groupWrittenShared;  // fields with shared bytes written in the open group
    QStringList groupOverwritten;
    QStringList lastReconciled;
    std::vector<QString> appliedMathChannelNames;
    std::vector<QString> appliedMathGaugeNames;
    const ini::IniFile *mathChannelsDefinition = nullptr;
    std::optional<std::vector<DefinitionVariant>> variants;
    std::vector<ini::IniAlternativeField> alternativeFields; // what the variants point into
    const ini::IniFile *variantsOf = nullptr;                // the definition they were read from
    const QString &definitionLayout() const;
    mutable std::optional<QString> layoutDigest;         // pageLayoutFingerprint of the definition
    mutable const ini::IniFile *layoutDigestOf = nullptr; // the definition it was digested from
};

} // namespace vl::project
