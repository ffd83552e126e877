/*
 * Checks how the lines of a definition build dialogs and their items, and further the panels,
 * graphs, gauges and help topics. Two fixture files are parsed once before the first test, and the
 * tests then just read the two results, so their order does not matter. Two tests parse short
 * texts of their own where the exact line is the point. Dialog items are reduced to seven texts
 * and compared as a whole; what only some kinds of item have, such as orientation or placement, is
 * compared separately.
 */
#include "ini/IniParser.h"

#include "IniFixtures.h"

#include <QTemporaryFile>
#include <QTest>

using namespace vl::ini;

namespace {

// The order of the members counts, because text() and the expected tables fill them by position. A
// new member also has to be added to the comparison and to toString, or differences in it would go
// unnoticed or unprinted.
struct ItemText {
    QString type;
    QString label;
    QString fieldName;
    QString action;
    QString condition;
    QString visibility;
    QString tooltip;
};

// Copies the texts shared by all kinds of item, so the result does not depend on the item living
// on. Members not listed here need a check of their own.
ItemText text(const IniDialogItem &item)
{
    return {item.Type, item.Label, item.FieldName, item.Action, item.Condition, item.VisibilityCondition, item.Tooltip};
}

bool operator==(const ItemText &a, const ItemText &b)
{
    return a.type == b.type && a.label == b.label && a.fieldName == b.fieldName && a.action == b.action
           && a.condition == b.condition && a.visibility == b.visibility && a.tooltip == b.tooltip;
}

// QCOMPARE finds this overload through the argument's type and prints its result when two items
// differ. The test library frees the returned text with delete[], so it has to come from
// QTest::toString and must not point into a local string.
char *toString(const ItemText &t)
{
    return QTest::toString(QStringList{t.type, t.label, t.fieldName, t.action, t.condition, t.visibility, t.tooltip}
                               .join(QStringLiteral(" | ")));
}

} // namespace

class IniDialogsTest : public QObject
{
    Q_OBJECT

private:
    // Both results are filled by initTestCase and left unchanged afterwards; references handed out
    // by dialog() point into the first.
    IniFile m_dialogs;
    IniFile m_panels;

    const IniDialog &dialog(const char *name)
    {
        const IniDialog *found = m_dialogs.Dialogs.find(QString::fromUtf8(name));
        // A missing dialog ends the whole run with its name, since a function that returns a
        // reference has nothing to give back. The callers therefore need no check.
        if (!found)
            qFatal("no dialog %s", name);
        return *found;
    }

private slots:
    // Qt Test calls this slot once, before all others. One parser reads both files in turn, so the
    // full key lists compared later would also show entries carried over from the first file into
    // the second.
    void initTestCase()
    {
        IniParser parser;
        m_dialogs = parser.parse(fixture("dialogs.ini"));
        m_panels = parser.parse(fixture("user-defined-panels.ini"));
    }

    void dialogLines()
    {
        // The order is checked too: a dialog that is declared again keeps one entry and its place,
        // here before "voided".
        QCOMPARE(m_dialogs.Dialogs.keys(), QStringList({"plain", "capitalBorder", "cards", "fields", "buttons", "border",
                                                        "yaxis", "selectors", "other", "redeclared", "voided"}));
        QVERIFY(dialog("plain").Label.isEmpty());
        // The layout a dialog gets when its line names none, as the empty label above belongs to a
        // bare dialog line.
        QCOMPARE(dialog("plain").LayoutType, QString("yAxis"));
        QCOMPARE(dialog("capitalBorder").LayoutType, QString("yAxis"));
        QCOMPARE(dialog("cards").LayoutType, QString("indexcard"));
        QCOMPARE(dialog("border").LayoutType, QString("border"));
        QCOMPARE(dialog("fields").LayoutType, QString("xaxis"));
        // A semicolon starts a comment outside quotes; inside them it belongs to the title.
        QCOMPARE(dialog("fields").Label, QString("Fields ; not a comment"));
        QCOMPARE(dialog("plain").Sequence, quint64(1));
    }

    void redeclaredDialogStartsAfresh()
    {
        const IniDialog &d = dialog("redeclared");
        QCOMPARE(d.Label, QString("Second title"));
        QCOMPARE(d.LayoutType, QString("yAxis"));
        QVERIFY(d.TopicHelp.isEmpty());
        QCOMPARE(d.Items.size(), size_t(1));
        QCOMPARE(d.Items[0].FieldName, QString("keptField"));
        // The dialog stands tenth among the keys but has sequence 11. Its second declaration took
        // a new number, so sequence numbers follow the declarations and may have gaps.
        QCOMPARE(d.Sequence, quint64(11));
    }

    void fieldItems()
    {
        const std::vector<IniDialogItem> &items = dialog("fields").Items;
        // The columns are type, label, field name, action, condition, visibility and tooltip. A
        // quoted text with no field name gives a Label item, while a bare name gives a Field that
        // uses the name as its label too.
        const std::vector<ItemText> expected = {
            {"Label", "A label only", "", "", "", "", ""},
            {"Field", "bareName", "bareName", "", "", "", ""},
            {"Label", "Label and empty", "", "", "", "", ""},
            {"Label", "Label and blank braces", "", "", "", "", ""},
            {"Field", "Cylinders", "nCylinders", "", "enableCyl", "showCyl", ""},
            {"Field", "Joined", "reqFuel", "", "joinedCondition", "", ""},
            {"Field", "Not joined\"{ notAnIdentifier }", "other", "", "", "", ""},
            {"Field", "Fifth", "fifthField", "", "on", "visibleFifth", ""},
            {"Field", "Blank fourth", "fourthField", "", "on", "visibleFifth", ""},
            {"Field", "Tip", "tipField", "", "", "", "Shown as a tooltip"},
            {"Field", "Semicolon; in quotes", "semiField", "", "a; b", "", "tight tooltip"},
            {"Field", "No tooltip", "noTipField", "", "", "", ""},
            // A condition written straight after the name, without its comma.
            {"Field", "Comma left out", "bypassPin", "", "bypassOn && mode == 1", "", ""},
            {"Field", "", "tightName", "", "on", "shownTight", ""},
        };
        // The sizes are compared first, because a mismatch leaves the test here and the loop
        // cannot run past the end of the shorter list.
        QCOMPARE(items.size(), expected.size());
        for (size_t i = 0; i < items.size(); ++i)
            QCOMPARE(text(items[i]), expected[i]);
        // The whole braced value made a named expression, not an item.
        QCOMPARE(*m_dialogs.ExpressionDefinitions.find("field"), QString("wholeValueBraced"));
    }

    // A value that is one member is cut out of the expanded line: the key
    // before it and the comment after it go, the tooltip stays.
    void expandedItemLines_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("fieldName");
        QTest::addColumn<QString>("tooltip");
        // A single bare name fills both label and field name. The macro doubles its part, so the
        // expanded text is longer than the written one and a value cut by the old positions would
        // come out wrong.
        QTest::newRow("bare name") << QByteArray("field = $name") << "abcabc" << "abcabc" << "";
        // A comment that begins with a plus sign is a tooltip, and macros inside it are expanded
        // as well. Without the plus, as in the next row, the comment is dropped.
        QTest::newRow("bare name and tooltip") << QByteArray("field = $name  ; +tip $name") << "abcabc" << "abcabc"
                                               << "tip abcabc";
        QTest::newRow("quoted label only") << QByteArray("field = \"$name\" ; plain comment") << "abcabc" << ""
                                           << "";
        QTest::newRow("label and name") << QByteArray("field = \"$name\", $name ;+ both") << "abcabc" << "abcabc"
                                        << "both";
    }
    void expandedItemLines()
    {
        QFETCH(QByteArray, line);
        QFETCH(QString, label);
        QFETCH(QString, fieldName);
        QFETCH(QString, tooltip);
        // name refers to part, which is defined a line later. Macros are thus resolved where they
        // are used: $name gives $part$part and then abcabc.
        const QByteArray text = "#define name = $part$part\n#define part = abc\n[UserDefined]\n   dialog = d, \"D\"\n      "
                                + line + "\n";
        // The text is handed over directly, so the path need not exist. The result is returned by
        // value and outlives the temporary parser.
        const IniFile definition = IniParser().parse(QStringLiteral("/nonexistent/expanded.ini"), text);
        const IniDialog *d = definition.Dialogs.find(QStringLiteral("d"));
        QVERIFY(d);
        QCOMPARE(d->Items.size(), size_t(1));
        QCOMPARE(d->Items[0].Label, label);
        QCOMPARE(d->Items[0].FieldName, fieldName);
        QCOMPARE(d->Items[0].Tooltip, tooltip);
    }

    void otherItems()
    {
        const IniDialog &d = dialog("buttons");
        const std::vector<IniDialogItem> &items = d.Items;
        // The checks by index further down count the rows of this table from 0, so a row added in
        // the middle moves them.
        const std::vector<ItemText> expected = {
            {"CommandButton", "", "", "", "", "", ""},
            {"CommandButton", "Reset", "", "cmd_reset", "", "", "resets the ECU"},
            {"Radio", "Mode", "modeField", "", "radioOn", "radioVisible", ""},
            {"Slider", "Slide", "slideField", "", "", "", ""},
            {"Slider", "Slide default", "slideDefault", "", "", "", ""},
            {"Array1D", "Row", "rowField", "", "", "", ""},
            {"RuntimeValue", "RPM", "rpm", "", "running", "visibleRpm", ""},
            {"Gauge", "", "", "tachometer", "", "", ""},
            {"DisplayOnlyField", "Shown", "shownField", "", "showIt", "", ""},
            {"DisplayOnlyField", "Plain condition", "shownTwo", "", "plainCondition", "", ""},
            {"LogFieldSelector", "Log fields", "", "", "", "", ""},
            {"LogFieldSelector", "Log plain", "", "", "", "", ""},
            {"ChannelSelector", "Channel", "", "", "chanOn", "chanVisible", ""},
            {"ChannelSelector", "No CAN id", "", "", "overrideVisible", "", ""},
            {"CanDeviceSelector", "Device", "", "", "", "", ""},
            {"CanClientIdSelector", "Client", "", "", "", "", ""},
        };
        QCOMPARE(items.size(), expected.size());
        for (size_t i = 0; i < items.size(); ++i)
            QCOMPARE(text(items[i]), expected[i]);

        // Index 2 is the radio item, 3 and 4 are the sliders. Orientation is not among the seven
        // texts, so the table cannot show it.
        QCOMPARE(items[2].Orientation, QString("vertical"));
        QCOMPARE(items[3].Orientation, QString("vertical"));
        QCOMPARE(items[4].Orientation, QString("horizontal"));
        // Indexes 10 and 11 are the log field selectors. Their constants and the size expression
        // have members of their own, and the expression is stored without braces.
        QCOMPARE(items[10].SelectorName, QString("selA"));
        QCOMPARE(items[10].OffsetConstant, QString("offsetConst"));
        QCOMPARE(items[10].LenConstant, QString("lenConst"));
        QCOMPARE(items[10].MaxBytesExpression, QString("maxBytes * 2"));
        QCOMPARE(items[11].MaxBytesExpression, QString("plainMax"));
        QCOMPARE(items[12].OffsetConstant, QString("offC"));
        QCOMPARE(items[12].SizeConstant, QString("sizeC"));
        QCOMPARE(items[12].CanIdConstant, QString("canIdC"));
        QVERIFY(items[12].ConditionOverride.isEmpty());
        // Without its CAN-id constant the conditions stand one place earlier.
        QCOMPARE(items[13].CanIdConstant, QString("{ overrideOn }"));
        // The same member is read twice: as the CAN id, with its braces kept, and as the
        // condition, without them. The item's usual condition, read one place later, thus holds
        // "overrideVisible", as the table above shows.
        QCOMPARE(items[13].ConditionOverride, QString("overrideOn"));
        QCOMPARE(items[13].VisibilityConditionOverride, QString("overrideVisible"));
        // For the two CAN selectors the conditions are stored in the override members, and the
        // usual ones stay empty, as in the last two rows of the table.
        QCOMPARE(items[14].DeviceCanIdConstant, QString("deviceCanId"));
        QCOMPARE(items[14].ConditionOverride, QString("devOn"));
        QCOMPARE(items[14].VisibilityConditionOverride, QString("devVisible"));
        QVERIFY(items[15].ConditionOverride.isEmpty());
        QCOMPARE(items[15].VisibilityConditionOverride, QString("clientVisible"));

        QCOMPARE(d.TopicHelp, QString("buttonsHelp"));
        QCOMPARE(d.WebHelp, QString("https://example.invalid/buttons"));
        // A display-only field is entered twice: as an item of its dialog and in a list for the
        // whole file. Both entries must carry the same condition.
        QCOMPARE(m_dialogs.DisplayOnlyFields.size(), size_t(2));
        QCOMPARE(m_dialogs.DisplayOnlyFields[1].Condition, QString("plainCondition"));
    }

    void panels()
    {
        const std::vector<IniDialogItem> &border = dialog("border").Items;
        QCOMPARE(border.size(), size_t(4));
        // The extra parentheses keep the commas of the braced list from being taken as separators
        // between the macro's arguments.
        QCOMPARE(text(border[0]), (ItemText{"Panel", "", "", "north", "northOn", "northVisible", ""}));
        // The name of a panel goes into Action, and its placement into a member that ItemText
        // leaves out, so each needs its own check even where both read "north".
        QCOMPARE(border[0].LayoutPlacement, QString("north"));
        QCOMPARE(text(border[1]), (ItemText{"Panel", "", "", "nowhere", "middleOn", "", ""}));
        QCOMPARE(border[1].LayoutPlacement, QString("Center"));
        QCOMPARE(text(border[2]), (ItemText{"Panel", "", "", "braced", "", "", ""}));
        QCOMPARE(border[2].LayoutPlacement, QString("Center"));
        QVERIFY(border[3].LayoutPlacement.isEmpty());

        const std::vector<IniDialogItem> &yaxis = dialog("yaxis").Items;
        QCOMPARE(text(yaxis[0]), (ItemText{"Panel", "", "", "conditional", "panelOn", "panelVisible", ""}));
        QVERIFY(yaxis[0].LayoutPlacement.isEmpty());
        QCOMPARE(yaxis[1].LayoutPlacement, QString("West"));
        QCOMPARE(yaxis[1].Condition, QString("westOn"));
    }

    void settingSelectors()
    {
        const std::vector<IniDialogItem> &items = dialog("selectors").Items;
        // Options do not become items of the dialog: three of them hang on the first selector, and
        // the count stays at two.
        QCOMPARE(items.size(), size_t(2));
        QCOMPARE(items[0].Type, QString("SettingSelector"));
        QCOMPARE(items[0].Tooltip, QString("pick one"));
        const std::vector<IniDialogSettingOption> &options = items[0].SettingOptions;
        QCOMPARE(options.size(), size_t(3));
        QCOMPARE(options[0].Label, QString("Paired"));
        // An option maps names of constants to numbers, in the order written. The numbers are
        // doubles, so 4.5 is kept as it stands.
        QCOMPARE(options[0].Values.keys(), QStringList({"injLayout", "nCylinders"}));
        QCOMPARE(*options[0].Values.find("nCylinders"), 4.5);
        QCOMPARE(options[1].Values.size(), 1);
        QCOMPARE(*options[1].Values.find("injLayout"), 4.0);
        QCOMPARE(options[2].Label, QString("Still the first selector"));
        // All options went to the first selector, so the second has an empty list and not a copy.
        QVERIFY(items[1].SettingOptions.empty());
        QVERIFY(dialog("other").Items.empty());

        // The redeclared dialog voided its selector.
        QVERIFY(dialog("voided").Items.empty());
    }

    void panelLineClosesTheDialog()
    {
        // Items and help references after an indicatorPanel line go nowhere.
        for (const auto &[name, d] : m_dialogs.Dialogs) {
            // Goes through every dialog and not just the one that was open, as a stray line could
            // also end up in another.
            for (const IniDialogItem &item : d.Items)
                QVERIFY(item.FieldName != QLatin1StringView("lostField"));
            QVERIFY(d.TopicHelp != QLatin1StringView("lostHelp"));
        }
        // Shows that the panel line was really read; without it the loop above would also pass if
        // the line had been ignored.
        QCOMPARE(m_dialogs.IndicatorPanels.keys(), QStringList({"lamps"}));
    }

    void indicatorPanels()
    {
        // The quotes stay part of the name, so a lookup has to include them. The default panel is
        // listed like a declared one.
        QCOMPARE(m_panels.IndicatorPanels.keys(), QStringList({"_default", "lamps", "\"quoted\"", "closesDialog"}));
        const IniIndicatorPanel &fallback = *m_panels.IndicatorPanels.find("_default");
        QCOMPARE(fallback.Columns, 3);
        QCOMPARE(fallback.Indicators.size(), size_t(1)); // the explicit declaration emptied it
        QCOMPARE(fallback.Indicators[0].Condition, QString(" replacesEarly ")); // blanks inside the braces stay

        const IniIndicatorPanel &lamps = *m_panels.IndicatorPanels.find("lamps");
        QCOMPARE(lamps.Columns, 2);
        QCOMPARE(lamps.EnableCondition, QString("lampsOn"));
        QCOMPARE(lamps.Indicators.size(), size_t(2));
        const IniIndicator &a = lamps.Indicators[0];
        QCOMPARE(a.Condition, QString(" a "));
        QCOMPARE(a.OffLabel, QString("A off"));
        QCOMPARE(a.OnLabel, QString("A on"));
        // The order is background before foreground, first for the off state and then for the on
        // state. Collected in one list, two colours that changed places show up in a single
        // comparison.
        QCOMPARE(QStringList({a.OffBackground, a.OffForeground, a.OnBackground, a.OnForeground}),
                 QStringList({"red", "white", "blue", "yellow"}));
        const IniIndicator &b = lamps.Indicators[1];
        QCOMPARE(b.Condition, QString("b"));
        QVERIFY(b.OffLabel.isEmpty());
        QCOMPARE(QStringList({b.OffBackground, b.OffForeground, b.OnBackground, b.OnForeground}),
                 QStringList({"white", "black", "green", "black"}));
        // These belong to labels that are made up from other values. For a plain label they must
        // stay unset, and testing them as false is how a reader tells the two cases apart.
        QVERIFY(!b.OnLabelPrefix && !b.OffBitStringList);

        const IniIndicatorPanel &quoted = *m_panels.IndicatorPanels.find("\"quoted\"");
        QCOMPARE(quoted.Columns, 4);
        QVERIFY(quoted.EnableCondition.isEmpty());
    }

    void readoutPanels()
    {
        QCOMPARE(m_panels.ReadoutPanels.keys(), QStringList({"gauges", "redeclared"}));
        const IniReadoutPanel &gauges = *m_panels.ReadoutPanels.find("gauges");
        QCOMPARE(gauges.Columns, 2);
        QCOMPARE(gauges.EnableCondition, QString("readoutsOn"));
        QCOMPARE(gauges.Readouts.size(), size_t(3));
        // A readout may name a gauge instead of a channel. The gauge's name then stands in Channel
        // and the title stays empty, so the flag has to be checked before Channel is looked up.
        QVERIFY(gauges.Readouts[0].IsGaugeReference);
        QCOMPARE(gauges.Readouts[0].Channel, QString("tachometer"));
        QVERIFY(gauges.Readouts[0].Title.isEmpty());
        const IniReadout &map = gauges.Readouts[1];
        QVERIFY(!map.IsGaugeReference);
        QCOMPARE(map.Title, QString("MAP"));
        QCOMPARE(map.Units, QString("kPa"));
        // The order follows the limits of a scale: the ends 0 and 250, then danger and warning
        // below at 10 and 20, then warning and danger above at 200 and 240. The two sides mirror
        // each other, which is easy to get wrong.
        QCOMPARE(QList<double>({map.Min, map.Max, map.LowDanger, map.LowWarn, map.HighWarn, map.HighDanger}),
                 QList<double>({0, 250, 10, 20, 200, 240}));
        QCOMPARE(map.ValueDigits, 1);
        QCOMPARE(map.LabelDigits, 0);
        QCOMPARE(gauges.Readouts[2].Min, 0.0);

        // Declaring a panel again empties it: one readout is left, the one that followed the
        // second declaration.
        const IniReadoutPanel &redeclared = *m_panels.ReadoutPanels.find("redeclared");
        QCOMPARE(redeclared.Columns, 1);
        QCOMPARE(redeclared.Readouts.size(), size_t(1));
        QCOMPARE(redeclared.Readouts[0].Channel, QString("afterRedeclare"));
    }

    void liveGraphs()
    {
        QCOMPARE(m_panels.LiveGraphs.keys(), QStringList({"fuelGraph", "twoValues"}));
        const IniLiveGraph &fuel = *m_panels.LiveGraphs.find("fuelGraph");
        // Declared again: new title and position, the lines of the first declaration gone.
        QCOMPARE(fuel.Title, QString("Fuel graph again"));
        QCOMPARE(fuel.Position, QString("South"));
        // Lines that follow the second declaration are collected in the new graph, so the channel
        // list holds just this one.
        QCOMPARE(fuel.Channels, QStringList({"stillCurrent"}));
        QCOMPARE(m_panels.LiveGraphs.find("twoValues")->Position, QString("South"));

        // The graph map has one entry per name, but every declaration adds an item to the dialog.
        // The first item therefore keeps the old title while the last has the new one, and both
        // name the same graph.
        const std::vector<IniDialogItem> &items = m_panels.Dialogs.find("graphs")->Items;
        QCOMPARE(items.size(), size_t(3));
        QCOMPARE(text(items[0]), (ItemText{"LiveGraph", "Fuel graph", "", "fuelGraph", "", "", ""}));
        QCOMPARE(items[0].LayoutPlacement, QString("East"));
        QCOMPARE(items[2].Label, QString("Fuel graph again"));
    }

    void graphLines()
    {
        // The fixture declares its graph twice; the lines are read from a
        // file that declares one graph once.
        IniParser parser;
        // The members are channel, label, low limit, high limit and the two automatic flags. The
        // three lines cover all of them, the channel alone, and a line with members that cannot be
        // read.
        const QByteArray lineText = "[UserDefined]\ndialog = g\n"
                                "liveGraph = lines, \"Lines\", East\n"
                                "graphLine = afr, \"AFR\", 10, 20, AUTO, auto\n"
                                "graphLine = ego\n"
                                "graphLine = pw, \"\", low, 25.5, none\n";
        QTemporaryFile file;
        QVERIFY(file.open());
        file.write(lineText);
        // Closing writes the text out so that the parser can open the file by name. The file
        // itself stays until the object is destroyed at the end of the test.
        file.close();
        const IniFile lines = parser.parse(file.fileName());
        const IniLiveGraph &graph = *lines.LiveGraphs.find("lines");
        QCOMPARE(graph.Channels, QStringList({"afr", "ego", "pw"}));
        QCOMPARE(graph.Lines.size(), size_t(3));
        const IniGraphLine &afr = graph.Lines[0];
        QCOMPARE(afr.Label, std::optional<QString>("AFR"));
        QCOMPARE(afr.Min, std::optional<double>(10));
        QCOMPARE(afr.Max, std::optional<double>(20));
        // The word for an automatic limit is accepted in either case, and the fixed limits 10 and
        // 20 are kept beside the flags.
        QVERIFY(afr.AutoMin && afr.AutoMax);
        const IniGraphLine &ego = graph.Lines[1];
        QVERIFY(!ego.Label && !ego.Min && !ego.Max && !ego.AutoMin);
        const IniGraphLine &pw = graph.Lines[2];
        // An empty label in quotes is set but empty, unlike that of "ego", which is not set at
        // all. A reader can thus tell "show no label" from "nothing given".
        QCOMPARE(pw.Label, std::optional<QString>(QString()));
        // The unreadable low limit stays unset and does not become 0, and the high limit after it
        // is still read as 25.5.
        QVERIFY(!pw.Min);
        QCOMPARE(pw.Max, std::optional<double>(25.5));
        QVERIFY(!pw.AutoMin && !pw.AutoMax);
    }

    void helpTopics()
    {
        QCOMPARE(m_panels.HelpDefinitions.keys(), QStringList({"topicA", "topicB", "topicC", "topicD"}));
        const IniHelpTopic &a = *m_panels.HelpDefinitions.find("topicA");
        QCOMPARE(a.Title, QString("Topic A"));
        QCOMPARE(a.TextLines, QStringList({"first line", "<b>second</b> line"}));
        // With no dialog open a text line goes into both lists, so they are equal here; topicD
        // below shows them apart.
        QCOMPARE(a.AllTextLines, a.TextLines);
        QCOMPARE(a.WebHelp, QString("https://example.invalid/a"));
        QVERIFY(m_panels.HelpDefinitions.find("topicB")->Title.isEmpty());
        const IniHelpTopic &c = *m_panels.HelpDefinitions.find("topicC");
        QCOMPARE(c.TextLines, QStringList({"outside the dialog"}));
        // A text line while a dialog is open goes to AllTextLines only, and
        // web help then goes to the dialog.
        const IniHelpTopic &d = *m_panels.HelpDefinitions.find("topicD");
        QCOMPARE(d.AllTextLines, QStringList({"topic D while a dialog is open"}));
        QVERIFY(d.TextLines.isEmpty());
        QVERIFY(d.WebHelp.isEmpty());
        QCOMPARE(m_panels.Dialogs.find("helpDialog")->WebHelp, QString("https://example.invalid/dialog-again"));
    }

    void gaugesFieldsAndExpressions()
    {
        QCOMPARE(m_panels.Gauges.keys(), QStringList({"bareGauge", "fullGauge", "badLimits"}));
        const IniGauge &bare = *m_panels.Gauges.find("bareGauge");
        // A gauge line with nothing but a channel is valid; its texts stay empty.
        QCOMPARE(bare.Channel, QString("rpm"));
        QVERIFY(bare.Title.isEmpty() && bare.Units.isEmpty() && bare.Category.isEmpty());
        const IniGauge &full = *m_panels.Gauges.find("fullGauge");
        QCOMPARE(full.Title, QString("MAP"));
        QCOMPARE(full.Units, QString("kPa"));
        QCOMPARE(full.Min, 10.0);
        QCOMPARE(full.Max, 250.0);
        QCOMPARE(full.Category, QString("Pressures"));
        // A gauge whose limit gives no number is kept in the list, with 0 in its place.
        QCOMPARE(m_panels.Gauges.find("badLimits")->Max, 0.0);

        // The list belongs to one parsed file. The two fields of the dialogs fixture, read earlier
        // by the same parser, must not appear in it.
        QCOMPARE(m_panels.DisplayOnlyFields.size(), size_t(1));
        QCOMPARE(m_panels.DisplayOnlyFields[0].Condition, QString("outsideOn"));

        // Expressions are collected by key, whatever the key is, even one that otherwise starts a
        // dialog item. There is one text per key, so the check below expects the later one.
        QCOMPARE(m_panels.ExpressionDefinitions.keys(), QStringList({"anyKey", "field"}));
        QCOMPARE(*m_panels.ExpressionDefinitions.find("anyKey"), QString("replaced"));
    }
};

QTEST_GUILESS_MAIN(IniDialogsTest)
#include "tst_inidialogs.moc"
