/*
 * Feeds made-up engine samples to a 4 x 4 table and checks which cells light up and how strongly,
 * in each drawing of the table. TraceHeat::run writes known bins, compares the heat items with
 * weights worked out by hand, then tests the selection, trail and weighted adding of smart tuning,
 * and last descending bins, an invalid sample and a reload. Views follow a new sample only after
 * events have run, hence the waits after each change. The destructor restores the orientation and
 * ends the smart tuning phase on every exit; the fixture's bins and values and the offline mode
 * stay as run set them.
 */
#include "selftest/editors/TraceHeatSmoke.h"

#include "appcontroller/AppController.h"
#include "editors/TableEditorController.h"
#include "ini/IniFile.h"
#include "project/ProjectManager.h"

#include <QGuiApplication>
#include <QLocale>
#include <QMap>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>

#include <cmath>
#include <cstdio>
#include <limits>
#include <utility>
#include <vector>

namespace {

const QString kTable = QStringLiteral("pwm_duties_Tbl_a");
// Bin indexes run from 0 to 3, so an inverted axis maps index i to 3 - i.
constexpr int kLastBin = 3;
constexpr int kGridSize = 5; // header row and column and 4 x 4 values
constexpr double kWeightTolerance = 1e-9;
// Wider than the tolerance for weights, because the values come from display text, which is
// rounded.
constexpr double kAddTolerance = 0.051;

// One cell that a sample lights: its Y and X bin index and the weight.
struct Contribution {
    int yIndex;
    int xIndex;
    double weight;
};

// A sample and all the cells it must light. The weights add up to 1, and cells that would get a
// weight of 0 are left out, since no heat item may exist for them.
struct Probe {
    double x;
    double y;
    std::vector<Contribution> expected;
};

// The probes checked in every orientation: on a bin pair, between two X
// bins, four cells on non-uniform bins, both axes clamped, X clamped.
const std::vector<Probe> &orientationProbes()
{
    // For X bins 0, 10, 40, 100 and Y bins 0, 20, 60, 100. The sample (17.5, 50) lies 7.5 / 30 =
    // 0.25 of the way from X bin 1 to 2 and 30 / 40 = 0.75 from Y bin 1 to 2. Y bin 2 with X bin 1
    // therefore gets 0.75 x 0.75 = 0.5625. Samples beyond the ends count as the end bin: (-100,
    // 200) is all on X bin 0 and Y bin 3.
    static const std::vector<Probe> probes{
        {10, 20, {{1, 1, 1.0}}},
        {25, 20, {{1, 1, 0.5}, {1, 2, 0.5}}},
        {17.5, 50, {{1, 1, 0.1875}, {1, 2, 0.0625}, {2, 1, 0.5625}, {2, 2, 0.1875}}},
        {-100, 200, {{3, 0, 1.0}}},
        {-100, 30, {{1, 0, 0.75}, {2, 0, 0.25}}},
    };
    return probes;
}

// Tied to the order of the list above: a probe inserted before the third one changes what this
// returns.
const Probe &fourCellProbe() { return orientationProbes().at(2); }

// The same sample with X bins 100, 40, 10, 0. Now 17.5 is 0.75 of the way from bin 1 (40) to bin 2
// (10), so the X weights change places while Y stays ascending.
const Probe kDescendingProbe{17.5, 50, {{1, 1, 0.0625}, {1, 2, 0.1875}, {2, 1, 0.1875}, {2, 2, 0.5625}}};

// The four cells around (17.5, 50) in the normal orientation and how much
// each moves when 9.0 is added with smart tuning on.
struct WeightedAdd {
    int row;
    int column;
    double change;
};
// Grid positions, one more than the bin indexes. The cell with the largest weight gets the whole
// 9.0 and the others their share of it: 9 x 0.1875 / 0.5625 = 3 and 9 x 0.0625 / 0.5625 = 1.
constexpr WeightedAdd kWeightedAdds[] = {{3, 2, 9.0}, {2, 2, 3.0}, {3, 3, 3.0}, {2, 3, 1.0}};

using CellList = QList<std::pair<int, int>>;

CellList selectedCells(const TableEditorController &editor)
{
    // Collected row by row, so two lists are equal exactly when the same cells are selected.
    CellList cells;
    for (int row = 1; row < kGridSize; ++row) {
        for (int column = 1; column < kGridSize; ++column) {
            if (editor.isSelected(row, column))
                cells.append({row, column});
        }
    }
    return cells;
}

QString heatName(int row, int column)
{
    return QStringLiteral("tableTraceHeat:%1:%2").arg(row).arg(column);
}

QString shortest(double value) { return QString::number(value, 'g', QLocale::FloatingPointShortest); }

class TraceHeat
{
public:
    explicit TraceHeat(SmokeContext &context) : m_app(context.app), m_driver(widgetListHelpers()) {}
    TraceHeat(const TraceHeat &) = delete;
    TraceHeat &operator=(const TraceHeat &) = delete;
    // Every way out after the orientation was saved puts it back; the
    // smart-tune phase is ended on every way out inside it.
    ~TraceHeat()
    {
        // Does nothing unless the phase was begun, so an early exit with no editor set does not
        // reach the null pointer.
        endSmartTunePhase();
        if (m_orientationSaved)
            m_app.setTableOrientation(m_flipXy, m_invertX, m_invertY);
    }

    bool run();

private:
    bool fail(const QString &reason) const
    {
        m_driver.reportFailure(reason);
        return false;
    }

    void writeFixture(const std::vector<double> &xBins) const;
    bool findView();
    bool checkTraceHeat(const Probe &probe) const;
    bool orientations() const;
    bool smartTunePhase();
    bool trail() const;
    bool weightedAdd() const;
    void endSmartTunePhase();
    bool anyTrail() const;
    bool anyHeat() const;

    AppController &m_app;
    UiDriver m_driver;
    TableEditorController *m_editor = nullptr;
    const vl::ini::IniTable *m_table = nullptr;
    // Turns null by itself if the view is destroyed while events run during a wait, so it is
    // tested again before use.
    QPointer<QQuickItem> m_view;
    bool m_orientationSaved = false;
    bool m_flipXy = false;
    bool m_invertX = false;
    bool m_invertY = false;
    bool m_inSmartTunePhase = false;
    double m_savedTrail = 0;
    QPointer<QObject> m_second;
};

void TraceHeat::writeFixture(const std::vector<double> &xBins) const
{
    vl::project::ProjectManager &project = m_app.projectManager();
    const std::vector<double> yBins{0, 20, 60, 100};
    // The 24 writes, four for each axis and 16 values, are bracketed as a single edit. The values
    // rise from 20 to 65 in steps of 3, so no two cells are alike. The caller must pass at least
    // four X bins, and m_table must be set.
    project.beginEditGroup();
    for (int i = 0; i <= kLastBin; ++i) {
        project.setValue(m_table->XBinVariable, i, xBins[size_t(i)]);
        project.setValue(m_table->YBinVariable, i, yBins[size_t(i)]);
    }
    for (int i = 0; i < 16; ++i)
        project.setValue(m_table->ZBinVariable, i, 20 + 3 * i);
    project.endEditGroup();
}

bool TraceHeat::findView()
{
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        auto *quick = qobject_cast<QQuickWindow *>(window);
        if (!quick)
            continue;
        if (QQuickItem *view = m_driver.findItem(quick->contentItem(), QStringLiteral("tableEditorView"))) {
            m_view = view;
            return true;
        }
    }
    return false;
}

// The heat items of the whole grid against the probe's expected cells, for
// the orientation the application has now.
bool TraceHeat::checkTraceHeat(const Probe &probe) const
{
    m_editor->setTraceValues(probe.x, probe.y);
    m_driver.waitMs(40);
    const QVariantMap orientation = m_app.tableOrientation();
    const bool flipXy = orientation.value(QStringLiteral("flipXy")).toBool();
    const bool invertX = orientation.value(QStringLiteral("invertX")).toBool();
    const bool invertY = orientation.value(QStringLiteral("invertY")).toBool();
    QMap<QString, double> expected;
    for (const Contribution &cell : probe.expected) {
        // The swap comes first and the inversions work on its result, so invertY mirrors whichever
        // axis runs down the side. Y bin 2 with X bin 1 is drawn at row 3, column 2; with the axes
        // swapped at row 2, column 3; with only invertY at row 3 - 2 + 1 = 2, column 2.
        const int a = flipXy ? cell.xIndex : cell.yIndex;
        const int b = flipXy ? cell.yIndex : cell.xIndex;
        const int row = (invertY ? kLastBin - a : a) + 1;
        const int column = (invertX ? kLastBin - b : b) + 1;
        expected.insert(QStringLiteral("%1:%2").arg(row).arg(column), cell.weight);
    }
    if (!m_view)
        return false;
    double sum = 0;
    size_t count = 0;
    // Starts at 0 so that a heat item on a header row or column is found and fails the check.
    for (int row = 0; row < kGridSize; ++row) {
        for (int column = 0; column < kGridSize; ++column) {
            const QString key = QStringLiteral("%1:%2").arg(row).arg(column);
            QQuickItem *heat = m_driver.findItem(m_view, heatName(row, column));
            if (!heat) {
                if (expected.contains(key))
                    return false;
                continue;
            }
            const double weight = heat->property("weight").toDouble();
            // An item on a cell that is not expected fails even if its weight is 0.
            if (!expected.contains(key) || std::abs(weight - expected.value(key)) > kWeightTolerance)
                return false;
            sum += weight;
            ++count;
        }
    }
    return count == probe.expected.size() && std::abs(sum - 1.0) < kWeightTolerance;
}

bool TraceHeat::orientations() const
{
    // The three low bits of v are the three flags, giving all eight combinations; v = 5 swaps the
    // axes and inverts Y. The last one stays set, and run returns to the normal drawing
    // afterwards.
    for (int v = 0; v < 8; ++v) {
        m_app.setTableOrientation((v & 1) != 0, (v & 2) != 0, (v & 4) != 0);
        m_driver.waitMs(30);
        for (const Probe &probe : orientationProbes()) {
            if (!checkTraceHeat(probe))
                return fail(QStringLiteral("trace heat weights/count/orientation/clamping mismatch"));
        }
    }
    return true;
}

bool TraceHeat::anyTrail() const
{
    for (int row = 1; row < kGridSize; ++row) {
        for (int column = 1; column < kGridSize; ++column) {
            if (m_editor->trailIntensity(row, column) > 0)
                return true;
        }
    }
    return false;
}

bool TraceHeat::anyHeat() const
{
    for (int row = 0; row < kGridSize; ++row) {
        for (int column = 0; column < kGridSize; ++column) {
            if (m_view && m_driver.findItem(m_view, heatName(row, column)))
                return true;
        }
    }
    return false;
}

bool TraceHeat::trail() const
{
    // Relies on smartTunePhase having set a trail of 0.5 s and just moved the sample from (17.5,
    // 50) to (90, 90). The trail may show at once or only after the next wait, so either look is
    // enough.
    const bool first = anyTrail();
    m_driver.waitMs(150);
    if (!first && !anyTrail())
        return fail(QStringLiteral("trace trail missing"));
    // Longer than the 0.5 s trail, so nothing of it may be left.
    m_driver.waitMs(800);
    if (anyTrail())
        return fail(QStringLiteral("trace trail did not fade after its length"));
    m_editor->setTrailSeconds(0);
    m_editor->setTraceValues(17.5, 50);
    m_driver.waitMs(150);
    if (anyTrail())
        return fail(QStringLiteral("trace trail drawn while off"));
    // The length stays at the cap afterwards; endSmartTunePhase puts back the one saved before.
    m_editor->setTrailSeconds(25);
    if (m_editor->trailSeconds() != 10.0)
        return fail(QStringLiteral("trail length not capped at 10 s"));
    return true;
}

bool TraceHeat::weightedAdd() const
{
    // The second round repeats the add after an undo, so it also shows that the undo left a state
    // from which the same weighting comes out.
    for (int round = 0; round < 2; ++round) {
        // With smart tuning on, the sample itself selects the four cells that addToSelected works
        // on.
        m_editor->setTraceValues(17.5, 50);
        m_driver.waitMs(40);
        std::vector<double> before;
        for (const WeightedAdd &cell : kWeightedAdds)
            before.push_back(m_editor->displayText(cell.row, cell.column).toDouble());
        m_editor->addToSelected(9.0);
        m_driver.waitMs(100);
        for (size_t i = 0; i < std::size(kWeightedAdds); ++i) {
            const WeightedAdd &cell = kWeightedAdds[i];
            const double change = m_editor->displayText(cell.row, cell.column).toDouble() - before[i];
            // Put as a negation so that a change that is not a number fails as well.
            if (!(std::abs(change - cell.change) <= kAddTolerance))
                return fail(QStringLiteral("smart tune add not weighted: cell %1,%2 changed by %3, expected %4")
                                .arg(cell.row)
                                .arg(cell.column)
                                .arg(shortest(change), shortest(cell.change)));
        }
        m_editor->undo();
        m_driver.waitMs(100);
    }
    return true;
}

void TraceHeat::endSmartTunePhase()
{
    if (!m_inSmartTunePhase)
        return;
    // Cleared first, so the destructor's call does nothing after the normal end of the phase.
    m_inSmartTunePhase = false;
    m_editor->setSmartTune(false);
    m_editor->setTrailSeconds(m_savedTrail);
    if (m_second)
        m_app.releaseEditor(m_second);
    m_second = nullptr;
}

bool TraceHeat::smartTunePhase()
{
    m_second = m_app.createTableEditor(kTable);
    auto *second = qobject_cast<TableEditorController *>(m_second.data());
    // Saved before the flag is set, because endSmartTunePhase writes this value back whenever the
    // flag is on.
    m_savedTrail = m_editor->trailSeconds();
    m_inSmartTunePhase = true;
    m_editor->setTrailSeconds(0.5);
    // Tested only after the flag is set, so that this failure also releases the second editor and
    // restores the trail.
    if (!second || second->smartTune())
        return fail(QStringLiteral("smart tune starts on"));
    m_editor->setSmartTune(true);
    m_driver.waitMs(100);
    if (!second->smartTune())
        return fail(QStringLiteral("smart tune not shared by the table's other editor"));
    m_editor->setTraceValues(17.5, 50);
    m_driver.waitMs(40);
    const CellList first = selectedCells(*m_editor);
    if (first.size() != 4)
        return fail(QStringLiteral("smart tune selected %1 cells, expected 4").arg(first.size()));
    // Lies between the last two bins of both axes, so rows 3 and 4 with columns 3 and 4 must
    // replace rows and columns 2 and 3.
    m_editor->setTraceValues(90, 90);
    m_driver.waitMs(40);
    const CellList next = selectedCells(*m_editor);
    if (next.size() != 4 || next == first)
        return fail(QStringLiteral("smart tune selection did not follow the engine"));
    if (!trail() || !weightedAdd())
        return false;
    m_editor->setSmartTune(false);
    m_driver.waitMs(100);
    if (second->smartTune())
        return fail(QStringLiteral("smart tune off not shared"));
    m_editor->selectCell(4, 4, false);
    endSmartTunePhase();
    return true;
}

bool TraceHeat::run()
{
    m_app.setWorkOffline(true);
    m_driver.waitMs(100);
    m_editor = m_app.tableEditor();
    const vl::ini::IniFile *definition = m_app.projectManager().definition.get();
    m_table = definition ? definition->Tables.find(kTable) : nullptr;
    if (!m_table)
        return fail(QStringLiteral("trace heat fixture table missing"));
    const QVariantMap orientation = m_app.tableOrientation();
    m_flipXy = orientation.value(QStringLiteral("flipXy")).toBool();
    m_invertX = orientation.value(QStringLiteral("invertX")).toBool();
    m_invertY = orientation.value(QStringLiteral("invertY")).toBool();
    // Set before the first change of orientation, so from here on the destructor puts the saved
    // one back.
    m_orientationSaved = true;
    m_app.setTableOrientation(false, false, false);
    writeFixture({0, 10, 40, 100});
    m_app.navigate(kTable);
    m_driver.waitMs(100);
    if (!findView())
        return fail(QStringLiteral("trace heat view missing"));
    m_view->setProperty("liveTrackingEnabled", false);
    QQuickWindow *window = m_view->window();
    window->resize(1440, 960);
    m_driver.waitMs(100);
    // A selection made by hand. After all the samples it must still be there, since with smart
    // tuning off heat may not touch the selection.
    m_editor->selectCell(4, 4, false);
    if (!orientations())
        return false;
    m_app.setTableOrientation(false, false, false);
    m_driver.waitMs(100);
    if (!checkTraceHeat(fourCellProbe()) || !m_editor->isSelected(4, 4))
        return fail(QStringLiteral("trace heat changed edit selection"));
    UiDriver::grabPng(qEnvironmentVariable("VL_WIDGET_EVIDENCE_DIR"), window,
                      QStringLiteral("table-interpolation-heat"));
    if (!smartTunePhase())
        return false;
    writeFixture({100, 40, 10, 0});
    m_driver.waitMs(100);
    if (!checkTraceHeat(kDescendingProbe))
        return fail(QStringLiteral("descending trace heat weights mismatch"));
    m_editor->setTraceValues(std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity());
    m_driver.waitMs(100);
    // Neither number is usable, so the heat of the sample before has to remain; with the
    // descending bins its strongest cell is (3, 3).
    if (!m_view || !m_driver.findItem(m_view, heatName(3, 3)))
        return fail(QStringLiteral("invalid sample removed last valid trace heat"));
    // Loading the table again must drop the last sample, so no cell or header may keep any heat.
    m_editor->load(kTable);
    m_driver.waitMs(100);
    if (anyHeat())
        return fail(QStringLiteral("stale trace heat after table reload"));
    std::fprintf(stderr, "trace heat: 1/2/4 contributors, exact weights, all orientations, nonuniform/descending "
                         "bins, clamping, invalid sample, selection and reset passed\n");
    return true;
}

} // namespace

HelperSet widgetListHelpers()
{
    HelperSet set;
    set.waitSliceMs = 20;
    set.waitSleepMs = 5;
    set.settleMs = 0;
    set.failurePrefix = "widget lists: ";
    return set;
}

bool traceHeatSmoke(SmokeContext &context)
{
    // A local object, so its destructor puts the orientation back before the caller sees the
    // result, pass or fail.
    TraceHeat scenario(context);
    return scenario.run();
}
