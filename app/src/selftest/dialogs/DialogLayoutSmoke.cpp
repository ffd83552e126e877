/*
 * Opens definition dialogs as pop-out windows, changes tune values or feeds the live graph, and
 * judges the views that result. run() calls the steps in a fixed order and stops at the first one
 * that returns false. The steps share one AppController, so tune values set by one step are still
 * there for the next. The live-graph steps also share one window: graphMetadata opens it, the
 * history, stream and gap steps use the same graph item, and panelReference closes it. That last
 * step also turns the pop-out setting off and closes the project, so nothing can follow it.
 */
#include "selftest/dialogs/DialogLayoutSmoke.h"

#include "appcontroller/AppController.h"
#include "editors/CurveEditorController.h"
#include "project/ProjectManager.h"
#include "selftest/DialogLayoutToolkit.h"
#include "selftest/FullRunHelpers.h"
#include "selftest/UiDriver.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace {

constexpr int kSettleMs = 100;
constexpr int kPollMs = 25;
// A lower bound, so the graph may keep more samples; graphHistoryRules reads the real limit from
// the item.
constexpr int kMinimumSampleLimit = 600;

const QString kIndexDialog = QStringLiteral("shiftTblsIndex_4sp");
// Built from kIndexDialog, so it must stay below it: constants in one file are initialised in
// order of definition.
const QString kFocusKey = kIndexDialog + QStringLiteral("_indexCardFocusListener");
// The position in this array is the card's index: m_cards uses it, and so does the focus value
// saved in the project.
const std::array<QString, 4> kShiftCurves{QStringLiteral("shift_4spd"), QStringLiteral("shift_out_3_curve"),
                                          QStringLiteral("shift_out_2_curve"), QStringLiteral("shift_out_1_curve")};

// A history entry's "values" are the three lines' values; null where a line
// has no value (a line never read, or a gap in the data).
QVariantList valuesOf(const QVariant &entry)
{
    return entry.toMap().value(QStringLiteral("values")).toList();
}

// Only the first two values decide. The third line's channel is unavailable, so its value is null
// in ordinary samples too: (1000, 20, null) is a sample, (null, null, null) a gap. The size test
// comes first because at() needs a valid index.
bool isGapMarker(const QVariant &entry)
{
    const QVariantList values = valuesOf(entry);
    return values.size() == 3 && values.at(0).isNull() && values.at(1).isNull();
}

class DialogLayout
{
public:
    explicit DialogLayout(SmokeContext &context)
        : m_app(context.app), m_driver(dialogLayoutHelpers()), m_evidence(layoutEvidenceDir())
    {
    }

    bool run()
    {
        setUp();
        if (!cardSelection() || !cardPriority() || !indexCards() || !graphMetadata() || !graphHistoryRules()
            || !mockStream() || !disconnectAndGap() || !panelReference())
            return false;
        std::fprintf(stderr, "dialog layouts: card selection/priority, index-card focus and preserved editors, "
                             "liveGraph metadata/scaling/bounded history and real Mock stream PASS\n");
        return true;
    }

private:
    bool fail(const QString &reason) const
    {
        m_driver.reportFailure(reason);
        return false;
    }

    void wait(int ms) const { m_driver.waitMs(ms); }

    void evidence(QQuickWindow *window, const QString &name) const { UiDriver::grabPng(m_evidence, window, name); }

    static bool showsTable(QQuickWindow *window) { return findTableEditorView(window) != nullptr; }
    static bool showsCurve(QQuickWindow *window) { return findCurveEditorView(window) != nullptr; }
    // Both views are tested, so a card that shows its table and its curve together fails either
    // check.
    static bool tableOnly(QQuickWindow *window) { return showsTable(window) && !showsCurve(window); }
    static bool curveOnly(QQuickWindow *window) { return showsCurve(window) && !showsTable(window); }

    void setField(const char *name, double value)
    {
        m_app.setTuneFieldValue(QString::fromLatin1(name), value);
        wait(kSettleMs);
    }

    void closeWindow(QQuickWindow *window) const
    {
        if (window)
            window->close();
        wait(kSettleMs);
    }

    void setUp()
    {
        vl::project::ProjectManager &project = m_app.projectManager();
        for (int i = 0; i < 4; ++i) {
            project.setValue(QStringLiteral("xs"), i, 30.0 * i);
            project.setValue(QStringLiteral("ys"), i, 20.0 * i + 15);
        }
        for (int i = 0; i < 16; ++i)
            project.setValue(QStringLiteral("zs"), i, 3.0 * i + 10);
        m_app.setUsePopoutsOnly(true);
    }

    // ---- card layouts ------------------------------------------------------------

    static int visibleWindowsNamed(const QString &name)
    {
        int count = 0;
        const QList<QWindow *> windows = QGuiApplication::topLevelWindows();
        for (const QWindow *window : windows) {
            // Hidden windows are skipped: a closed pop-out may still be in the list.
            if (window->isVisible() && window->objectName() == name)
                ++count;
        }
        return count;
    }

    // Steps through the conditions with one window open: no true condition gives the first panel
    // (the table), pwm_opt_on_a = 1 the table, and pwm_opt_curve_a = 1 as well the curve. The
    // first two states look the same, so it is the switch to the curve and back that shows the
    // conditions at work. The project must start with no condition true.
    bool cardSelection()
    {
        const QString name = QStringLiteral("gen_pwm_a");
        QQuickWindow *window = openLayoutPopout(m_app, name);
        if (!window)
            return fail(QStringLiteral("card window missing"));
        // Navigating to a dialog that already has a pop-out must reuse that window, so exactly one
        // visible window may bear its name.
        m_app.navigate(name);
        wait(kSettleMs);
        if (visibleWindowsNamed(QStringLiteral("tuningPopout:") + name) != 1)
            return fail(QStringLiteral("re-opened popout duplicated its window"));
        if (!tableOnly(window))
            return fail(QStringLiteral("all false card did not show its first panel"));
        setField("pwm_opt_on_a", 1);
        if (!tableOnly(window))
            return fail(QStringLiteral("first expression did not select table"));
        evidence(window, QStringLiteral("card-table"));
        setField("pwm_opt_curve_a", 1);
        if (!curveOnly(window))
            return fail(QStringLiteral("changed constant did not switch to curve"));
        evidence(window, QStringLiteral("card-curve"));
        // pwm_opt_curve_a is still 1 here; clearing pwm_opt_on_a alone must bring back the
        // fallback to the first panel.
        setField("pwm_opt_on_a", 0);
        if (!tableOnly(window))
            return fail(QStringLiteral("all false card did not fall back to its first panel"));
        closeWindow(window);
        return true;
    }

    // Sets pwm_opt_on_a again, which cardSelection left at 0. With the first card still hidden the
    // later card's curve must show; once visible_a makes both conditions true, the earlier card's
    // table must replace it.
    bool cardPriority()
    {
        QQuickWindow *window = openLayoutPopout(m_app, QStringLiteral("priority_card"));
        if (!window)
            return fail(QStringLiteral("priority card missing"));
        setField("pwm_opt_on_a", 1);
        if (!curveOnly(window))
            return fail(QStringLiteral("hidden first card blocked visible fallback"));
        setField("visible_a", 1);
        if (!tableOnly(window))
            return fail(QStringLiteral("first of two true cards did not win"));
        closeWindow(window);
        return true;
    }

    // ---- index cards ---------------------------------------------------------------

    struct Card {
        // Guarded pointers: they turn null when the object is destroyed, so a view or editor that
        // was replaced is noticed instead of being read after its deletion.
        QPointer<QQuickItem> item;
        QPointer<CurveEditorController> editor;
    };

    QQuickItem *curveViewIn(QQuickItem *card) const
    {
        return card ? m_driver.findItem(card, QStringLiteral("curveEditorView")) : nullptr;
    }

    static CurveEditorController *editorOf(QQuickItem *view)
    {
        return view ? qobject_cast<CurveEditorController *>(view->property("editor").value<QObject *>()) : nullptr;
    }

    static bool expanded(const Card &card) { return card.item && card.item->property("expanded").toBool(); }

    // Strictly more than double: 200 against 100 is not enough. A destroyed card gives false.
    static bool tallerThanTwice(const Card &tall, const Card &small)
    {
        return tall.item && small.item && tall.item->height() > 2 * small.item->height();
    }

    // Fills m_cards in the order of kShiftCurves and checks each editor's curve id, so a card
    // bound to the wrong curve is caught here and not in a later step.
    bool findCards(QQuickWindow *window)
    {
        for (std::size_t i = 0; i < kShiftCurves.size(); ++i) {
            QQuickItem *card = m_driver.findItem(window->contentItem(), QStringLiteral("dialogIndexCard:") + kShiftCurves[i]);
            CurveEditorController *editor = editorOf(curveViewIn(card));
            if (!editor || editor->curveId() != kShiftCurves[i])
                return fail(QStringLiteral("index card curve unresolved"));
            m_cards[i] = {card, editor};
        }
        return true;
    }

    void clickCard(QQuickWindow *window, QQuickItem *card) const
    {
        const QPointF scene = card->mapToScene(QPointF(card->width() / 2, card->height() / 2));
        // The first button argument is the state after the event, the second the button that
        // caused it; hence the release passes NoButton and then LeftButton.
        m_driver.sendMouse(window, scene, Qt::LeftButton, Qt::LeftButton, QEvent::MouseButtonPress, 0);
        m_driver.sendMouse(window, scene, Qt::NoButton, Qt::LeftButton, QEvent::MouseButtonRelease, 0);
        wait(kSettleMs);
    }

    // Expects card 2 to be the expanded one, so the other three must be compact. Each view must
    // still hold the same editor object that findCards saw; a new editor for the same curve counts
    // as a failure.
    bool editorsKept()
    {
        for (std::size_t i = 0; i < m_cards.size(); ++i) {
            QQuickItem *view = curveViewIn(m_cards[i].item);
            if (!view || !m_cards[i].editor || editorOf(view) != m_cards[i].editor)
                return fail(QStringLiteral("focus recreated an editor"));
            if (view->property("compact").toBool() != (i != 2))
                return fail(QStringLiteral("inactive curve did not become a compact preview"));
        }
        return true;
    }

    bool indexCards()
    {
        // Clears a focus saved in the project, which could otherwise open the dialog with another
        // card expanded than the default, card 1.
        m_app.setProjectValue(kFocusKey, QString());
        QQuickWindow *window = openLayoutPopout(m_app, kIndexDialog);
        if (!window)
            return fail(QStringLiteral("index card window missing"));
        if (!findCards(window))
            return false;
        if (!expanded(m_cards[1]) || !tallerThanTwice(m_cards[1], m_cards[0]))
            return fail(QStringLiteral("index cards do not start with the middle panel expanded"));
        // Makes an undo step in card 0 before the focus moves. canUndo() below tests that it
        // outlived the moves to card 0 and then to card 2.
        m_cards[0].editor->setYValue(0, 10);
        wait(kSettleMs);
        clickCard(window, m_cards[0].item);
        if (!expanded(m_cards[0]) || expanded(m_cards[1]) || !tallerThanTwice(m_cards[0], m_cards[1]))
            return fail(QStringLiteral("clicking a preview did not transfer expansion"));
        if (m_app.projectValue(kFocusKey) != QLatin1String("0"))
            return fail(QStringLiteral("index card focus was not saved"));
        evidence(window, QStringLiteral("index-card-pointer"));
        if (m_cards[2].item)
            m_cards[2].item->forceActiveFocus(Qt::TabFocusReason);
        wait(kSettleMs);
        if (!expanded(m_cards[2]) || expanded(m_cards[0]))
            return fail(QStringLiteral("keyboard focus did not transfer expansion"));
        if (!editorsKept())
            return false;
        if (!m_cards[0].editor->canUndo())
            return fail(QStringLiteral("index card focus discarded undo history"));
        window->resize(850, 700);
        wait(kSettleMs);
        evidence(window, QStringLiteral("index-card-keyboard-small"));
        closeWindow(window);
        return true;
    }

    // ---- live graph ------------------------------------------------------------------

    qsizetype historySize() const { return graphHistory(m_graph).size(); }

    bool graphMetadata()
    {
        m_graphWindow = openLayoutPopout(m_app, QStringLiteral("live_graph_dialog"));
        m_graph = m_graphWindow ? m_driver.findItem(m_graphWindow->contentItem(), QStringLiteral("dialogLiveGraph"))
                                : nullptr;
        if (!m_graph || m_graph->height() < 160 || m_graph->width() < 300)
            return fail(QStringLiteral("liveGraph missing or collapsed in border layout"));
        const QVariantList lines = listProperty(m_graph, "lines");
        // value() gives an empty map for a missing line, so the lines can be read before their
        // count is checked. For the third line "available" defaults to true, so a missing key
        // fails just as a true one does.
        const QVariantMap first = lines.value(0).toMap();
        const QVariantMap second = lines.value(1).toMap();
        if (lines.size() != 3 || first.value(QStringLiteral("max")).toDouble() != 8000
            || first.value(QStringLiteral("units")).toString() != QLatin1String("RPM")
            || second.value(QStringLiteral("min")).toDouble() != -2000
            || second.value(QStringLiteral("units")).toString() != QLatin1String("%")
            || !second.value(QStringLiteral("autoMin")).toBool() || !second.value(QStringLiteral("autoMax")).toBool()
            || lines.value(2).toMap().value(QStringLiteral("available"), true).toBool())
            return fail(QStringLiteral("graphLine overrides/gauge defaults wrong"));
        // The arguments are the time in milliseconds, then the values of the first two lines. The
        // second line's range is its data plus a tenth of the span on each side: for 10 and 20 the
        // span is 10, giving 9 to 21.
        appendGraphSample(m_graph, 0, 1000, 10);
        appendGraphSample(m_graph, 1, 1000, 20);
        const QVariantMap range = listProperty(m_graph, "ranges").value(1).toMap();
        if (!range.contains(QStringLiteral("min")) || range.value(QStringLiteral("min")).toDouble() != 9
            || range.value(QStringLiteral("max")).toDouble() != 21)
            return fail(QStringLiteral("autoscale did not tighten below its initial limits"));
        return true;
    }

    bool graphHistoryRules()
    {
        UiDriver::invokeNamed(m_graph, "resetHistory");
        const int limit = m_graph->property("sampleLimit").toInt();
        if (limit < kMinimumSampleLimit)
            return fail(QStringLiteral("graph history capacity regressed"));
        // One hundred samples more than fit, one millisecond apart, so the oldest must be dropped
        // by count. The second line alternates between 3500 and -3000: the span is 6500, a tenth
        // is 650, and the range becomes -3650 to 4150. The first line's maximum is fixed and stays
        // 8000.
        for (int i = 0; i < limit + 100; ++i) {
            if (!appendGraphSample(m_graph, i, i + 1000, i % 2 == 0 ? 3500 : -3000))
                return fail(QStringLiteral("graph sample ingestion failed"));
        }
        const QVariantList ranges = listProperty(m_graph, "ranges");
        const QVariantMap first = ranges.value(0).toMap();
        const QVariantMap second = ranges.value(1).toMap();
        if (historySize() != limit || ranges.size() < 2 || first.value(QStringLiteral("max")).toDouble() != 8000
            || second.value(QStringLiteral("min")).toDouble() != -3650
            || second.value(QStringLiteral("max")).toDouble() != 4150)
            return fail(QStringLiteral("graph history cap or autoscale failed"));
        const double historyMs = m_graph->property("historyMs").toDouble();
        // The last sample was at limit + 99, so this one comes historyMs + 2 later and puts the
        // earlier ones past the time limit. Up to two entries are accepted, not just the new
        // sample.
        appendGraphSample(m_graph, limit + historyMs + 101, 1234, 0);
        if (historySize() > 2)
            return fail(QStringLiteral("expired graph history retained"));
        UiDriver::invokeNamed(m_graph, "resetHistory");
        for (int i = 0; i < 160; ++i)
            appendGraphSample(m_graph, 65.0 * i, 3000 + 2000 * std::sin(0.1 * i), 2500 * std::sin(0.17 * i));
        wait(kSettleMs);
        evidence(m_graphWindow, QStringLiteral("live-graph-traces"));
        return true;
    }

    // ---- the simulated ECU's stream ------------------------------------------------------

    bool mockStream()
    {
        // Drops the made-up samples, so that what is counted below came from the stream.
        UiDriver::invokeNamed(m_graph, "resetHistory");
        m_app.applyConnectionSettings(
            {{QStringLiteral("protocol"), QStringLiteral("Mock")}, {QStringLiteral("requestRateHz"), 50}});
        QElapsedTimer timer;
        timer.start();
        bool answered = false;
        // Ends with five samples or after 15 seconds. A sync question that appears on connecting
        // is answered once; the flag stops a second answer while syncPending() remains true.
        while (timer.elapsed() <= 14999 && historySize() <= 4) {
            if (m_app.syncPending() && !answered) {
                m_app.resolveSync(1);
                answered = true;
            }
            wait(kPollMs);
        }
        if (m_app.connectionStatus() != QLatin1String("Connected") || historySize() <= 4) {
            std::fprintf(stderr, "dialog layouts: status=%s message=%s sync=%d samples=%lld rate=%f\n",
                         m_app.connectionStatus().toLocal8Bit().constData(),
                         m_app.statusMessage().toLocal8Bit().constData(), m_app.syncPending() ? 1 : 0,
                         static_cast<long long>(historySize()), m_app.messagesPerSecond());
            return fail(QStringLiteral("real simulated ECU samples did not reach liveGraph"));
        }
        // The history has at least five entries here, so constLast() has one to return. The third
        // value must be null: an unavailable channel may not be given a number.
        const QVariantList values = valuesOf(graphHistory(m_graph).constLast());
        if (values.size() != 3 || values.at(0).isNull() || values.at(1).isNull() || !values.at(2).isNull())
            return fail(QStringLiteral("live graph plotted invalid channel data"));
        evidence(m_graphWindow, QStringLiteral("live-graph-mock"));
        // Must be opened while the connection is up, since its condition reads a live channel.
        QQuickWindow *card = openLayoutPopout(m_app, QStringLiteral("runtime_card"));
        if (!card || !curveOnly(card))
            return fail(QStringLiteral("card condition did not use live output channel values"));
        closeWindow(card);
        return true;
    }

    bool disconnectAndGap()
    {
        m_app.setWorkOffline(true);
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() <= 4999 && m_app.connectionStatus() == QLatin1String("Connected"))
            wait(kPollMs);
        if (m_app.connectionStatus() == QLatin1String("Connected"))
            return fail(QStringLiteral("Mock disconnect timed out"));
        // At the requested 50 samples a second, 300 ms would bring about 15 more if the stream
        // were still running.
        const qsizetype before = historySize();
        wait(300);
        if (historySize() != before)
            return fail(QStringLiteral("disconnected graph fabricated samples"));
        m_app.setWorkOffline(false);
        timer.restart();
        // Waits for at least three new entries, which leaves room for a gap marker and samples
        // after it.
        while (timer.elapsed() <= 4999 && historySize() <= before + 2)
            wait(kPollMs);
        const QVariantList history = graphHistory(m_graph);
        if (history.size() <= before + 2 || std::none_of(history.cbegin(), history.cend(), isGapMarker))
            return fail(QStringLiteral("reconnected graph did not mark the data gap"));
        return true;
    }

    bool panelReference()
    {
        m_app.setWorkOffline(true);
        closeWindow(m_graphWindow);
        QQuickWindow *window = openLayoutPopout(m_app, QStringLiteral("graph_panel_reference"));
        if (!window || !m_driver.findItem(window->contentItem(), QStringLiteral("dialogLiveGraph")))
            return fail(QStringLiteral("panel reference cannot resolve a liveGraph"));
        window->close();
        m_app.setUsePopoutsOnly(false);
        m_app.closeProject();
        wait(kSettleMs);
        return true;
    }

    AppController &m_app;
    UiDriver m_driver;
    QString m_evidence;
    std::array<Card, 4> m_cards;
    QPointer<QQuickWindow> m_graphWindow;
    QPointer<QQuickItem> m_graph;
};

} // namespace

bool dialogLayoutSmoke(SmokeContext &context)
{
    DialogLayout scenario(context);
    return scenario.run();
}
