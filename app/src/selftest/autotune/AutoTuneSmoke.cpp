/*
 * Drives AutoTune from table setup to a saved result, partly through its page and partly through
 * the controller: first offline, then against a mock ECU, then from generated datalogs. Constant
 * channels hold the engine at one operating point that falls on one table cell, so the expected
 * correction can be worked out beforehand. The steps run in a fixed order and share the project,
 * the settings and that cell, each starting from what the one before it left. The first failed
 * expectation is reported and ends the run; a std::exception that escapes a step ends it too.
 */
#include "selftest/autotune/AutoTuneSmoke.h"

#include "appcontroller/AppController.h"
#include "autotune/AutoTuneController.h"
#include "comms/SimEcuConnection.h"
#include "ini/IniFile.h"
#include "mlg/MlgWriter.h"
#include "project/ProjectManager.h"
#include "selftest/UiDriver.h"
#include "session/CommsController.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <cmath>
#include <cstdio>
#include <exception>
#include <optional>

namespace {

using Engine = vl::autotune::AutoTuneEngine;

// Row and column of the cell that the operating point falls on: fixture() makes X bin 7 equal 500
// + 250 * 7 = 2250 and Y bin 7 equal 20 + 5 * 7 = 55, the values of vlAtRpm and vlAtMap. Changing
// the bins or those two channels moves the corrections to another cell.
constexpr int kHeldRow = 7;
constexpr int kHeldColumn = 7;
// Start value of the whole VE table. With MaxPercentChange at 0.04 the held cell may rise to 80 *
// 1.04 = 83.2, the ceiling that corrections() checks.
constexpr double kCellValue = 80;
constexpr qint64 kWaitLimitMs = 15000;
// Bounds of the record counter, not file sizes: the first write takes records 0 to 99, the second
// 100 to 19999.
constexpr int kShortLogRecords = 100;
constexpr int kLongLogRecords = 20000;

const QString kVeTable = QStringLiteral("veTableTbl");

// A channel with a constant value. Its name serves both as a custom channel in the project and as
// a field in the logs, so the one setting that selects it holds for live runs and replays alike.
struct FixtureChannel {
    const char *name;
    double value;
    const char *setting;
};

// The AFR of 16 is about 1.088 times the target of 14.7, so a full correction would exceed 4 % and
// the percentage limit is what stops the cell. liveEdits() sets its limits on either side of
// vlAtClt at 90 and vlAtTps at 30.
constexpr FixtureChannel kChannels[] = {
    {"vlAtAfr", 16, "AfrChannelName"},        {"vlAtTarget", 14.7, "TargetAfrChannelName"},
    {"vlAtRpm", 2250, "RpmChannelName"},      {"vlAtMap", 55, "MapChannelName"},
    {"vlAtTps", 30, "TpsChannelName"},        {"vlAtClt", 90, "CltChannelName"},
    {"vlAtBattery", 14, "BatteryChannelName"},
};

// 20 ms slices with 2 ms sleeps, clicks sent at once and followed by 100 ms.
HelperSet autoTuneHelpers()
{
    HelperSet set = standardHelpers("autotune");
    set.waitSleepMs = 2;
    set.settleMs = 0;
    set.pressHoldMs = 0;
    set.afterKeyMs = 0;
    return set;
}

// Bound to vlAtTps, which stays at 30, so the operator and the threshold alone decide whether the
// filter holds samples back.
QVariantMap filter(const char *name, const char *displayName, int op, double threshold)
{
    return {{QStringLiteral("Name"), QLatin1String(name)},
            {QStringLiteral("DisplayName"), QLatin1String(displayName)},
            {QStringLiteral("ChannelName"), QStringLiteral("vlAtTps")},
            {QStringLiteral("Operator"), op},
            {QStringLiteral("ThresholdValue"), threshold},
            {QStringLiteral("IsEnabled"), true},
            {QStringLiteral("UserAdjustable"), true},
            {QStringLiteral("IsFromIni"), false}};
}

// Put in place before the VE Analyze preset is applied, so that the preset has a filter list to
// replace.
QVariantMap userFilter()
{
    return filter("userFilter", "User TPS filter", 0, 5);
}

// With vlAtTps at 30 this filter holds samples back at its threshold of 20 and lets them through
// once liveEdits() raises it to 40.
QVariantMap liveFilter()
{
    return filter("liveTest", "Live TPS filter", 1, 20);
}

// The key of a typed character: Qt's key codes of printable ASCII are the
// upper-case characters themselves.
int keyOf(QChar character)
{
    return character.toUpper().unicode();
}

// Fields are declared in the order of kChannels and appendRecords() lists its values in the same
// order; only the position ties a value to its field. The header is written here, ahead of the
// records.
vl::mlg::MlgWriter logWriter()
{
    QList<vl::mlg::MlgField> fields;
    for (const FixtureChannel &channel : kChannels) {
        vl::mlg::MlgField field;
        field.dataType = 7;
        field.name = QLatin1String(channel.name);
        field.scale = 1.0f;
        fields.append(field);
    }
    vl::mlg::MlgWriter writer(fields, 2);
    writer.writeHeader(0, QString());
    return writer;
}

// Covers first up to but not including last, so a later call can go on where the previous one
// ended.
void appendRecords(vl::mlg::MlgWriter &writer, int first, int last)
{
    QList<double> values;
    for (const FixtureChannel &channel : kChannels)
        values.append(channel.value);
    // The product is formed before the mask, which makes the first argument a 16-bit counter that
    // wraps: record 6 gets 60000, record 7 gets 70000 - 65536 = 4464.
    for (int i = first; i < last; ++i)
        writer.appendRecord(qint64(i) * 10000 & 0xFFFF, values);
}

// Carries what the steps hand on: the table's field and size come from fixture(), the project path
// from authoring(), the window and view from findPage(). Until those have run the members are
// empty, zero or null, so a later step cannot be called on its own.
class AutoTuneScenario
{
public:
    explicit AutoTuneScenario(AppController &app)
        : m_app(app), m_tune(*app.autoTune()), m_driver(autoTuneHelpers())
    {
    }

    bool run()
    {
        if (!offlineRefusal() || !fixture() || !authoring() || !autoTunePage() || !liveEdits())
            return false;
        std::fprintf(stderr, "autotune: live limit/filter edits, immediate gating, invalid edit rejection and "
                             "uninterrupted session PASS\n");
        if (!corrections() || !ecuBytes())
            return false;
        // Taken before the undo, while the table still holds the corrections.
        evidence();
        if (!undoAndStaleSamples() || !replay())
            return false;
        std::fprintf(stderr, "autotune: PASS native authoring, project persistence, live mock "
                             "corrections/resistance/limits, pause/resume, ECU page byte verification, explicit "
                             "burn, disconnect stop, MLG replay, undo/conflict protection\n");
        return true;
    }

private:
    // The result is false in every case, so a step can report and leave with a single return.
    bool fail(const QString &message) const
    {
        m_driver.reportFailure(message);
        return false;
    }

    vl::project::ProjectManager &manager() { return m_app.projectManager(); }

    // Polls while the driver's waits let the application work. The condition is evaluated once
    // more after the loop, even when it has just been true, so it must hold on a second call and
    // bear being repeated if it has side effects.
    bool waitUntil(const std::function<bool()> &condition, qint64 limitMs = kWaitLimitMs) const
    {
        QElapsedTimer timer;
        timer.start();
        while (!condition() && timer.elapsed() < limitMs)
            m_driver.waitMs(0);
        return condition();
    }

    Engine::State runState() const { return m_tune.engine().state; }
    // Paused and Filtered count as running too; only Stopped does not.
    bool running() const { return runState() != Engine::Stopped; }
    // Row-major index, for example 7 * 16 + 7 = 119 in a table of 16 columns. It depends on
    // m_columns, so fixture() must have run.
    int heldIndex() const { return kHeldRow * m_columns + kHeldColumn; }

    // Reads the cell from the project's tune, not from the engine. NaN stands for a missing table
    // or cell: it fails every <, > and == test and passes every !=, which is why some callers
    // write !(a <= b), so that a missing cell counts as a failure.
    double heldCell()
    {
        const auto &tune = manager().tune;
        const vl::tune::TuneValue *value = tune ? tune->fields.find(m_veField) : nullptr;
        if (!value || !value->arrayValues || heldIndex() >= value->arrayValues->size())
            return std::nan("");
        return value->arrayValues->at(heldIndex());
    }

    // Null when the engine has no such cell; callers test for it before reading the counts.
    const vl::autotune::AutoTuneCellStats *heldStats() const
    {
        const auto &cells = m_tune.engine().cells;
        return heldIndex() < cells.size() ? &cells[heldIndex()] : nullptr;
    }

    double config(const char *key) const { return m_tune.config().value(QLatin1String(key)).toDouble(); }
    QString configText(const char *key) const { return m_tune.config().value(QLatin1String(key)).toString(); }

    // A missing filter gives an empty string, which the comparison with a channel name then
    // rejects.
    QString filterChannel(int index) const
    {
        const QVariantList filters = m_tune.filters();
        return index < filters.size() ? filters.at(index).toMap().value(QStringLiteral("ChannelName")).toString()
                                      : QString();
    }

    // Uses the engine's own column count. An index past the end gives NaN, which differs from
    // every number, so the callers' != checks fail on a missing table.
    double tableAt(const QList<double> &table, int row, int column) const
    {
        const int index = row * m_tune.engine().columns() + column;
        return index < table.size() ? table.at(index) : std::nan("");
    }

    // ---- offline refusal and fixture ---------------------------------------

    bool offlineRefusal()
    {
        // The refusal is read from the engine's state, which must still be Stopped after start().
        m_app.setWorkOffline(true);
        m_driver.waitMs(1100);
        m_tune.start();
        if (running())
            return fail(QStringLiteral("offline live start accepted"));
        return true;
    }

    bool fixture()
    {
        const auto &definition = manager().definition;
        const vl::ini::IniTable *table = definition ? definition->Tables.find(kVeTable) : nullptr;
        if (!table)
            return fail(QStringLiteral("VE fixture table missing"));
        m_veField = table->ZBinVariable;
        const auto &tune = manager().tune;
        const vl::tune::TuneValue *value = tune ? tune->fields.find(m_veField) : nullptr;
        if (!value || !value->arrayValues)
            return fail(QStringLiteral("VE fixture values missing"));
        // The held cell has index 7 in both directions, so the table needs at least 8 rows and 8
        // columns.
        if (!value->rows || !value->cols || *value->rows < 8 || *value->cols < 8)
            return fail(QStringLiteral("VE fixture dimensions"));
        m_rows = *value->rows;
        m_columns = *value->cols;

        // The axis and table writes form one edit group. It is closed on the error path as well,
        // before the exception travels on to autotuneSmoke(); otherwise later edits would fall
        // into a group left open.
        manager().beginEditGroup();
        try {
            for (int i = 0; i < m_columns; ++i)
                manager().setValue(table->XBinVariable, i, 500 + 250 * i);
            for (int j = 0; j < m_rows; ++j)
                manager().setValue(table->YBinVariable, j, 20 + 5 * j);
            for (int k = 0; k < m_rows * m_columns; ++k)
                manager().setValue(m_veField, k, kCellValue);
        } catch (...) {
            manager().endEditGroup();
            throw;
        }
        manager().endEditGroup();

        for (const FixtureChannel &channel : kChannels) {
            QVariantMap draft = m_app.customChannelDefaults();
            draft[QStringLiteral("name")] = QLatin1String(channel.name);
            // A bare number as the expression keeps the channel constant; 14 significant digits
            // print 14.7 as "14.7", without binary rounding noise.
            draft[QStringLiteral("expression")] = QString::number(channel.value, 'g', 14);
            draft[QStringLiteral("addDatalogField")] = true;
            const QVariantMap result = m_app.saveCustomChannel(QString(), draft);
            if (!result.value(QStringLiteral("ok")).toBool())
                return fail(result.value(QStringLiteral("error")).toString());
        }
        return true;
    }

    // ---- authoring and persistence -------------------------------------------

    bool setChannels()
    {
        // Needed twice: for the first setup, and again after the preset has pointed the settings
        // at the channels of the ECU definition.
        for (const FixtureChannel &channel : kChannels) {
            if (!m_tune.setConfig(QLatin1String(channel.setting), QLatin1String(channel.name)))
                return fail(m_tune.status());
        }
        if (!m_tune.setConfig(QStringLiteral("EgoCorrectionChannelName"), QString()))
            return fail(m_tune.status());
        return true;
    }

    bool authoring()
    {
        m_tune.loadProject();
        // The cell count shows that the engine really took over the fixture's table and not one of
        // another size.
        if (!m_tune.setConfig(QStringLiteral("VeTableName"), kVeTable)
            || m_tune.engine().cells.size() != m_rows * m_columns)
            return fail(QStringLiteral("fixture VE selection: ") + m_tune.status());
        if (!setChannels())
            return false;
        m_tune.setFilters({});
        m_tune.setConfig(QStringLiteral("MaxPercentChange"), 0.04);

        m_tune.setMode(3);
        // In mode 3 edits go to the table read back below as afrDelay, in mode 2 to resistance.
        // The delay becomes 0 everywhere, the held cell included.
        m_tune.editRegion(0, 0, m_rows - 1, m_columns - 1, 0, QStringLiteral("set"));
        m_tune.setMode(2);
        // So large a resistance keeps the held cell at 80 while liveEdits() runs; corrections()
        // lowers it to 5 to let the cell move.
        m_tune.editCell(kHeldRow, kHeldColumn, 1000000);
        // Marker values for the reopen check, placed away from the held cell so that they do not
        // affect its learning. 0.75 and 425 are exact in binary and can be compared with !=.
        m_tune.editCell(2, 3, 0.75);
        m_tune.setMode(3);
        m_tune.editCell(2, 3, 425);

        m_app.saveProject();
        // Read before the project is closed; replay() reopens the same path at the end.
        m_projectPath = manager().projectPath;
        m_app.closeProject();
        if (!m_app.openProject(m_projectPath))
            return fail(QStringLiteral("project reopen"));
        const Engine &engine = m_tune.engine();
        if (tableAt(engine.resistance, 2, 3) != 0.75 || tableAt(engine.afrDelay, 2, 3) != 425
            || configText("AfrChannelName") != QLatin1String("vlAtAfr"))
            return fail(QStringLiteral("settings/table persistence"));
        return true;
    }

    // ---- the AutoTune page ---------------------------------------------------

    QQuickItem *find(const char *name) const
    {
        // The search starts at the AutoTune page, so findPage() must have set m_view.
        return m_driver.findItem(m_view, QLatin1String(name));
    }

    bool click(const char *name)
    {
        if (!m_driver.clickItemAt(find(name), Qt::LeftButton, 0.5, 0.5))
            return fail(QStringLiteral("controls missing"));
        return true;
    }

    void showTab(int tab)
    {
        m_view->setProperty("settingsTab", tab);
        m_driver.waitMs(100);
    }

    // Ctrl+A selects the old content first, so the typed text replaces it. The keys go to
    // whichever item has the focus, which the caller must set.
    void typeKeys(const QString &text) const
    {
        m_driver.sendKey(m_window, Qt::Key_A, Qt::ControlModifier, QString());
        for (const QChar character : text)
            m_driver.sendKey(m_window, keyOf(character), Qt::NoModifier, QString(character));
    }

    // Return commits the text. The driver adds no pause after keys, hence the wait here before the
    // caller looks at the result.
    void typeIntoField(QQuickItem *item, const QString &text) const
    {
        item->forceActiveFocus();
        typeKeys(text);
        m_driver.sendKey(m_window, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        m_driver.waitMs(100);
    }

    bool findPage()
    {
        m_app.showView(QStringLiteral("autotune"));
        m_driver.waitMs(100);
        // The page may sit in any top-level window, so each Qt Quick window is searched and the
        // one that holds it is kept for key input and pictures.
        for (QWindow *window : QGuiApplication::topLevelWindows()) {
            auto *quick = qobject_cast<QQuickWindow *>(window);
            QQuickItem *view = quick ? m_driver.findItem(quick->contentItem(), QStringLiteral("autoTuneView")) : nullptr;
            if (view) {
                m_window = quick;
                m_view = view;
                break;
            }
        }
        if (!m_view)
            return fail(QStringLiteral("AutoTune page missing"));
        // A fixed size keeps the later width check independent of the size the window opened with.
        m_window->resize(1440, 960);
        m_driver.waitMs(100);
        return true;
    }

    bool autoTunePage()
    {
        if (!findPage())
            return false;
        if (!find("autoTuneStart") || !find("autoTuneMode"))
            return fail(QStringLiteral("controls missing"));

        m_tune.setMode(2);
        m_driver.waitMs(100);
        QQuickItem *cell = find("autoTuneCellValue");
        if (!cell)
            return fail(QStringLiteral("cell editor missing"));
        cell->forceActiveFocus();
        typeKeys(QStringLiteral("0.25"));
        // The number is applied by the button, without Return. The check reads cell (0, 0), so the
        // page must have that cell selected at this point.
        if (!click("autoTuneSetCells"))
            return false;
        if (tableAt(m_tune.engine().resistance, 0, 0) != 0.25)
            return fail(QStringLiteral("native resistance edit"));

        const QQuickItem *learning = find("autoTuneLearningTable");
        if (!learning || learning->width() < 300)
            return fail(QStringLiteral("learning table collapsed"));

        showTab(1);
        const QQuickItem *presets = find("autoTuneResistancePreset");
        const QStringList names = m_tune.resistancePresets();
        const std::optional<vl::ini::IniVeAnalyze> map = m_tune.veTableDefinition();
        // The size is tested before names.at(5) is read, and the map must exist because the checks
        // below dereference it.
        if (!presets || presets->property("count").toInt() != 6 || names.size() < 6
            || names.at(5) != QLatin1String("From ECU definition (VE Analyze)") || !map)
            return fail(QStringLiteral("VE Analyze preset missing"));

        const double baseWeight = config("BaseWeight");
        m_tune.setFilters({userFilter()});
        m_tune.setConfig(QStringLiteral("EgoCorrectionChannelName"), QString());
        m_tune.applyResistancePreset(5);
        // The preset must take channels and filters from the definition's map, yet leave the
        // percentage limit and the base weight as they were. Filters are compared by number only.
        if (configText("AfrChannelName") != map->LambdaChannelName
            || configText("EgoCorrectionChannelName") != map->EgoCorrectionChannelName
            || m_tune.filters().size() != qsizetype(map->Filters.size()) || config("MaxPercentChange") != 0.04
            || config("BaseWeight") != baseWeight)
            return fail(QStringLiteral("VE Analyze preset did not apply the map setup"));

        showTab(0);
        // Back to the constant channels and no filters; the live steps depend on both.
        if (!setChannels())
            return false;
        m_tune.setFilters({});
        return true;
    }

    // ---- live tuning over the mock connection --------------------------------

    bool connectMock(int decision)
    {
        m_app.applyConnectionSettings(
            {{QStringLiteral("protocol"), QStringLiteral("Mock")}, {QStringLiteral("requestRateHz"), 50}});
        m_app.setWorkOffline(false);
        // A sync question can come up at any moment while connecting and would block the
        // connection if left open, so each poll answers it with the caller's decision.
        return waitUntil([this, decision] {
            if (m_app.syncPending())
                m_app.resolveSync(decision);
            return isConnected(m_app);
        });
    }

    bool liveEdits()
    {
        if (!connectMock(1))
            return fail(QStringLiteral("mock connection"));
        // Tuning starts only once a custom channel delivers its constant, so the run has real
        // input from the beginning.
        if (!waitUntil([this] { return m_app.liveValue(QStringLiteral("vlAtAfr")) == 16; }))
            return fail(QStringLiteral("live custom channels"));

        if (!click("autoTuneStart"))
            return false;
        // The run gets time to work on the cell, which must still be exactly 80 because of its
        // resistance.
        m_driver.waitMs(900);
        if (!running() || heldCell() != kCellValue)
            return fail(QStringLiteral("held cell changed or live tuning stopped: ") + m_tune.status());
        // Baseline for the end of this step: edits during a run must neither begin a new session
        // nor add an undo entry nor set the active time back.
        const quint64 session = m_tune.generation();
        const double activeTime = m_tune.engine().activeTuningTime;
        const qsizetype undoEntries = m_tune.runs().size();

        showTab(1);
        QQuickItem *coolant = find("autoTuneLimit:MinCoolantTemp");
        if (!coolant || !coolant->isEnabled())
            return fail(QStringLiteral("live limits are disabled"));
        // The coolant channel stays at 90: a minimum of 100 filters the samples, a minimum of 70
        // lets them through again.
        typeIntoField(coolant, QStringLiteral("100"));
        if (!waitUntil([this] { return runState() == Engine::Filtered; }) || !running()
            || config("MinCoolantTemp") != 100)
            return fail(QStringLiteral("live coolant limit did not filter the current run"));
        typeIntoField(coolant, QStringLiteral("70"));
        if (!waitUntil([this] { return runState() == Engine::Learning; }))
            return fail(QStringLiteral("relaxing the live limit did not resume learning"));

        m_tune.setFilters({liveFilter()});
        if (!waitUntil([this] { return runState() == Engine::Filtered; }))
            return fail(QStringLiteral("adding a live filter did not filter"));
        showTab(2);
        QQuickItem *threshold = find("autoTuneFilterThreshold:0");
        if (!threshold || !threshold->isEnabled())
            return fail(QStringLiteral("live filter threshold disabled"));
        typeIntoField(threshold, QStringLiteral("40"));
        if (!waitUntil([this] { return runState() == Engine::Learning; }))
            return fail(QStringLiteral("live filter threshold did not take effect"));

        QVariantList filters = m_tune.filters();
        if (!filters.isEmpty()) {
            QVariantMap first = filters.first().toMap();
            // A filter on an unknown channel must be refused as a whole, leaving the previous list
            // in force and the run alive.
            first[QStringLiteral("ChannelName")] = QStringLiteral("missingLiveChannel");
            filters[0] = first;
        }
        m_tune.setFilters(filters);
        if (!running() || filterChannel(0) != QLatin1String("vlAtTps"))
            return fail(QStringLiteral("invalid live filter replaced working settings"));

        // The running state is read right after the refused rate, before the table selection is
        // tried, so that a stop is put down to the right edit. Selecting a table must be refused
        // during a run even when it is the same one.
        const bool rateAccepted = m_tune.setConfig(QStringLiteral("UpdateRateHz"), 0);
        const bool stillRunning = running();
        if (rateAccepted || !stillRunning || m_tune.setConfig(QStringLiteral("VeTableName"), kVeTable))
            return fail(QStringLiteral("invalid limit or setup accepted while active"));

        if (!click("autoTunePause"))
            return false;
        if (!m_tune.setConfig(QStringLiteral("MaxPercentChange"), 0.03) || runState() != Engine::Paused)
            return fail(QStringLiteral("paused limit edit restarted the run"));
        m_tune.setFilters({});
        // corrections() counts on 0.04; with 0.03 left in place the cell would stop at 82.4.
        m_tune.setConfig(QStringLiteral("MaxPercentChange"), 0.04);
        if (!click("autoTunePause"))
            return false;
        if (m_tune.generation() != session || m_tune.runs().size() != undoEntries
            || m_tune.engine().activeTuningTime < activeTime || !running())
            return fail(QStringLiteral("live setting edit reset the session or undo history"));
        showTab(0);
        return true;
    }

    // ---- corrections, pause and the percentage limit -------------------------

    bool corrections()
    {
        if (!click("autoTuneStop"))
            return false;
        // The page is still in mode 2, so this edits the resistance and not the VE value; only
        // then does mode 0 follow. The run is stopped first and restarted afterwards, with the
        // cell still at 80.
        m_tune.editCell(kHeldRow, kHeldColumn, 5);
        m_tune.setMode(0);
        if (!click("autoTuneStart"))
            return false;
        if (!waitUntil([this] { return heldCell() > 81; }))
            return fail(QStringLiteral("live correction missing: ") + m_tune.status());

        if (!click("autoTunePause"))
            return false;
        // Read after the click, whose own wait lets a correction already under way finish; from
        // here on the value must stay the same.
        const double paused = heldCell();
        m_driver.waitMs(500);
        if (runState() != Engine::Paused || heldCell() != paused)
            return fail(QStringLiteral("pause still writes"));
        if (!click("autoTunePause"))
            return false;
        // 80 * 1.04 = 83.2, with a small margin below for an approach in steps.
        if (!waitUntil([this] { return heldCell() >= 83.19; }))
            return fail(QStringLiteral("resume/percentage limit: ") + QString::number(heldCell(), 'g', 6));
        // More time at the ceiling: the cell must not pass 83.2, beyond a rounding margin, and the
        // rejected count must show that further corrections were turned away.
        m_driver.waitMs(400);
        const auto *stats = heldStats();
        if (!(heldCell() <= 83.20000001) || !stats || stats->rejectedCount <= 0)
            return fail(QStringLiteral("percentage change limit exceeded"));
        return true;
    }

    // ---- what reached the ECU --------------------------------------------------

    // Compares the simulated ECU's pages with the expected images on the
    // comms thread, where the simulator lives; also reads its burn count.
    bool ecuPagesEqual(const QMap<int, QByteArray> &expected, qint64 &burns) const
    {
        bool equal = false;
        CommsController *comms = m_app.commsController();
        if (!comms)
            return false;
        // The blocking call keeps the locals captured by reference alive until the lambda has run.
        // Qt deadlocks on such a call when the receiver lives in the calling thread, so this must
        // not be called from the comms thread. Without a simulator the result stays false and
        // burns is left as it was.
        QMetaObject::invokeMethod(
            comms,
            [&] {
                if (vl::comms::SimEcuConnection *sim = comms->simulatedEcu()) {
                    equal = sim->pages == expected;
                    burns = sim->burnCount();
                }
            },
            Qt::BlockingQueuedConnection);
        return equal;
    }

    bool ecuBytes()
    {
        m_tune.stop();
        // Taken after the stop, so the run no longer changes the tune. The last writes may still
        // be on their way to the simulator, which is why the comparison is polled.
        const QMap<int, QByteArray> expected = manager().pageImages();
        qint64 burns = 0;
        if (!waitUntil([&] { return ecuPagesEqual(expected, burns); }))
            return fail(QStringLiteral("mock ECU page bytes differ from corrected tune"));
        if (burns != 0)
            return fail(QStringLiteral("autotune burned automatically"));
        return true;
    }

    // Does nothing unless the variable names a folder. Otherwise it leaves the page in mode 5, on
    // tab 2 and at 1280 x 720; the steps after it must work from either state.
    void evidence()
    {
        const QString folder = qEnvironmentVariable("VL_WIDGET_EVIDENCE_DIR");
        if (folder.isEmpty())
            return;
        m_tune.setMode(0);
        m_driver.waitMs(100);
        UiDriver::grabPng(folder, m_window, QStringLiteral("autotune-ve"));
        m_tune.setMode(3);
        m_driver.waitMs(100);
        UiDriver::grabPng(folder, m_window, QStringLiteral("autotune-delay"));
        m_tune.setMode(5);
        m_driver.waitMs(100);
        UiDriver::grabPng(folder, m_window, QStringLiteral("autotune-change"));
        m_window->resize(1280, 720);
        showTab(1);
        UiDriver::grabPng(folder, m_window, QStringLiteral("autotune-limits-1280"));
        showTab(2);
        UiDriver::grabPng(folder, m_window, QStringLiteral("autotune-filters-1280"));
    }

    // ---- undo, stale samples and disconnect -------------------------------------

    bool undoAndStaleSamples()
    {
        if (!click("autoTuneUndo"))
            return false;
        // Written as a negated <= so that NaN from a missing table fails as well.
        if (!(std::fabs(heldCell() - kCellValue) <= 1e-8))
            return fail(QStringLiteral("undo did not restore VE"));

        m_tune.start();
        const auto *stats = heldStats();
        // The count is copied and the statistics are fetched again after the sample. -1 marks
        // missing statistics and cannot match a real count.
        const int records = stats ? stats->recordCount : -1;
        const double now = double(QDateTime::currentMSecsSinceEpoch()) / 1000;
        // A sample stamped two seconds in the past must only raise the delayed count, here from 0
        // to 1. There is no wait between start() and this call, so the comparison covers this
        // sample alone.
        m_tune.liveSample({}, now - 2.0);
        stats = heldStats();
        if (!running() || m_tune.delayedSamples() != 1 || !stats || stats->recordCount != records)
            return fail(QStringLiteral("queued stale sample was used or stopped the run"));

        m_tune.stop();
        // A fresh run is started so that going offline has something to stop.
        m_tune.start();
        m_app.setWorkOffline(true);
        if (!waitUntil([this] { return !running(); }))
            return fail(QStringLiteral("disconnect left tuning active"));
        m_driver.waitMs(1100);
        return true;
    }

    // ---- datalog replay ------------------------------------------------------------

    bool writeLog(vl::mlg::MlgWriter &writer, int first, int last, const QString &path)
    {
        // A std::exception from the writer becomes an ordinary reported failure that names the log
        // as its cause.
        try {
            appendRecords(writer, first, last);
            writer.save(path);
        } catch (const std::exception &error) {
            return fail(QStringLiteral("writing the log failed: ") + QString::fromLocal8Bit(error.what()));
        }
        return true;
    }

    bool replay()
    {
        const QTemporaryDir folder;
        if (!folder.isValid())
            return fail(QStringLiteral("writing the log failed: no temporary folder"));
        const QString shortLog = folder.filePath(QStringLiteral("autotune.mlg"));
        const QString longLog = folder.filePath(QStringLiteral("long-autotune.mlg"));
        vl::mlg::MlgWriter writer = logWriter();
        if (!writeLog(writer, 0, kShortLogRecords, shortLog))
            return false;

        // A replay ends by itself, so reaching Stopped is not enough: the status must say the log
        // was applied and the cell must have risen above 80.
        if (!m_tune.replayLog(shortLog) || !waitUntil([this] { return !running(); })
            || !m_tune.status().startsWith(QLatin1String("Datalog applied")) || !(heldCell() > kCellValue))
            return fail(QStringLiteral("MLG replay: ") + m_tune.status());
        m_tune.undo();
        if (heldCell() != kCellValue)
            return fail(QStringLiteral("replay undo"));

        // The same writer goes on at record 100, so the counter continues without a gap.
        if (!writeLog(writer, kShortLogRecords, kLongLogRecords, longLog))
            return false;
        // Counts timer events during the long replay. They can fire only when the replay gives
        // control back to the event loop, so at least two ticks are required.
        QTimer ticker;
        int ticks = 0;
        QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
        ticker.start(1);
        if (!m_tune.replayLog(longLog)
            || !waitUntil([this] { return m_tune.status().startsWith(QLatin1String("Replaying datalog:")); }))
            return fail(QStringLiteral("long replay never yielded"));
        // Stopped in the middle of the replay; the cell must then keep its value, which shows that
        // no queued part of the log is still being applied.
        m_tune.stop();
        const double stopped = heldCell();
        m_driver.waitMs(150);
        ticker.stop();
        if (running() || heldCell() != stopped || ticks < 2)
            return fail(QStringLiteral("replay cancellation/responsiveness"));

        // Takes back what the cancelled replay wrote, so the next one does not build on a partial
        // result.
        m_tune.undo();
        if (!m_tune.replayLog(shortLog) || !waitUntil([this] { return !running(); }))
            return fail(QStringLiteral("second replay"));

        // A manual edit after the replay puts a value into the cell that the run did not write.
        // Undo must then keep 90 and say so in its status rather than restore the old value over
        // it.
        manager().setValue(m_veField, heldIndex(), 90);
        m_tune.undo();
        if (heldCell() != 90 || !m_tune.status().contains(QLatin1String("overwrite")))
            return fail(QStringLiteral("undo conflict protection"));

        m_tune.save();
        // The reopened project must show 90, the manual value, and no run may start on loading.
        m_app.saveProject();
        m_app.closeProject();
        if (!m_app.openProject(m_projectPath) || running() || heldCell() != 90)
            return fail(QStringLiteral("saved tune/reopen"));
        return true;
    }

    AppController &m_app;
    AutoTuneController &m_tune;
    UiDriver m_driver;
    QString m_veField;
    QString m_projectPath;
    int m_rows = 0;
    int m_columns = 0;
    // Both stay null until findPage() has located the page; they are not owned here.
    QQuickWindow *m_window = nullptr;
    QQuickItem *m_view = nullptr;
};

} // namespace

bool autotuneSmoke(SmokeContext &context)
{
    try {
        return AutoTuneScenario(context.app).run();
    } catch (const std::exception &error) {
        // Reached by exceptions the steps do not handle themselves, such as the one fixture()
        // passes on after closing its edit group.
        std::fprintf(stderr, "autotune: FAIL stopped by an error: %s\n", error.what());
    }
    return false;
}
