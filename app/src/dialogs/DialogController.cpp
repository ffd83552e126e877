/*
 * Resolves a name to a node tree by trying the definition's objects and the built-in screens in a
 * fixed order, where the first match wins. Control runs from buildDialog through
 * buildDialogInternal to buildDefinitionDialog, which hands each item to convertItem; embedded
 * panels lead back into buildDialogInternal one level deeper. Nodes made from items go through
 * append, which keeps the build's budget, and conditions go through condition, which notes whether
 * live values were read. The flags and the node count are members that buildDialog resets, so a
 * build has to start there, and liveDependent() describes the last one.
 */
#include "dialogs/DialogController.h"

#include "viewdata/DisplayText.h"

#include "expr/ExpressionEvaluator.h"
#include "ini/DialogTitle.h"
#include "ini/IniFile.h"
#include "project/ProjectManager.h"

#include <QLoggingCategory>

#include <algorithm>
#include <cmath>

namespace {

Q_LOGGING_CATEGORY(lcDialogs, "velmora.dialogs")

const QStringList &panelKinds()
{
    // These kinds are moved behind the rows by buildDefinitionDialog. An embedded dialog counts
    // because convertPanel gives it the kind "panel"; a kind that is not listed, such as "field"
    // or "label", stays among the rows.
    static const QStringList kinds{QStringLiteral("panel"),     QStringLiteral("table"),
                                   QStringLiteral("curve"),     QStringLiteral("liveGraph"),
                                   QStringLiteral("panelLink"), QStringLiteral("gauge"),
                                   QStringLiteral("ms3Rtc")};
    return kinds;
}

bool isPanelKind(const QVariantMap &node)
{
    return panelKinds().contains(node.value(QStringLiteral("kind")).toString());
}

// Ignores case and outer blanks, so " XAxis " gives "xaxis". An empty or unknown word gives
// "yaxis", so a view has five words to handle and no others.
QString layoutWord(const QString &written)
{
    const QString word = written.trimmed().toLower();
    for (const char *known : {"xaxis", "border", "card", "indexcard"}) {
        if (word == QLatin1String(known))
            return word;
    }
    return QStringLiteral("yaxis");
}

// Wraps something that is no dialog in a dialog with one item, so that views and convertPanel get
// the same shape as for a definition dialog. The item does not pass through append, so it takes
// nothing from the node budget.
QVariantMap singleTarget(const QString &name, const QString &label, const QVariantMap &target)
{
    return {{QStringLiteral("kind"), QStringLiteral("dialog")},
            {QStringLiteral("name"), name},
            {QStringLiteral("label"), label},
            {QStringLiteral("layout"), QStringLiteral("yaxis")},
            {QStringLiteral("items"), QVariantList{target}}};
}

int digitsInRange(int digits)
{
    return std::clamp(digits, 0, 6);
}

} // namespace

DialogController::DialogController(vl::project::ProjectManager *projectManager,
                                   vl::expr::ExpressionEvaluator *evaluator, QObject *parent)
    : QObject(parent), m_project(projectManager), m_evaluator(evaluator)
{
}

// Null without a project manager or an open definition. The helpers that dereference the result
// unchecked rely on buildDialogInternal having tested it first. The definition stays owned by the
// project manager.
const vl::ini::IniFile *DialogController::definition() const
{
    return m_project ? m_project->definition.get() : nullptr;
}

bool DialogController::hasConstant(const QString &name) const
{
    return m_project && m_project->findField(name).field != nullptr;
}

bool DialogController::hasOutputChannel(const QString &name) const
{
    const vl::ini::IniFile *d = definition();
    return d && d->OutputChannels.contains(name);
}

QVariantMap DialogController::buildDialog(const QString &name)
{
    // These describe one build only. A count left from the build before would use up the budget of
    // this one, and an old m_liveDependent would outlive the condition that set it.
    m_liveDependent = false;
    m_nodeCount = 0;
    m_cut = false;
    QSet<QString> visited;
    QVariantMap tree = buildDialogInternal(name, 0, visited);
    // The same dialog is built again on each request, so the names already reported are kept to
    // hold the log to one line per dialog.
    if (m_cut && !m_reportedCuts.contains(name)) {
        m_reportedCuts.insert(name);
        qCWarning(lcDialogs).noquote() << QStringLiteral("Dialog %1 has more than %2 items; the rest is not shown.")
                                              .arg(name)
                                              .arg(kMaxNodes);
    }
    return tree;
}

QVariantMap DialogController::buildDialogInternal(const QString &name, int depth, QSet<QString> &visited)
{
    const vl::ini::IniFile *d = definition();
    // The requested dialog has depth 0, so levels 0 to 6 are built and level 7 comes back empty.
    // `visited` holds the dialogs now being built, from the outermost inwards, so one that embeds
    // itself, directly or through another, also ends here instead of recursing on.
    if (!d || depth > kMaxDepth || visited.contains(name))
        return {};

    if (d->PortEditor && d->PortEditor->Name == name)
        return singleTarget(name, d->PortEditor->Title,
                            {{QStringLiteral("kind"), QStringLiteral("portEditor")}, {QStringLiteral("name"), name}});
    // Tested ahead of the general "std_" branch, so the clock does not go through buildStdScreen.
    if (name == QLatin1String("std_ms3Rtc"))
        return singleTarget(name, QStringLiteral("Real-Time Clock"),
                            {{QStringLiteral("kind"), QStringLiteral("ms3Rtc")}, {QStringLiteral("name"), name}});
    // An empty screen is no final answer: the search goes on, so a definition may hold a dialog of
    // its own under a "std_" name.
    if (name.startsWith(QLatin1String("std_"))) {
        QVariantMap screen = buildStdScreen(name);
        if (!screen.isEmpty())
            return screen;
    }
    for (const vl::ini::IniTool &tool : d->Tools) {
        // A tool whose target table is not in the definition is passed over, and the name may
        // still match something further down.
        if (tool.Id == name && d->Tables.contains(tool.Target))
            return singleTarget(name, tool.Label,
                                {{QStringLiteral("kind"), QStringLiteral("tableGenerator")},
                                 {QStringLiteral("name"), name},
                                 {QStringLiteral("id"), tool.Target}});
    }
    if (const vl::ini::IniHelpTopic *topic = d->HelpDefinitions.find(name)) {
        const QStringList &lines = topic->AllTextLines.isEmpty() ? topic->TextLines : topic->AllTextLines;
        return singleTarget(name, topic->Title,
                            {{QStringLiteral("kind"), QStringLiteral("help")},
                             {QStringLiteral("name"), name},
                             {QStringLiteral("text"), lines.join(QLatin1Char('\n'))},
                             {QStringLiteral("url"), topic->WebHelp}});
    }
    // Tables are keyed by their id, so finding one by its 3-D name takes a scan. Tables without
    // such a name are skipped, else an empty name would match the first of them.
    for (const auto &[id, table] : d->Tables) {
        if (!table.Map3dId.isEmpty() && table.Map3dId == name)
            return singleTarget(name, table.Title,
                                {{QStringLiteral("kind"), QStringLiteral("table")},
                                 {QStringLiteral("id"), table.Id},
                                 {QStringLiteral("label"), table.Title},
                                 {QStringLiteral("show3D"), true}});
    }
    if (d->IndicatorPanels.contains(name))
        return singleTarget(name, QString(), runtimePanelNode(name, true));
    if (d->ReadoutPanels.contains(name))
        return singleTarget(name, QString(), runtimePanelNode(name, false));
    if (const vl::ini::IniDialog *dialog = d->Dialogs.find(name))
        return buildDefinitionDialog(*dialog, depth, visited);
    return {};
}

QVariantMap DialogController::buildDefinitionDialog(const vl::ini::IniDialog &dialog, int depth,
                                                    QSet<QString> &visited)
{
    // Marked only while its items are converted and released below. The same dialog may therefore
    // stand twice side by side in a parent, but not inside itself.
    visited.insert(dialog.Name);
    QVariantList converted;
    for (const vl::ini::IniDialogItem &item : dialog.Items) {
        // Once a node has been refused no later one fits, so the remaining items need not be
        // converted.
        if (m_cut)
            break;
        convertItem(item, depth, visited, converted);
    }
    visited.remove(dialog.Name);

    // Rows first, then the panel-like items, each in their order.
    QVariantList items;
    items.reserve(converted.size());
    // Two passes over the same list keep the order within each group: table, field, curve, label
    // becomes field, label, table, curve.
    for (const bool panels : {false, true}) {
        for (QVariant &entry : converted) {
            QVariantMap node = entry.toMap();
            if (isPanelKind(node) != panels)
                continue;
            node.insert(QStringLiteral("isPanel"), panels);
            items.append(node);
        }
    }
    // An embedded dialog keeps its own title, which may be empty.
    const QString label = depth == 0 ? vl::ini::dialogTitle(*definition(), dialog) : dialog.Label;
    return {{QStringLiteral("kind"), QStringLiteral("dialog")},
            {QStringLiteral("name"), dialog.Name},
            {QStringLiteral("label"), label},
            {QStringLiteral("layout"), layoutWord(dialog.LayoutType)},
            {QStringLiteral("help"), dialog.TopicHelp},
            {QStringLiteral("webHelp"), dialog.WebHelp},
            {QStringLiteral("items"), items}};
}

// The name must be in the collection that `indicators` picks, as the lookup is dereferenced
// unchecked; buildDialogInternal tests this before calling. The conditions of the panel and its
// indicators are handed on as text, not evaluated here.
QVariantMap DialogController::runtimePanelNode(const QString &name, bool indicators) const
{
    const vl::ini::IniFile &d = *definition();
    QVariantList entries;
    int columns = 1;
    QString enableCondition;
    if (indicators) {
        const vl::ini::IniIndicatorPanel &panel = *d.IndicatorPanels.find(name);
        columns = panel.Columns;
        enableCondition = panel.EnableCondition;
        for (const vl::ini::IniIndicator &indicator : panel.Indicators)
            entries.append(QVariantMap{{QStringLiteral("condition"), indicator.Condition},
                                       {QStringLiteral("offLabel"), indicatorStateText(indicator, false)},
                                       {QStringLiteral("onLabel"), indicatorStateText(indicator, true)},
                                       {QStringLiteral("offBackground"), indicator.OffBackground},
                                       {QStringLiteral("offForeground"), indicator.OffForeground},
                                       {QStringLiteral("onBackground"), indicator.OnBackground},
                                       {QStringLiteral("onForeground"), indicator.OnForeground}});
    } else {
        const vl::ini::IniReadoutPanel &panel = *d.ReadoutPanels.find(name);
        columns = panel.Columns;
        enableCondition = panel.EnableCondition;
        for (const vl::ini::IniReadout &readout : panel.Readouts) {
            // For a gauge reference the readout's channel holds a gauge's name. When the gauge is
            // found, its channel, title, units and limits are used; otherwise the readout's own
            // values are. Both branches fill the same keys, so a view need not know which one
            // applied.
            const vl::ini::IniGauge *gauge = readout.IsGaugeReference ? d.Gauges.find(readout.Channel) : nullptr;
            QVariantMap entry;
            if (gauge) {
                entry = {{QStringLiteral("channel"), gauge->Channel},     {QStringLiteral("title"), gauge->Title},
                         {QStringLiteral("units"), gauge->Units},
                         {QStringLiteral("digits"), digitsInRange(gauge->ValueDigits)},
                         {QStringLiteral("lowDanger"), gauge->LowDanger}, {QStringLiteral("lowWarn"), gauge->LowWarning},
                         {QStringLiteral("highWarn"), gauge->HighWarning},
                         {QStringLiteral("highDanger"), gauge->HighDanger}};
            } else {
                entry = {{QStringLiteral("channel"), readout.Channel},
                         {QStringLiteral("title"), readout.Title},
                         {QStringLiteral("units"), readout.Units},
                         {QStringLiteral("digits"), digitsInRange(readout.ValueDigits)},
                         {QStringLiteral("lowDanger"), readout.LowDanger},
                         {QStringLiteral("lowWarn"), readout.LowWarn},
                         {QStringLiteral("highWarn"), readout.HighWarn},
                         {QStringLiteral("highDanger"), readout.HighDanger}};
            }
            entries.append(entry);
        }
    }
    // A column count of 0 or less becomes 1, so a view can lay out by it without a check.
    return {{QStringLiteral("kind"), QStringLiteral("runtimePanel")},
            {QStringLiteral("name"), name},
            {QStringLiteral("panelType"), indicators ? QStringLiteral("indicators") : QStringLiteral("readouts")},
            {QStringLiteral("columns"), columns < 2 ? 1 : columns},
            {QStringLiteral("condition"), enableCondition},
            {QStringLiteral("entries"), entries}};
}

// A blank text means no condition and holds, as does any text when there is no evaluator.
bool DialogController::condition(const QString &text)
{
    if (text.trimmed().isEmpty() || !m_evaluator)
        return true;
    try {
        // Without a resolver the evaluator looks up symbols itself, and m_liveDependent is not
        // touched.
        if (!valueResolver)
            return m_evaluator->evaluateCondition(text);
        const vl::ini::IniFile *d = definition();
        // Wraps the resolver to see which symbols are read. The flag is only ever raised here, so
        // a single output channel in one condition marks the whole build as live.
        const double value = m_evaluator->evaluateWith(text, [this, d](const QString &symbol) {
            if (d && d->OutputChannels.contains(symbol))
                m_liveDependent = true;
            return valueResolver(symbol);
        });
        // Any finite value but 0 holds, so -1 does; NaN and infinity do not. Only an exception
        // takes the path below.
        return std::isfinite(value) && value != 0;
    } catch (...) {
        // An expression that cannot be evaluated neither hides nor disables.
        return true;
    }
}

// The return value lets a caller that adds many nodes stop early, as convertArray does.
bool DialogController::append(QVariantList &out, QVariantMap node)
{
    if (m_nodeCount >= kMaxNodes) {
        // Set when a node is refused, not when the budget is just used up: a tree of exactly
        // kMaxNodes items is complete and is not reported.
        m_cut = true;
        return false;
    }
    ++m_nodeCount;
    out.append(std::move(node));
    return true;
}
