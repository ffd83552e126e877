#pragma once

// The dashboard layout model: a layout is a list of pages, a page a canvas of
// positioned widgets. Plain value records; the JSON form is in LayoutJson.h.
// Colours, paths, channel names and action texts are stored as given and
// never checked here.

#include <QList>
#include <QString>
#include <QStringList>

#include <limits>
#include <optional>

namespace vl::dash {

// The kinds in a widget's widgetType. 6 is the plain panel that the
// tuning-view import puts behind a gauge cluster; any other number is kept
// as it is.
enum class WidgetType : int {
    Gauge = 0,
    Readout = 1,
    Numeric = 2,
    Bar = 3,
    Indicator = 4,
    TextIndicator = 5,
    ClusterPanel = 6,
    ChannelList = 7,
    ScalarList = 8,
    Table = 9,
    Curve = 10,
    Image = 11,
    Text = 12,
    LiveGraph = 13,
    Button = 14,
};

// Comparisons: 0 less than, 1 less or equal, 2 greater than, 3 greater or
// equal, 4 equal within 0.001; any other value never matches.
struct Threshold {
    double value = 0;
    QString color = QStringLiteral("#FFFFFF");
    int comparison = 2;

    bool operator==(const Threshold &) const = default;
};

struct ChannelListItem {
    QString channelName;
    QString displayName;
    QString units;
    int decimalPlaces = 1;
    double warningLow = std::numeric_limits<double>::lowest();
    double warningHigh = std::numeric_limits<double>::max();
    std::optional<QString> tableOrCurveId; // the row shows a table or curve lookup

    bool isTableOrCurve() const { return tableOrCurveId && !tableOrCurveId->isEmpty(); }

    bool operator==(const ChannelListItem &) const = default;
};

struct ScalarListItem {
    QString fieldName;
    QString displayName;
    QString units;
    int digits = 1;
    bool isBitfield = false;

    bool operator==(const ScalarListItem &) const = default;
};

struct ImageState {
    QString imagePath;
    std::optional<double> threshold; // unset: the fallback state
    int order = 0;

    bool operator==(const ImageState &) const = default;
};

struct DashboardWidget {
    // Identity, binding and placement
    QString id;
    int widgetType = int(WidgetType::Readout);
    QString channel;
    QString title;
    double x = 0;
    double y = 0;
    double width = 192;
    double height = 86;
    bool usePercentagePosition = false;
    int zIndex = 0;
    bool isLocked = false;
    bool isClickThrough = false;
    QString clickAction;
    QString longClickAction;

    // Colours, text and value display
    QString foregroundColor = QStringLiteral("#FFFFFF");
    QString backgroundColor = QStringLiteral("#2A2A2A");
    QString borderColor = QStringLiteral("#444444");
    double borderWidth = 1;
    QString units;
    int decimalPlaces = 1;
    QString labelPosition;
    double fontSize = 24;
    QString fontFamily = QStringLiteral("Inter");
    QString fontWeight = QStringLiteral("Normal");
    QString textAlignment = QStringLiteral("Center");
    QString verticalTextAlignment = QStringLiteral("Center");
    QString staticText = QStringLiteral("Text");
    bool useStaticText = true;

    // Range, limits and alert colours
    double min = 0;
    double max = 100;
    bool counterClockwise = false;
    std::optional<double> lowCritical;
    std::optional<double> lowWarning;
    std::optional<double> highWarning;
    std::optional<double> highCritical;
    QString warningColor = QStringLiteral("#FFC107");
    QString criticalColor = QStringLiteral("#FF0000");

    // Indicators
    QString onText = QStringLiteral("ON");
    QString offText = QStringLiteral("OFF");
    QString onColor = QStringLiteral("#00FF00");
    QString offColor = QStringLiteral("#666666");
    std::optional<QString> onTextColor;
    std::optional<QString> offTextColor;
    std::optional<QString> bitStringList;
    std::optional<QString> bitStringChannel;
    QList<Threshold> thresholds;

    // Lists
    QList<ChannelListItem> channelListItems;
    QList<ScalarListItem> scalarListItems;
    bool scalarListUseStringValue = false;
    bool scalarListShowDisplayName = false;

    // Images and audio
    QList<ImageState> imageStates;
    bool isStaticImage = false;
    QString staticImagePath;
    int imageStretch = 0;
    bool loopGif = true;
    bool audioAlertEnabled = false;
    QString audioAlertPath;
    double audioAlertThreshold = 0;
    bool audioAlertAboveThreshold = true;
    bool audioAlertRepeat = false;
    double audioAlertRepeatIntervalSeconds = 5;

    // Gauge
    QString gaugeFaceColor = QStringLiteral("#3A3A3A");
    QString gaugeNeedleColor = QStringLiteral("#FF0000");
    QString gaugeTickColor = QStringLiteral("#FFFFFF");
    QString gaugeArcColor = QStringLiteral("#444444");
    std::optional<QString> gaugeSweepColor;
    double gaugeStartAngle = 30;
    double gaugeEndAngle = 330;
    bool gaugeShowTitle = true;
    bool gaugeShowValue = true;
    bool gaugeShowTicks = true;
    int gaugeMajorTicks = 5;
    int gaugeMinorTicks = 2;
    bool gaugeFlashOnCritical = true;
    std::optional<QString> gaugeBackgroundImagePath;
    std::optional<QString> gaugeNeedleImagePath;
    int gaugeNeedleOrientation = 0; // 0 up, 1 right, 2 down, 3 left
    double gaugeNeedlePivotOffsetX = 0;
    double gaugeNeedlePivotOffsetY = 0;
    double gaugeNeedleScaleX = 100;
    double gaugeNeedleScaleY = 100;
    double gaugeBackgroundOffsetX = 0;
    double gaugeBackgroundOffsetY = 0;
    double gaugeBackgroundScaleX = 100;
    double gaugeBackgroundScaleY = 100;

    // Bar
    int barDirection = 0; // 0 left to right, 1 right to left, 2 bottom to top, 3 top to bottom
    QString barFillColor = QStringLiteral("#22D3EE");
    QString barTrackColor = QStringLiteral("#333333");
    double barFillOpacity = 1;
    double barTrackOpacity = 1;
    std::optional<QString> barBackgroundImagePath;
    std::optional<QString> barEndImagePath;

    // Table, curve and live graph
    std::optional<QString> tableOrCurveId;
    bool tableShow3D = false;
    bool tableCellOnly = false;
    QStringList graphChannels; // at most four, none empty
    int graphWindowSeconds = 30;
    QStringList graphColors;
    QList<double> graphMins; // NaN marks a slot without a bound
    QList<double> graphMaxs;
    bool graphShowControls = true;

    bool operator==(const DashboardWidget &) const = default;
};

struct TableArea {
    double x = 0;
    double y = 0;
    double width = 600;
    double height = 400;
    bool isVisible = true;

    bool operator==(const TableArea &) const = default;
};

// A titled panel of channel names placed on a page.
struct PageChannelList {
    QString id;
    QString title = QStringLiteral("Channels");
    double x = 0;
    double y = 0;
    double width = 200;
    double height = 400;
    QStringList channels;

    bool operator==(const PageChannelList &) const = default;
};

struct DashboardPage {
    QString id;
    QString title = QStringLiteral("Page 1");
    double canvasWidth = 1920;
    double canvasHeight = 1080;
    std::optional<QString> backgroundImagePath;
    int backgroundStretchMode = 0; // 0 none, 1 stretch, 2 tile, 3 center
    bool useNoBackground = false;
    std::optional<QString> backgroundColor;
    QString sourceView; // the view the page was made from
    QList<DashboardWidget> widgets;
    std::optional<TableArea> tableArea;
    QList<PageChannelList> channelLists;

    bool operator==(const DashboardPage &) const = default;
};

struct DashboardLayout {
    QString name = QStringLiteral("Default");
    QList<DashboardPage> pages;
    int activePageIndex = 0; // stored as given

    bool operator==(const DashboardLayout &) const = default;
};

// A widget with every default.
DashboardWidget defaultWidget();

} // namespace vl::dash
