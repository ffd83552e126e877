// [UserDefined]: indicator panels, readout panels, live graphs, help
// topics, and the gauges of the section that stand outside dialogs.

#include "ini/IniUserDefinedLine.h"
#include "ini/IniValueSyntax.h"

namespace vl::ini {
namespace {

// Turns prepared [UserDefined] lines into panels, graphs, help topics and gauges of the
// definition. An opening line stores its object and remembers the name in a member such as
// m_currentIndicatorPanel; the lines that follow look the object up again by that name and append
// to it, so the order of lines matters. Help topics differ: they wait in pendingHelpTopic until
// they are stored. Numbers go through helpers that rely on parseDouble and parseInt leaving their
// output untouched on failure.
double doubleOrZero(QStringView text)
{
    double number = 0.0;
    parseDouble(text, &number);
    return number;
}

// Missing, malformed or out-of-range text gives 0, since parseInt writes only on success; "2.5"
// also gives 0.
qint32 intOrZero(QStringView text)
{
    qint32 number = 0;
    parseInt(text, &number);
    return number;
}

// The panel name, column count and enable condition of a panel line.
template <typename Panel>
Panel panelHeader(const IniUserDefinedLine &line, qint32 defaultColumns)
{
    Panel panel;
    panel.Name = line.trimmedAt(1);
    panel.Columns = defaultColumns;
    // A failed parse leaves the default in place: without a second value an indicator panel has 2
    // columns and a readout panel 1.
    parseInt(line.at(2), &panel.Columns);
    // Without a brace the third value is not taken as a condition, and EnableCondition stays as
    // constructed.
    if (line.at(3).contains(u'{'))
        panel.EnableCondition = removeBraces(line.at(3));
    return panel;
}

} // namespace

void IniParser::openIndicatorPanel(IniFile &definition, const IniUserDefinedLine &line)
{
    // Opening a panel ends the current dialog and any readout panel, so at most one of the two
    // panel kinds is current after this.
    currentDialogName.reset();
    m_currentReadoutPanel.reset();
    IniIndicatorPanel panel = panelHeader<IniIndicatorPanel>(line, 2);
    // The name is copied before the panel is moved into its slot below.
    m_currentIndicatorPanel = panel.Name;
    // A panel declared again keeps its place and loses its indicators.
    IniIndicatorPanel &slot = definition.IndicatorPanels.findOrInsert(panel.Name);
    slot = std::move(panel);
}

void IniParser::openReadoutPanel(IniFile &definition, const IniUserDefinedLine &line)
{
    currentDialogName.reset();
    m_currentIndicatorPanel.reset();
    IniReadoutPanel panel = panelHeader<IniReadoutPanel>(line, 1);
    m_currentReadoutPanel = panel.Name;
    IniReadoutPanel &slot = definition.ReadoutPanels.findOrInsert(panel.Name);
    slot = std::move(panel);
}

void IniParser::parseReadout(IniFile &definition, const IniUserDefinedLine &line)
{
    IniReadout readout;
    readout.Channel = line.trimmedAt(1);
    // A lone value names a gauge to refer to, and the other fields keep their defaults. With two
    // or more values the readout is described in place, and numbers left out become 0.
    if (line.values.size() == 1) {
        readout.IsGaugeReference = true;
    } else {
        readout.Title = unquoteTrimmed(line.at(2));
        readout.Units = unquoteTrimmed(line.at(3));
        readout.Min = doubleOrZero(line.at(4));
        readout.Max = doubleOrZero(line.at(5));
        readout.LowDanger = doubleOrZero(line.at(6));
        readout.LowWarn = doubleOrZero(line.at(7));
        readout.HighWarn = doubleOrZero(line.at(8));
        readout.HighDanger = doubleOrZero(line.at(9));
        readout.ValueDigits = intOrZero(line.at(10));
        readout.LabelDigits = intOrZero(line.at(11));
    }
    // With no readout panel open, the readout is dropped.
    IniReadoutPanel *panel = m_currentReadoutPanel ? definition.ReadoutPanels.find(*m_currentReadoutPanel) : nullptr;
    if (panel)
        panel->Readouts.push_back(std::move(readout));
}

void IniParser::parseIndicator(IniFile &definition, const IniUserDefinedLine &line)
{
    // These lines take their labels as written; no bit-string lookups here.
    IniIndicator indicator;
    // Braces go from both ends only, and blanks just inside them stay: "{ a }" becomes " a ".
    indicator.Condition = stripChars(line.at(1).trimmed(), u"{}");
    indicator.OffLabel = unquoteTrimmed(line.at(2));
    indicator.OnLabel = unquoteTrimmed(line.at(3));
    QString *colours[] = {&indicator.OffBackground, &indicator.OffForeground, &indicator.OnBackground,
                          &indicator.OnForeground};
    // Values 4 to 7 fill colours[0] to colours[3]; value 6, for example, sets OnBackground. A
    // colour the line leaves out keeps its default.
    for (qsizetype n = 4; n <= 7; ++n) {
        if (line.has(n))
            *colours[n - 4] = unquoteTrimmed(line.at(n));
    }

    IniIndicatorPanel *panel = nullptr;
    // Indicators that come before any panel line gather in one shared panel, made when the first
    // of them arrives.
    if (!m_currentIndicatorPanel) {
        const QString defaultName = QStringLiteral("_default");
        panel = definition.IndicatorPanels.find(defaultName);
        if (!panel) {
            panel = &definition.IndicatorPanels.findOrInsert(defaultName);
            panel->Name = defaultName;
        }
    } else {
        panel = definition.IndicatorPanels.find(*m_currentIndicatorPanel);
    }
    if (panel)
        panel->Indicators.push_back(std::move(indicator));
}

void IniParser::openHelpTopic(IniFile &definition, const IniUserDefinedLine &line)
{
    // The previous topic must be stored first, because emplace destroys what pendingHelpTopic
    // holds.
    storePendingHelpTopic(definition);
    IniHelpTopic &topic = pendingHelpTopic.emplace();
    topic.Name = line.trimmedAt(1);
    if (line.has(2))
        topic.Title = unquoteTrimmed(line.at(2));
}

void IniParser::parseLiveGraph(IniFile &definition, IniDialog &dialog, const IniUserDefinedLine &line)
{
    IniLiveGraph graph;
    graph.Name = line.trimmedAt(1);
    graph.Title = unquoteTrimmed(line.at(2));
    if (line.has(3))
        graph.Position = line.trimmedAt(3);
    m_currentLiveGraph = graph.Name;

    // The graph also takes a place among the dialog's items; its fields are copied here, before
    // the graph is moved away below.
    IniDialogItem item;
    item.Type = QStringLiteral("LiveGraph");
    item.Label = graph.Title;
    item.Action = graph.Name;
    item.LayoutPlacement = graph.Position;
    dialog.Items.push_back(std::move(item));

    // A graph declared again keeps its place and loses its lines.
    IniLiveGraph &slot = definition.LiveGraphs.findOrInsert(graph.Name);
    slot = std::move(graph);
}

void IniParser::parseGraphLine(IniFile &definition, const IniUserDefinedLine &line)
{
    // A line with no graph open is ignored.
    IniLiveGraph *graph = m_currentLiveGraph ? definition.LiveGraphs.find(*m_currentLiveGraph) : nullptr;
    if (!graph)
        return;
    IniGraphLine graphLine;
    graphLine.Channel = line.trimmedAt(1);
    if (line.has(2))
        graphLine.Label = unquoteTrimmed(line.at(2));
    double number = 0.0;
    // Min and Max are set only from text that parses, so "auto" or an empty value leaves them as
    // they were, not 0.
    if (line.has(3) && parseDouble(line.at(3), &number))
        graphLine.Min = number;
    if (line.has(4) && parseDouble(line.at(4), &number))
        graphLine.Max = number;
    // Values 5 and 6 count only when they read "auto" in any case; an absent one is a null view
    // and compares unequal.
    graphLine.AutoMin = line.at(5).trimmed().compare(u"auto", Qt::CaseInsensitive) == 0;
    graphLine.AutoMax = line.at(6).trimmed().compare(u"auto", Qt::CaseInsensitive) == 0;
    // Channels and Lines grow together, one entry each per line; the channel is appended before
    // graphLine is moved.
    graph->Channels.append(graphLine.Channel);
    graph->Lines.push_back(std::move(graphLine));
}

void IniParser::parseGaugeOutsideDialog(IniFile &definition, const IniUserDefinedLine &line)
{
    IniGauge gauge;
    gauge.Name = line.trimmedAt(1);
    gauge.Channel = line.trimmedAt(2);
    gauge.Title = unquoteTrimmed(line.at(3));
    gauge.Units = unquoteTrimmed(line.at(4));
    gauge.Min = doubleOrZero(line.at(5));
    gauge.Max = doubleOrZero(line.at(6));
    gauge.Category = unquoteTrimmed(line.at(7));
    // The slot is found while gauge.Name still holds its text; the whole gauge is then replaced,
    // so nothing of an earlier one with that name remains.
    IniGauge &slot = definition.Gauges.findOrInsert(gauge.Name);
    slot = std::move(gauge);
}

} // namespace vl::ini
