#pragma once

// The root object of the graphical program, "App" in the views. It owns the
// application settings, the open project (through the project manager), the
// feature controllers and the "comms" thread with the ECU session on it, and
// it is the whole contract between the views and the program's logic:
// properties, signals and invokable methods named as the views use them.
//
// Threads: every member runs on the GUI thread. The comms side reaches this
// object only through queued signals; the one blocking cross-thread call is
// the session shutdown in stopComms. Direct reads into the comms side are
// the two atomic live statistics and the live-data service's locked values.
//
// Failures never leave an invokable as an exception: they end in
// errorOccurred or the status line.

#include "appcontroller/StatusLine.h"
#include "appcontroller/ecusession/LiveTickPace.h"
#include "project/AppSettings.h"
#include "project/ProjectManager.h"

#include "expr/EvaluationState.h"
#include "expr/ExpressionHost.h"
#include "tune/FieldTitles.h"
#include "tune/Tune.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QSet>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class AutoTuneController;
class CommsController;
class ControllerHost;
class CurveEditorController;
class DashboardController;
class DatalogController;
class DiagnosticsController;
class DialogController;
class DynoController;
class FirmwareController;
class LiveExpression;
class LuaEditorController;
class ProjectSetupController;
class ProjectTreeModel;
class QThread;
class QTimer;
class TableEditorController;
struct TableHistory;
class ToothLoggerController;
class TuningViewEditorController;
namespace vl::comms {
class ConnectionProvider;
}
namespace vl::comms::j2534 {
struct DriverInfo;
}
namespace vl::expr {
class ExpressionEvaluator;
}
namespace vl::project {
class RestorePointService;
class TuneCompareModel;
struct MsqUnitReport;
}
namespace vl::tune {
struct MsqConstant;
struct MsqDocument;
struct MsqImportPlan;
}
namespace vl::viewdata {
struct FieldEdit;
}

Q_MOC_INCLUDE("autotune/AutoTuneController.h")
Q_MOC_INCLUDE("editors/CurveEditorController.h")
Q_MOC_INCLUDE("dashboard/DashboardController.h")
Q_MOC_INCLUDE("datalog/DatalogController.h")
Q_MOC_INCLUDE("diagnostics/DiagnosticsController.h")
Q_MOC_INCLUDE("dialogs/DialogController.h")
Q_MOC_INCLUDE("dyno/DynoController.h")
Q_MOC_INCLUDE("firmware/FirmwareController.h")
Q_MOC_INCLUDE("lua/LuaEditorController.h")
Q_MOC_INCLUDE("session/ProjectSetupController.h")
Q_MOC_INCLUDE("appcontroller/menus/ProjectTreeModel.h")
Q_MOC_INCLUDE("editors/TableEditorController.h")
Q_MOC_INCLUDE("toothlogger/ToothLoggerController.h")
Q_MOC_INCLUDE("dashboard/TuningViewEditorController.h")
Q_MOC_INCLUDE("project/TuneCompareModel.h")

// How an import's status line begins ("%1" the count of fields written)
// and a clause ("; …") told after its own, before its sentences.
struct MsqImportWording
{
    QString count = QStringLiteral("Imported %1 field(s)");
    QString clause;
};

class AppController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int displayRevision READ displayRevision NOTIFY displayValuesChanged)
    // Moves when the units channels read in may have changed (a project or
    // definition read, a display option, a tune edit), never on a live tick.
    Q_PROPERTY(int unitsRevision READ unitsRevision NOTIFY projectChanged)
    Q_PROPERTY(bool hasProject READ hasProject NOTIFY projectChanged)
    Q_PROPERTY(QString projectName READ projectName NOTIFY projectChanged)
    Q_PROPERTY(QString projectInfo READ projectInfo NOTIFY projectChanged)
    Q_PROPERTY(QString projectVersion READ projectVersion NOTIFY projectChanged)
    Q_PROPERTY(QString windowTitle READ windowTitle NOTIFY projectChanged)
    Q_PROPERTY(QString ecuVersion READ ecuVersion NOTIFY connectionChanged)
    Q_PROPERTY(QString connectionStatus READ connectionStatus NOTIFY connectionChanged)
    Q_PROPERTY(bool workOffline READ workOffline WRITE setWorkOffline NOTIFY connectionChanged)
    Q_PROPERTY(QString statusMessage READ statusMessage NOTIFY statusMessageChanged)
    Q_PROPERTY(QString viewKind READ viewKind NOTIFY currentViewChanged)
    Q_PROPERTY(QVariantMap viewParam READ viewParam NOTIFY currentViewChanged)
    Q_PROPERTY(QVariantList mainMenu READ mainMenu NOTIFY menusChanged)
    Q_PROPERTY(QVariantMap menuShortcuts READ menuShortcuts NOTIFY menusChanged)
    Q_PROPERTY(QVariantList recentProjects READ recentProjects NOTIFY recentProjectsChanged)
    Q_PROPERTY(QVariantList searchResults READ searchResults NOTIFY searchResultsChanged)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchResultsChanged)
    Q_PROPERTY(int navigationMode READ navigationMode WRITE setNavigationMode NOTIFY settingsChanged)
    Q_PROPERTY(bool autoHideProjectExplorer READ autoHideProjectExplorer WRITE setAutoHideProjectExplorer
                   NOTIFY settingsChanged)
    Q_PROPERTY(bool autoOpenLastProject READ autoOpenLastProject WRITE setAutoOpenLastProject NOTIFY settingsChanged)
    Q_PROPERTY(bool maximizeOnLaunch READ maximizeOnLaunch WRITE setMaximizeOnLaunch NOTIFY settingsChanged)
    Q_PROPERTY(int tableFontLimit READ tableFontLimit WRITE setTableFontLimit NOTIFY settingsChanged)
    Q_PROPERTY(bool showDisabledMenus READ showDisabledMenus WRITE setShowDisabledMenus NOTIFY settingsChanged)
    Q_PROPERTY(bool showEnableConditionTooltips READ showEnableConditionTooltips WRITE setShowEnableConditionTooltips
                   NOTIFY settingsChanged)
    Q_PROPERTY(double explorerPaneWidth READ explorerPaneWidth WRITE setExplorerPaneWidth NOTIFY settingsChanged)
    Q_PROPERTY(bool usePopoutsOnly READ usePopoutsOnly WRITE setUsePopoutsOnly NOTIFY settingsChanged)
    Q_PROPERTY(QString textViewKind READ textViewKind NOTIFY textViewChanged)
    Q_PROPERTY(QVariantMap textViewParam READ textViewParam NOTIFY textViewChanged)
    Q_PROPERTY(ProjectTreeModel *projectTree READ projectTree CONSTANT)
    Q_PROPERTY(DashboardController *dashboard READ dashboard CONSTANT)
    Q_PROPERTY(DatalogController *datalog READ datalog CONSTANT)
    Q_PROPERTY(ToothLoggerController *toothLogger READ toothLogger CONSTANT)
    Q_PROPERTY(DynoController *dyno READ dyno CONSTANT)
    Q_PROPERTY(AutoTuneController *autoTune READ autoTune CONSTANT)
    Q_PROPERTY(DiagnosticsController *diagnostics READ diagnostics CONSTANT)
    Q_PROPERTY(LuaEditorController *luaEditor READ luaEditor CONSTANT)
    Q_PROPERTY(TuningViewEditorController *tuningViewEditor READ tuningViewEditor CONSTANT)
    Q_PROPERTY(vl::project::TuneCompareModel *syncCompare READ syncCompare CONSTANT)
    Q_PROPERTY(vl::project::TuneCompareModel *importCompare READ importCompare CONSTANT)
    Q_PROPERTY(vl::project::TuneCompareModel *tuneCompare READ tuneCompare CONSTANT)
    Q_PROPERTY(FirmwareController *firmware READ firmware CONSTANT)
    Q_PROPERTY(TableEditorController *tableEditor READ tableEditor CONSTANT)
    Q_PROPERTY(CurveEditorController *curveEditor READ curveEditor CONSTANT)
    Q_PROPERTY(DialogController *dialogs READ dialogs CONSTANT)
    Q_PROPERTY(QString contextHelp READ contextHelp NOTIFY contextHelpChanged)
    Q_PROPERTY(bool tuneModified READ tuneModified NOTIFY projectChanged)
    Q_PROPERTY(int connectProgress READ connectProgress NOTIFY connectProgressChanged)
    Q_PROPERTY(QString connectMessage READ connectMessage NOTIFY connectProgressChanged)
    Q_PROPERTY(bool connectOverlayVisible READ connectOverlayVisible NOTIFY connectProgressChanged)
    Q_PROPERTY(bool powerCycleRequired READ powerCycleRequired NOTIFY ecuStateChanged)
    Q_PROPERTY(QString configError READ configError NOTIFY ecuStateChanged)
    Q_PROPERTY(bool fastLinkOffer READ fastLinkOffer NOTIFY ecuStateChanged)
    Q_PROPERTY(bool fastLinkActive READ fastLinkActive NOTIFY ecuStateChanged)
    Q_PROPERTY(bool canBurn READ canBurn NOTIFY ecuStateChanged)
    Q_PROPERTY(bool burnPending READ burnPending NOTIFY ecuStateChanged)
    Q_PROPERTY(int syncDiffCount READ syncDiffCount NOTIFY syncStateChanged)
    Q_PROPERTY(QVariantList syncDiffs READ syncDiffs NOTIFY syncStateChanged)
    Q_PROPERTY(bool syncPending READ syncPending NOTIFY syncStateChanged)
    // The project's numbers among the differences that were held when it
    // was opened, which nobody chose, in a sentence; empty when none.
    Q_PROPERTY(QString syncHeldNote READ syncHeldNote NOTIFY syncStateChanged)
    // Why the user's save was not made: another program changed the
    // project's files since the project read them. Empty when no such
    // question waits; the view asks what to keep (resolveSaveConflict).
    Q_PROPERTY(QString saveConflict READ saveConflict NOTIFY saveConflictChanged)
    // Why a step that leaves the project (Close, opening or creating
    // another, closing the window) could not save it while the tune holds
    // changes not saved. Empty when no such question waits; the view asks
    // what to do with them (answerUnsavedAtClose) and the step waits for
    // the answer.
    Q_PROPERTY(QString unsavedAtClose READ unsavedAtClose NOTIFY unsavedAtCloseChanged)
    Q_PROPERTY(bool signatureMismatchPending READ signatureMismatchPending WRITE setSignatureMismatchPending
                   NOTIFY signatureMismatchChanged)
    Q_PROPERTY(QString expectedSignature READ expectedSignature WRITE setExpectedSignature
                   NOTIFY signatureMismatchChanged)
    Q_PROPERTY(QString detectedSignature READ detectedSignature WRITE setDetectedSignature
                   NOTIFY signatureMismatchChanged)
    Q_PROPERTY(ProjectSetupController *definitionRecovery READ definitionRecovery CONSTANT)
    Q_PROPERTY(double messagesPerSecond READ messagesPerSecond NOTIFY liveStatsChanged)
    Q_PROPERTY(double fastLinkRatio READ fastLinkRatio NOTIFY liveStatsChanged)
    Q_PROPERTY(bool engineOn READ engineOn NOTIFY engineOnChanged)
    Q_PROPERTY(bool canScanActive READ canScanActive WRITE setCanScanActive NOTIFY canDevicesChanged)

public:
    // Symbol source of the shared evaluator: tune constants of the open
    // project, never live channels.
    class ManagerHost : public vl::expr::ExpressionHost
    {
    public:
        explicit ManagerHost(vl::project::ProjectManager *project) : m_project(project) {}
        ~ManagerHost() override = default;
        double value(const QString &name) const override;
        const vl::ini::IniFile *definition() const override;
        bool isOnline() const override;
        std::optional<std::vector<double>> arrayValues(const QString &name) const override;

        // What an evaluation read from the project, each name once: a
        // number worked out from them holds while every one reads alike.
        struct Reads {
            struct Read {
                enum Kind : std::uint8_t { Value, Array, Online };
                Kind kind = Value;
                QString name;
                double value = 0;
                std::optional<std::vector<double>> elements;
            };
            QList<Read> reads;
            // Where each name read stands in reads, by kind: a name read
            // again in the same evaluation is answered from there.
            QHash<QString, qsizetype> values;
            QHash<QString, qsizetype> arrays;
            bool online = false;
        };
        // While set, every answer is noted in it.
        Reads *noting = nullptr;
        // Whether every read gives now what it gave then.
        bool readsAlike(const Reads &reads) const;

    private:
        void note(Reads::Read::Kind kind, const QString &name, double value,
                  const std::optional<std::vector<double>> *elements = nullptr) const;
        // What the evaluation being noted already read of the name, or null.
        const Reads::Read *noted(Reads::Read::Kind kind, const QString &name) const;
        vl::project::ProjectManager *m_project;
    };

    AppController(const QString &dataDir, QObject *parent = nullptr);
    ~AppController() override;

    void setDevMode(bool on);
    bool devMode() const { return m_devMode; }

    // ---- object, status and view ----------------------------------------
    Q_INVOKABLE void clearTextView();
    Q_INVOKABLE void showView(const QString &kind);
    Q_INVOKABLE void setStatusMessage(const QString &message);
    // A text that tells of a state: it goes when one of `endedBy` happens.
    void showStateStatus(const QString &message, StatusLine::Changes endedBy);
    // Ends the status text whose state one of these changes ends.
    void statusStateChanged(StatusLine::Changes changes);
    void setView(const QString &kind, const QVariantMap &param);

    // ---- memory map and page bytes ---------------------------------------
    Q_INVOKABLE QVariantList memoryMap();
    Q_INVOKABLE QString memoryAddressReport() const;
    Q_INVOKABLE QString rawBytes(int page, int offset, int length);
    Q_INVOKABLE QVariantMap previewRawBytes(int page, int offset, int length, const QString &hex);
    Q_INVOKABLE QVariantMap overwriteRawBytes(int page, int offset, int length, const QString &hex);

    // ---- project lifecycle ----------------------------------------------
    Q_INVOKABLE void start();
    Q_INVOKABLE bool openProject(const QString &pathOrUrl);
    Q_INVOKABLE bool createProject(const QString &name, const QString &dirOrUrl, const QString &description,
                                   const QString &iniPathOrUrl, const QVariantMap &connection,
                                   const QVariantMap &configuration);
    Q_INVOKABLE bool createProject(const QString &name, const QString &dirOrUrl, const QString &description,
                                   const QString &iniPathOrUrl, const QVariantMap &connection);
    Q_INVOKABLE void saveProject();
    // The answer to saveConflict: 0 keeps theirs (the project is opened
    // again from its files, the unsaved changes given up), 1 keeps mine
    // (written over theirs), 2 leaves the files as they are (the view
    // offers to save the tune elsewhere).
    Q_INVOKABLE void resolveSaveConflict(int choice);
    QString saveConflict() const { return m_saveConflict; }
    Q_INVOKABLE void closeProject();
    // The answer to unsavedAtClose: 0 writes the tune to pathOrUrl (an MSQ
    // file) and goes on with the step, 1 goes on without the changes, 2
    // leaves the project open as it is. A tune that cannot be written there
    // keeps the question open, and the status line says why.
    Q_INVOKABLE void answerUnsavedAtClose(int choice, const QString &pathOrUrl = QString());
    QString unsavedAtClose() const { return m_unsavedAtClose; }
    // The window asks this before it closes: the save of a quit, made while
    // the window can still ask what to do with a tune it could not save.
    // False while the close must wait for the answer to unsavedAtClose (or
    // was cancelled); an answer that goes on asks for the close again
    // through quitResumed.
    Q_INVOKABLE bool saveBeforeQuit();
    // The save at quit, where nobody can be asked: what it could not save
    // goes to a file beside the project (or, where none can be written
    // there, in the data folder), named on the standard error.
    void saveOnClose();
    // The program is ended from outside (a signal, the session's end, the
    // display gone): the save at quit tells the cause with what it kept,
    // on the standard error and at the next start.
    void noteEndCause(const QString &cause);
    // The save of a step that leaves the project in the window; resume runs
    // the step again once the user has answered. False while the step must
    // wait (or was cancelled); held names what waits in the status line.
    bool saveBeforeLeaving(std::function<void()> resume, const QString &held = QStringLiteral("Project not closed"));
    // Saves the project as a step that leaves it does; empty when saved (or
    // its unsaved tune kept aside, the user told), else why not.
    QString saveForLeaving();
    // What the project's files could not keep of those they replaced
    // (ProjectManager::takeNotKeptNote) is told once the step that wrote
    // them is over: after the text the step told since its first write, or
    // alone where it told none. Every write of the files comes here.
    void tellNotKeptAfterStep();
    void tellNotKept();
    // The user's save found files another program changed: asks.
    void askAboutChangedFiles(const QString &reason, const QStringList &files);
    // A save the program made found them: keeps the unsaved tune beside.
    // False (the status line says why) when it could not be kept.
    bool keepUnsavedTuneAside(const QString &reason);
    // Writes the tune as MSQ to a new file "<name> unsaved <time>.msq" in
    // the folder, never over a file there; its path, or empty with the
    // reason in error.
    QString putTuneAside(const QString &folder, QString *error);
    // The tune as an MSQ document; empty, with the reason, when it cannot be.
    QByteArray msqExportText(QString *error);
    // What the end of a run told is kept for the next start, which shows it
    // with the notes it tells at start.
    void keepForNextStart(const QString &note);
    void takeLastEndNote();
    void autoRestorePoint(bool enabled, const QString &reason);
    QString reloadProject(const std::function<QString()> &step);
    QString recentProjectsPath() const;
    QStringList recentProjectLines();
    void tellSetAside();
    void keepUnreadableStoredObjects();
    void loadRecentProjects();
    void saveRecentProjects(const QString &path);
    // A file or stored value kept aside because it could not be read
    // (UnreadableFile.h): told at once, or in one message when the project
    // open that found it ends; one found while the controller is made waits
    // like those below.
    void reportSetAside(const QString &note);
    // The same for a file found before the views are shown: told when
    // start() ends (or a project open, whichever comes first).
    void reportSetAsideAtStart(const QString &note);
    // One of the program's own settings files could not be saved
    // (SettingsFile.h tells each failure once): shown in the status line and
    // told like a file kept aside, once start() has ended.
    void reportSettingsNotSaved(const QString &note);

    // ---- project information --------------------------------------------
    Q_INVOKABLE void completeFirstRun(bool skipped);
    Q_INVOKABLE bool firstRunComplete() const;
    Q_INVOKABLE QString defaultProjectsDir() const;
    Q_INVOKABLE QString projectSetupError(const QString &name, const QString &directory) const;
    Q_INVOKABLE QString demoDefinitionPath() const;
    Q_INVOKABLE QString localFilePath(const QString &pathOrUrl) const;

    Q_INVOKABLE QVariantMap projectSettings() const;
    Q_INVOKABLE QVariantMap lastSession(const QString &projectPath) const;
    Q_INVOKABLE QString projectValue(const QString &key) const;
    Q_INVOKABLE void setProjectValue(const QString &key, const QString &value);
    Q_INVOKABLE void applyProjectSettings(const QVariantMap &settings);
    Q_INVOKABLE QString tuneNotes() const;
    Q_INVOKABLE void saveTuneNotes(const QString &notes);

    // ---- restore points and MSQ files (RestorePoints.cpp, MsqTransfer.cpp) ----
    Q_INVOKABLE QVariantList restorePoints() const;
    Q_INVOKABLE bool createRestorePoint(const QString &reason);
    Q_INVOKABLE void deleteRestorePoint(const QString &filePath);
    Q_INVOKABLE bool restoreFromPoint(const QString &filePath);
    Q_INVOKABLE QVariantMap previewMsqImport(const QString &pathOrUrl);
    // The same preview for the fields as they are ticked: the other fields
    // are decided under the ticked ones that other scales read.
    Q_INVOKABLE QVariantMap previewMsqImportTicked(const QString &pathOrUrl, const QStringList &ticked);
    Q_INVOKABLE bool applyMsqImport(const QString &pathOrUrl, const QStringList &fieldNames, bool importNotes);
    Q_INVOKABLE bool exportMsqFile(const QString &pathOrUrl);
    Q_INVOKABLE QVariantList compareSources() const;
    Q_INVOKABLE QString compareTuneSources(const QString &a, const QString &b);
    static void mergePcVariables(vl::tune::MsqDocument &document);
    QVariantMap previewFor(const QString &pathOrUrl, const QStringList &ticked, bool byTicks);
    vl::tune::MsqDocument readTuneMsq(const QString &path) const;
    // Whether writing the constant would change the tune's bytes; without a
    // definition its numbers and texts decide.
    static bool msqValueDiffers(const vl::tune::MsqConstant &entry, const vl::tune::Tune &tune,
                                const vl::ini::IniFile *definition = nullptr);
    QStringList changedMsqFields(const vl::tune::MsqDocument &document) const;
    // skipped: the names whose write was refused; changed: the count of
    // fields whose bytes the import changed.
    bool importMsqDocument(const vl::tune::MsqDocument &document, const QStringList &fieldNames, bool importNotes,
                           const QString &reason, QStringList *skipped = nullptr, int *changed = nullptr,
                           const MsqImportWording &wording = {});
    bool importMsq(const QString &path, const QStringList &fieldNames, bool importNotes, const QString &reason,
                   QStringList *skipped = nullptr, const MsqImportWording &wording = {});
    // The file read (in the project's units) and compared with the project's
    // tune.
    std::optional<vl::tune::MsqImportPlan> planImport(const QString &pathOrUrl, QString *error,
                                                      vl::tune::MsqDocument *document = nullptr,
                                                      vl::project::MsqUnitReport *units = nullptr,
                                                      const QSet<QString> *ticked = nullptr);
    // units: the constants the file writes in other units than the project.
    std::optional<vl::tune::Tune> buildImportCandidate(const QString &pathOrUrl, QStringList *changed = nullptr,
                                                       QString *error = nullptr,
                                                       vl::project::MsqUnitReport *units = nullptr);
    std::optional<vl::tune::Tune> loadCompareSource(const QString &id, QString *label, QString *error,
                                                    vl::project::MsqUnitReport *units = nullptr);
    // The file read, its PC variables merged and its numbers brought into
    // the project's units; throws what the reader throws.
    vl::tune::MsqDocument readMsqInProjectUnits(const QString &path, vl::project::MsqUnitReport *units = nullptr);
    // The fields the last comparison of tune sources found in other units
    // than the project's, with both units; empty when there were none.
    Q_INVOKABLE QString compareUnitNote() const { return m_compareUnitNote; }
    // The write date of an exported MSQ: "Fri Jan 31 14:05:09 GMT+0100 2025".
    static QString msqExportDate(const QDateTime &when);
    // Status-line note naming the fields whose values gave way to fields
    // that share their bytes; empty for none.
    static QString sharedBytesNote(const QStringList &names);

    // ---- ECU session commands -------------------------------------------
    Q_INVOKABLE void burn();
    Q_INVOKABLE void resolveSync(int decision);
    Q_INVOKABLE void keepMismatchedProjectOffline();
    Q_INVOKABLE void dismissPowerCycleWarning();
    Q_INVOKABLE void enableFastLink();
    Q_INVOKABLE void dismissFastLinkOffer();
    Q_INVOKABLE void dismissConfigError();
    Q_INVOKABLE void sendControllerCommand(const QString &commandName);
    Q_INVOKABLE void readControllerClock();
    Q_INVOKABLE void setControllerClockToNow();
    Q_INVOKABLE QString defaultDatalogPath() const;
    void clearSignatureMismatch();

    // ---- navigation and menus -------------------------------------------
    Q_INVOKABLE void navigate(const QString &target);
    Q_INVOKABLE void runCommand(const QString &command);
    // Builds the whole main menu again and announces it with menusChanged.
    void rebuildMenus();
    // After a tune change: the menus are made again and published only when
    // a definition entry's visibility or enabled state changed with it.
    void followMenuConditions();
    QVariantList buildMainMenu() const;
    // An entry record: label, command, shortcut, enabled, icon, separator
    // (false) and an empty submenu.
    QVariantMap menuEntry(const QString &label, const QString &command, const QString &shortcut, bool enabled,
                          const QString &icon) const;
    // The records of definition menu items, with their conditions evaluated.
    QVariantList menuEntries(const std::vector<vl::ini::IniMenuItem> &items) const;
    // The "&3D Tables" and "&Curves" menus of a definition, those that are
    // not empty.
    QVariantList tableAndCurveMenus(const vl::ini::IniFile &definition) const;
    // The items of one list menu: the (id, entry) pairs in named groups
    // (in group order), then a separator, then letter groups.
    QVariantList groupMenuEntries(const QList<QPair<QString, QVariantMap>> &pairs,
                                  const QHash<QString, QString> &groups, const QStringList &order) const;

    // ---- commands, navigation, search and user shortcuts ------------------
    // Search over the definition's tables, curves and dialogs, the project
    // explorer's context help, dashboard widget actions and the user's own
    // key bindings (stored with the project under "menuShortcuts"). Their
    // properties and signals are declared in the property and signal lists.
public:
    QVariantMap menuShortcuts() const;
    // Empty on success, otherwise the message to show; an empty sequence
    // removes the binding.
    Q_INVOKABLE QString setMenuShortcut(const QString &entryKey, const QString &sequence);
    // The portable text of one key press, empty for a bare modifier.
    Q_INVOKABLE QString keySequenceText(int key, int modifiers) const;
    QVariantList searchResults() const { return m_searchResults; }
    QString searchText() const { return m_searchText; }
    void setSearchText(const QString &text);
    Q_INVOKABLE void navigateToSearchResult(const QVariantMap &result);
    // Where the definition's menus reach the item ("Tuning › Boost ›
    // Boost Duty"), directly or through the dialog that shows it; empty
    // when they do not.
    Q_INVOKABLE QString menuPathOf(const QString &target) const;
    QString contextHelp() const { return m_contextHelp; }
    Q_INVOKABLE void showHelpForAction(const QString &action);
    Q_INVOKABLE QString editTuningViewLayout(int row);
    Q_INVOKABLE QVariantList dashActions() const;
    Q_INVOKABLE bool runDashAction(const QString &action);

private:
    void rememberTuningView(const QString &kind, const QString &action);
    void openTextView(const QString &kind, const QString &action, const QVariantMap &param);
    bool startDatalogFromDashboard();
    bool runDatalogAction(const QString &name);
    QString m_searchText;
    QVariantList m_searchResults;
    QString m_contextHelp;

public:
    // ---- live values ----------------------------------------------------
    Q_INVOKABLE double liveValue(const QString &channelName) const;
    Q_INVOKABLE QVariantList liveValues(const QStringList &channelNames) const;
    // A number of a readout, bar or dial (its range or a limit) stored with
    // the widget's units, read in the units the widget shows (widgetUnits):
    // between two temperature or two pressure units it converts; any other
    // pair, and a number that is none, stay as stored.
    Q_INVOKABLE double widgetNumber(double value, const QString &stored, const QString &shown) const;
    Q_INVOKABLE bool isPlainChannel(const QString &name) const;
    // Why a channel reads no number (a formula that reads itself, a bound
    // it met), for its readout's tool tip; empty when it reads one.
    Q_INVOKABLE QString liveValueNote(const QString &channelName) const;
    Q_INVOKABLE QObject *liveChannel(const QString &channel);
    Q_INVOKABLE QObject *liveExpression(const QString &expression);
    Q_INVOKABLE double dialogExpression(const QString &expression) const;
    Q_INVOKABLE bool engineRunning() const;
    double displayNumber(const QString &expression);
    double previewCustomExpression(const QString &expression);

    // ---- standard calculators and array elements (StdCalculators.cpp,
    //      ArrayElements.cpp); writing calls return the empty text on success ----
    Q_INVOKABLE QVariantMap stdInjectionState(const QString &suffix);
    Q_INVOKABLE QString setStdEngineReqFuel(const QString &suffix, double engineReqFuel, bool constants);
    Q_INVOKABLE QString setStdSquirts(const QString &suffix, int squirts, bool constants);
    Q_INVOKABLE QVariantMap stdCalculatorDefaults();
    Q_INVOKABLE QString applyStdCalculator(const QString &suffix, const QVariantMap &input, bool constants);
    Q_INVOKABLE QString setStdTpsCalibration(double closed, double open, double maxAdc);
    Q_INVOKABLE QString stepStdField(const QString &field, int steps);
    // The field's information with "value" of one element and "count" of
    // all; an empty map for an unknown name or an index outside the field.
    Q_INVOKABLE QVariantMap arrayElementInfo(const QString &field, int index);
    Q_INVOKABLE bool setArrayElement(const QString &field, int index, double value);
    double evaluateWithValues(const QString &expression, const QHash<QString, double> &values) const;
    // ---- tune fields, table and curve data, display texts ----------------
    Q_INVOKABLE QVariantMap tuneFieldInfo(const QString &fieldName, bool selectedOptionOnly);
    Q_INVOKABLE QVariantMap tuneFieldInfo(const QString &fieldName) { return tuneFieldInfo(fieldName, false); }
    Q_INVOKABLE bool setTuneFieldValue(const QString &fieldName, double value);
    Q_INVOKABLE bool setTuneFieldString(const QString &fieldName, const QString &value);
    Q_INVOKABLE bool applySettingOption(const QVariantList &sets);
    Q_INVOKABLE QVariantMap tableData(const QString &tableId);
    Q_INVOKABLE QVariantMap curveData(const QString &curveId);
    Q_INVOKABLE QStringList dialogIds() const;
    Q_INVOKABLE QStringList outputChannelNames() const;
    Q_INVOKABLE QStringList tableIds() const;
    Q_INVOKABLE QStringList curveIds() const;
    Q_INVOKABLE QVariantMap tableOrientation() const;
    Q_INVOKABLE void setTableOrientation(bool flipXy, bool invertX, bool invertY);
    Q_INVOKABLE void setXBinsBottom(bool bottom);
    Q_INVOKABLE void setTableTheme(const QString &name);
    // The revision is not read: views pass displayRevision so that their
    // bindings re-evaluate on every display refresh.
    Q_INVOKABLE QString displayText(const QString &source, int revision = 0);
    Q_INVOKABLE QString indicatorText(const QVariantMap &widget, int revision = 0);
    Q_INVOKABLE QVariantList liveGraphLines(const QStringList &channels) const;

    // ---- editor registry ------------------------------------------------
    Q_INVOKABLE QObject *createTableEditor(const QString &tableId);
    Q_INVOKABLE QObject *createCurveEditor(const QString &curveId);
    Q_INVOKABLE void releaseEditor(QObject *editor);
    // The table editor the user works in: the one whose view, or an item in
    // it, took the keyboard focus last. The menu's Undo and Redo reach it,
    // also while the menu holds the focus.
    void noteTableEditorUsed(QObject *editor);
    void followFocusedTable(QObject *focus);
    // That editor; after its view was made anew, another editor of the same
    // table (they share its history); else the page's table editor.
    TableEditorController *activeTableEditor() const;
    void unloadEditors();
    void onTuneModified();

    // ---- comms wiring ----------------------------------------------------
    void startCommsThread();
    // With forDefinitionReread, the session is stopped for a re-read of the
    // definition that a new connection follows: what the ECU holds unburned
    // stays pending.
    void stopComms(bool forDefinitionReread = false);
    void startConnection();
    void pushConnectionSettings();
    void setWorkOffline(bool value);

    // ---- property reads ---------------------------------------------------
    int displayRevision() const { return m_displayRevision; }
    int unitsRevision() const { return m_unitsRevision; }
    bool hasProject() const { return m_project.project != nullptr; }
    QString projectName() const;
    QString projectInfo() const;
    QString projectVersion() const;
    QString windowTitle() const;
    QString ecuVersion() const { return m_ecuVersion; }
    QString connectionStatus() const { return m_connectionStatus; }
    bool workOffline() const;
    QString statusMessage() const { return m_statusLine.text(); }
    QString viewKind() const { return m_viewKind; }
    QVariantMap viewParam() const { return m_viewParam; }
    QVariantList mainMenu() const { return m_mainMenu; }
    QVariantList recentProjects() const { return m_recentProjects; }
    int navigationMode() const { return m_settings.settings.NavigationMode; }
    bool autoHideProjectExplorer() const { return m_settings.settings.AutoHideProjectExplorer; }
    bool autoOpenLastProject() const { return m_settings.settings.AutoOpenLastProject; }
    bool maximizeOnLaunch() const { return m_settings.settings.MaximizeOnLaunch; }
    int tableFontLimit() const { return m_settings.settings.TableFontLimit; }
    bool showDisabledMenus() const { return m_settings.settings.ShowDisabledMenus; }
    bool showEnableConditionTooltips() const { return m_settings.settings.ShowEnableConditionTooltips; }
    double explorerPaneWidth() const;
    bool usePopoutsOnly() const { return m_settings.settings.UsePopoutsOnly; }
    QString textViewKind() const { return m_textViewKind; }
    QVariantMap textViewParam() const { return m_textViewParam; }
    ProjectTreeModel *projectTree() const { return m_projectTree; }
    DashboardController *dashboard() const { return m_dashboard; }
    DatalogController *datalog() const { return m_datalog; }
    ToothLoggerController *toothLogger() const { return m_toothLogger; }
    DynoController *dyno() const { return m_dyno; }
    AutoTuneController *autoTune() const { return m_autoTune; }
    DiagnosticsController *diagnostics() const { return m_diagnostics; }
    LuaEditorController *luaEditor() const { return m_luaEditor; }
    TuningViewEditorController *tuningViewEditor() const { return m_tuningViewEditor; }
    vl::project::TuneCompareModel *syncCompare() const { return m_syncCompare; }
    vl::project::TuneCompareModel *importCompare() const { return m_importCompare; }
    vl::project::TuneCompareModel *tuneCompare() const { return m_tuneCompare; }
    FirmwareController *firmware() const { return m_firmware; }
    TableEditorController *tableEditor() const { return m_tableEditor; }
    CurveEditorController *curveEditor() const { return m_curveEditor; }
    DialogController *dialogs() const { return m_dialogs; }
    bool tuneModified() const { return m_tuneModified; }
    int connectProgress() const { return m_connectProgress; }
    QString connectMessage() const { return m_connectMessage; }
    bool connectOverlayVisible() const { return m_connectOverlayVisible; }
    bool powerCycleRequired() const { return m_powerCycleRequired; }
    QString configError() const { return m_configError; }
    bool fastLinkOffer() const { return m_fastLinkOffer; }
    bool fastLinkActive() const { return m_fastLinkActive; }
    bool canBurn() const { return m_connectionStatus == QLatin1String("Connected"); }
    // Due while the session wrote what it has not burned, or while the
    // project holds choices sent by an earlier link and not burned.
    bool burnPending() const { return m_burnPending || m_project.holdsSentNotBurned(); }
    int syncDiffCount() const { return m_syncDiffCount; }
    QVariantList syncDiffs() const { return m_syncDiffs; }
    bool syncPending() const { return m_syncPending; }
    QString syncHeldNote() const { return m_syncHeldNote; }
    bool signatureMismatchPending() const { return m_signatureMismatchPending; }
    QString expectedSignature() const { return m_expectedSignature; }
    QString detectedSignature() const { return m_detectedSignature; }
    ProjectSetupController *definitionRecovery() const { return m_definitionRecovery; }
    double messagesPerSecond() const;
    double fastLinkRatio() const;
    bool engineOn() const { return m_engineOn; }
    bool canScanActive() const { return m_canScanActive; }

    // ---- property writes --------------------------------------------------
    void setNavigationMode(int mode);
    void setAutoHideProjectExplorer(bool on);
    void setAutoOpenLastProject(bool on);
    void setMaximizeOnLaunch(bool on);
    void setTableFontLimit(int limit);
    void setShowDisabledMenus(bool on);
    void setShowEnableConditionTooltips(bool on);
    void setExplorerPaneWidth(double width);
    void setUsePopoutsOnly(bool on);
    void setSignatureMismatchPending(bool pending);
    void setExpectedSignature(const QString &signature);
    void setDetectedSignature(const QString &signature);
    void setCanScanActive(bool active);

    // ---- owned services (tests and the start-up reach them) ---------------
    vl::project::AppSettingsService &settingsStore() { return m_settings; }
    vl::project::ProjectManager &projectManager() { return m_project; }
    CommsController *commsController() const { return m_comms; }
    // What the tool controllers (AutoTune, firmware, Lua, plug-ins, updates)
    // are handed of this controller.
    ControllerHost &controllerHost() { return *m_controllerHost; }
    QThread *commsThread() const { return m_commsThread; }
    quint64 connectionGeneration() const { return m_connectionGeneration; }
    const QList<TableEditorController *> &trackedTableEditors() const { return m_tableEditors; }
    const QList<CurveEditorController *> &trackedCurveEditors() const { return m_curveEditors; }

signals:
    void featureUsed(const QString &feature);
    void telemetryEcu(const QString &brand, const QString &serial, const QString &firmware);
    void displayValuesChanged();
    void engineOnChanged();
    void projectChanged();
    void projectContextChanged(const QString &identity);
    void connectionChanged();
    void statusMessageChanged();
    void currentViewChanged();
    void menusChanged();
    void recentProjectsChanged();
    void searchResultsChanged();
    void settingsChanged();
    void canDevicesChanged();
    void contextHelpChanged();
    void ecuDetectionFinished(const QVariantList &devices);
    void uiCommandRequested(const QString &command);
    void connectProgressChanged();
    void ecuStateChanged();
    void controllerClockRead(bool ok, double time, const QString &error);
    void controllerClockSet(bool ok, const QString &error);
    void syncStateChanged();
    void saveConflictChanged();
    void unsavedAtCloseChanged();
    // The answer to the question a quit's failed save asked goes on: the
    // window closes again.
    void quitResumed();
    void liveDataChanged();
    void liveStatsChanged();
    void ecuDetectionProgress(const QString &message);
    void errorOccurred(const QString &title, const QString &message);
    void signatureMismatchChanged();
    void textViewChanged();
    void popoutRequested(const QString &kind, const QVariantMap &param);
    void popoutsCloseRequested();

    // ---- connection settings, definitions, sharing (ConnectionSettings.cpp,
    //      DefinitionInstall.cpp, ConfigurationSettings.cpp, SharedProjects.cpp) ----
public:
    Q_INVOKABLE QVariantMap connectionSettings() const;
    Q_INVOKABLE void applyConnectionSettings(const QVariantMap &settings);
    Q_INVOKABLE QStringList availableSerialPorts() const;
    Q_INVOKABLE QVariantList j2534Devices() const;
    Q_INVOKABLE void detectSerialEcus();
    // The serial ports and J2534 drivers the pickers and the detection see;
    // tests replace them so that no real device is touched.
    std::function<std::unique_ptr<vl::comms::ConnectionProvider>()> serialProviderFactory;
    std::function<std::vector<vl::comms::j2534::DriverInfo>()> j2534DriverList;

    // Definition replacement and tuning-view saving. installDefinition throws
    // (the text is the user's message); the invokables return it.
    void installDefinition(const QString &iniPath, const QString &expectedSignature);
    Q_INVOKABLE QString replaceMismatchedDefinition(const QString &path);
    Q_INVOKABLE QString changeProjectDefinition(const QString &path);
    Q_INVOKABLE QString saveTuningViews();
    // A firmware operation or the definition recovery is running.
    bool definitionWorkBusy() const;

    // Setting groups of a definition and the check of a chosen file.
    Q_INVOKABLE QVariantList configurationSettings(const QString &iniPathOrUrl) const;
    Q_INVOKABLE QVariantList configurationSettings() const;
    Q_INVOKABLE QString applyConfigurationSettings(const QVariantMap &selections);
    Q_INVOKABLE QVariantMap inspectProjectIni(const QString &path) const;

    // Project datalogs, the package for sharing and its import.
    Q_INVOKABLE QVariantList projectDatalogs() const;
    Q_INVOKABLE QVariantMap exportForDiscord(const QString &notes, const QStringList &datalogPaths);
    Q_INVOKABLE bool importSharedProject(const QString &zipPathOrUrl, const QString &projectsDir);
    Q_INVOKABLE bool importSharedProject(const QString &zipPathOrUrl);

private:
    struct DetectionGuard;
    // Detaches the running detection threads from this object when it is
    // destroyed, so that none of them posts to it afterwards.
    struct DetectionOwner {
        std::shared_ptr<DetectionGuard> guard;
        DetectionOwner() = default;
        DetectionOwner(const DetectionOwner &) = delete;
        DetectionOwner &operator=(const DetectionOwner &) = delete;
        ~DetectionOwner();
    };
    DetectionOwner m_detection;
    // ---- end of connection settings, definitions, sharing ----


    // ---- math channels, ECU log fields, CAN devices, output ports and
    //      widget lists (MathChannels.cpp, LogFieldSelection.cpp,
    //      CanDevices.cpp, PortEditor.cpp, WidgetListSources.cpp,
    //      WidgetListValues.cpp) ----
public:
    Q_INVOKABLE QVariantList customChannels() const;
    Q_INVOKABLE QVariantMap customChannelDefaults() const;
    Q_INVOKABLE QVariantMap customChannelSymbols() const;
    Q_INVOKABLE QVariantMap validateCustomChannel(const QString &originalName, const QVariantMap &draft);
    Q_INVOKABLE QVariantMap saveCustomChannel(const QString &originalName, const QVariantMap &draft);
    Q_INVOKABLE QVariantMap removeCustomChannel(const QString &name);
    // The object whose pauseDefinitionUpdates and resumeDefinitionUpdates
    // slots bracket a change of the definition: the ECU session unless
    // another is given (tests). Called blocking when it lives on another
    // thread.
    void setDefinitionSession(QObject *session);

    Q_INVOKABLE QVariantMap logFieldData(const QVariantMap &item);
    Q_INVOKABLE bool setLogFields(const QVariantMap &item, const QStringList &channels);
    Q_INVOKABLE bool setLogFieldSelected(const QVariantMap &item, const QString &channel, bool selected);

    Q_INVOKABLE QVariantList canDevices(bool discovered = false);
    Q_INVOKABLE void scanCanDevices();
    Q_INVOKABLE bool configureCanDevice(int canId, const QString &iniPath);
    Q_INVOKABLE QVariantList controllerChannels(int canId = 0);
    Q_INVOKABLE bool selectDialogChannel(const QVariantMap &item, const QString &channel);
    // The definition of a CAN id (0: the project's own), or null. Valid
    // until the project changes.
    const vl::ini::IniFile *canDeviceDefinition(int canId);

    Q_INVOKABLE QVariantMap portEditorData(int port);
    Q_INVOKABLE bool setPortValue(int port, int condition, const QString &key, const QVariant &value);

    Q_INVOKABLE QVariantList widgetListSources(bool scalars);
    Q_INVOKABLE QVariant widgetListValue(const QVariantMap &row, int revision);
    Q_INVOKABLE QVariant widgetListValue(const QVariantMap &row) { return widgetListValue(row, 0); }
    // The units an output channel reads in now, as the definition gives
    // them (a text in braces where they follow the tune, which views
    // expand): its own, else those of a gauge that shows it; empty for any
    // other name. The revision is not read: views pass unitsRevision.
    Q_INVOKABLE QString channelUnits(const QString &name, int revision = 0) const;
    // The units a readout, bar or dial of a channel shows: those the
    // channel reads in now where the stored text is one the channel had
    // under some option seen this session (as made from the channel or its
    // gauge, or left empty where the channel names none), or another
    // temperature or pressure unit where it now reads in one; any other text
    // is the user's and stays. An expression or an unknown name keeps its
    // stored text.
    Q_INVOKABLE QString widgetUnits(const QString &channel, const QString &stored, int revision = 0) const;
    double widgetListInputValue(const QString &name);

private:
    QVariantMap commitMathChannels(std::vector<vl::project::MathChannel> channels);
    void clearCanDevices();
    void onCanScanFinished(const QVariantList &devices, quint64 generation);
    // Writes the edits as one checked group; a refusal goes to the status
    // line and gives false.
    bool applyFieldEditsOrReport(const std::vector<vl::viewdata::FieldEdit> &edits);
    // Writes the edits as one checked group: the refusal's text, or the
    // empty text once written (and what the storage held told).
    QString writeCheckedGroup(const std::vector<vl::viewdata::FieldEdit> &edits);
    // What the limits or the storage held in the last write, on the status
    // line; nothing when they held nothing.
    void tellHeldValues();
    QVariantMap widgetListRow(const QString &name, const QString &displayName, const vl::ini::IniField *field);
    QPointer<QObject> m_definitionSession;
    std::map<int, std::shared_ptr<const vl::ini::IniFile>> m_canDeviceCache;
    // Every units text each channel has read in under the definitions of
    // this project read so far (a units option re-reads the definition),
    // so a widget made under another option still follows its channel.
    void noteChannelUnits(const QString &channel) const;
    QStringList unitsOptions(const QString &channel) const;
    mutable QHash<QString, QSet<QString>> m_unitsSeen;
    mutable const vl::ini::IniFile *m_unitsSeenDefinition = nullptr;
    mutable QString m_unitsSeenProject;
    // ---- end of math channels, log fields, CAN devices, ports, widget lists ----

    // The titles of the open definition's fields, read once per definition
    // (let go whenever the project or its definition changes).
    const vl::tune::FieldTitles &fieldTitles();
    std::optional<vl::tune::FieldTitles> m_fieldTitles;

protected:
    virtual void projectOpened();
    virtual void projectClosed();

private:
    void createFeatureControllers();
    void connectOwnSignals();
    void wireProjectEvents();
    void saveSettings();
    void refreshLiveExpressions();
    double restingValue(const QString &channelName) const;
    double derivedRestingValue(const QString &channelName, const vl::ini::IniFile &definition) const;
    bool readsByName(const QString &name) const;
    void refreshDisplay(bool dropTextCache);
    LiveExpression *sharedLiveObject(const QString &key, const QString &text,
                                     std::function<double(const QString &)> evaluator);
    void pushTuneSnapshot();
    void sendFieldWrite(const vl::project::ProjectManager::FieldWrite &write);
    void storeWorkOffline(bool value);
    // Whether a burn is due (burnPending) may have changed: a step, a read,
    // a write the ECU acknowledged, a burn, a give-back, an import, a
    // revert, a project opened or closed. The views are told if it did, now
    // and once more when the step is over, and the ECU session learns
    // whether the project holds choices sent and not burned.
    void watchBurnDue();
    void noteBurnDueMayChange();
    void followBurnDue();
    bool isOnline() const;
    bool isCurrent(quint64 generation) const { return generation == m_connectionGeneration; }
    bool firmwareBusy() const;
    void clearFeatureProjects();

    // comms signal handlers
    void connectCommsSignals();
    void onDataTick();
    void deliverLiveTick();
    QString heldAmongDifferences(const vl::tune::Tune &local, const vl::tune::Tune &remote) const;
    void onSyncRequired(int diffCount, const QVariantList &diffSummary, std::shared_ptr<vl::tune::Tune> local,
                        std::shared_ptr<vl::tune::Tune> remote);
    void onUseEcuTune(std::shared_ptr<vl::tune::Tune> remote, quint64 generation);
    void onEcuPageRefreshed(int pageNumber, const QByteArray &bytes, quint64 generation);
    void onSignatureMismatch(const QString &expected, const QString &actual, quint64 generation);
    void onBurnFinished(bool ok, const QString &message, quint64 generation);
    void saveEcuRecordSoon();
    void onConfigErrorDetected(const QString &message, quint64 generation);

    vl::project::AppSettingsService m_settings;
    vl::project::ProjectManager m_project;
    int m_displayRevision = 0;
    int m_unitsRevision = 0;
    // Expanded display texts by source text, with the live values each
    // expansion read; emptied when the project, the connection or the tune
    // changes. The collector points at the list being filled while a text
    // is expanded.
    struct DisplayTextEntry {
        QString text;
        QList<QPair<QString, double>> liveInputs;
        int revision = 0;
    };
    QHash<QString, DisplayTextEntry> m_displayTexts;
    QList<QPair<QString, double>> *m_liveInputs = nullptr;
    void resetTableGrids();
    QHash<QString, LiveExpression *> m_liveObjects;
    bool m_engineOn = false;
    bool m_devMode = false;
    QString m_dataDir;
    vl::SettingsFile m_recentProjectsFile; // recent_projects.txt in the data folder
    std::unique_ptr<ManagerHost> m_host;
    // Each call goes to this controller (AppControllerHost.cpp).
    static std::unique_ptr<ControllerHost> makeControllerHost(AppController &app);
    std::unique_ptr<ControllerHost> m_controllerHost;
    std::unique_ptr<vl::project::RestorePointService> m_restorePoints;
    vl::expr::EvaluationState m_evaluationState;
    // The resting values of computed channels by name, each with what its
    // formula read from the project (see restingValue); let go when the
    // project or its definition changes.
    struct RestingEntry {
        double value = 0;
        QString why; // the evaluator's sentence when it has no number
        ManagerHost::Reads reads;
        qint64 wallClockSecond = -1; // the formula read the clock: held within this second
    };
    mutable QHash<QString, RestingEntry> m_restingValues;
    // The live channels that had no number at the last tick, told in the
    // status line when each first has none.
    QHash<QString, QString> m_toldRefusals;
    void tellRefusals();
    mutable const vl::ini::IniFile *m_restingDefinition = nullptr;
    void forgetRestingValues();
    std::unique_ptr<vl::expr::ExpressionEvaluator> m_evaluator;
    // Works out resting values alone, so that none is read under another
    // evaluation's nesting, budget or history.
    std::unique_ptr<vl::expr::ExpressionEvaluator> m_restingEvaluator;

    ProjectTreeModel *m_projectTree = nullptr;
    DashboardController *m_dashboard = nullptr;
    DatalogController *m_datalog = nullptr;
    ToothLoggerController *m_toothLogger = nullptr;
    AutoTuneController *m_autoTune = nullptr;
    DynoController *m_dyno = nullptr;
    DiagnosticsController *m_diagnostics = nullptr;
    LuaEditorController *m_luaEditor = nullptr;
    TuningViewEditorController *m_tuningViewEditor = nullptr;
    vl::project::TuneCompareModel *m_syncCompare = nullptr;
    vl::project::TuneCompareModel *m_importCompare = nullptr;
    vl::project::TuneCompareModel *m_tuneCompare = nullptr;
    QString m_compareUnitNote;
    FirmwareController *m_firmware = nullptr;
    ProjectSetupController *m_definitionRecovery = nullptr;
    TableEditorController *m_tableEditor = nullptr;
    CurveEditorController *m_curveEditor = nullptr;
    DialogController *m_dialogs = nullptr;

    bool m_signatureMismatchPending = false;
    QString m_expectedSignature;
    QString m_detectedSignature;
    quint64 m_connectionGeneration = 0;
    QHash<QString, double> m_playbackValues;
    bool m_canScanActive = false;
    QVariantList m_discoveredCanDevices;
    QThread *m_commsThread = nullptr;
    CommsController *m_comms = nullptr;
    QTimer *m_liveStatsTimer = nullptr;
    // Writes the record of what the ECU acknowledged into a project whose
    // values are saved, once the acknowledgements settle.
    QTimer *m_ecuRecordSave = nullptr;
    QTimer *m_liveTickTimer = nullptr;
    QElapsedTimer m_lastLiveTick;
    // When the next live tick may go, from what the last ones took.
    LiveTickPace m_liveTickPace;
    int m_connectProgress = 0;
    QString m_connectMessage;
    bool m_connectOverlayVisible = false;
    bool m_powerCycleRequired = false;
    bool m_burnPending = false;
    // burnPending as the views last read it, at the last ecuStateChanged.
    bool m_burnDueShown = false;
    QTimer *m_burnDueCheck = nullptr;
    bool m_fastLinkOffer = false;
    bool m_fastLinkActive = false;
    bool m_fastLinkOfferDismissed = false;
    double m_lastEcuSeconds = 0;
    QString m_configError;
    int m_syncDiffCount = 0;
    QVariantList m_syncDiffs;
    bool m_syncPending = false;
    QString m_syncHeldNote;
    QString m_saveConflict;
    QStringList m_saveConflictFiles; // the files the question names
    bool m_reopeningForTheirs = false; // the next open saves nothing first
    QString m_unsavedAtClose;
    std::function<void()> m_leaveStep; // the step waiting for unsavedAtClose's answer
    bool m_leaveAnswered = false;       // while that step runs on: it saves nothing first
    bool m_quitSettled = false; // the window's close was answered for: it and the quit save nothing more
    bool m_quitSaved = false;   // the window's close saved all: the quit saves again only what changed since
    QString m_leaveNote;                // why the step's save failed, told with its own status
    QString m_keptAside;                // where a save the program made kept the unsaved tune
    QByteArray m_lastKeptText;          // the tune last kept aside, and where: never kept twice
    QString m_lastKeptPath;
    QString m_endCause;                 // why the program ends, where it was ended from outside
    QString m_lastEndNote;              // what the last run's end told, shown at start
    bool m_notKeptTellWaiting = false;  // tellNotKept runs when the step is over
    quint64 m_shownBeforeWrite = 0;     // the status line's count at the step's first write
    QString m_textViewKind;
    QVariantMap m_textViewParam;
    QList<TableEditorController *> m_tableEditors;
    // The history of the last editor of each table of the open project that
    // was released with steps in it, by table id, for the editor made next
    // for that table (a dialog made anew).
    QHash<QString, std::shared_ptr<TableHistory>> m_keptTableHistories;
    QPointer<TableEditorController> m_activeTableEditor;
    QString m_activeTableId;
    QList<CurveEditorController *> m_curveEditors;
    StatusLine m_statusLine;
    QString m_connectionStatus = QStringLiteral("Disconnected");
    QString m_ecuVersion = QStringLiteral("Not connected");
    QString m_viewKind = QStringLiteral("empty");
    QVariantMap m_viewParam;
    QVariantList m_mainMenu;
    QVariantList m_recentProjects;
    QStringList m_setAsideNotes; // not yet told
    QStringList m_unsavedNotes; // settings files not saved, not yet told
    bool m_started = false; // start() has shown the first view
    bool m_holdNotes = true; // while constructing and while a project opens
    bool m_tuneModified = false;
    bool m_lastRecordingSeen = false;
};
