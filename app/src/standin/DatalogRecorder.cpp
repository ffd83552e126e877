/*
 * Refuses every start with an exception and ignores samples, markers and stops, so takeBatch() has
 * only an empty batch to give.
 */
#include "standin/DatalogRecorder.h"

#include <stdexcept>

void DatalogRecorder::start(const QString &, const vl::ini::IniFile &, vl::expr::ExpressionEvaluator &, const Values &,
                            int, const QStringList &)
{
    // Derives from std::exception, so a caller can read the text through what().
    throw std::runtime_error("Datalog recording is not available in this build.");
}

void DatalogRecorder::recordSample(const Values &, qint64, bool) {}

void DatalogRecorder::addMarker(const QString &) {}

void DatalogRecorder::stop() {}

DatalogStreamBatch DatalogRecorder::takeBatch()
{
    return {};
}
