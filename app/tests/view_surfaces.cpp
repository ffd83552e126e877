// The view-facing surface of the program's controllers, checked one way:
// each class's own properties (name, type, access, change signal) in
// declaration order, and its signals, slots and invokable methods with
// their result types, from the class's offset on. Shortened forms of a
// method are rows of their own. A renamed, retyped or added member that no
// table lists fails here before it can silently break a view or the
// self-test. Members that were added on purpose beyond a class's base
// surface are listed once, in additions(). Each class prints
// "surfaces: <class> ok" when its table holds; what the members do is
// tested beside each class.

#include "appcontroller/AppController.h"
#include "appcontroller/livevalues/LiveExpression.h"
#include "appcontroller/menus/ProjectTreeModel.h"
#include "autotune/AutoTuneController.h"
#include "dashboard/DashboardController.h"
#include "dashboard/TuningViewEditorController.h"
#include "datalog/DatalogController.h"
#include "datalog/LiveGraphPlot.h"
#include "diagnostics/DiagnosticsController.h"
#include "diagnostics/PacketLogModel.h"
#include "dialogs/DialogController.h"
#include "dialogs/DialogSnapshot.h"
#include "dyno/DynoController.h"
#include "editors/CurveEditorController.h"
#include "editors/TableEditorController.h"
#include "editors/TableGridModel.h"
#include "firmware/FirmwareController.h"
#include "lua/LuaEditorController.h"
#include "project/TuneCompareModel.h"
#include "services/DiscordPresence.h"
#include "services/TelemetryController.h"
#include "services/UpdateController.h"
#include "session/CommsController.h"
#include "session/ProjectSetupController.h"
#include "plugins/PluginTuneAdapter.h"
#include "startup/ThemeController.h"
#include "toothlogger/ToothLoggerController.h"

#include "MetaObjectRows.h"

#include <QTest>

#include <cstdio>

namespace {

// The kinds of member a Surface lists separately. The order of the enumerators matters:
// mismatches() uses the numeric value as an index into its array of labels, where Property is 0
// and Invokable is 3. A new kind needs a label at the same position, a branch in actualRows(), a
// list in Surface and a pair in mismatches() that joins the two.
enum class Kind { Property, Signal, Slot, Invokable };

// One class with the rows it is expected to have. The struct is filled by position and its four
// lists share one type, so a slot list written in the signal position still compiles and shows up
// only as mismatches when the test runs. A list left as {} is a check too: PacketLogModel has no
// signals here, so one added to it would be reported as row 0 with an empty expected text.
struct Surface {
    // Not owned. It points at the static meta-object that moc generates for the class, which lasts
    // as long as the program, so a static table can keep the address. Reading it needs no
    // instance, so the test constructs none of the controllers.
    const QMetaObject *meta;
    // Probe shows how a declaration becomes a row: "int level READ level NOTIFY changed" reads
    // "level int r changed", and "QString extra READ extra CONSTANT" reads "extra QString c -".
    // The dash stands where there is no change signal, and a signal is written by name alone,
    // without parentheses. The whole text is compared, so making a property writable fails just as
    // renaming it does.
    QStringList properties; // "name type access notify"
    // Called signalRows because Qt defines the bare words signals and slots as macros, which would
    // break a field of that name. A signal that notifies properties appears in their rows as well:
    // in DiscordPresence, renaming changed() alters the rows of enabled and status and the
    // signal's own row, so one edit gives three problems.
    QStringList signalRows; // "returnType signature", as are the two below
    // Slots are kept apart from invokables even though a view can call both. Turning a slot into a
    // Q_INVOKABLE method moves its row from this list to the next one, so the change is reported
    // under both kinds until both lists are edited.
    QStringList slotRows;
    // A method with default arguments takes one row for each way it can be called, the longest
    // form first: "QVariantMap tuneFieldInfo(QString,bool)" is followed by "QVariantMap
    // tuneFieldInfo(QString)". Giving an existing parameter a default therefore adds a row, and
    // removing a default takes one away, although the method's name and types stay the same. The
    // same holds for slots, where queueChunkWrite fills four rows.
    QStringList invokables;
};

// The table of base surfaces, one entry for each class under test. surface_data() hands out
// positions in this list and surface() looks them up again, so both must see the same list in the
// same order. A class that has no entry here is not checked at all, even if additions() names it.
const QList<Surface> &surfaces()
{
    // Built once, on the first call, and constant afterwards. Within an entry the row order is
    // part of the check, because mismatches() compares by position: two neighbouring properties
    // swapped in the header give two problems, one for each position. New rows therefore go where
    // the member is declared, not at the end of the list. A member listed in additions() must not
    // be repeated here.
    static const QList<Surface> table{
        {&AppController::staticMetaObject,
         {"displayRevision int r displayValuesChanged", "unitsRevision int r projectChanged", "hasProject bool r projectChanged",
          "projectName QString r projectChanged", "projectInfo QString r projectChanged",
          "projectVersion QString r projectChanged", "windowTitle QString r projectChanged",
          "ecuVersion QString r connectionChanged", "connectionStatus QString r connectionChanged",
          "workOffline bool rw connectionChanged", "statusMessage QString r statusMessageChanged",
          "viewKind QString r currentViewChanged", "viewParam QVariantMap r currentViewChanged",
          "mainMenu QVariantList r menusChanged", "menuShortcuts QVariantMap r menusChanged",
          "recentProjects QVariantList r recentProjectsChanged", "searchResults QVariantList r searchResultsChanged",
          "searchText QString rw searchResultsChanged", "navigationMode int rw settingsChanged",
          "autoHideProjectExplorer bool rw settingsChanged", "autoOpenLastProject bool rw settingsChanged",
          "maximizeOnLaunch bool rw settingsChanged", "tableFontLimit int rw settingsChanged",
          "showDisabledMenus bool rw settingsChanged", "showEnableConditionTooltips bool rw settingsChanged",
          "explorerPaneWidth double rw settingsChanged", "usePopoutsOnly bool rw settingsChanged",
          "textViewKind QString r textViewChanged", "textViewParam QVariantMap r textViewChanged",
          "projectTree ProjectTreeModel* c -", "dashboard DashboardController* c -", "datalog DatalogController* c -",
          "toothLogger ToothLoggerController* c -", "dyno DynoController* c -", "autoTune AutoTuneController* c -",
          "diagnostics DiagnosticsController* c -", "luaEditor LuaEditorController* c -",
          "tuningViewEditor TuningViewEditorController* c -", "syncCompare vl::project::TuneCompareModel* c -",
          "importCompare vl::project::TuneCompareModel* c -", "tuneCompare vl::project::TuneCompareModel* c -",
          "firmware FirmwareController* c -", "tableEditor TableEditorController* c -",
          "curveEditor CurveEditorController* c -", "dialogs DialogController* c -",
          "contextHelp QString r contextHelpChanged", "tuneModified bool r projectChanged",
          "connectProgress int r connectProgressChanged", "connectMessage QString r connectProgressChanged",
          "connectOverlayVisible bool r connectProgressChanged", "powerCycleRequired bool r ecuStateChanged",
          "configError QString r ecuStateChanged", "fastLinkOffer bool r ecuStateChanged",
          "fastLinkActive bool r ecuStateChanged", "canBurn bool r ecuStateChanged",
          "burnPending bool r ecuStateChanged", "syncDiffCount int r syncStateChanged",
          "syncDiffs QVariantList r syncStateChanged", "syncPending bool r syncStateChanged",
          "syncHeldNote QString r syncStateChanged",
          "signatureMismatchPending bool rw signatureMismatchChanged",
          "expectedSignature QString rw signatureMismatchChanged",
          "detectedSignature QString rw signatureMismatchChanged", "definitionRecovery ProjectSetupController* c -",
          "messagesPerSecond double r liveStatsChanged", "fastLinkRatio double r liveStatsChanged",
          "engineOn bool r engineOnChanged", "canScanActive bool rw canDevicesChanged"},
         {"void featureUsed(QString)", "void telemetryEcu(QString,QString,QString)", "void displayValuesChanged()",
          "void engineOnChanged()", "void projectChanged()", "void projectContextChanged(QString)",
          "void connectionChanged()", "void statusMessageChanged()", "void currentViewChanged()",
          "void menusChanged()", "void recentProjectsChanged()", "void searchResultsChanged()",
          "void settingsChanged()", "void canDevicesChanged()", "void contextHelpChanged()",
          "void ecuDetectionFinished(QVariantList)", "void uiCommandRequested(QString)",
          "void connectProgressChanged()", "void ecuStateChanged()", "void controllerClockRead(bool,double,QString)",
          "void controllerClockSet(bool,QString)", "void syncStateChanged()", "void liveDataChanged()",
          "void liveStatsChanged()", "void ecuDetectionProgress(QString)", "void errorOccurred(QString,QString)",
          "void signatureMismatchChanged()", "void textViewChanged()", "void popoutRequested(QString,QVariantMap)",
          "void popoutsCloseRequested()"},
         {},
         {"void clearTextView()", "void showView(QString)", "void setStatusMessage(QString)",
          "QVariantList memoryMap()", "QString memoryAddressReport()", "QString rawBytes(int,int,int)",
          "QVariantMap previewRawBytes(int,int,int,QString)", "QVariantMap overwriteRawBytes(int,int,int,QString)",
          "void start()", "bool openProject(QString)",
          "bool createProject(QString,QString,QString,QString,QVariantMap,QVariantMap)",
          "bool createProject(QString,QString,QString,QString,QVariantMap)", "void saveProject()",
          "void closeProject()", "void completeFirstRun(bool)", "bool firstRunComplete()",
          "QString defaultProjectsDir()", "QString projectSetupError(QString,QString)", "QString demoDefinitionPath()",
          "QString localFilePath(QString)", "QVariantMap projectSettings()", "QVariantMap lastSession(QString)",
          "QString projectValue(QString)", "void setProjectValue(QString,QString)",
          "void applyProjectSettings(QVariantMap)", "QString tuneNotes()", "void saveTuneNotes(QString)",
          "QVariantList restorePoints()", "bool createRestorePoint(QString)", "void deleteRestorePoint(QString)",
          "bool restoreFromPoint(QString)", "QVariantMap previewMsqImport(QString)",
          "bool applyMsqImport(QString,QStringList,bool)", "bool exportMsqFile(QString)",
          "QVariantList compareSources()", "QString compareTuneSources(QString,QString)", "void burn()",
          "void resolveSync(int)", "void keepMismatchedProjectOffline()", "void dismissPowerCycleWarning()",
          "void enableFastLink()", "void dismissFastLinkOffer()", "void dismissConfigError()",
          "void sendControllerCommand(QString)", "void readControllerClock()", "void setControllerClockToNow()",
          "QString defaultDatalogPath()", "void navigate(QString)", "void runCommand(QString)",
          "QString setMenuShortcut(QString,QString)", "QString keySequenceText(int,int)",
          "void navigateToSearchResult(QVariantMap)", "void showHelpForAction(QString)",
          "QString editTuningViewLayout(int)", "QVariantList dashActions()", "bool runDashAction(QString)",
          "double liveValue(QString)", "QVariantList liveValues(QStringList)", "bool isPlainChannel(QString)",
          "QString liveValueNote(QString)",
          "QObject* liveChannel(QString)", "QObject* liveExpression(QString)", "double dialogExpression(QString)",
          "bool engineRunning()", "QVariantMap stdInjectionState(QString)",
          "QString setStdEngineReqFuel(QString,double,bool)", "QString setStdSquirts(QString,int,bool)",
          "QVariantMap stdCalculatorDefaults()", "QString applyStdCalculator(QString,QVariantMap,bool)",
          "QString setStdTpsCalibration(double,double,double)", "QString stepStdField(QString,int)",
          "QVariantMap arrayElementInfo(QString,int)", "bool setArrayElement(QString,int,double)",
          "QVariantMap tuneFieldInfo(QString,bool)", "QVariantMap tuneFieldInfo(QString)",
          "bool setTuneFieldValue(QString,double)", "bool setTuneFieldString(QString,QString)",
          "bool applySettingOption(QVariantList)", "QVariantMap tableData(QString)", "QVariantMap curveData(QString)",
          "QStringList dialogIds()", "QStringList outputChannelNames()", "QStringList tableIds()",
          "QStringList curveIds()", "QVariantMap tableOrientation()", "void setTableOrientation(bool,bool,bool)",
          "void setXBinsBottom(bool)", "void setTableTheme(QString)", "QString displayText(QString,int)",
          "QString displayText(QString)", "QString indicatorText(QVariantMap,int)",
          "QString indicatorText(QVariantMap)", "QVariantList liveGraphLines(QStringList)",
          "QObject* createTableEditor(QString)", "QObject* createCurveEditor(QString)", "void releaseEditor(QObject*)",
          "QVariantMap connectionSettings()", "void applyConnectionSettings(QVariantMap)",
          "QStringList availableSerialPorts()", "QVariantList j2534Devices()", "void detectSerialEcus()",
          "QString replaceMismatchedDefinition(QString)", "QString changeProjectDefinition(QString)",
          "QString saveTuningViews()", "QVariantList configurationSettings(QString)",
          "QVariantList configurationSettings()", "QString applyConfigurationSettings(QVariantMap)",
          "QVariantMap inspectProjectIni(QString)", "QVariantList projectDatalogs()",
          "QVariantMap exportForDiscord(QString,QStringList)", "bool importSharedProject(QString,QString)",
          "bool importSharedProject(QString)", "QVariantList customChannels()", "QVariantMap customChannelDefaults()",
          "QVariantMap customChannelSymbols()", "QVariantMap validateCustomChannel(QString,QVariantMap)",
          "QVariantMap saveCustomChannel(QString,QVariantMap)", "QVariantMap removeCustomChannel(QString)",
          "QVariantMap logFieldData(QVariantMap)", "bool setLogFields(QVariantMap,QStringList)",
          "bool setLogFieldSelected(QVariantMap,QString,bool)", "QVariantList canDevices(bool)",
          "QVariantList canDevices()", "void scanCanDevices()", "bool configureCanDevice(int,QString)",
          "QVariantList controllerChannels(int)", "QVariantList controllerChannels()",
          "bool selectDialogChannel(QVariantMap,QString)", "QVariantMap portEditorData(int)",
          "bool setPortValue(int,int,QString,QVariant)", "QVariantList widgetListSources(bool)",
          "QVariant widgetListValue(QVariantMap,int)", "QVariant widgetListValue(QVariantMap)"}},
        {&ThemeController::staticMetaObject,
         {"themeName QString rw themeChanged", "availableThemes QStringList c -",
          "accentOverride QString rw themeChanged", "isDark bool r themeChanged",
          "appBackground QColor r themeChanged", "panelBackground QColor r themeChanged",
          "cardBackground QColor r themeChanged", "surfaceBackground QColor r themeChanged",
          "comboBackground QColor r themeChanged", "border QColor r themeChanged", "borderLight QColor r themeChanged",
          "textPrimary QColor r themeChanged", "textSecondary QColor r themeChanged",
          "textMuted QColor r themeChanged", "textOnAccent QColor r themeChanged", "accent QColor r themeChanged",
          "accentAlt QColor r themeChanged", "accentCyan QColor r themeChanged", "success QColor c -",
          "error QColor c -", "warning QColor c -", "uiScale double rw metricsChanged", "padXs int r metricsChanged",
          "padS int r metricsChanged", "pad int r metricsChanged", "padL int r metricsChanged",
          "padXl int r metricsChanged", "fontSmall int r metricsChanged", "fontBase int r metricsChanged",
          "fontLarge int r metricsChanged", "fontTitle int r metricsChanged", "controlHeight int r metricsChanged",
          "radius int r metricsChanged"},
         {"void themeChanged()", "void metricsChanged()"},
         {},
         {}},
        {&DiscordPresence::staticMetaObject,
         {"enabled bool rw changed", "status QString r changed"},
         {"void changed()"},
         {"void start()", "void update(QString,bool)", "void shutdown()", "void connectSocket()",
          "void sendPresence(bool)", "void writeFrame(uint,QByteArray)", "void readFrames()"},
         {}},
        {&TelemetryController::staticMetaObject,
         {"installationId QString c -", "status QString r changed"},
         {"void changed()"},
         {"void startSession()", "void endSession()", "void tickActivity()", "void setActive(bool)",
          "void recordFeature(QString)", "void recordEcu(QString,QString,QString)", "void flush()",
          "void queueSession()", "void sendNext()", "void save()"},
         {}},
        {&UpdateController::staticMetaObject,
         {"feed QString rw changed", "autoCheck bool rw changed", "autoInstall bool rw changed", "busy bool r changed",
          "available bool r changed", "downloaded bool r changed", "installed bool r changed",
          "version QString r changed", "status QString r changed", "targetVersion QString r changed",
          "notificationVisible bool r changed", "installOnClose bool r changed", "installRequested bool r changed"},
         {"void changed()", "void closeRequested()"},
         {},
         {"void check()", "void download()", "void install()", "void scheduleOnClose()", "void dismissNotification()",
          "bool canClose()", "bool prepareClose()"}},
        {&ProjectSetupController::staticMetaObject,
         {"busy bool r changed", "signature QString r changed", "status QString r changed",
          "definitionPath QString r changed", "downloadAvailable bool r changed"},
         {"void changed()"},
         {},
         {"void reset()", "void cancel()", "void identify(QVariantMap)", "void findDefinition()",
          "QString cacheDefinition(QString)", "bool matchesDefinition(QString)", "void downloadDefinition()"}},
        {&ProjectTreeModel::staticMetaObject,
         {"filterText QString rw filterTextChanged"},
         {"void filterTextChanged()", "void treeRebuilt()"},
         {},
         {}},
        {&LiveExpression::staticMetaObject,
         {"value double r valueChanged", "expression QString c -"},
         {"void valueChanged()"},
         {},
         {}},
        {&DiagnosticsController::staticMetaObject,
         {"consoleText QString r consoleChanged", "commandHistory QStringList r historyChanged",
          "packetModel PacketLogModel* c -", "proxyRunning bool r proxyChanged", "proxyClient bool r proxyChanged",
          "proxyPending bool r proxyChanged", "proxyPort int r proxyChanged", "proxyStatus QString r proxyChanged",
          "packetStats QString r packetStatsChanged"},
         {"void consoleChanged()", "void historyChanged()", "void proxyChanged()", "void packetStatsChanged()",
          "void consoleOpenRequested(bool)", "void commandRequested(QString)", "void proxyStartRequested(int,bool)",
          "void proxyStopRequested()"},
         {"void consoleReceived(QString)", "void commandResult(QString,bool,QString)",
          "void proxyState(bool,bool,int,QString)", "void appendPackets(QVariantList,qlonglong,qlonglong,int)"},
         {"void setConsoleOpen(bool)", "void sendCommand(QString)", "void clearConsole()", "void startProxy(int,bool)",
          "void stopProxy()", "void clearPackets()", "bool saveConsole(QString)", "bool savePackets(QString)"}},
        {&PacketLogModel::staticMetaObject,
         {},
         {},
         {},
         {"QString details(int)"}},
        {&LuaEditorController::staticMetaObject,
         {"text QString rw textChanged", "status QString r stateChanged", "languageStatus QString r languageChanged",
          "languageReady bool r languageChanged", "available bool r stateChanged", "modified bool r stateChanged",
          "busy bool r stateChanged", "capacity int r stateChanged", "usedBytes int r stateChanged",
          "remainingBytes int r stateChanged", "validationError QString r stateChanged",
          "completions QVariantList r completionsChanged", "diagnostics QVariantList r diagnosticsChanged",
          "help QString r helpChanged"},
         {"void textChanged()", "void stateChanged()", "void languageChanged()", "void completionsChanged()",
          "void diagnosticsChanged()", "void helpChanged()", "void uploadRequested(int,int,QByteArray)"},
         {"void transferFinished(bool,QString)", "void transferProgress(int,int)"},
         {"void open()", "void reload()", "void saveToTune()", "void sendToEcu()", "bool loadFile(QString)",
          "bool saveFile(QString)", "void attachDocument(QQuickTextDocument*)", "void requestCompletion(int)",
          "void requestHelp(int)", "QVariantMap completionEdit(int)", "int applyCompletion(int)",
          "void dismissCompletion()", "void restartLanguageServer()"}},
        {&FirmwareController::staticMetaObject,
         {"busy bool r changed", "operationActive bool r changed", "prepared bool r changed",
          "status QString r changed", "stage QString r changed", "log QString r changed", "progress double r changed",
          "packageSummary QString r changed", "currentSignature QString r changed",
          "backupDirectory QString r changed", "boards QVariantList r changed", "devices QVariantList r changed",
          "serialPorts QVariantList r changed", "serialIndex int r changed", "targetBoard QString r changed",
          "dfuChip QString r changed", "boardChoices QVariantList r changed", "suggestedBoard int r changed",
          "targetSource QString r changed", "usbAccessMissing bool r changed", "usbAccessCommand QString c -"},
         {"void changed()", "void prepareRequested(QString,bool,bool)", "void flashEnded(QString)"},
         {"void preparedForFlash(bool,QString)"},
         {"void loadFiles(QString,QString)", "void loadBundle(QString)", "void fetchCatalog()",
          "void downloadBundle(int)", "void scanDevices()", "void scanSerialPorts()", "void selectSerialPort(int)",
          "QString chipToConfirm(bool,bool)", "QString chipConfirmationText(bool,bool)",
          "void start(bool,bool,bool,bool,QString,QString)", "void start(bool,bool,bool,bool,QString)",
          "void reconnect()", "void setupUsbAccess()",
          "void copyText(QString)"}},
        {&TuningViewEditorController::staticMetaObject,
         {"rows QVariantList r changed", "modified bool r changed"},
         {"void changed()"},
         {},
         {"QString load()", "void setTitle(int,QString)", "void setCondition(int,QString)", "void move(int,int)",
          "void remove(int)", "QString addFromFile(QString)", "QString addFromPage(QString)",
          "QString editLayout(int)", "QVariantList pages()", "QString preview(int)"}},
        {&PluginTuneAdapter::staticMetaObject,
         {"editable bool r changed", "burnRequested bool r changed"},
         {"void changed()"},
         {},
         {"void copyText(QString)", "QString pasteText()", "QVariantMap sample(QObject*,QString)",
          "bool allowed(QObject*,int)", "void releaseEditor(QObject*)", "QObject* editor(QObject*,QString,bool)",
          "QVariantMap field(QObject*,QString)", "QString setField(QObject*,QString,double,double)",
          "void confirmBurn(bool)"}},
        {&DialogController::staticMetaObject,
         {},
         {},
         {},
         {"QVariantMap buildDialog(QString)"}},
        {&DialogSnapshot::staticMetaObject,
         {"enabledRevision int r enabledChanged"},
         {"void nodeChanged()", "void enabledChanged()"},
         {},
         {"bool refresh(DialogController*,QString,bool)", "bool refresh(DialogController*,QString)",
          "QVariantMap node()", "bool liveDependent()", "bool isEnabled(QString)"}},
        {&CommsController::staticMetaObject,
         {},
         {"void pluginTuneVerified(qulonglong,bool,QString)", "void firmwarePrepared(bool,QString)",
          "void luaTransferFinished(bool,QString)", "void luaTransferProgress(int,int)",
          "void consoleCommandResult(QString,bool,QString)", "void packetSnifferState(bool,bool,int,QString)",
          "void packetSnifferBatch(QVariantList,qlonglong,qlonglong,int)", "void toothFrame(QString,QByteArray)",
          "void toothCaptureChanged(bool,QString)", "void loggedBatch(DatalogStreamBatch)",
          "void loggingChanged(bool,QString,qlonglong,double,QString)", "void statusChanged(QString)",
          "void progressChanged(int,QString,bool)", "void ecuInfoChanged(QString)",
          "void telemetryEcu(QString,QString,QString)",
          "void syncRequired(int,QVariantList,std::shared_ptr<vl::tune::Tune>,std::shared_ptr<vl::tune::Tune>)",
          "void useEcuTune(std::shared_ptr<vl::tune::Tune>,qulonglong)",
          "void ecuPageRefreshed(int,QByteArray,qulonglong)", "void ecuError(QString,QString)",
          "void rtcRead(bool,QDateTime,QString)", "void rtcSetDone(bool,QString)",
          "void signatureMismatch(QString,QString,qulonglong)", "void configErrorDetected(QString,qulonglong)",
          "void dataTick()", "void autoTuneSample(QHash<QString,double>,double)", "void consoleText(QString)",
          "void burnFinished(bool,QString,qulonglong)", "void burnPendingChanged(bool)",
          "void canScanFinished(QVariantList)", "void fastLinkOffered()", "void fastLinkChanged(bool)"},
         {"void verifyPluginTune(qulonglong,QMap<int,QByteArray>)", "void prepareFirmwareUpdate(QString,bool,bool)",
          "void uploadLuaScript(int,int,QByteArray)", "void setConsoleOpen(bool)", "void sendConsoleCommand(QString)",
          "void startPacketSniffer(int,bool)", "void stopPacketSniffer()",
          "void startToothCapture(vl::ini::IniLoggerDefinition,int)",
          "void startToothCapture(vl::ini::IniLoggerDefinition)", "void stopToothCapture()",
          "void startLogging(QString,int,QStringList)", "void stopLogging()", "void addLogMarker(QString)",
          "void configureProject(const vl::ini::IniFile*,std::shared_ptr<vl::tune::Tune>,vl::project::ConnectionSettings,bool,qulonglong)",
          "void configureProject(const vl::ini::IniFile*,std::shared_ptr<vl::tune::Tune>,vl::project::ConnectionSettings,bool)",
          "void updateTuneSnapshot(std::shared_ptr<vl::tune::Tune>)",
          "void updateSettings(vl::project::ConnectionSettings,bool)", "void shutdown()",
          "void pauseDefinitionUpdates()", "void resumeDefinitionUpdates()", "void requestBurn()",
          "void requestSendCommand(QString)", "void requestRtcRead()", "void requestRtcSet(QDateTime)",
          "void requestCanScan()", "void queueChunkWrite(QByteArray,int,int,QByteArray)",
          "void queueChunkWrite(QByteArray,int,int)", "void queueChunkWrite(QByteArray,int)",
          "void queueChunkWrite(QByteArray)", "void queueTextCommand(QString)", "void setConsolePollEnabled(bool)",
          "void resolveSync(int)", "void retryFastLink()", "void consoleTick()", "void toothCaptureTick()",
          "void monitorTick()", "void pollTick()", "void canScanStep()"},
         {}},
        {&TableGridModel::staticMetaObject, {"traceRoles QList<int> c -"}, {}, {}, {}},
        {&TableEditorController::staticMetaObject,
         {"tableId QString r tableChanged", "title QString r tableChanged", "xLabel QString r tableChanged",
          "yLabel QString r tableChanged", "zUnits QString r tableChanged", "model TableGridModel* c -",
          "hasTable bool r tableChanged", "cursorRow int r selectionChanged", "cursorCol int r selectionChanged",
          "traceRow int r traceChanged", "traceCol int r traceChanged", "traceRowPosition double r traceChanged",
          "traceColPosition double r traceChanged", "canUndo bool r undoChanged", "canRedo bool r undoChanged",
          "colormapNames QStringList r colormapChanged", "colormapName QString rw colormapChanged",
          "fontColor QString r colormapChanged", "selectionSummary QString r selectionSummaryChanged",
          "colorByValue bool rw colormapChanged", "defaultIncrement double r tableChanged",
          "digitCount int r tableChanged", "smartTune bool rw smartTuneChanged",
          "trailSeconds double rw trailSecondsChanged"},
         {"void tableChanged()", "void selectionChanged()", "void traceChanged()", "void trailChanged()",
          "void smartTuneChanged()", "void trailSecondsChanged()", "void undoChanged()", "void colormapChanged()"},
         {},
         {"QVariantList traceTrail()", "bool load(QString)", "void unload()", "void selectCell(int,int,bool)",
          "void toggleCell(int,int)", "void selectCells(QVariantList,int)", "void selectAll()",
          "void moveCursor(int,int,bool)", "bool isSelected(int,int)", "bool commitCellText(int,int,QString)",
          "QString cellEditText(int,int)", "void setSelectedValue(double)", "void addToSelected(double)",
          "void beginDragAdjust()", "void dragAdjust(double)", "void scaleSelected(double)",
          "void interpolateSelected()", "void interpolateHorizontal()", "void interpolateVertical()",
          "void smoothSelected()", "void scaleAllZ(double)", "void revertSelected()", "void fillUpAndRight()",
          "void copySelection()", "void pasteAtCursor()", "void pasteSpecial(QString)", "bool exportTable(QString)",
          "bool importTable(QString)", "void undo()", "void redo()", "void setTraceValues(double,double)",
          "QString xChannel()", "QString yChannel()", "QVariantMap surfaceData()", "QVariantMap rebinData()",
          "QVariantMap rebinPreview(QVariantList,QVariantList,bool)", "QString rebin(QVariantList,QVariantList,bool)",
          "QVariantMap generatePreview(QString,QVariantMap)", "bool applyGeneratedTable(QVariantMap)",
          "QColor heatColor(double,double,double)", "QString displayText(int,int)", "QColor cellColor(int,int)",
          "bool isEditable(int,int)", "bool isEdited(int,int)", "int editDirection(int,int)"}},
        {&CurveEditorController::staticMetaObject,
         {"curveId QString r curveChanged", "title QString r curveChanged", "xLabel QString r curveChanged",
          "yLabel QString r curveChanged", "hasCurve bool r curveChanged", "xValues QVariantList r valuesChanged",
          "yValues QVariantList r valuesChanged", "pointCount int r valuesChanged", "xDigits int r curveChanged",
          "yDigits int r curveChanged", "xReadOnly bool r curveChanged", "yMin double r curveChanged",
          "yMax double r curveChanged", "canUndo bool r undoChanged", "canRedo bool r undoChanged",
          "xChannel QString r curveChanged", "gauge QString r curveChanged", "lineCount int r curveChanged",
          "lineLabels QStringList r curveChanged", "lineValues QVariantList r valuesChanged",
          "activeLine int rw activeLineChanged"},
         {"void curveChanged()", "void valuesChanged()", "void undoChanged()", "void activeLineChanged()"},
         {},
         {"bool load(QString)", "void unload()", "bool setXValue(int,double)", "bool setYValue(int,double)",
          "bool setValues(int,int,QVariantList)", "void beginDrag()", "void dragY(int,double)", "void endDrag()",
          "void undo()", "void redo()"}},
        {&DashboardController::staticMetaObject,
         {"pages QVariantList r layoutChanged", "activePageIndex int rw layoutChanged",
          "widgets QVariantList r widgetsChanged", "editMode bool rw editModeChanged",
          "canvasWidth double r layoutChanged", "canvasHeight double r layoutChanged",
          "backgroundImage QString r layoutChanged", "backgroundColor QString r layoutChanged",
          "backgroundStretchMode int r layoutChanged", "dashMode bool r layoutChanged",
          "backgroundEnabled bool r layoutChanged", "canPaste bool r clipboardChanged",
          "hasLayout bool r layoutChanged", "transferError QString r transferErrorChanged",
          "textViewArea QVariantMap r layoutChanged", "refusal QString r refusalChanged"},
         {"void transferErrorChanged()", "void clipboardChanged()", "void layoutChanged()", "void widgetsChanged()",
          "void editModeChanged()", "void refusalChanged()"},
         {},
         {"void moveWidget(QString,double,double)", "void moveWidgets(QStringList,double,double)",
          "void resizeWidget(QString,double,double)", "void removeWidget(QString)",
          "void setWidgetLocked(QString,bool)", "void bringToFront(QString)", "void sendToBack(QString)",
          "QString addWidget(QString,QString)", "QVariantMap widgetById(QString)",
          "QVariantList predefinedGaugeCategories()", "QVariantList predefinedIndicators()",
          "bool applyPredefinedIndicator(QString,QString)", "bool applyPredefinedGauge(QString,QString)",
          "QVariantMap iniGaugeWidget(QString)", "bool applyWidgetProperties(QString,QVariantMap)",
          "bool copyWidgets(QStringList)", "QStringList pasteWidgets()", "void removeWidgets(QStringList)",
          "void moveWidgetsLayer(QStringList,QString)", "void addPage(QString)", "void removePage(int)",
          "void renamePage(int,QString)", "QVariantMap pageProperties(int)",
          "bool applyPageProperties(QString,QVariantMap)", "void setTextViewArea(double,double,double,double)",
          "void saveLayout()", "void resetToDefaultLayout()",
          "QVariantMap indicatorState(QVariantList,double,QString)", "QString bitStringText(QString,int)",
          "QString resolveAssetPath(QString)", "QUrl assetUrl(QString)", "QVariantMap pictureLoad(QString,double,double,double,int)",
          "bool playsAnimated(QString,double,double)", "QString pictureProblem(QString)", "bool isOutsideAsset(QString)",
          "QString adoptAsset(QString)", "QVariantList exportPages(QString)",
          "QVariantMap inspectDashboard(QString)", "bool exportDashboard(QString,QString,QString)",
          "bool exportDashboard(QString,QString)", "bool importDashboard(QString,QString,bool,int)",
          "bool importDashboard(QString,QString,bool)", "bool importDashboard(QString,QString)",
          "void dismissRefusal()"}},
        {&DatalogController::staticMetaObject,
         {"busy bool r dataChanged", "hasLog bool r dataChanged", "filePath QString r dataChanged",
          "error QString r errorChanged", "fields QVariantList r fieldsChanged", "markers QVariantList r dataChanged",
          "recordCount int r dataChanged", "duration double r dataChanged", "viewStart double r rangeChanged",
          "viewEnd double r rangeChanged", "cursorA double r cursorChanged", "cursorB double r cursorChanged",
          "playing bool r playbackChanged", "speed double rw playbackChanged", "recording bool r recordingChanged",
          "recordingPath QString r recordingChanged", "recordedSamples qlonglong r recordingChanged",
          "recordedSeconds double r recordingChanged", "followLive bool rw rangeChanged", "liveLog bool r dataChanged",
          "firstTime double r dataChanged", "tabs QVariantList r tabsChanged", "currentTab int r tabsChanged",
          "presets QStringList r fieldsChanged", "playbackToDash bool rw cursorChanged",
          "reviewingLog bool r cursorChanged", "dashboardPlayback bool r cursorChanged"},
         {"void dataChanged()", "void fieldsChanged()", "void errorChanged()", "void rangeChanged()",
          "void cursorChanged()", "void playbackChanged()", "void recordingChanged()", "void selectionChanged()",
          "void tabsChanged()", "void startRequested(QString,int,QStringList)", "void stopRequested()",
          "void markerRequested(QString)"},
         {},
         {"void openLog(QString)", "void selectTab(int)", "void closeTab(int)", "void closeLog()",
          "void setRange(double,double)", "void fit()", "void zoom(double,double)", "void pan(double)",
          "void seek(double,bool)", "void seek(double)", "void step(int)", "void setPlaying(bool)",
          "void setFollowLive(bool)", "void resumeRealtime()", "QString valueText(int,double)",
          "QString deltaText(int)", "double valueForChannel(QString)", "int graphSlot(int,int)",
          "bool setGraphSlot(int,int,int)", "int graphForField(int)", "bool assignField(int,int)",
          "QVariantMap axisOptions(int,int)", "bool setAxisOptions(int,int,QVariantMap)",
          "QVariantList graphData(int,int)", "void applyPreset(int)", "void addMathChannel(QString,QString,QString)",
          "void startRecording(QString,int,QStringList)", "void startRecording(QString,int)",
          "void startRecording(QString)", "void stopRecording()", "void addMarker(QString)",
          "QVariantMap preference(QString)", "void setPreference(QString,QVariantMap)"}},
        {&LiveGraphPlot::staticMetaObject,
         {"viewEnd double rw viewEndChanged", "windowMs double rw windowMsChanged",
          "historyMs double rw historyChanged", "sampleLimit int rw historyChanged",
          "lines QVariantList rw linesChanged", "ranges QVariantList r rangesChanged",
          "pendingGap bool rw pendingGapChanged", "colors QVariantList rw colorsChanged",
          "selectedLine int rw selectedLineChanged"},
         {"void viewEndChanged()", "void windowMsChanged()", "void historyChanged()", "void rangesChanged()",
          "void colorsChanged()", "void selectedLineChanged()", "void linesChanged()", "void pendingGapChanged()"},
         {},
         {"bool appendSample(double,QVariantList)", "void reset()", "int sampleCount()", "double firstTime()",
          "double latestTime()", "QVariant valueAt(int,double)", "QVariantMap seen(int)", "QVariantList history()",
          "int fullRedraws()"}},
        {&AutoTuneController::staticMetaObject,
         {"config QVariantMap r configChanged", "tables QStringList r configChanged",
          "channels QStringList r configChanged", "filters QVariantList r configChanged",
          "state QVariantMap r changed", "grid QVariantMap r gridChanged", "status QString r changed",
          "active bool r changed", "paused bool r changed", "replaying bool r changed", "canUndo bool r changed",
          "editor TableEditorController* c -", "mode int r changed", "resistancePresets QStringList r configChanged"},
         {"void changed()", "void gridChanged()", "void configChanged()"},
         {},
         {"bool setConfig(QString,QVariant)", "void setFilters(QVariantList)", "void resetFilters()",
          "void applyResistancePreset(int)", "void start()", "void stop()", "void togglePause()", "void reset()",
          "void resetDelay()", "void undo()", "void setMode(int)", "bool editCell(int,int,double)",
          "bool editRegion(int,int,int,int,double,QString)", "void copyRegion(int,int,int,int)",
          "bool pasteRegion(int,int)", "bool replayLog(QString)", "void save()"}},
        {&DynoController::staticMetaObject,
         {"fields QVariantList r settingsChanged", "settings QVariantMap r settingsChanged",
          "runs QVariantList r runsChanged", "channels QStringList r runsChanged",
          "livePoints QVariantList r liveChanged", "live bool r stateChanged", "busy bool r stateChanged",
          "status QString r stateChanged", "detail QString r stateChanged", "correctionText QString r settingsChanged",
          "powerUnit QString r settingsChanged", "torqueUnit QString r settingsChanged", "dynoTypes QStringList c -"},
         {"void settingsChanged()", "void runsChanged()", "void liveChanged()", "void stateChanged()"},
         {},
         {"bool setSetting(QString,QVariant)", "void resetSettings()", "bool openLog(QString)",
          "void setRunVisible(int,bool)", "void setRunRange(int,double,double)", "void removeRun(int)",
          "void clearRuns()"}},
        {&ToothLoggerController::staticMetaObject,
         {"capturing bool r stateChanged", "pending bool r stateChanged", "status QString r stateChanged",
          "frameCount int r frameChanged", "currentIndex int r frameChanged", "droppedFrames int r frameChanged",
          "followLive bool rw frameChanged", "spanUs double r frameChanged", "entries QVariantList r frameChanged",
          "analysis QVariantMap r frameChanged", "modes QVariantList r modeChanged", "modeIndex int r modeChanged",
          "intervalMode bool r modeChanged", "channels QVariantList r modeChanged",
          "intervals QVariantList r frameChanged", "intervalStats QVariantMap r frameChanged",
          "readRateMs int rw stateChanged", "usesReadRate bool r modeChanged", "csvMode bool r modeChanged",
          "columns QVariantList r modeChanged", "rows QVariantList r frameChanged",
          "captureToFile bool rw stateChanged", "captureFile QString rw stateChanged"},
         {"void startRequested(vl::ini::IniLoggerDefinition,int)", "void stopRequested()", "void stateChanged()",
          "void frameChanged()", "void modeChanged()"},
         {"void captureState(bool,QString)", "void receiveFrame(QByteArray)",
          "void receiveLoggerFrame(QString,QByteArray)"},
         {"void selectMode(int)", "void start()", "void stop()", "void clear()", "void selectFrame(int)",
          "QString pulseAt(int,double)", "QString saveCapture(QString)", "QString openCapture(QString)"}},
        {&vl::project::TuneCompareModel::staticMetaObject,
         {"ready bool r changed", "aLabel QString r changed", "bLabel QString r changed", "fieldCount int r changed",
          "arrayCount int r changed", "itemCount int r changed", "outsideCount int r changed",
          "menus QVariantList r changed", "changedFields QStringList r changed"},
         {"void changed()"},
         {},
         {"QVariantMap item(QString)"}},
    };
    // Returned by reference to the static list, so a reference to an entry, such as the one
    // surface() keeps while it runs, stays valid.
    return table;
}

// One extra member that a class is allowed to have, and also required to have. All three fields
// must agree with the class before the row counts: the class name and the kind choose where to
// look, and the text must then equal an actual row exactly.
struct Addition {
    // The bare class name without its namespace, since mismatches() cuts the meta-object's name
    // down to its last part before comparing. A class in a namespace, such as
    // vl::project::TuneCompareModel, would be written "TuneCompareModel". A name that equals no
    // tested class makes the row match nothing: it then neither allows a member nor gets reported
    // as gone.
    const char *className;
    // Needed beside the row text because the same text can belong to different kinds. "void
    // allowProxyPeer(QString,bool)" is an invokable of DiagnosticsController and a slot of
    // CommsController, and each is looked for only among the rows of its own kind.
    Kind kind;
    // Written in the same form as the rows of Surface for that kind. If the member is later
    // retyped, say "double nowMs()" becomes one that returns int, the old text is reported as gone
    // and the new row, which nothing removes any more, is reported as a mismatch as well. Both
    // messages go away once this text is updated.
    QString row;
};

// Members added on purpose to a class beyond its base surface, one row each.
// A member here must exist; one that exists and is neither here nor in its
// class's table fails.
const QList<Addition> &additions()
{
    // The order of these rows has no effect, because mismatches() removes them by text, wherever
    // the member is declared in its class. What counts is completeness: saveConflict needs rows
    // for the property, for its new change signal and for the method that answers it, and
    // channelUnits needs one for each of its two forms. A row entered twice fails, since the first
    // copy takes the member out of the list and the second finds nothing.
    static const QList<Addition> table{
        // Control outlines and dimmed disabled controls that read in every theme.
        {"ThemeController", Kind::Property, "controlBorder QColor r themeChanged"},
        {"ThemeController", Kind::Property, "disabledOpacity double c -"},
        // The packet proxy asks before a LAN peer may attach.
        {"DiagnosticsController", Kind::Property, "refusedPeer QString r proxyChanged"},
        {"DiagnosticsController", Kind::Signal, "void proxyPeerAllowed(QString,bool)"},
        {"DiagnosticsController", Kind::Slot, "void peerRefused(QString)"},
        {"DiagnosticsController", Kind::Invokable, "void allowProxyPeer(QString,bool)"},
        {"CommsController", Kind::Signal, "void packetSnifferPeerRefused(QString)"},
        {"CommsController", Kind::Slot, "void allowProxyPeer(QString,bool)"},
        // The selection line follows the selected values, not only the selection.
        {"TableEditorController", Kind::Signal, "void selectionSummaryChanged()"},
        // Axis units in the table title; the curve graph's rounded y range.
        {"TableEditorController", Kind::Property, "xUnits QString r tableChanged"},
        {"TableEditorController", Kind::Property, "yUnits QString r tableChanged"},
        {"CurveEditorController", Kind::Property, "graphYMin double r curveChanged"},
        {"CurveEditorController", Kind::Property, "graphYMax double r curveChanged"},
        {"CurveEditorController", Kind::Property, "graphYDivisions int r curveChanged"},
        // The live graph stamps samples on the plot's own clock.
        {"LiveGraphPlot", Kind::Invokable, "double nowMs()"},
        // "Open last recording" after a restart.
        {"DatalogController", Kind::Property, "lastRecordingPath QString r recordingChanged"},
        // The Compare Tunes window names values left in other units.
        {"AppController", Kind::Invokable, "QString compareUnitNote()"},
        // The pages the ECU holds become the project's; a definition re-read
        // keeps what the ECU holds unburned.
        {"CommsController", Kind::Signal, "void ecuPagesRead(QMap<int,QByteArray>,qulonglong)"},
        // The bytes the ECU acknowledged join the pages it was last seen to hold.
        {"CommsController", Kind::Signal, "void ecuBytesTaken(int,int,QByteArray,qulonglong)"},
        // The ECU acknowledged the whole of the project's tune the user sent.
        {"CommsController", Kind::Signal, "void projectTuneSent(qulonglong)"},
        {"CommsController", Kind::Slot, "void suspendForDefinitionReread()"},
        // A channel list row names the units its channel reads in now.
        {"AppController", Kind::Invokable, "QString channelUnits(QString,int)"},
        {"AppController", Kind::Invokable, "QString channelUnits(QString)"},
        // Readouts, bars and dials show the units their channel reads in now.
        {"AppController", Kind::Invokable, "QString widgetUnits(QString,QString,int)"},
        {"AppController", Kind::Invokable, "QString widgetUnits(QString,QString)"},
        // A dial's range and limits read in the units it shows.
        {"AppController", Kind::Invokable, "double widgetNumber(double,QString,QString)"},
        // AutoTune's pickers show titles.
        {"AutoTuneController", Kind::Property, "tableChoices QVariantList r configChanged"},
        {"AutoTuneController", Kind::Property, "channelChoices QVariantList r configChanged"},
        // The import preview follows the fields as they are ticked.
        {"AppController", Kind::Invokable, "QVariantMap previewMsqImportTicked(QString,QStringList)"},
        // A search result found by its identifier says where the menus open it.
        {"AppController", Kind::Invokable, "QString menuPathOf(QString)"},
        // One title per theme in Preferences and on the first-run page.
        {"ThemeController", Kind::Invokable, "QString themeTitle(QString)"},
        // The user's save over files another program changed asks what to keep.
        {"AppController", Kind::Property, "saveConflict QString r saveConflictChanged"},
        {"AppController", Kind::Signal, "void saveConflictChanged()"},
        {"AppController", Kind::Invokable, "void resolveSaveConflict(int)"},
        // A step that leaves the project asks what to do with the changes
        // its save could not write.
        {"AppController", Kind::Property, "unsavedAtClose QString r unsavedAtCloseChanged"},
        {"AppController", Kind::Signal, "void unsavedAtCloseChanged()"},
        {"AppController", Kind::Invokable, "void answerUnsavedAtClose(int,QString)"},
        {"AppController", Kind::Invokable, "void answerUnsavedAtClose(int)"},
        // The window's close saves first, where it can still ask; the
        // answer that goes on closes the window again.
        {"AppController", Kind::Signal, "void quitResumed()"},
        {"AppController", Kind::Invokable, "bool saveBeforeQuit()"},
        // A picture named in a widget's Properties shows in its preview
        // before Apply copies it into the project.
        {"DashboardController", Kind::Invokable, "void previewPicture(QString)"},
        {"DashboardController", Kind::Invokable, "void endPicturePreviews()"},
        // A file chosen in the firmware window takes the place of the image
        // inspected before it.
        {"FirmwareController", Kind::Invokable, "void forgetPackage()"},
        // A picture is loaded only once its path names a file.
        {"DashboardController", Kind::Invokable, "QUrl pictureUrl(QString)"},
    };
    // The caller passes this list on to mismatches(), which does not fetch it itself. That lets
    // check() and staleAddition() run the same comparison with small lists of their own.
    return table;
}

// Reads what the class really has for one kind, as rows in the same text form as the tables. The
// list is returned by value, so mismatches() can take the additions out of its copy without
// affecting anything else.
QStringList actualRows(const QMetaObject &meta, Kind kind)
{
    // The switch has no default, so a compiler that warns about unhandled enumerators can point
    // here when Kind grows. The Invokable case leaves the switch instead of returning, and the
    // final return serves it, which also gives the function a value on the path after the switch.
    switch (kind) {
    case Kind::Property:
        // Properties come from a helper of their own because Qt keeps them apart from methods in
        // the meta-object. The other three kinds are all methods and differ only in the
        // QMetaMethod type they are filtered by.
        return propertyRows(meta);
    case Kind::Signal:
        return methodRows(meta, QMetaMethod::Signal);
    case Kind::Slot:
        return methodRows(meta, QMetaMethod::Slot);
    case Kind::Invokable:
        break;
    }
    // QMetaMethod::Method is the type Qt gives to a member marked Q_INVOKABLE that is neither a
    // signal nor a slot. Without this filter, signals and slots would turn up among the invokables
    // and be counted twice.
    return methodRows(meta, QMetaMethod::Method);
}

// Every way the class differs from its table and the additions, one text
// each; empty when the surface holds.
QStringList mismatches(const QMetaObject &meta, const Surface &expected, const QList<Addition> &allowed)
{
    // The meta-object's name includes the namespace, and section() with index -1 keeps the part
    // after the last "::". So "vl::project::TuneCompareModel" becomes "TuneCompareModel", while
    // "AppController", which has no separator, stays whole. surface_data() shortens names in the
    // same way, so a test's tag is also the name to use in additions().
    const QString className = QString::fromLatin1(meta.className()).section(QStringLiteral("::"), -1);
    // Joins each kind to the expected list it is checked against. The pairs hold pointers into the
    // caller's Surface, not copies, which is fine because the caller's object outlives this call.
    // The order here is also the order of the report: problems with properties come first, then
    // signals, slots and invokables.
    const QList<QPair<Kind, const QStringList *>> kinds{{Kind::Property, &expected.properties},
                                                      {Kind::Signal, &expected.signalRows},
                                                      {Kind::Slot, &expected.slotRows},
                                                      {Kind::Invokable, &expected.invokables}};
    // Labels for the messages, indexed by the numeric value of Kind, so they must stay in the
    // order of the enumerators. staleAddition() compares a complete message, so changing
    // "invokable" here changes the text it has to expect.
    const char *names[] = {"property", "signal", "slot", "invokable"};
    // Problems are gathered over all four kinds instead of stopping at the first, so a single run
    // shows the full extent of a change, for instance both the property rows and the signal row
    // touched by one renamed signal.
    QStringList problems;
    for (const auto &[kind, rows] : kinds) {
        const QString what = QLatin1String(names[int(kind)]);
        // A working copy that shrinks as additions are taken out. It has to be read afresh for
        // each kind, since the rows of one kind mean nothing to the next.
        QStringList actual = actualRows(meta, kind);
        // The additions must be taken out before the comparison by position below. Left in, an
        // added member declared in the middle of a class would push the rows after it out of step
        // with the table, and unchanged members would be reported too.
        for (const Addition &addition : allowed) {
            // The list holds additions for many classes, so most rows are passed over here. Both
            // tests are needed: the name alone would look for a signal among the properties and
            // report it as gone.
            if (className != QLatin1String(addition.className) || addition.kind != kind)
                continue;
            // removeOne() deletes the first equal row and returns false when there is none, so a
            // single call both allows the member and proves that it exists. The remaining rows
            // keep their order, which the next loop relies on. For Probe, taking "extra QString c
            // -" out of its two properties leaves just "level int r changed", as the table
            // expects.
            if (!actual.removeOne(addition.row))
                problems << QStringLiteral("%1 addition \"%2\" is gone").arg(what, addition.row);
        }
        // Runs to the end of the longer list so that surplus members and missing ones both show.
        // value() returns an empty string past the end, where at() would fail. With rows a, b, c
        // expected and b removed from the class, row 1 reads "c", expected "b", and row 2 reads
        // "", expected "c": two problems for one lost member. The first message of a run is
        // usually the one to act on. The number counts from 0 after additions are removed.
        for (qsizetype i = 0; i < std::max(actual.size(), rows->size()); ++i)
            if (actual.value(i) != rows->value(i))
                problems << QStringLiteral("%1 row %2: \"%3\", expected \"%4\"")
                                .arg(what)
                                .arg(i)
                                .arg(actual.value(i), rows->value(i));
    }
    // Rows that agree add nothing, so an empty list means that all four kinds matched and that
    // each addition for this class was found. Callers rely on this: surface() requires an empty
    // list, and check() compares its size.
    return problems;
}

// A small class for the check itself.
class Probe : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int level READ level NOTIFY changed)
    Q_PROPERTY(QString extra READ extra CONSTANT)

public:
    // The accessors have bodies because moc's generated code refers to them. No Probe is ever
    // created, so the values they return play no part; what the check reads is the declaration,
    // which yields "level int r changed".
    int level() const { return 0; }
    // The member that plays the addition. Most rows of check_data() list it as allowed, one leaves
    // it unlisted and one names it in the table as well, which covers the ways an extra member can
    // be treated.
    QString extra() const { return {}; }
    // Gives Probe one invokable with a return type that can be contradicted: its row is "bool
    // reset(int)", and a test row expects "void reset(int)" instead. The parameter needs no name,
    // since rows show types only.
    Q_INVOKABLE bool reset(int) { return true; }

signals:
    // The notify signal of level, and the only signal Probe declares. Both tests on Probe expect
    // it as "void changed()", so the signal list agrees in each of them and adds nothing to the
    // counts.
    void changed();
};

} // namespace

// Qt Test runs the private slots as tests in the order they are declared, and a slot whose name
// ends in _data supplies the rows for the test it is named after. surface() checks the real
// classes, while check() and staleAddition() prove that the comparison can fail, without which a
// passing surface() would say little.
class ViewSurfaces : public QObject
{
    Q_OBJECT

private slots:
    // Gives each class a test row of its own. A failed row ends only that row, so one changed
    // class does not hide the result of the others, and a single class can be run by its tag, as
    // in surface:AppController on the command line.
    void surface_data()
    {
        // The column carries a position, not the Surface itself. An int needs no registration with
        // Qt's meta-type system, and the entry can be fetched from the shared table when the test
        // runs.
        QTest::addColumn<int>("index");
        for (int i = 0; i < surfaces().size(); ++i) {
            // The name is read from the meta-object instead of being typed into the table, so a
            // tag cannot drift from the class it stands for. Renaming a class changes its tag
            // along with it.
            const QString name = QString::fromLatin1(surfaces().at(i).meta->className());
            // The tag leaves out the namespace, as mismatches() does. Tags identify rows in the
            // output and on the command line, so the classes in the table need different last
            // parts; two that shared one would also share their additions.
            QTest::newRow(qPrintable(name.section(QStringLiteral("::"), -1))) << i;
        }
    }
    // Runs once for each row of surface_data(), and so for one class at a time.
    void surface()
    {
        // QFETCH declares a local variable and fills it from the column of the same name and type,
        // so renaming the column above means renaming it here too.
        QFETCH(int, index);
        // A reference is enough, since the table is static and constant. The position is in range
        // because surface_data() took it from the same list's size.
        const Surface &expected = surfaces().at(index);
        // The complete list of additions goes in, and mismatches() picks out the rows for this
        // class. A class with none, such as UpdateController, is compared with its table alone.
        const QStringList problems = mismatches(*expected.meta, expected, additions());
        // On failure QVERIFY2 reports the text and returns from the test at once. The problems are
        // joined with line breaks because it takes a single message, and this way all of them
        // appear in one failure.
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
        // Reached only when the check above passed, so the line can be taken as proof for that
        // class. The tag supplies the short name: the entry for vl::project::TuneCompareModel
        // prints "surfaces: TuneCompareModel ok".
        std::printf("surfaces: %s ok\n", QTest::currentDataTag());
    }

    // The check itself: an unlisted, renamed, retyped or vanished member
    // fails; a listed addition is allowed.
    void check_data()
    {
        // Each row describes a table for Probe and how many problems it must give. Probe itself
        // never changes, so a renamed or vanished member is imitated from the other side, by a
        // table that expects something Probe does not have.
        QTest::addColumn<QStringList>("properties");
        QTest::addColumn<QStringList>("invokables");
        // Says whether "extra QString c -" is passed as an allowed addition. When it is, the row
        // is removed from what Probe really has before the table is compared.
        QTest::addColumn<bool>("extraListed");
        QTest::addColumn<int>("problems");
        // Describes Probe without extra, which is what a base table looks like when a member has
        // been added since. The rows below start from these two lists and change one thing at a
        // time, so each expected count has a single cause.
        const QStringList properties{"level int r changed"};
        const QStringList invokables{"bool reset(int)"};
        // The case that must pass. Probe's properties are level and extra; the addition removes
        // extra, level equals row 0 of the table, and no problem is left.
        QTest::newRow("addition listed") << properties << invokables << true << 0;
        // The same table without the addition. The actual list is one row longer, so row 1 reads
        // "extra QString c -" where an empty text is expected: one problem.
        QTest::newRow("addition not listed") << properties << invokables << false << 1;
        // Row 0 reads "level int r changed", expected "levels int r changed". A rename at the same
        // position costs one problem and not two, because the old and the new name meet in one
        // comparison.
        QTest::newRow("renamed property") << QStringList{"levels int r changed"} << invokables << true << 1;
        // The properties agree, and the single problem comes from the invokables, where row 0
        // reads "bool reset(int)", expected "void reset(int)". This shows that the return type
        // counts as well as the name and arguments.
        QTest::newRow("retyped invokable") << properties << QStringList{"void reset(int)"} << true << 1;
        // The table expects speed, which Probe lacks. With extra removed as an addition, the
        // actual list has one row against two expected, so row 1 is empty where "speed int r
        // changed" should be. Had extra stayed in, it would have stood opposite speed and the case
        // would have looked like a rename.
        QTest::newRow("member gone") << QStringList{"level int r changed", "speed int r changed"} << invokables
                                     << true << 1;
        // A member belongs in one list or the other. The addition takes extra out of the actual
        // rows, the table still expects it as row 1, and that row is now empty: one problem,
        // although Probe does have the member. Moving an addition into its class's table therefore
        // means deleting it from additions().
        QTest::newRow("listed addition also in the table")
            << QStringList{"level int r changed", "extra QString c -"} << invokables << true << 1;
    }
    // Builds a table and a list of additions from the test row and runs the same mismatches() that
    // surface() uses, so what is proved here holds for the real classes too.
    void check()
    {
        QFETCH(QStringList, properties);
        QFETCH(QStringList, invokables);
        QFETCH(bool, extraListed);
        QFETCH(int, problems);
        // Only the properties and invokables vary. The signal row and the empty slot list are
        // those Probe really has, so these two kinds give no problems and the count comes from the
        // varied lists alone.
        const Surface table{&Probe::staticMetaObject, properties, {"void changed()"}, {}, invokables};
        // Stays empty when extraListed is false, which is how the case with an unlisted member
        // comes about. The real additions() is left out so that edits to it cannot change these
        // results.
        QList<Addition> allowed;
        if (extraListed)
            allowed.append({"Probe", Kind::Property, "extra QString c -"});
        // Probe's meta-object is passed beside the table, which also points to it. mismatches()
        // reads the class from its first argument and takes only the four lists from the table.
        const QStringList found = mismatches(Probe::staticMetaObject, table, allowed);
        // Only the number of problems is compared, so rewording a message does not disturb these
        // rows. If the number is wrong, the messages found are printed; an empty text then means
        // that a problem was expected and none was found.
        QVERIFY2(found.size() == problems, qPrintable(found.join(QLatin1Char('\n'))));
    }

    // An addition whose member was removed is reported, so the list cannot
    // keep rows for members that no longer exist.
    void staleAddition()
    {
        // This table names everything Probe has, extra included, because no addition accounts for
        // it here. All four kinds then agree by themselves, so anything reported must come from
        // the addition below.
        const Surface table{&Probe::staticMetaObject,
                            {"level int r changed", "extra QString c -"},
                            {"void changed()"},
                            {},
                            {"bool reset(int)"}};
        // Probe has no flush(), so the row stands for a member that was removed while its addition
        // stayed behind. The class name and the kind must both fit; otherwise mismatches() would
        // skip the row and report nothing.
        const QList<Addition> allowed{{"Probe", Kind::Invokable, "void flush()"}};
        // Compares the full list and not only its size, which proves three things at once: the
        // stale row is named, its kind is given, and nothing else is reported. The failed removal
        // leaves the actual invokables untouched, so "bool reset(int)" still matches. This also
        // fixes the wording of the message, so a change to it in mismatches() has to be repeated
        // here.
        QCOMPARE(mismatches(Probe::staticMetaObject, table, allowed),
                 QStringList{"invokable addition \"void flush()\" is gone"});
    }
};

// Creates a QCoreApplication and no GUI application, so the test runs without a display. That is
// enough because it reads only static meta-objects and creates no view or controller. Probe and
// ViewSurfaces declare Q_OBJECT in a .cpp file, so their generated code has to be included here,
// after both classes are defined.
QTEST_GUILESS_MAIN(ViewSurfaces)
#include "view_surfaces.moc"
