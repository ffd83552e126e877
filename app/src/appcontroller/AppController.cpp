/*
 * Builds the application's root object, wires its parts together, takes them down again, and
 * handles the views' simpler property writes. Construction runs in dependency order: settings,
 * then the expression host and evaluators, then the feature controllers that receive pointers to
 * them, then the project callbacks and finally the comms thread. Project events arrive through
 * callbacks set on the project manager and end in signals, some of which this object also receives
 * itself to refresh the display. ManagerHost feeds expressions with values of the open project and
 * can note what an evaluation read, so that a kept result can later be checked against the
 * project.
 */
#include "appcontroller/AppController.h"

#include "appcontroller/ControllerHost.h"
#include "appcontroller/livevalues/LiveExpression.h"
#include "session/CommsController.h"
#include "autotune/AutoTuneController.h"
#include "editors/CurveEditorController.h"
#include "dashboard/DashboardController.h"
#include "datalog/DatalogController.h"
#include "diagnostics/DiagnosticsController.h"
#include "dialogs/DialogController.h"
#include "dyno/DynoController.h"
#include "firmware/FirmwareController.h"
#include "lua/LuaEditorController.h"
#include "session/ProjectSetupController.h"
#include "appcontroller/menus/ProjectTreeModel.h"
#include "editors/TableEditorController.h"
#include "toothlogger/ToothLoggerController.h"
#include "dashboard/TuningViewEditorController.h"
#include "project/RestorePoints.h"
#include "project/TuneCompareModel.h"
#include "expr/ExpressionEvaluator.h"

#include <QDir>
#include <QGuiApplication>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <utility>

// ---- expression host ------------------------------------------------------

namespace {

// Gives 0.0 both when no project is open and when the read throws, so an expression goes on
// evaluating and its caller cannot tell a failed read from a stored zero.
double managerValue(vl::project::ProjectManager &project, const QString &name)
{
    if (!project.project)
        return 0.0;
    try {
        return project.value(name, 0);
    } catch (...) {
        return 0.0;
    }
}

// Returns a copy, so the elements stay valid when the tune changes later. No tune, an unknown name
// and a field without array values all give nullopt, which differs from an array that is present
// but empty.
std::optional<std::vector<double>> managerArray(const vl::project::ProjectManager &project, const QString &name)
{
    if (!project.tune)
        return std::nullopt;
    const vl::tune::TuneValue *value = project.tune->fields.find(name);
    if (!value || !value->arrayValues)
        return std::nullopt;
    return std::vector<double>(value->arrayValues->begin(), value->arrayValues->end());
}

// Alike as numbers are kept: bit for bit, a NaN alike with any NaN.
bool sameHostReading(double a, double b)
{
    // 0.0 == -0.0 is true although a formula can tell them apart (1/x gives opposite infinities),
    // hence the sign check. A NaN never equals itself, so without the second branch a noted NaN
    // would look changed at each check.
    return a == b ? std::signbit(a) == std::signbit(b) : std::isnan(a) && std::isnan(b);
}

bool sameHostElements(const std::optional<std::vector<double>> &a, const std::optional<std::vector<double>> &b)
{
    if (a.has_value() != b.has_value())
        return false;
    if (!a)
        return true;
    // The form with both end iterators gives false for arrays of different lengths instead of
    // reading past the shorter one.
    return std::equal(a->begin(), a->end(), b->begin(), b->end(), sameHostReading);
}

} // namespace

// Looks in the notes first, then in the project, and notes what it found. A failed read is noted
// as 0.0 like any other number.
double AppController::ManagerHost::value(const QString &name) const
{
    if (const Reads::Read *read = noted(Reads::Read::Value, name))
        return read->value;
    const double value = managerValue(*m_project, name);
    note(Reads::Read::Value, name, value);
    return value;
}

// This read is not noted, so readsAlike cannot see that the definition was replaced. Results kept
// with their reads must be dropped when that happens, as wireProjectEvents does through
// forgetRestingValues.
const vl::ini::IniFile *AppController::ManagerHost::definition() const
{
    return m_project->definition.get();
}

// Means that a project is open; the link to the ECU plays no part in it.
bool AppController::ManagerHost::isOnline() const
{
    const bool online = m_project->project != nullptr;
    // The answer is kept as 1.0 or 0.0 in the number of the read, and readsAlike turns it back
    // with a test against 0.0.
    note(Reads::Read::Online, QString(), online ? 1.0 : 0.0);
    return online;
}

std::optional<std::vector<double>> AppController::ManagerHost::arrayValues(const QString &name) const
{
    if (const Reads::Read *read = noted(Reads::Read::Array, name))
        return read->elements;
    std::optional<std::vector<double>> elements = managerArray(*m_project, name);
    note(Reads::Read::Array, name, 0.0, &elements);
    return elements;
}

// Appends one read per kind and name, keeping the first answer. It can write although it is const
// because the notes belong to whoever set the noting pointer.
void AppController::ManagerHost::note(Reads::Read::Kind kind, const QString &name, double value,
                                      const std::optional<std::vector<double>> *elements) const
{
    if (!noting)
        return;
    if (kind == Reads::Read::Online) {
        // exchange sets the flag and returns its old state, so only the first online question of
        // an evaluation is recorded.
        if (std::exchange(noting->online, true))
            return;
    } else {
        // Values and arrays are indexed apart because one name may be asked for both ways in the
        // same evaluation.
        QHash<QString, qsizetype> &at = kind == Reads::Read::Value ? noting->values : noting->arrays;
        if (at.contains(name))
            return;
        // The index is taken before the append below: with two reads noted the name maps to 2,
        // which is where the new read lands. Appending first would leave it one too high.
        at.insert(name, noting->reads.size());
    }
    noting->reads.append({kind, name, value, elements ? *elements : std::nullopt});
}

// Within one evaluation the project does not change, so a name read twice
// reads alike.
const AppController::ManagerHost::Reads::Read *AppController::ManagerHost::noted(Reads::Read::Kind kind,
                                                                                 const QString &name) const
{
    if (!noting)
        return nullptr;
    const QHash<QString, qsizetype> &at = kind == Reads::Read::Value ? noting->values : noting->arrays;
    const auto found = at.constFind(name);
    // Points into the list of reads, which a later note may reallocate. Callers copy what they
    // need at once and do not keep the pointer.
    return found == at.constEnd() ? nullptr : &noting->reads.at(*found);
}

// Asks the project directly and not through value() or arrayValues(), which could answer from
// notes being taken and would add to them. It stops at the first difference; a result that read
// nothing holds as long as its definition does.
bool AppController::ManagerHost::readsAlike(const Reads &reads) const
{
    for (const Reads::Read &read : reads.reads) {
        switch (read.kind) {
        case Reads::Read::Value:
            if (!sameHostReading(managerValue(*m_project, read.name), read.value))
                return false;
            break;
        case Reads::Read::Array:
            if (!sameHostElements(managerArray(*m_project, read.name), read.elements))
                return false;
            break;
        case Reads::Read::Online:
            if ((m_project->project != nullptr) != (read.value != 0.0))
                return false;
            break;
        }
    }
    return true;
}

// ---- construction -----------------------------------------------------------

AppController::AppController(const QString &dataDir, QObject *parent)
    : QObject(parent), m_settings(dataDir), m_dataDir(dataDir),
      m_recentProjectsFile(QDir(dataDir).filePath(QStringLiteral("recent_projects.txt")),
                           QStringLiteral("The recent projects list"))
{
    // Must come first: the table orientation below and the later construction steps read these
    // settings.
    m_settings.load();
    // A sentence names a cell by the row and column the tables are drawn
    // with here.
    m_project.tablesDrawn = vl::tableops::GridOrientation{m_settings.settings.FlipXy, m_settings.settings.InvertX,
                                                          m_settings.settings.InvertY};
    const auto tell = [this](const QString &note) { reportSettingsNotSaved(note); };
    // A settings file saved without all its old file carried is told as
    // saved, in the status line.
    const auto tellNotKept = [this](const QString &note) { setStatusMessage(note); };
    m_settings.setSaveTeller(tell, tellNotKept);
    m_recentProjectsFile.setTeller(tell, tellNotKept);
    // The load above ran before the tellers were set, so its note is fetched here and held until
    // start() can show it.
    if (!m_settings.setAsideNote().isEmpty())
        reportSetAsideAtStart(m_settings.setAsideNote());
    // Direct Qt connections run in the order they were made. Connecting here puts the refresh
    // ahead of receivers that connect once the object exists.
    connectOwnSignals();
    // The AutoTune, Lua and firmware controllers are handed this host, so it has to exist before
    // createFeatureControllers.
    m_controllerHost = makeControllerHost(*this);
    m_host = std::make_unique<ManagerHost>(&m_project);
    m_evaluator = std::make_unique<vl::expr::ExpressionEvaluator>(m_host.get());
    // Only the shared evaluator gets this state; the one for resting values runs without it, so
    // the two do not mix their histories.
    m_evaluator->state = &m_evaluationState;
    m_restingEvaluator = std::make_unique<vl::expr::ExpressionEvaluator>(m_host.get());
    createFeatureControllers();
    m_restorePoints = std::make_unique<vl::project::RestorePointService>(m_project, m_settings);
    watchBurnDue();
    wireProjectEvents();
    loadRecentProjects();
    rebuildMenus();
    startCommsThread();
    m_holdNotes = false; // what was kept aside so far is told when start() ends
}

// The feature controllers are children of this object, so ~QObject deletes them only after members
// such as m_project are gone. Whatever still needs the project has to be finished in this body.
AppController::~AppController()
{
    // A running curve drag lands in the tune while the project still exists.
    m_curveEditor->endDrag();
    for (CurveEditorController *editor : std::as_const(m_curveEditors))
        editor->endDrag();
    m_autoTune->clearProject();
    m_dyno->clearProject();
    stopComms();
    if (m_commsThread) {
        m_commsThread->quit();
        // The wait is bounded to three seconds, so a stuck comms thread cannot keep the program
        // from ending.
        if (!m_commsThread->wait(3000)) {
            // A thread that does not end must not be destroyed with its
            // objects still running on it: leave it to the process end.
            m_commsThread->setParent(nullptr);
            m_comms = nullptr;
        }
    }
}

void AppController::connectOwnSignals()
{
    // A live tick keeps the cached display texts, while a project or connection change drops them,
    // since it can alter more than the live values they were made from.
    connect(this, &AppController::liveDataChanged, this, [this] { refreshDisplay(false); });
    connect(this, &AppController::projectChanged, this, [this] {
        // Raised before the refresh and before later receivers run, so a view that answers
        // projectChanged reads the new revision.
        ++m_unitsRevision;
        refreshDisplay(true);
    });
    connect(this, &AppController::connectionChanged, this, [this] { refreshDisplay(true); });
}

// The order matters where one controller takes another: the tuning view editor needs the
// dashboard, and the dialogs need the evaluator. The lambdas look up members when called, so they
// rely on those being set before the first call.
void AppController::createFeatureControllers()
{
    m_projectTree = new ProjectTreeModel(this);
    m_dashboard = new DashboardController(&m_project, this);
    m_dashboard->reportSetAside = [this](const QString &text) { reportSetAside(text); };
    m_datalog = new DatalogController(&m_project, this);
    m_toothLogger = new ToothLoggerController(this);
    m_autoTune = new AutoTuneController(*m_controllerHost, this);
    m_dyno = new DynoController(&m_project, this);
    m_diagnostics = new DiagnosticsController(this);
    m_luaEditor = new LuaEditorController(m_controllerHost.get(), this);
    m_tuningViewEditor = new TuningViewEditorController(&m_project, m_dashboard, this);
    m_syncCompare = new vl::project::TuneCompareModel(&m_project, this);
    m_importCompare = new vl::project::TuneCompareModel(&m_project, this);
    m_tuneCompare = new vl::project::TuneCompareModel(&m_project, this);
    m_firmware = new FirmwareController(*m_controllerHost, this);
    m_definitionRecovery =
        new ProjectSetupController(QDir(m_dataDir).filePath(QStringLiteral("inis")), this, {}, QString());

    // A log played back to the views reaches them as the ECU's values do,
    // paced alike.
    connect(m_datalog, &DatalogController::cursorChanged, this, [this] {
        m_playbackValues = m_datalog->cursorValues();
        onDataTick();
    });
    connect(m_datalog, &DatalogController::errorChanged, this, [this] {
        // The signal also comes when an error is cleared; the test keeps an empty text from wiping
        // the status line.
        if (!m_datalog->error().isEmpty())
            setStatusMessage(m_datalog->error());
    });
    connect(m_datalog, &DatalogController::recordingChanged, this, [this] {
        // Menus are rebuilt only when recording starts or stops, not for each signal that leaves
        // the state as it was.
        if (m_datalog->recording() != m_lastRecordingSeen) {
            m_lastRecordingSeen = m_datalog->recording();
            rebuildMenus();
        }
    });

    m_tableEditor = new TableEditorController(&m_project, &m_settings, this);
    m_tableEditor->reportStatus = [this](const QString &text) { setStatusMessage(text); };
    // The cast gives null when the program runs with a plain QCoreApplication, which has no focus
    // object to follow.
    if (auto *application = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        connect(application, &QGuiApplication::focusObjectChanged, this, &AppController::followFocusedTable);
    m_curveEditor = new CurveEditorController(&m_project, this);
    m_curveEditor->reportStatus = [this](const QString &text) { setStatusMessage(text); };
    m_curveEditor->conditionEvaluator = [this](const QString &condition) {
        return m_evaluator->evaluateCondition(condition);
    };
    // The dialogs hold the evaluator as a raw pointer, so m_evaluator must not be replaced while
    // they exist.
    m_dialogs = new DialogController(&m_project, m_evaluator.get(), this);
    m_dialogs->valueResolver = [this](const QString &name) { return liveValue(name); };
    m_projectTree->noScreenReason = [this](const QString &target) { return m_dialogs->noScreenReason(target); };
}

void AppController::wireProjectEvents()
{
    // Accepts the upgrade of an old tune and the save after it without asking the user.
    m_project.legacyUpgradePrompt = [](vl::project::LegacyTuneUpgradePrompt &prompt) {
        prompt.accept = true;
        prompt.saveAfterUpgrade = true;
    };
    // Shared by open and close. Everything derived from the previous project is reset first and
    // projectChanged is emitted last, so views that read properties in answer to it find no
    // leftovers.
    const auto contextChanged = [this](bool open) {
        m_fieldTitles.reset(); // of the definition that was open
        forgetRestingValues();
        emit projectContextChanged(open ? m_project.projectPath : QString());
        m_luaEditor->resetForProject();
        showHelpForAction(QString()); // the help shown came from the project that was open
        clearCanDevices();
        m_tuneModified = false;
        if (!m_saveConflict.isEmpty()) {
            m_saveConflict.clear();
            emit saveConflictChanged();
        }
        // The record waiting to be written belongs to the project that was open.
        if (m_ecuRecordSave)
            m_ecuRecordSave->stop();
        // On close the tree gets null pointers, so that it does not go on using the definition of
        // a project that is no longer open.
        if (open)
            m_projectTree->setDefinition(m_project.definition.get(), m_evaluator.get());
        else
            m_projectTree->setDefinition(nullptr, nullptr);
        rebuildMenus();
        noteBurnDueMayChange();
        emit projectChanged();
    };
    m_project.channelValue = [this](const QString &name) { return liveValue(name); };
    // contextChanged is captured by copy because it is a local of this method, and the callbacks
    // outlive it.
    m_project.projectOpened = [contextChanged] { contextChanged(true); };
    m_project.projectClosed = [contextChanged] { contextChanged(false); };
    m_project.saved = [this] {
        m_tuneModified = false;
        emit projectChanged();
        // A save that kept a copy of a tune file read only in part says where.
        if (!m_project.tuneKeptAside.isEmpty())
            reportSetAside(std::exchange(m_project.tuneKeptAside, QString()));
    };
    m_project.filesWritten = [this] { tellNotKeptAfterStep(); };
    m_project.tuneModified = [this] { onTuneModified(); };
    m_project.unitPreferenceChanged = [this] {
        forgetRestingValues();
        m_projectTree->setDefinition(m_project.definition.get(), m_evaluator.get());
        emit projectChanged();
    };
    m_project.fieldWritten = [this](const vl::project::ProjectManager::FieldWrite &write) { sendFieldWrite(write); };
    m_project.powerCycleRequiredChanged = [this](bool required) {
        m_powerCycleRequired = required;
        emit ecuStateChanged();
    };
    // The argument is ignored because burnPending() works out its answer from the session flag and
    // the project together; the views only need to ask again.
    m_project.burnPendingChanged = [this](bool) { emit ecuStateChanged(); };
}

void AppController::setDevMode(bool on)
{
    if (on == m_devMode)
        return;
    m_devMode = on;
    rebuildMenus();
}

// ---- status and view --------------------------------------------------------

void AppController::setStatusMessage(const QString &message)
{
    // What happened stops describing the tune once the tune changes again;
    // a text told within an edit group is that edit's own.
    if (m_statusLine.set(message, StatusLine::Change::Edited, m_project.isEditGroupOpen()))
        emit statusMessageChanged();
}

void AppController::showStateStatus(const QString &message, StatusLine::Changes endedBy)
{
    // Unlike setStatusMessage, the caller chooses which changes end the text, and an open edit
    // group is not taken into account.
    if (m_statusLine.set(message, endedBy))
        emit statusMessageChanged();
}

void AppController::statusStateChanged(StatusLine::Changes changes)
{
    // The signal goes out only when happened() reports a change, so callers may announce changes
    // freely.
    if (m_statusLine.happened(changes))
        emit statusMessageChanged();
}

void AppController::showView(const QString &kind)
{
    setView(kind, {});
}

void AppController::clearTextView()
{
    // Nothing is emitted when both are already empty, which lets callers clear without checking
    // first.
    if (m_textViewKind.isEmpty() && m_textViewParam.isEmpty())
        return;
    m_textViewKind.clear();
    m_textViewParam.clear();
    emit textViewChanged();
}

void AppController::setView(const QString &kind, const QVariantMap &param)
{
    m_dashboard->setDashMode(kind == QLatin1String("dash"));
    // Compared before m_viewKind is overwritten: moving to another item of the same kind is not
    // counted as a new feature use. currentViewChanged still goes out then, because the parameter
    // may differ.
    if (kind != m_viewKind)
        emit featureUsed(kind);
    m_viewKind = kind;
    m_viewParam = param;
    emit currentViewChanged();
}

QString AppController::projectName() const
{
    return m_project.project ? m_project.project->name : QString();
}

QString AppController::projectVersion() const
{
    // This is the signature of the loaded definition, not a version number of the project's own.
    return m_project.definition ? m_project.definition->Signature : QStringLiteral("No project");
}

QString AppController::windowTitle() const
{
    return hasProject() ? QStringLiteral("Velmora - %1").arg(projectName()) : QStringLiteral("Velmora");
}

bool AppController::workOffline() const
{
    return m_project.project && m_project.project->workOffline;
}

// ---- preferences -------------------------------------------------------------

void AppController::saveSettings()
{
    m_settings.save();
}

void AppController::setNavigationMode(int mode)
{
    // Values outside 0 to 2 are pulled to the nearest end, so 5 is stored as 2. The signal is
    // emitted even then, which lets a view that sent 5 show what was kept.
    m_settings.settings.NavigationMode = std::clamp(mode, 0, 2);
    saveSettings();
    rebuildMenus();
    emit settingsChanged();
}

void AppController::setAutoHideProjectExplorer(bool on)
{
    m_settings.settings.AutoHideProjectExplorer = on;
    saveSettings();
    emit settingsChanged();
}

void AppController::setAutoOpenLastProject(bool on)
{
    m_settings.settings.AutoOpenLastProject = on;
    saveSettings();
    emit settingsChanged();
}

void AppController::setMaximizeOnLaunch(bool on)
{
    m_settings.settings.MaximizeOnLaunch = on;
    saveSettings();
    emit settingsChanged();
}

void AppController::setTableFontLimit(int limit)
{
    // A limit of 80 is stored as 72 and a negative one as 0.
    m_settings.settings.TableFontLimit = std::clamp(limit, 0, 72);
    saveSettings();
    emit settingsChanged();
}

void AppController::setShowDisabledMenus(bool on)
{
    // An unchanged value returns early, sparing the write of the settings file and a full rebuild
    // of the menus.
    if (on == m_settings.settings.ShowDisabledMenus)
        return;
    m_settings.settings.ShowDisabledMenus = on;
    saveSettings();
    emit settingsChanged();
    rebuildMenus();
}

void AppController::setShowEnableConditionTooltips(bool on)
{
    if (on == m_settings.settings.ShowEnableConditionTooltips)
        return;
    m_settings.settings.ShowEnableConditionTooltips = on;
    saveSettings();
    emit settingsChanged();
    rebuildMenus();
}

double AppController::explorerPaneWidth() const
{
    // Clamped on reading as well as on writing, because the loaded settings may hold any number: a
    // stored 100 reads as 180.
    return std::clamp(m_settings.settings.ProjectExplorerPaneWidth, 180.0, 420.0);
}

void AppController::setExplorerPaneWidth(double width)
{
    m_settings.settings.ProjectExplorerPaneWidth = std::clamp(width, 180.0, 420.0);
    saveSettings();
    emit settingsChanged();
}

void AppController::setUsePopoutsOnly(bool on)
{
    m_settings.settings.UsePopoutsOnly = on;
    saveSettings();
    // Turning the option on clears the text view shown in the window; turning it off does not
    // bring that view back.
    if (on)
        clearTextView();
    emit settingsChanged();
}

// The pending flag and both signatures share one signal, so setting all three to new values
// notifies the views three times, and the first of these may show a mix of old and new.
void AppController::setSignatureMismatchPending(bool pending)
{
    if (pending == m_signatureMismatchPending)
        return;
    m_signatureMismatchPending = pending;
    emit signatureMismatchChanged();
}

void AppController::setExpectedSignature(const QString &signature)
{
    if (signature == m_expectedSignature)
        return;
    m_expectedSignature = signature;
    emit signatureMismatchChanged();
}

void AppController::setDetectedSignature(const QString &signature)
{
    if (signature == m_detectedSignature)
        return;
    m_detectedSignature = signature;
    emit signatureMismatchChanged();
}

void AppController::setCanScanActive(bool active)
{
    // Repeated calls with the same state stay silent, so canDevicesChanged is emitted from here
    // only when the scan starts or ends.
    if (active == m_canScanActive)
        return;
    m_canScanActive = active;
    emit canDevicesChanged();
}
