// Applying a recorded MLG datalog offline: the log loads on the global
// thread pool, then its records go through the same processing as live
// samples, in slices of about 8 ms on the GUI thread. A due autosave and the
// finish (the last write step, the stop and its save) each take a turn of
// their own, so that no turn holds a slice and a save together.

#include "autotune/AutoTuneReplay.h"

#include "autotune/AutoTuneController.h"

#include "project/ProjectManager.h"

#include "ini/IniFile.h"
#include "mlg/MlgFile.h"
#include "project/ProjectManager.h"

#include <QElapsedTimer>
#include <QFutureWatcher>
#include <QThreadPool>
#include <QUrl>
#include <QtConcurrent>

#include <memory>

namespace {

// The time is checked after each record, so a slice can overrun this by the record in hand.
constexpr qint64 kSliceMs = 8;

struct ReplayLoad {
    std::shared_ptr<const vl::mlg::MlgFile> log;
    QString error;
};

// Runs on a pool thread and therefore touches nothing of the controller. A load error travels back
// as text in the result, to be shown on the GUI thread.
ReplayLoad loadReplay(const QString &path)
{
    // Accepts a file URL or a plain path; text that does not parse as a local file URL is used
    // unchanged.
    const QUrl url(path, QUrl::TolerantMode);
    const QString file = url.isLocalFile() ? url.toLocalFile() : path;
    ReplayLoad result;
    try {
        result.log = std::make_shared<const vl::mlg::MlgFile>(vl::mlg::MlgFile::load(file));
    } catch (const std::exception &error) {
        result.error = QStringLiteral("Datalog failed: ") + QString::fromUtf8(error.what());
    }
    return result;
}

} // namespace

// Stores each value under its field name and, where the label is known, under its output channel
// too. With 5 fields and a record of 3 values, the last two are filled from a raw 0 when
// lackingFilled is false; when it is true they keep what the sample already holds.
void fillReplaySample(const QList<vl::mlg::MlgField> &fields, const vl::mlg::MlgRecord &record,
                      const QHash<QString, QString> &labels, QHash<QString, double> &sample, bool lackingFilled)
{
    const qsizetype count = lackingFilled ? qMin(fields.size(), record.values.size()) : fields.size();
    for (qsizetype i = 0; i < count; ++i) {
        const vl::mlg::MlgField &field = fields[i];
        const double value = field.userValue(i < record.values.size() ? record.values[i] : 0.0);
        sample.insert(field.name, value);
        const auto channel = labels.constFind(field.name);
        if (channel != labels.constEnd())
            sample.insert(channel.value(), value);
    }
}

// The timer's connection shares ownership of the cursor, which keeps the log in memory between
// slices until the timer is deleted.
struct AutoTuneController::ReplayCursor {
    QTimer *timer = nullptr;
    std::shared_ptr<const vl::mlg::MlgFile> log;
    QHash<QString, QString> labels; // datalog label -> output channel
    quint64 generation = 0;
    qint64 next = 0;
};

// True means that loading has begun; later failures show up only in the status.
bool AutoTuneController::replayLog(const QString &path)
{
    if (active())
        return setStatus(QStringLiteral("Stop tuning before replaying a log"));
    if (!startSession(true, 0))
        return false;
    // A paused session still counts as active, so a second replay is refused while this log loads.
    m_engine.pause();
    setStatus(QStringLiteral("Loading datalog\u2026"));

    auto *watcher = new QFutureWatcher<ReplayLoad>(this);
    const quint64 generation = m_generation;
    connect(watcher, &QFutureWatcher<ReplayLoad>::finished, this, [this, watcher, generation] {
        const ReplayLoad result = watcher->result();
        watcher->deleteLater();
        // A load that ends after its session was stopped or replaced is dropped here; the watcher
        // has already been released by then.
        if (generation != m_generation || m_engine.state == Engine::Stopped)
            return;
        if (!result.error.isEmpty()) {
            stopWithStatus(result.error);
            return;
        }
        if (!result.log || result.log->records.isEmpty()) {
            stopWithStatus(QStringLiteral("Datalog contains no records"));
            return;
        }
        auto cursor = std::make_shared<ReplayCursor>();
        cursor->log = result.log;
        cursor->generation = generation;
        // Without a definition the labels stay empty and samples carry only the log's own field
        // names.
        if (const auto &definition = m_project.definition) {
            for (const vl::ini::IniDatalogEntry &entry : definition->DatalogEntries)
                cursor->labels.insert(entry.Label, entry.ChannelName);
        }
        // The session was opened at time 0, but a log may begin elsewhere. Restarting at the first
        // record keeps, say, the 120 seconds before a log that begins at 120 from counting towards
        // the first write interval.
        const double firstTime = result.log->records.time(0);
        m_engine.stop();
        m_engine.start(tuneValues(m_veField), firstTime);
        m_lastWriteTime = firstTime;
        cursor->timer = new QTimer(this);
        // A zero interval runs one slice per pass of the event loop, which lets input and painting
        // in between.
        cursor->timer->setInterval(0);
        connect(cursor->timer, &QTimer::timeout, this, [this, cursor] { feedReplaySlice(*cursor); });
        cursor->timer->start();
    });
    watcher->setFuture(QtConcurrent::run(QThreadPool::globalInstance(), loadReplay, path));
    return true;
}

void AutoTuneController::feedReplaySlice(ReplayCursor &cursor)
{
    // The timer is deleted later because this runs inside its own timeout, and its connection owns
    // the cursor in use.
    const auto end = [&cursor] {
        cursor.timer->stop();
        cursor.timer->deleteLater();
    };
    if (cursor.generation != m_generation || m_engine.state == Engine::Stopped) {
        end();
        return;
    }
    const QList<vl::mlg::MlgField> &fields = cursor.log->fields;
    const vl::mlg::MlgRecords &records = cursor.log->records;
    const qint64 count = records.size();
    if (cursor.next >= count) {
        finishReplay(cursor);
        return;
    }
    // The save uses up the turn without moving next, so no record is skipped.
    if (m_replaySaveDue) {
        m_replaySaveDue = false;
        save();
        return;
    }
    QElapsedTimer slice;
    slice.start();
    // One sample is reused for the whole slice and starts empty in the next. The first record of
    // each slice therefore fills all fields, and later ones only those they have values for.
    QHash<QString, double> sample;
    sample.reserve(fields.size() * 2);
    bool lackingFilled = false;
    do {
        const vl::mlg::MlgRecord &record = records[cursor.next++];
        fillReplaySample(fields, record, cursor.labels, sample, lackingFilled);
        lackingFilled = true;
        applySample(sample, record.time);
        // Applying a sample can end the run, so the state is checked before another record is fed.
        if (m_engine.state == Engine::Stopped) {
            end();
            return;
        }
        if (cursor.next >= count)
            return; // the next turn finishes
    } while (slice.elapsed() < kSliceMs);
    // Reported once per full slice rather than for each record.
    setStatus(QStringLiteral("Replaying datalog: %1 / %2 samples \u2014 Stop keeps partial results")
                  .arg(cursor.next)
                  .arg(count));
}

void AutoTuneController::finishReplay(ReplayCursor &cursor)
{
    cursor.timer->stop();
    cursor.timer->deleteLater();
    // Never empty here, since replayLog stops the session for a log without records before any
    // cursor exists.
    const vl::mlg::MlgRecords &records = cursor.log->records;
    // The last interval's suggestions belong to this run, not to whichever
    // run comes next.
    writeStep(records[records.size() - 1].time);
    // The last write can itself end the run; its status is then left standing.
    if (m_engine.state == Engine::Stopped)
        return;
    // The closing text is set after the stop so that it is the one left showing.
    stop();
    setStatus(QStringLiteral("Datalog applied: %1 samples; Undo run is available").arg(records.size()));
}
