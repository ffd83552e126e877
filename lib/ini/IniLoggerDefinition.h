#pragma once

// High-speed data loggers of the [LoggerDefinition] section (tooth,
// composite, trigger and CSV loggers): the commands that start, stop and
// read a capture and the layout of the captured data. Plain values that are
// copied between threads.

#include <QString>

#include <vector>

namespace vl::ini {

// One header or record field of a logger.
struct IniLoggerField {
    QString Name;
    QString HeaderName;
    qint32 StartBit = 0;
    qint32 BitCount = 0;
    QString Scale = QStringLiteral("1.0"); // as written, not converted
    QString Translate = QStringLiteral("0");
    QString Units;
    QString UpdateCondition; // braces stripped
    bool Hidden = false;
};

struct IniLoggerCalcField {
    QString Name;
    QString HeaderName;
    QString Units;
    QString Expression; // braces stripped
    bool Hidden = false;
};

struct IniLoggerMarker {
    QString YFieldName;
    QString XFieldName;
    QString Title;
    double Position = 0.0;
};

struct IniLoggerDefinition {
    QString Name; // the key in IniFile::LoggerDefinitions
    QString DisplayName;
    // Logger kind in lower case; the trigger logger serves "composite",
    // "tooth", "trigger" and "csv".
    QString Type = QStringLiteral("csv");
    QString StartCommand;
    QString StopCommand;
    QString DataReadCommand;
    QString DataReadyCondition; // braces stripped
    qint32 DataReadTimeout = -1; // milliseconds; a capture treats values below 1 as 10
    bool ContinuousRead = true;  // false: stop after one frame
    qint32 DataLength = 0;       // bytes DataReadCommand returns; a capture treats values below 1 as 1250
    qint32 DataPage = -1;        // page read instead of DataReadCommand; only built-in loggers set it
    qint32 HeaderLength = 0;
    qint32 FooterLength = 0;
    qint32 RecordLength = 0;
    QString DefaultXAxis;
    qint32 OverlaidDatasetCount = 1;
    QString LogProcessorType; // as written, quotes kept
    qint32 SlavePort = 0;
    bool StopOnExit = false;
    std::vector<IniLoggerField> HeaderFields;
    std::vector<IniLoggerField> RecordFields;
    std::vector<IniLoggerCalcField> CalcFields;
    std::vector<IniLoggerMarker> VerticalMarkers;
};

// Reads the value of a headerField or recordField line into a field that
// holds its defaults: name, quoted header, start bit and bit count, then
// optionally the scale, the translate value and the quoted units (or the
// units alone), then braced update conditions and the word hidden. False,
// with the field unchanged, when the text has fewer than four values.
bool parseLoggerFieldLine(const QString &text, IniLoggerField &field);

} // namespace vl::ini
