#pragma once

// Records the channels the ECU session polls or streams into a new MLG
// version 2 file, and collects the same samples into batches that the
// session hands to the GUI thread. Runs on the comms thread only; failures
// are thrown as std::runtime_error.
//
// All samples of one recording share one time base, the recorder's own
// clock: stream frames carry the ECU's stamps, which are anchored to that
// clock at the first frame after start or after polling, and again whenever
// a stamp falls behind the previous one, so "Time" never runs backwards.

#include "datalog/DatalogStreamBatch.h"

#include <QElapsedTimer>
#include <QHash>
#include <QIODevice>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace vl::ini {
struct IniFile;
}
namespace vl::expr {
class ExpressionEvaluator;
}
namespace vl::mlg {
class MlgWriter;
}

class DatalogRecorder
{
public:
    using Values = QHash<QString, double>;
    // Opens a new file for writing, never replacing one; throws with the
    // file's error text. Tests hand in devices that fail.
    using DeviceOpener = std::function<std::unique_ptr<QIODevice>(const QString &path)>;

    DatalogRecorder();
    ~DatalogRecorder();
    DatalogRecorder(const DatalogRecorder &) = delete;
    DatalogRecorder &operator=(const DatalogRecorder &) = delete;

    void start(const QString &path, const vl::ini::IniFile &definition, vl::expr::ExpressionEvaluator &evaluator,
               const Values &values, int rate, const QStringList &requestedChannels);
    // timestampUs below 0 takes the recorder's clock; force skips the rate limit.
    void recordSample(const Values &values, qint64 timestampUs, bool force);
    void addMarker(const QString &text);
    DatalogStreamBatch takeBatch();
    void stop();
    void flushWriter();

    bool isOpen() const { return m_writer != nullptr; }
    QString path() const { return m_path; }
    QStringList channels() const { return m_channels; }
    qint64 sampleCount() const { return m_recordCount; }
    qint64 lastSampleUs() const { return m_lastSampleUs; }
    int rate() const { return m_rate; }

    DeviceOpener openDevice;

private:
    qint64 elapsedUs(qint64 timestampUs);
    void closeFile();

    std::unique_ptr<QIODevice> m_file;
    QString m_path;
    QStringList m_channels;
    QList<vl::mlg::MlgField> m_fields;
    std::unique_ptr<vl::mlg::MlgWriter> m_writer;
    QElapsedTimer m_clock;
    qint64 m_lastSampleUs = 0;
    qint64 m_lastFlushUs = 0;
    qint64 m_recordCount = 0;
    qint64 m_nextDueUs = 0;
    // The stream stamps' offset to the recorder's clock, and the last stamp.
    bool m_streamAnchored = false;
    qint64 m_streamOffsetUs = 0;
    qint64 m_lastStreamUs = 0;
    qint64 m_lastElapsedUs = 0; // of the last sample seen, kept or not
    int m_rate = 0;
    DatalogStreamBatch m_pending;
};
