// One item of a definition dialog to the nodes a dialog view shows: fields,
// labels, buttons, selectors, gauges, live graphs, embedded panels and the
// elements of one-dimensional arrays.

#include "dialogs/DialogController.h"

#include "expr/ExpressionEvaluator.h"
#include "ini/ChannelDigits.h"
#include "ini/DialogTitle.h"
#include "ini/IniFile.h"
#include "project/ProjectManager.h"

#include <algorithm>
#include <cmath>
#include <tuple>

namespace {

// These must stay equal to the literals in DialogController.cpp, where isPanelKind reads "kind"
// from the nodes made here.
const QString kKind = QStringLiteral("kind");
const QString kLabel = QStringLiteral("label");

// The four types share convertFieldLike and the node kind "field"; the flags slider, radio and
// readOnly tell them apart afterwards.
bool isFieldLike(const QString &type)
{
    return type == QLatin1String("Field") || type == QLatin1String("Slider") || type == QLatin1String("Radio")
           || type == QLatin1String("DisplayOnlyField");
}

// These share the node kind "dialogSelector", and the type travels along as typeName. The
// comparison is exact, so a different spelling ends as "unsupported".
bool isSelector(const QString &type)
{
    return type == QLatin1String("ChannelSelector") || type == QLatin1String("LogFieldSelector")
           || type == QLatin1String("CanDeviceSelector") || type == QLatin1String("CanClientIdSelector");
}

// An override replaces the other text whole; the two are not combined. Only an empty one counts as
// absent: an override of blanks wins and, being blank, then means no condition.
QString overrideOr(const QString &preferred, const QString &fallback)
{
    return preferred.isEmpty() ? fallback : preferred;
}

} // namespace

// Adds no node for a hidden or empty item, one for most types, and one per element for an array.
// It may run only inside a build, where the definition has been found to exist.
void DialogController::convertItem(const vl::ini::IniDialogItem &item, int depth, QSet<QString> &visited,
                                   QVariantList &out)
{
    const vl::ini::IniFile &d = *definition();
    const QString visibility = overrideOr(item.VisibilityConditionOverride, item.VisibilityCondition);
    // Visibility comes first, so a hidden item's enable condition is not evaluated. A visibility
    // condition that reads an output channel still marks the build as live when it hides the item,
    // so a later build can bring the item back.
    if (!visibility.trimmed().isEmpty() && !condition(visibility))
        return;
    const QString enable = overrideOr(item.ConditionOverride, item.Condition);

    QString label = item.Label;
    QString accent;
    // One leading mark picks the accent and is cut off; the rest stays as written, so "!!Stop"
    // becomes a red "!Stop".
    if (label.startsWith(QLatin1Char('!'))) {
        accent = QStringLiteral("red");
        label.remove(0, 1);
    } else if (label.startsWith(QLatin1Char('#'))) {
        accent = QStringLiteral("blue");
        label.remove(0, 1);
    }
    // The part every node of this item starts from. It carries the result of the enable condition
    // and its text as well; without a condition, enabled is true and hasCondition false.
    QVariantMap base{{QStringLiteral("enabled"), condition(enable)},
                     {kLabel, label},
                     {QStringLiteral("accent"), accent},
                     {QStringLiteral("tooltip"), item.Tooltip},
                     {QStringLiteral("placement"), item.LayoutPlacement},
                     {QStringLiteral("hasCondition"), !enable.trimmed().isEmpty()},
                     {QStringLiteral("condition"), enable.trimmed()}};

    const QString &type = item.Type;
    if (isFieldLike(type))
        return convertFieldLike(item, std::move(base), out);
    if (type == QLatin1String("Panel") || type == QLatin1String("Dialog"))
        return convertPanel(item, base, depth, visited, out);
    if (type == QLatin1String("Array1D"))
        return convertArray(item, base, out);

    QVariantMap node = base;
    if (type == QLatin1String("Gauge")) {
        const vl::ini::IniGauge *gauge = d.Gauges.find(item.Action);
        // A gauge the definition lacks leaves the item out altogether, as an unknown live graph
        // does below.
        if (!gauge)
            return;
        node.insert(kKind, QStringLiteral("gauge"));
        node.insert(QStringLiteral("gauge"), gauge->Name);
        node.insert(QStringLiteral("channel"), gauge->Channel);
        node.insert(QStringLiteral("title"), gauge->Title);
        node.insert(QStringLiteral("units"), gauge->Units);
        node.insert(QStringLiteral("min"), gauge->Min);
        node.insert(QStringLiteral("max"), gauge->Max);
        node.insert(QStringLiteral("digits"), std::clamp(int(gauge->ValueDigits), 0, 6));
    } else if (type == QLatin1String("Label")) {
        node.insert(kKind, QStringLiteral("label"));
    } else if (type == QLatin1String("Separator")) {
        node.insert(kKind, QStringLiteral("separator"));
    } else if (type == QLatin1String("CommandButton")) {
        node.insert(kKind, QStringLiteral("commandButton"));
        node.insert(QStringLiteral("command"), item.Action);
    } else if (type == QLatin1String("SettingSelector")) {
        QVariantList options;
        // Each option becomes a label with a list of field and value records, so one choice can
        // set several fields.
        for (const vl::ini::IniDialogSettingOption &option : item.SettingOptions) {
            QVariantList sets;
            for (const auto &[field, value] : option.Values)
                sets.append(QVariantMap{{QStringLiteral("field"), field}, {QStringLiteral("value"), value}});
            options.append(QVariantMap{{kLabel, option.Label}, {QStringLiteral("sets"), sets}});
        }
        node.insert(kKind, QStringLiteral("settingSelector"));
        node.insert(QStringLiteral("options"), options);
    } else if (type == QLatin1String("RuntimeValue")) {
        node.insert(kKind, QStringLiteral("runtimeValue"));
        node.insert(QStringLiteral("channel"), item.FieldName);
        node.insert(QStringLiteral("digits"), channelDigits(item.FieldName));
        // The units come from the first gauge that shows the channel, else from the output
        // channel. When the definition has neither, the node has no "units" key at all.
        if (const vl::ini::IniGauge *gauge = gaugeOf(item.FieldName))
            node.insert(QStringLiteral("units"), gauge->Units);
        else if (const vl::ini::IniField *output = d.OutputChannels.find(item.FieldName))
            node.insert(QStringLiteral("units"), output->Units);
    } else if (type == QLatin1String("LiveGraph")) {
        const vl::ini::IniLiveGraph *graph = d.LiveGraphs.find(item.Action);
        if (!graph)
            return;
        // Inserting a map replaces the keys both hold, so the graph's title takes the place of the
        // item's label, while enabled, placement and the other base keys remain.
        node.insert(liveGraphNode(*graph));
    } else if (isSelector(type)) {
        node.insert(kKind, QStringLiteral("dialogSelector"));
        node.insert(QStringLiteral("typeName"), type);
        node.insert(QStringLiteral("name"), item.SelectorName);
        node.insert(QStringLiteral("offsetConstant"), item.OffsetConstant);
        node.insert(QStringLiteral("sizeConstant"), item.SizeConstant);
        node.insert(QStringLiteral("lenConstant"), item.LenConstant);
        node.insert(QStringLiteral("maxBytesExpression"), item.MaxBytesExpression);
        // A text that opens with a brace is handed on as empty, so a view can take what it finds
        // under this key as a name.
        node.insert(QStringLiteral("canIdConstant"),
                    item.CanIdConstant.startsWith(QLatin1Char('{')) ? QString() : item.CanIdConstant);
        node.insert(QStringLiteral("deviceCanIdConstant"), item.DeviceCanIdConstant);
    } else {
        // An unknown type still gives a node, which keeps its place among the rows and names the
        // type.
        node.insert(kKind, QStringLiteral("unsupported"));
        node.insert(QStringLiteral("typeName"), type);
    }
    // Checked after the mark was cut off, so a label of just "!" is dropped too. A separator has
    // another kind and stays without a text.
    if (node.value(kKind).toString() == QLatin1String("label") && node.value(kLabel).toString().trimmed().isEmpty())
        return;
    append(out, std::move(node));
}

// Gives a field node, or a label node when the item names no field. A name in braces is a
// condition for showing the text, not a field.
void DialogController::convertFieldLike(const vl::ini::IniDialogItem &item, QVariantMap base, QVariantList &out)
{
    const QString &name = item.FieldName;
    const bool braced = name.size() >= 2 && name.startsWith(QLatin1Char('{')) && name.endsWith(QLatin1Char('}'));
    // Cuts off one character at each end: "{a > 1}" is evaluated as "a > 1". When it does not hold
    // the item is left out; "{}" leaves a blank condition, which holds.
    if (braced && !condition(name.mid(1, name.size() - 2)))
        return;
    if (braced || name.isEmpty()) {
        if (base.value(kLabel).toString().trimmed().isEmpty())
            return;
        base.insert(kKind, QStringLiteral("label"));
        append(out, std::move(base));
        return;
    }
    const vl::ini::IniFile &d = *definition();
    base.insert(kKind, QStringLiteral("field"));
    base.insert(QStringLiteral("fieldName"), name);
    // The key is there only when the definition has help for the field.
    if (const QString *help = d.ContextHelp.find(name))
        base.insert(QStringLiteral("help"), *help);
    base.insert(QStringLiteral("slider"), item.Type == QLatin1String("Slider"));
    base.insert(QStringLiteral("radio"), item.Type == QLatin1String("Radio"));
    base.insert(QStringLiteral("orientation"), item.Orientation);
    const bool readOnly = item.Type == QLatin1String("DisplayOnlyField");
    base.insert(QStringLiteral("readOnly"), readOnly);
    // Only display-only fields get readOnlyBits. It is false for a name that no field answers to.
    if (readOnly) {
        const vl::ini::IniField *field = m_project->findField(name).field;
        base.insert(QStringLiteral("readOnlyBits"), field && field->Type == vl::ini::IniFieldKind::Bits);
    }
    append(out, std::move(base));
}

// Names that buildDialogInternal can turn into a panel within the page. Tools, help topics and
// "std_" screens are not among them, so a panel item that names one is not embedded by this path.
bool DialogController::embeddable(const QString &target) const
{
    const vl::ini::IniFile &d = *definition();
    if (d.Dialogs.contains(target) || d.IndicatorPanels.contains(target) || d.ReadoutPanels.contains(target))
        return true;
    if (d.PortEditor && d.PortEditor->Name == target)
        return true;
    return std::any_of(d.Tables.begin(), d.Tables.end(), [&](const auto &entry) {
        return !entry.second.Map3dId.isEmpty() && entry.second.Map3dId == target;
    });
}

// The order decides when a name is used twice: a table, curve or live graph comes before a dialog
// of the same name. What matches nothing becomes a link to open.
void DialogController::convertPanel(const vl::ini::IniDialogItem &item, const QVariantMap &base, int depth,
                                    QSet<QString> &visited, QVariantList &out)
{
    const vl::ini::IniFile &d = *definition();
    const QString &target = item.Action;
    QVariantMap node = base;
    if (const vl::ini::IniTable *table = d.Tables.find(target)) {
        node.insert(kKind, QStringLiteral("table"));
        node.insert(QStringLiteral("id"), table->Id);
        // The table's own title replaces the label written on the item; curves do the same.
        node.insert(kLabel, table->Title);
    } else if (const vl::ini::IniCurve *curve = d.Curves.find(target)) {
        node.insert(kKind, QStringLiteral("curve"));
        node.insert(QStringLiteral("id"), curve->Id);
        node.insert(kLabel, curve->Title);
        node.insert(QStringLiteral("gauge"), curve->Gauge);
        // The size is optional, and without it the node has neither width nor height.
        if (curve->Size) {
            node.insert(QStringLiteral("width"), curve->Size->first);
            node.insert(QStringLiteral("height"), curve->Size->second);
        }
    } else if (const vl::ini::IniLiveGraph *graph = d.LiveGraphs.find(target)) {
        node.insert(liveGraphNode(*graph));
    } else if (embeddable(target)) {
        // One level deeper with the same `visited`. An empty result, from a dialog that would
        // embed itself or lies too deep, leaves the item out.
        QVariantMap embedded = buildDialogInternal(target, depth + 1, visited);
        if (embedded.isEmpty())
            return;
        // The embedded tree keeps its own label and items. The new kind makes
        // buildDefinitionDialog sort it behind the rows, and only the four keys below are taken
        // over from the embedding item.
        embedded.insert(kKind, QStringLiteral("panel"));
        for (const char *key : {"enabled", "placement", "hasCondition", "condition"})
            embedded.insert(QLatin1String(key), base.value(QLatin1String(key)));
        // The panel is counted after its own items, so it needs one more place in the budget once
        // they are in.
        append(out, std::move(embedded));
        return;
    } else if (target == QLatin1String("std_ms3Rtc")) {
        node.insert(kKind, QStringLiteral("ms3Rtc"));
        node.insert(QStringLiteral("name"), target);
    } else {
        node.insert(kKind, QStringLiteral("panelLink"));
        node.insert(QStringLiteral("action"), target);
        // Looked up only for an item without a label, since linkTitle may build a whole screen to
        // find a title.
        if (item.Label.isEmpty())
            node.insert(kLabel, linkTitle(target));
    }
    append(out, std::move(node));
}

// Tries the dialog's title, then the text a menu shows for the target, then a built-in screen's
// label, and last the bare name, so a link to a named target has something to read.
QString DialogController::linkTitle(const QString &target)
{
    const vl::ini::IniFile &d = *definition();
    if (const vl::ini::IniDialog *dialog = d.Dialogs.find(target))
        return vl::ini::dialogTitle(d, *dialog);
    const QString menuText = vl::ini::menuTextOf(d.Menus, target);
    if (!menuText.isEmpty())
        return menuText;
    // Last because it builds the screen for its label alone. A target that is no built-in screen
    // gives an empty map, and so an empty label.
    const QString screenTitle = buildStdScreen(target).value(kLabel).toString();
    return screenTitle.isEmpty() ? target : screenTitle;
}

// Makes one field node per element, all with the same field name and the same enabled state. A
// field that is unknown, or whose shape has not exactly one dimension, adds nothing.
void DialogController::convertArray(const vl::ini::IniDialogItem &item, const QVariantMap &base, QVariantList &out)
{
    const vl::ini::IniField *field = m_project->findField(item.FieldName).field;
    if (!field || field->Shape.size() != 1)
        return;
    const QString label = base.value(kLabel).toString();
    const qint32 count = field->Shape.front();
    for (qint32 i = 0; i < count; ++i) {
        QVariantMap node = base;
        node.insert(kKind, QStringLiteral("field"));
        node.insert(QStringLiteral("fieldName"), item.FieldName);
        node.insert(QStringLiteral("elementIndex"), i);
        // The label counts from 1 and elementIndex from 0: with four elements, "Cyl %INDEX%" gives
        // "Cyl 1" to "Cyl 4" for the indexes 0 to 3. The label is copied first because replace()
        // changes the string it is called on.
        node.insert(kLabel, QString(label).replace(QStringLiteral("%INDEX%"), QString::number(i + 1)));
        // Stops at the first refused node; otherwise a long array would go on building nodes that
        // cannot be added.
        if (!append(out, std::move(node)))
            return;
    }
}

// Gauges are keyed by name, so finding one by channel takes a scan. The pointer leads into the
// definition and must not be kept beyond it.
const vl::ini::IniGauge *DialogController::gaugeOf(const QString &channel) const
{
    for (const auto &[gaugeName, candidate] : definition()->Gauges) {
        if (candidate.Channel == channel)
            return &candidate;
    }
    return nullptr;
}

int DialogController::channelDigits(const QString &channel) const
{
    return std::clamp(vl::ini::channelDigits(*definition(), channel, 1), 0, 6);
}

// Builds one line per channel. Each limit is settled in layers: 0 and 100 to begin with, then the
// gauge's limits, then what the graph line itself states.
QVariantMap DialogController::liveGraphNode(const vl::ini::IniLiveGraph &graph) const
{
    const vl::ini::IniFile &d = *definition();
    QVariantList lines;
    for (qsizetype i = 0; i < graph.Channels.size(); ++i) {
        const QString &channel = graph.Channels.at(i);
        const vl::ini::IniField *output = d.OutputChannels.find(channel);
        const vl::ini::IniGauge *gauge = gaugeOf(channel);
        // Line options belong to channels by position, and the list may be shorter: with three
        // channels and one entry, the second and third have no options.
        const vl::ini::IniGraphLine *options =
            i < static_cast<qsizetype>(graph.Lines.size()) ? &graph.Lines[static_cast<size_t>(i)] : nullptr;

        QString units;
        double min = 0;
        double max = 100;
        if (gauge) {
            units = gauge->Units;
            std::tie(min, max) = m_project->gaugeLimits(*gauge);
        } else if (output) {
            units = output->Units;
        }
        const int digits = channelDigits(channel);
        bool autoMin = false;
        bool autoMax = false;
        // Each value is optional and replaces only its own part: a gauge range of 0 to 8000 with a
        // line maximum of 6000 gives 0 to 6000. The line's label, where given, is shown as the
        // units.
        if (options) {
            if (options->Label)
                units = *options->Label;
            if (options->Min)
                min = *options->Min;
            if (options->Max)
                max = *options->Max;
            autoMin = options->AutoMin;
            autoMax = options->AutoMax;
        }
        // Leaves a finite range with room in it. The minimum is mended first because the maximum
        // is derived from it: a minimum of 200 over the initial maximum of 100 gives 200 to 201.
        // Without gauge and options, 0 to 100 stands and needs no check.
        if (gauge || options) {
            if (!std::isfinite(min))
                min = 0;
            if (!std::isfinite(max) || !(max > min))
                max = min + 1;
        }
        // A channel the definition lacks keeps its line, with available set to false, so the lines
        // stay in step with the graph's channels.
        lines.append(QVariantMap{{QStringLiteral("channel"), channel},
                                 {QStringLiteral("units"), units},
                                 {QStringLiteral("min"), min},
                                 {QStringLiteral("max"), max},
                                 {QStringLiteral("autoMin"), autoMin},
                                 {QStringLiteral("autoMax"), autoMax},
                                 {QStringLiteral("digits"), digits},
                                 {QStringLiteral("available"), output != nullptr}});
    }
    return {{kKind, QStringLiteral("liveGraph")},
            {QStringLiteral("name"), graph.Name},
            {kLabel, graph.Title},
            {QStringLiteral("lines"), lines}};
}
