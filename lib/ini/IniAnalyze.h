#pragma once

// Analysis maps of the [VeAnalyze] and [WueAnalyze] sections: which tables
// automatic tuning may correct from logged data, and the filters that screen
// that data.

#include <QString>
#include <QStringList>

#include <vector>

namespace vl::ini {

// A rule that excludes logged samples. Names that begin with "std_" (any
// case) are built-in filters.
struct IniAnalyzerFilter {
    QString Name;
    QString DisplayName;
    QString ChannelName; // the output channel tested
    QString Operator = QStringLiteral("<");
    double DefaultValue = 0.0; // the value compared against
    bool UserAdjustable = true;
    QString FilterExpression; // of a "std_Expression" filter, braces removed
};

struct IniVeAnalyze {
    QString VeTableName;
    QString LambdaTargetTableName;
    QString LambdaChannelName;
    QString EgoCorrectionChannelName;
    QString ActiveCondition;
    QStringList LambdaTargetTables;
    std::vector<IniAnalyzerFilter> Filters;
};

struct IniWueAnalyze {
    QString WueTableName;
    QString TargetTableName;
    QString ChannelName;
    QString ActiveCondition;
    std::vector<IniAnalyzerFilter> Filters;
};

} // namespace vl::ini
