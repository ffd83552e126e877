// dump-dashboard: the reference document of the dashboard layout writer.

#include "DumpDashboard.h"
#include "DumpOutput.h"

#include "dash/LayoutJson.h"

#include <limits>

namespace vl::cli {
namespace {

using dash::DashboardWidget;

// Starts from the model's default widget and sets only identity, type, title and geometry. The
// builders below then change just the properties they are about, so a changed default in the
// layout model also changes the written document.
DashboardWidget widget(const char *id, dash::WidgetType type, const char *channel, const char *title, double x,
                       double y, double width, double height)
{
    DashboardWidget w = dash::defaultWidget();
    w.id = QString::fromLatin1(id);
    w.widgetType = int(type);
    // A null channel keeps the default's channel; QString::fromLatin1 would turn it into a null
    // string and overwrite that default.
    if (channel)
        w.channel = QString::fromLatin1(channel);
    w.title = QString::fromLatin1(title);
    w.x = x;
    w.y = y;
    w.width = width;
    w.height = height;
    return w;
}

DashboardWidget gauge()
{
    DashboardWidget w = widget("w-gauge", dash::WidgetType::Gauge, "RPMValue", "RPM", 20, 120, 260, 260);
    w.units = QStringLiteral("rpm");
    w.decimalPlaces = 0;
    w.min = 0;
    w.max = 8000;
    w.highWarning = 6500;
    w.highCritical = 7500;
    w.gaugeNeedleImagePath = QStringLiteral("needles/sport.png");
    w.gaugeStartAngle = 45;
    w.gaugeEndAngle = 315;
    return w;
}

DashboardWidget readout()
{
    // The fractions .25 and .75 are exact in binary, so these two numbers have a short exact
    // decimal form, next to whole numbers in the same widget.
    DashboardWidget w = widget("w-readout", dash::WidgetType::Readout, "coolant", "Coolant", 300.25, 5, 185, 85.75);
    w.units = QStringLiteral("C");
    w.decimalPlaces = 1;
    w.lowWarning = 40;
    w.lowCritical = 10;
    return w;
}

DashboardWidget bar()
{
    DashboardWidget w = widget("w-bar", dash::WidgetType::Bar, "TPSValue", "TPS", 500, 5, 200, 40);
    w.barDirection = 2;
    w.barFillColor = QStringLiteral("#00FF88");
    // Unlike 300.25 in the readout, 0.85 has no exact binary form, so its text in the file depends
    // on how the writer rounds doubles.
    w.barFillOpacity = 0.85;
    w.barEndImagePath = QStringLiteral("bars/cap.png");
    return w;
}

DashboardWidget textIndicator()
{
    DashboardWidget w = widget("w-ti", dash::WidgetType::TextIndicator, "fan1", "Fan", 20, 705, 140, 32);
    w.onText = QStringLiteral("FAN ON");
    w.offText = QStringLiteral("FAN");
    w.onColor = QStringLiteral("#00CC00");
    w.offColor = QStringLiteral("#333333");
    w.bitStringList = QStringLiteral("etbCutCodeList");
    w.bitStringChannel = QStringLiteral("etb1etbErrorCodeBlinker");
    // Both entries are filled by position, so reordering the members of the threshold type would
    // change their meaning here without any change in this line.
    w.thresholds = {{0.5, QStringLiteral("#00FF00"), 3}, {0, QStringLiteral("#666666"), 1}};
    return w;
}

DashboardWidget channelList()
{
    DashboardWidget w = widget("w-cl", dash::WidgetType::ChannelList, nullptr, "Engine", 1485, 90, 270, 300);
    // The two items differ in their source: this one names a channel, the second leaves
    // channelName unset and names a table instead.
    dash::ChannelListItem rpm;
    rpm.channelName = QStringLiteral("RPMValue");
    rpm.displayName = QStringLiteral("RPM");
    rpm.units = QStringLiteral("rpm");
    rpm.decimalPlaces = 0;
    // lowest() is the most negative finite double; min() would be the smallest positive one. Both
    // limits are finite on purpose of the format: JSON has no number for infinity.
    rpm.warningLow = std::numeric_limits<double>::lowest();
    rpm.warningHigh = std::numeric_limits<double>::max();
    dash::ChannelListItem lookup;
    lookup.displayName = QStringLiteral("VE Lookup");
    lookup.units = QStringLiteral("%");
    lookup.decimalPlaces = 1;
    lookup.warningLow = 20;
    lookup.warningHigh = 120;
    lookup.tableOrCurveId = QStringLiteral("veTableTbl");
    w.channelListItems = {rpm, lookup};
    return w;
}

DashboardWidget scalarList()
{
    DashboardWidget w = widget("w-sl", dash::WidgetType::ScalarList, nullptr, "Setup", 1485, 400, 270, 200);
    w.scalarListUseStringValue = true;
    w.scalarListShowDisplayName = true;
    // The rows are filled by position, with an empty string as the third member. They differ in
    // the last flag, so the document holds it both as false and as true.
    w.scalarListItems = {{QStringLiteral("cylindersCount"), QStringLiteral("Cylinders"), QString(), 0, false},
                         {QStringLiteral("fuelAlgorithm"), QStringLiteral("Algorithm"), QString(), 0, true}};
    return w;
}

DashboardWidget image()
{
    DashboardWidget w = widget("w-img", dash::WidgetType::Image, "clt", "Temp Icon", 720, 5, 90, 90);
    w.loopGif = false;
    w.isStaticImage = false;
    w.imageStretch = 3;
    w.audioAlertEnabled = true;
    w.audioAlertPath = QStringLiteral("alerts/beep.wav");
    w.audioAlertThreshold = 110;
    w.audioAlertAboveThreshold = true;
    w.audioAlertRepeat = true;
    w.audioAlertRepeatIntervalSeconds = 2.5;
    // The first state has no value in its optional member and the second has 95.5, so the writer
    // meets both the absent and the present case.
    w.imageStates = {{QStringLiteral("icons/cold.png"), std::nullopt, 0}, {QStringLiteral("icons/hot.png"), 95.5, 1}};
    return w;
}

DashboardWidget text()
{
    DashboardWidget w = widget("w-text", dash::WidgetType::Text, nullptr, "Label", 850, 5, 200, 40);
    w.staticText = QStringLiteral("Session 1");
    w.useStaticText = true;
    w.fontFamily = QStringLiteral("Consolas");
    w.fontWeight = QStringLiteral("Bold");
    w.textAlignment = QStringLiteral("Left");
    w.verticalTextAlignment = QStringLiteral("Top");
    return w;
}

DashboardWidget table()
{
    DashboardWidget w = widget("w-table", dash::WidgetType::Table, nullptr, "VE", 20, 400, 600, 300);
    // The same id as in the lookup item of channelList(), so a rename has to be made in both
    // places.
    w.tableOrCurveId = QStringLiteral("veTableTbl");
    w.zIndex = 3;
    w.isLocked = true;
    w.isClickThrough = true;
    return w;
}

dash::DashboardLayout goldenLayout()
{
    dash::DashboardLayout layout;
    layout.name = QStringLiteral("GoldenDash");
    // Two pages are appended below, which keeps this index in range; removing one of them means
    // changing it.
    layout.activePageIndex = 1;

    dash::DashboardPage main;
    main.id = QStringLiteral("page-0001");
    main.title = QStringLiteral("Main");
    main.canvasWidth = 1920;
    main.canvasHeight = 1080;
    main.backgroundImagePath = QStringLiteral("backgrounds/track.png");
    main.backgroundStretchMode = 1;
    main.useNoBackground = false;
    // Only this page sets a table area and a channel list. The second page leaves both at the
    // model's defaults, so the document shows a filled page beside a nearly empty one.
    main.tableArea = dash::TableArea{10, 90, 1480, 610, true};
    dash::PageChannelList vitals;
    vitals.id = QStringLiteral("cl-0001");
    vitals.title = QStringLiteral("Vitals");
    vitals.x = 1485;
    vitals.y = 90;
    vitals.width = 270;
    vitals.height = 300;
    vitals.channels = {QStringLiteral("RPMValue"), QStringLiteral("coolant")};
    main.channelLists.append(vitals);
    // The list keeps the order written here, so moving a builder call moves its widget in the
    // output.
    main.widgets = {gauge(), readout(), bar(), textIndicator(), channelList(), scalarList(), image(), text(), table()};
    layout.pages.append(main);

    dash::DashboardPage tuning;
    tuning.id = QStringLiteral("page-0002");
    tuning.title = QStringLiteral("Tuning");
    tuning.useNoBackground = true;
    layout.pages.append(tuning);
    return layout;
}

} // namespace

int dumpDashboard(const QStringList &args)
{
    QByteArray text;
    try {
        // The whole text is made before the output file is touched, so a failed conversion leaves
        // an earlier file as it was and ends in the exit code of reportError.
        text = dash::toJson(goldenLayout());
    } catch (const std::exception &error) {
        return reportError(QString::fromUtf8(error.what()));
    }
    // The newline becomes part of the file, so a byte-for-byte comparison with the writer's own
    // text has to allow for it.
    text.append('\n');
    return writeOutputFile(text, args.at(0));
}

} // namespace vl::cli
