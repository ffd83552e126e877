/*
 * Opens several views at 150 % and 75 %, in both themes, and looks through their item trees for
 * text that a reader cannot see whole. ReadsWhole::run picks the table generators from the loaded
 * definition and writes a small log, then calls one method for each view in each of the four
 * rounds. These methods gather faults as strings and report prints them, so one run lists the
 * faults of many views and does not end at the first. cutBelow holds the general rules for text
 * and buttons, and the methods add what is special to their view. The generators' label sizes are
 * kept across the rounds and compared at the end.
 */
#include "selftest/shell/ReadsWholeSmoke.h"

#include "appcontroller/AppController.h"
#include "datalog/DatalogController.h"
#include "ini/IniFile.h"
#include "mlg/MlgWriter.h"
#include "selftest/UiDriver.h"
#include "selftest/shell/WindowMeasures.h"
#include "startup/ThemeController.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QJSValue>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <utility>

namespace {

using namespace windowmeasures;

constexpr qint64 kShowBoundMs = 5000;
constexpr qint64 kLoadBoundMs = 10000;
// At a fifth of a second each, the 200 records run from 0 to 39.8 seconds.
constexpr int kLogRecords = 200;

HelperSet readsWholeHelpers()
{
    HelperSet set;
    set.waitSliceMs = 20;
    set.waitSleepMs = 5;
    set.settleMs = 150;
    set.failurePrefix = "reads whole: ";
    return set;
}

bool shown(const QQuickItem *item)
{
    // Opacity is looked up through all the parents, since an item keeps its own value of 1 inside
    // a parent faded to 0. A null item passes as shown, so a caller has to test for null first.
    for (const QQuickItem *up = item; up; up = up->parentItem()) {
        if (!up->isVisible() || up->opacity() <= 0.01)
            return false;
    }
    return true;
}

// The nearest item above that says whether it offers a text whole in a
// tooltip holds this one.
bool tipHolds(const QQuickItem *item, const QString &whole)
{
    // The search begins at the item itself and ends at the first one that has the property, even
    // if its tip is empty: that one answers for the text, and a tip further up does not count. A
    // tip may say more than the text, as long as it contains it.
    for (const QQuickItem *up = item; up; up = up->parentItem()) {
        const QVariant tip = up->property("wholeTextTip");
        if (tip.isValid())
            return !whole.isEmpty() && tip.toString().contains(whole);
    }
    return false;
}

QString nameOf(const QQuickItem *item, const QString &text)
{
    return item->objectName().isEmpty() ? QStringLiteral("\"%1\"").arg(text)
                                        : QStringLiteral("%1 \"%2\"").arg(item->objectName(), text);
}

// What a reader cannot read whole below root: a text elided without its
// whole text in a tooltip, one that runs past its box, one past the
// window's edge outside a part that scrolls, and a button or drop-down
// lower than its text.
void cutBelow(QQuickItem *root, QStringList &faults)
{
    // A hidden item ends the search of its whole branch. Null is accepted, so a caller can pass on
    // a lookup that found nothing.
    if (!root || !root->isVisible() || root->opacity() <= 0.01)
        return;
    const QQuickWindow *window = root->window();
    if (root->inherits("QQuickText") && root->width() >= 1) {
        const QString text = root->property("text").toString();
        if (!text.trimmed().isEmpty()) {
            // The enum values arrive as plain integers through the property system. Wrap mode 0 is
            // no wrapping; a text that wraps grows downwards, so its width says nothing about
            // being cut.
            const int wrap = root->property("wrapMode").toInt();
            const int elide = root->property("elide").toInt();
            // An elided text is acceptable if a tooltip gives the rest. One that neither wraps,
            // elides nor clips is drawn beyond its box: 120 px of text in a box of 100 is reported
            // as running 20 px past it.
            if (root->property("truncated").toBool() && !tipHolds(root, text))
                faults << nameOf(root, text) + QStringLiteral(" is elided and no tooltip holds it");
            else if (wrap == 0 && elide == 3 /* Text.ElideNone */ && !root->clip()
                     && root->implicitWidth() > root->width() + 1)
                faults << nameOf(root, text)
                              + QStringLiteral(" runs %1 px past its box").arg(root->implicitWidth() - root->width());
            // Content of a scrolling part may lie beyond the window and still be reached, so it is
            // exempt. The box is taken in window coordinates, with half a pixel allowed.
            const QRectF box = root->mapRectToScene(QRectF(0, 0, root->width(), root->height()));
            if (window && !insideScrollingPart(root)
                && (box.right() > window->width() + 0.5 || box.bottom() > window->height() + 0.5))
                faults << nameOf(root, text) + QStringLiteral(" reaches past the window's edge");
        }
    }
    // The implicit height is what the control asks for to hold its content, so a button 24 px high
    // that asks for 30 squeezes or cuts its label.
    if ((root->inherits("QQuickAbstractButton") || root->inherits("QQuickComboBox"))
        && root->height() + 0.5 < root->implicitHeight())
        faults << nameOf(root, root->property("text").toString())
                      + QStringLiteral(" is %1 px high for %2 px").arg(root->height()).arg(root->implicitHeight());
    for (QQuickItem *child : root->childItems())
        cutBelow(child, faults);
}

// The size a text is drawn at: a text that fits itself to its box at the
// size it fitted to.
int drawnPixels(const QQuickItem *item)
{
    // For a text that fits itself, the font property holds the largest size allowed, not the one
    // used. With a font of 20 px fitted down to 14, the answer has to be 14, or dashboardLists
    // would miss text that became too small.
    const bool fits = item->property("fontSizeMode").toInt() != 0 /* Text.FixedSize */;
    const int fitted = item->property("fontInfo").value<QJSValue>().property(QStringLiteral("pixelSize")).toInt();
    if (fits && fitted > 0)
        return fitted;
    const QFont font = item->property("font").value<QFont>();
    // A font given in points has a pixel size of -1; QFontInfo then tells the size of the font
    // actually used.
    return font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
}

void collectNamed(QQuickItem *root, const QString &prefix, QList<QQuickItem *> &found)
{
    // Appends and never clears, so a caller can gather two prefixes into one list. The search goes
    // on below a match, and a parent is listed before its children.
    if (!root)
        return;
    if (root->objectName().startsWith(prefix) && shown(root))
        found << root;
    for (QQuickItem *child : root->childItems())
        collectNamed(child, prefix, found);
}

// One instance does all the rounds. The size, theme and messages of the current round are set in
// run and read by the methods it calls, so these depend on run having prepared the round and on
// setUp having found the window.
class ReadsWhole
{
public:
    explicit ReadsWhole(SmokeContext &context)
        : m_app(context.app), m_theme(context.theme), m_driver(readsWholeHelpers())
    {
    }
    ReadsWhole(const ReadsWhole &) = delete;
    ReadsWhole &operator=(const ReadsWhole &) = delete;
    // Puts the look at 100 % in Dark however the run ended, so the last round's size and theme do
    // not stay behind.
    ~ReadsWhole()
    {
        m_theme.setUiScale(1.0);
        m_theme.setThemeName(QStringLiteral("Dark"));
    }

    bool run()
    {
        if (!setUp())
            return false;
        bool passed = true;
        // Both sizes are exact in binary. That matters because generatorGrows looks its sizes up
        // by the double itself, with no tolerance.
        for (const double scale : {1.5, 0.75}) {
            for (const QString &theme : {QStringLiteral("Dark"), QStringLiteral("Light")}) {
                m_theme.setThemeName(theme);
                m_theme.setUiScale(scale);
                // Goes in front of each message, for example "150 % Dark", while the stem names
                // that round's pictures, "reads-whole-150-dark".
                m_at = QStringLiteral("%1 % %2").arg(qRound(scale * 100)).arg(theme);
                m_stem = QStringLiteral("reads-whole-%1-%2").arg(qRound(scale * 100)).arg(theme.toLower());
                m_driver.settle();
                // The call stands to the left of passed on purpose: the other way round, && would
                // skip it after the first failure and the remaining views would go unchecked.
                passed = compareTunes() && passed;
                passed = datalogGraphs() && passed;
                for (const QString &generator : m_generators)
                    passed = tableGenerator(generator) && passed;
                passed = pluginWindow() && passed;
                passed = dashboardLists() && passed;
            }
        }
        // Has to follow the rounds, as it compares sizes measured at 75 % with those at 150 %.
        for (const QString &generator : m_generators) {
            if (!generatorGrows(generator))
                passed = false;
        }
        m_app.showView(QStringLiteral("dashboard"));
        if (!passed)
            return false;
        std::fprintf(stderr, "reads whole: Compare Tunes, the datalog viewer, the table generators (%s), the plug-in "
                             "window and the dashboard lists at 75 %% and 150 %% in Dark and Light passed\n",
                     m_generatorTitles.join(QStringLiteral(", ")).toLocal8Bit().constData());
        return true;
    }

private:
    bool fail(const QString &reason) const
    {
        m_driver.reportFailure(m_at + QStringLiteral(": ") + reason);
        return false;
    }

    // Prints a line for each fault and passes only if there is none, so the caller can return the
    // result directly.
    bool report(const QString &what, const QStringList &faults) const
    {
        for (const QString &fault : faults)
            fail(what + QStringLiteral(": ") + fault);
        return faults.isEmpty();
    }

    bool setUp()
    {
        // Every table generator the definition offers, as the Tools menu
        // lists them.
        if (const vl::ini::IniFile *definition = m_app.projectManager().definition.get()) {
            // A tool is taken if its id ends in TableGenerator and the table it targets exists in
            // this definition. The id is what navigate is given later; the label is for the
            // closing message. The two lists grow together.
            for (const vl::ini::IniTool &tool : definition->Tools) {
                if (tool.Id.endsWith(QLatin1String("TableGenerator")) && definition->Tables.contains(tool.Target))
                {
                    m_generators << tool.Id;
                    m_generatorTitles << tool.Label;
                }
            }
        }
        // Without a generator the loops over them would do nothing and pass, so an empty list is a
        // failure.
        if (m_generators.isEmpty())
            return fail(QStringLiteral("the definition offers no table generator"));
        m_window = dashboardWindow(m_app, m_driver);
        if (!m_window)
            return fail(QStringLiteral("no main window"));
        if (!m_folder.isValid() || !writeLog())
            return fail(QStringLiteral("no log to open"));
        m_driver.settle();
        return true;
    }

    // A log of two channels, rpm and map, a fifth of a second apart.
    bool writeLog()
    {
        QList<vl::mlg::MlgField> fields;
        // The order of the names is the order in which appendRecord is given its values below, so
        // the two must be changed together.
        for (const char *name : {"Time", "RPM", "MAP"}) {
            vl::mlg::MlgField field;
            field.dataType = 7;
            field.name = QLatin1String(name);
            field.digits = 1;
            fields.append(field);
        }
        try {
            vl::mlg::MlgWriter writer(fields, 2);
            writer.writeHeader(1700000000, QStringLiteral("reads whole"));
            // The stamp and the Time value rise in step: record 5 has stamp 100000 and time 1.0.
            // RPM climbs from 800 to 4780, and MAP runs from 30 to 79 and starts again every 50
            // records, so both curves have a shape to draw.
            for (int r = 0; r < kLogRecords; ++r)
                writer.appendRecord(qint64(r) * 20000, {r * 0.2, 800.0 + 20 * r, 30.0 + (r % 50)});
            m_log = m_folder.filePath(QStringLiteral("reads-whole.mlg"));
            writer.save(m_log);
        } catch (const std::exception &) {
            // An exception from the writer becomes a plain false, which setUp turns into its own
            // message.
            return false;
        }
        return true;
    }

    bool waitFor(const std::function<bool()> &condition, qint64 bound)
    {
        QElapsedTimer timer;
        timer.start();
        // Events are let run for 10 ms before each test, because windows and the log loader need
        // the event loop to get on.
        return UiDriver::waitUntil(timer, [&] {
            m_driver.waitMs(10);
            return condition();
        }, bound);
    }

    QQuickWindow *openWindow(const QString &command, const QString &name)
    {
        m_app.runCommand(command);
        waitFor([&] {
            QQuickWindow *window = UiDriver::findWindow(name);
            return window && window->isVisible();
        }, kShowBoundMs);
        // The result of the wait is not used; the window is looked up again and this test decides.
        // A failure is reported here, so callers that get null just return false.
        QQuickWindow *window = UiDriver::findWindow(name);
        if (!window || !window->isVisible()) {
            fail(name + QStringLiteral(" did not open"));
            return nullptr;
        }
        m_driver.settle();
        return window;
    }

    // The header: its texts and buttons no narrower or lower than their
    // text and none over another; the window's texts whole.
    bool compareTunes()
    {
        QQuickWindow *window = openWindow(QStringLiteral("compare-tunes"), QStringLiteral("tuneCompareWindow"));
        if (!window)
            return false;
        QStringList faults;
        QQuickItem *header = m_driver.findItem(window->contentItem(), QStringLiteral("compareHeader"));
        if (!header)
            faults << QStringLiteral("no header");
        QList<QQuickItem *> items;
        // With no header the list is empty and cutBelow gets null, so the missing header is the
        // one fault reported and the window is still pictured and closed.
        for (QQuickItem *child : header ? header->childItems() : QList<QQuickItem *>()) {
            if (child->isVisible())
                items << child;
        }
        for (QQuickItem *item : std::as_const(items)) {
            const QString name = nameOf(item, item->property("text").toString());
            if (!item->inherits("QQuickComboBox") && item->width() + 0.5 < item->implicitWidth())
                faults << name + QStringLiteral(" is narrower than its text");
            const QRectF box = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
            for (QQuickItem *other : std::as_const(items)) {
                const QRectF near = other->mapRectToScene(QRectF(0, 0, other->width(), other->height()));
                const QRectF both = box.intersected(near);
                // Comparing the pointers takes each pair once and leaves out the item itself. The
                // overlap must exceed half a pixel both ways, so boxes from 0 to 100 and from 100
                // to 180 merely touch and are accepted.
                if (other < item && both.width() > 0.5 && both.height() > 0.5)
                    faults << name + QStringLiteral(" lies over ") + nameOf(other, other->property("text").toString());
            }
        }
        cutBelow(header, faults);
        UiDriver::grabPng(evidenceFolder(), window, m_stem + QStringLiteral("-compare-tunes"));
        // Closed so that the next round opens it again under its own size and theme instead of
        // finding it already visible.
        window->close();
        m_driver.settle();
        return report(QStringLiteral("Compare Tunes"), faults);
    }

    // Two graphs of the log, each with a plot strip between its labels no
    // lower than the graph's own least.
    bool datalogGraphs()
    {
        DatalogController *datalog = m_app.datalog();
        // The log is loaded in the first round and kept for the later ones. Both conditions are
        // needed for the wait: a log must be there and the loader must have finished.
        if (!datalog->hasLog()) {
            datalog->openLog(m_log);
            if (!waitFor([&] { return !datalog->busy() && datalog->hasLog(); }, kLoadBoundMs))
                return fail(QStringLiteral("the log did not open"));
        }
        datalog->setGraphSlot(0, 0, 1);
        datalog->setGraphSlot(1, 0, 2);
        m_app.showView(QStringLiteral("datalog"));
        m_driver.settle();
        QStringList faults;
        int graphs = 0;
        for (int g = 0; g < 2; ++g) {
            QQuickItem *graph = m_driver.findItem(m_window->contentItem(), QStringLiteral("datalogGraph:%1").arg(g));
            if (!graph || !shown(graph))
                continue;
            ++graphs;
            const double strip = graph->property("plotStrip").toDouble();
            const double least = graph->property("minimumPlotStrip").toDouble();
            // Half a pixel is allowed: a strip of 39.6 px passes for a least of 40, one of 39.4
            // does not. The least comes from the graph itself, so it follows the graph's own rule
            // at each size.
            if (strip + 0.5 < least)
                faults << QStringLiteral("graph %1 has a plot strip of %2 px, its least is %3").arg(g + 1).arg(strip).arg(least);
        }
        // A graph that is missing or hidden was passed over above, and it is this count that turns
        // it into a fault.
        if (graphs != 2)
            faults << QStringLiteral("%1 graphs shown, not 2").arg(graphs);
        UiDriver::grabPng(evidenceFolder(), m_window, m_stem + QStringLiteral("-datalog"));
        return report(QStringLiteral("the datalog viewer"), faults);
    }

    QQuickItem *generatorIn(QQuickWindow *window, const QString &name) const
    {
        return window ? m_driver.findItem(window->contentItem(), QStringLiteral("tableGenerator:") + name) : nullptr;
    }

    // Its texts whole; "Generate preview" on the table's breakpoints
    // either makes a preview or says why it made none.
    bool tableGenerator(const QString &name)
    {
        // In the main window's pane, where the Tools menu opens it.
        m_app.showView(QStringLiteral("dashboard"));
        m_app.navigate(name);
        QQuickItem *view = nullptr;
        // The condition also stores what it finds, so after the wait view is either the generator
        // or null because time ran out.
        waitFor([&] { return (view = generatorIn(m_window, name)) != nullptr; }, kShowBoundMs);
        if (!view)
            return fail(name + QStringLiteral(" did not open"));
        QQuickWindow *window = m_window;
        m_driver.settle();
        QQuickItem *generate = m_driver.findItem(view, QStringLiteral("generatePreview"));
        QQuickItem *status = m_driver.findItem(view, QStringLiteral("generatorStatus"));
        QStringList faults;
        // Sends the button's signal directly instead of clicking, so this check does not depend on
        // where the button lies. Having the item found is still required.
        if (!generate || !status || !UiDriver::invokeNamed(generate, "clicked")) {
            faults << QStringLiteral("no Generate preview");
        } else {
            m_driver.settle();
            if (status->property("text").toString().isEmpty())
                faults << QStringLiteral("Generate preview said nothing");
            else if (!inSight(status))
                faults << QStringLiteral("what Generate preview said, \"%1\", lies out of sight")
                              .arg(status->property("text").toString());
        }
        // Zero means that no label was measured, and generatorGrows rejects it. The key holds the
        // name and the size but not the theme, so the second theme's value replaces the first
        // one's.
        m_generatorLabel[{name, m_theme.uiScale()}] = 0;
        QList<QQuickItem *> fields;
        collectNamed(view, QStringLiteral("generatorField:idleRpm"), fields);
        // The label is found as a text beside the idleRpm field, under the same parent. A
        // generator that does not show this field keeps the zero and fails later.
        if (!fields.isEmpty()) {
            for (QQuickItem *label : fields.first()->parentItem()->childItems()) {
                if (label->inherits("QQuickText"))
                    m_generatorLabel[{name, m_theme.uiScale()}] = drawnPixels(label);
            }
        }
        cutBelow(view, faults);
        UiDriver::grabPng(evidenceFolder(), window, m_stem + QStringLiteral("-") + name);
        return report(name, faults);
    }

    bool generatorGrows(const QString &name)
    {
        // The comparison belongs to no single round, so the prefix left from the last one is
        // replaced.
        m_at = QStringLiteral("75 % and 150 %");
        const int small = m_generatorLabel.value({name, 0.75});
        const int large = m_generatorLabel.value({name, 1.5});
        // Labels of 9 px and 18 px pass; 12 px at both sizes means the label ignores the interface
        // size. A zero from a missing label fails as well.
        if (small <= 0 || large <= small)
            return fail(QStringLiteral("%1's labels read %2 px at 150 %, %3 px at 75 %").arg(name).arg(large).arg(small));
        return true;
    }

    bool pluginWindow()
    {
        QQuickWindow *window = openWindow(QStringLiteral("plugins"), QStringLiteral("pluginManagerWindow"));
        if (!window)
            return false;
        QStringList faults;
        cutBelow(window->contentItem(), faults);
        UiDriver::grabPng(evidenceFolder(), window, m_stem + QStringLiteral("-plugins"));
        window->close();
        m_driver.settle();
        return report(QStringLiteral("the plug-in window"), faults);
    }

    // The dashboard's widgets stand whole in the page's room, within the
    // window and above its bars; the values of its channel and scalar
    // lists read whole, drawn no smaller than the interface's small text.
    bool dashboardLists()
    {
        m_app.showView(QStringLiteral("dashboard"));
        m_driver.settle();
        QStringList placed;
        QQuickItem *host = m_driver.findItem(m_window->contentItem(), QStringLiteral("dashboardCanvasHost"));
        if (!host)
            placed << QStringLiteral("no page");
        QList<QQuickItem *> widgets;
        collectNamed(m_window->contentItem(), QStringLiteral("dashboardWidget:"), widgets);
        // The page's area is cut to the window, so a page that itself reaches past the window does
        // not make room for widgets out there. Without a page the area is empty.
        const QRectF room = host ? host->mapRectToScene(QRectF(0, 0, host->width(), host->height()))
                                       .intersected(QRectF(0, 0, m_window->width(), m_window->height()))
                                 : QRectF();
        for (const QQuickItem *widget : std::as_const(widgets)) {
            const QRectF box = widget->mapRectToScene(QRectF(0, 0, widget->width(), widget->height()));
            if (!room.adjusted(-0.5, -0.5, 0.5, 0.5).contains(box))
                placed << QStringLiteral("%1 lies at %2, %3 to %4, %5, past the page's room %6, %7 to %8, %9")
                              .arg(widget->objectName())
                              .arg(box.left()).arg(box.top()).arg(box.right()).arg(box.bottom())
                              .arg(room.left()).arg(room.top()).arg(room.right()).arg(room.bottom());
        }
        // Reported at once but returned at the end, so that a widget out of place does not keep
        // the lists from being checked.
        const bool pageFits = report(QStringLiteral("the dashboard page"), placed);
        QList<QQuickItem *> values;
        collectNamed(m_window->contentItem(), QStringLiteral("widgetChannelValue:"), values);
        collectNamed(m_window->contentItem(), QStringLiteral("widgetScalarValue:"), values);
        QStringList faults;
        // The interface's small text at this size, as a widget's text is
        // sized: whole pixels, never rounded up.
        const int least = int(11 * m_theme.uiScale());
        for (QQuickItem *value : std::as_const(values)) {
            cutBelow(value, faults);
            const QString text = value->property("text").toString();
            // Measures the text in its own font and compares that with the box. This also finds a
            // value that is clipped, which cutBelow lets pass, unless a tooltip holds the whole of
            // it.
            const double needed = QFontMetricsF(value->property("font").value<QFont>()).horizontalAdvance(text);
            if (value->width() + 1 < needed && !tipHolds(value, text))
                faults << nameOf(value, text) + QStringLiteral(" has %1 px for %2 px of text").arg(value->width()).arg(needed);
            if (drawnPixels(value) < least)
                faults << nameOf(value, text) + QStringLiteral(" is drawn at %1 px, below %2 px").arg(drawnPixels(value)).arg(least);
        }
        UiDriver::grabPng(evidenceFolder(), m_window, m_stem + QStringLiteral("-dashboard"));
        return report(QStringLiteral("the dashboard lists"), faults) && pageFits;
    }

    AppController &m_app;
    ThemeController &m_theme;
    UiDriver m_driver;
    // Found once in setUp and used in all rounds; the window belongs to the application and is not
    // closed here.
    QQuickWindow *m_window = nullptr;
    QTemporaryDir m_folder;
    QString m_log;
    QString m_at;
    QString m_stem;
    QStringList m_generators;
    QStringList m_generatorTitles;
    // Label size in pixels by generator and interface size, filled by tableGenerator and read by
    // generatorGrows.
    QMap<std::pair<QString, double>, int> m_generatorLabel;
};

} // namespace

bool readsWholeSmoke(SmokeContext &context)
{
    ReadsWhole scenario(context);
    return scenario.run();
}
