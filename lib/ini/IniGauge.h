#pragma once

// Gauges ([GaugeConfigurations] and gauge lines of [UserDefined]),
// indicators and the front page ([FrontPage]).

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace vl::ini {

// Each limit is a number folded at parse time together with the text it was
// read from, so that readers that know the tune can evaluate a braced
// expression again.
struct IniGauge {
    QString Name;
    QString Channel; // the output channel shown
    QString Title;
    QString Units;
    double Min = 0.0;
    double Max = 0.0;
    QString Category; // the gauge category in force when the line was read
    QString MinExpression;
    QString MaxExpression;
    double LowDanger = 0.0;
    QString LowDangerExpression;
    double LowWarning = 0.0;
    QString LowWarningExpression;
    double HighWarning = 0.0;
    QString HighWarningExpression;
    double HighDanger = 0.0;
    QString HighDangerExpression;
    qint32 ValueDigits = 0;
    QString ValueDigitsExpression;
    qint32 LabelDigits = 0;
    QString LabelDigitsExpression;
    QString ActiveCondition; // empty = always active
};

// A two-state lamp whose state follows a condition. A label given as a
// bit-string lookup sets its three optional members; a plain label leaves
// them absent.
struct IniIndicator {
    QString Name;
    QString Condition; // the indicator is on while it is true
    QString OffLabel;
    QString OnLabel;
    QString OffBackground = QStringLiteral("white");
    QString OffForeground = QStringLiteral("black");
    QString OnBackground = QStringLiteral("green");
    QString OnForeground = QStringLiteral("black");
    QString Category;
    std::optional<QString> OnLabelPrefix;
    std::optional<QString> OnBitStringList;
    std::optional<QString> OnBitStringChannel;
    std::optional<QString> OffLabelPrefix;
    std::optional<QString> OffBitStringList;
    std::optional<QString> OffBitStringChannel;
};

struct IniFrontPage {
    QStringList GaugeRefs; // the gauge of each slot, in the order of the lines
    std::vector<IniIndicator> Indicators;
    std::vector<IniIndicator> IndicatorTemplates;
};

// The value of a front-page indicator line; none when it has fewer than
// three values.
std::optional<IniIndicator> parseIndicatorLine(const QString &value);

} // namespace vl::ini
