#pragma once

// Stand-in for the MLG datalog recorder that the ECU session embeds: it
// never opens a log, so the session never records.

#include "standin/DatalogStreamBatch.h"

#include <QHash>
#include <QString>
#include <QStringList>

namespace vl::ini {
struct IniFile;
}

namespace vl::expr {
class ExpressionEvaluator;
}

class DatalogRecorder
{
public:
    using Values = QHash<QString, double>;

    // Throws: recording is not available.
    void start(const QString &path, const vl::ini::IniFile &definition, vl::expr::ExpressionEvaluator &evaluator,
               const Values &values, int rate, const QStringList &channels);
    void recordSample(const Values &values, qint64 ecuTime, bool useEcuTime);
    void addMarker(const QString &text);
    void stop();
    DatalogStreamBatch takeBatch();

    bool isOpen() const { return false; }
    QString path() const { return {}; }
    qint64 sampleCount() const { return 0; }
    qint64 lastSampleUs() const { return 0; }
    int rate() const { return 0; }
};
