// The visible window, the two cursors, playback, following the live log and
// the values at the cursor.

#include "datalog/DatalogController.h"

#include "base/NumberText.h"
#include "ini/IniFile.h"

#include <QTimer>

#include <cmath>

namespace {

const QString kNoValue = QStringLiteral("\u2014");

// Infinite and NaN values show as the dash, and the number of decimals is held to 0 to 9.
QString formatValue(double value, int digits)
{
    if (!std::isfinite(value))
        return kNoValue;
    return vl::fixedText(value, qBound(0, digits, 9));
}

} // namespace

bool DatalogController::playing() const
{
    return m_playbackTimer->isActive();
}

void DatalogController::setSpeed(double speed)
{
    if (speed == m_speed)
        return;
    m_speed = speed;
    emit playbackChanged();
}

void DatalogController::setPlaybackToDash(bool on)
{
    if (on == m_playbackToDash)
        return;
    m_playbackToDash = on;
    emit cursorChanged();
}

void DatalogController::setReviewing(bool reviewing)
{
    if (reviewing == m_reviewing)
        return;
    m_reviewing = reviewing;
    emit cursorChanged();
}

void DatalogController::stopPlayback()
{
    m_playbackTimer->stop();
}

double DatalogController::logSpan() const
{
    const double span = lastTime() - firstTime();
    // The floor keeps the span above zero even with a single record; a live log holding 3 s of
    // data counts as 20 s.
    return qMax(span, liveLog() ? 20.0 : 0.001);
}

void DatalogController::setRange(double start, double end)
{
    if (!hasLog() || !std::isfinite(start) || !std::isfinite(end) || start >= end)
        return;
    const double span = logSpan();
    const double smallest = qMin(span, 0.01);
    // Width is limited first, then the start is moved so that the window stays in the log. With a
    // log of 0 to 100, asking for 90 to 120 keeps the width of 30 and gives 70 to 100.
    const double width = qMax(qMin(end - start, span), smallest);
    // A live window can be wider than the data, which would put this before the first record; the
    // start is then pinned to firstTime().
    const double latestStart = qMax(firstTime(), lastTime() - width);
    const double newStart = qMax(qMin(start, latestStart), firstTime());
    m_viewStart = newStart;
    m_viewEnd = newStart + width;
    emit rangeChanged();
}

void DatalogController::fit()
{
    if (hasLog())
        setRange(firstTime(), qMax(lastTime(), firstTime() + 0.001));
}

void DatalogController::zoom(double factor, double anchor)
{
    if (!std::isfinite(factor) || factor <= 0)
        return;
    anchor = qBound(0.0, anchor, 1.0);
    const double width = m_viewEnd - m_viewStart;
    // The pivot keeps its relative place in the window, and a factor below 1 zooms in. A window of
    // 10 to 20 with anchor 0.25 and factor 0.5 has its pivot at 12.5 and becomes 11.25 to 16.25,
    // unless setRange() has to limit it.
    const double pivot = m_viewStart + width * anchor;
    setRange(pivot - anchor * width * factor, pivot + (1 - anchor) * width * factor);
}

void DatalogController::pan(double seconds)
{
    setFollowLive(false);
    setRange(m_viewStart + seconds, m_viewEnd + seconds);
}

void DatalogController::seek(double seconds, bool secondary)
{
    if (!hasLog() || !std::isfinite(seconds))
        return;
    setFollowLive(false);
    // Cursors rest on the time of a record, not on the time asked for.
    const double t = m_log->times[recordIndexAt(seconds)];
    if (secondary) {
        m_cursorB = t;
    } else {
        m_cursorA = t;
        m_playbackAnchor = t;
        // Only the primary cursor pulls the window along; it is centred except where setRange()
        // stops at an end of the log.
        if (t < m_viewStart || t > m_viewEnd) {
            const double width = m_viewEnd - m_viewStart;
            setRange(t - width / 2, t + width / 2);
        }
    }
    emit cursorChanged();
}

void DatalogController::step(int direction)
{
    setFollowLive(false);
    if (!hasLog())
        return;
    stopPlayback();
    const qint64 last = m_log->times.size() - 1;
    // Widened to 64 bits before adding, so the sum cannot overflow ahead of the clamp; stepping
    // past either end stays on the end record.
    const qint64 index = qBound<qint64>(0, qint64(recordIndexAt(m_cursorA)) + direction, last);
    seek(m_log->times[index]);
}

void DatalogController::setPlaying(bool play)
{
    if (play) {
        setFollowLive(false);
        if (hasLog()) {
            // Starting from the end of the log plays it again from the first record.
            if (m_cursorA >= lastTime())
                seek(firstTime());
            m_playbackAnchor = m_cursorA;
            m_playbackClock.restart();
            m_playbackTimer->start();
        } else {
            m_playbackTimer->stop();
        }
    } else {
        m_playbackTimer->stop();
    }
    emit playbackChanged();
}

void DatalogController::playbackStep()
{
    // Progress follows the measured time since the last step, so a late timer tick does not slow
    // playback.
    const double elapsed = double(m_playbackClock.restart());
    const double speed = qBound(0.25, m_speed, 8.0);
    const double position = m_playbackAnchor + elapsed / 1000.0 * speed;
    seek(position);
    // seek() has just set the anchor to the record's time, so the exact position is put back.
    // Otherwise, with records 1 s apart and steps of 50 ms, playback could snap back to the same
    // record at each step and never advance.
    m_playbackAnchor = position;
    if (hasLog() && m_cursorA >= m_viewEnd && m_cursorA < lastTime()) {
        const double width = m_viewEnd - m_viewStart;
        // Leaves the cursor three quarters across: at the right edge of a window of 0 to 10, the
        // window moves to 2.5 to 12.5. A cursor beyond the edge has already been centred by
        // seek().
        pan(width / 4 + (m_cursorA - m_viewEnd));
    }
    if (position >= (hasLog() ? lastTime() : 0.0)) {
        m_playbackTimer->stop();
        emit playbackChanged();
    }
}

void DatalogController::setFollowLive(bool follow)
{
    if (follow) {
        if (m_playbackTimer->isActive())
            stopPlayback();
        m_followLive = true;
        setReviewing(false);
        if (liveLog() && hasLog()) {
            const double width = qMax(m_viewEnd - m_viewStart, 0.01);
            const double end = qMax(lastTime(), firstTime() + width);
            // Window and cursor are set directly because seek() would turn following off again.
            // The width is kept and the newest record sits at the right edge, except while the log
            // is shorter than the window: 5 s of data in a 20 s window shows 0 to 20.
            m_viewStart = end - width;
            m_viewEnd = end;
            m_cursorA = lastTime();
            m_playbackAnchor = m_cursorA;
            emit cursorChanged();
        }
    } else {
        m_followLive = false;
        setReviewing(hasLog());
    }
    emit rangeChanged();
}

void DatalogController::resumeRealtime()
{
    stopPlayback();
    if (liveLog())
        setFollowLive(true);
    setReviewing(false);
}

QString DatalogController::valueText(int field, double time) const
{
    const int index = recordIndexAt(time);
    if (index < 0 || field < 0 || field >= m_log->fields.size())
        return kNoValue;
    return formatValue(m_log->valueAt(field, index), m_log->fields[field].digits);
}

QString DatalogController::deltaText(int field) const
{
    if (!hasLog() || field < 0 || field >= m_log->fields.size())
        return kNoValue;
    // Cursor B minus cursor A; a NaN on either side carries through and shows as the dash.
    const double delta = m_log->valueAt(field, recordIndexAt(m_cursorB)) - m_log->valueAt(field, recordIndexAt(m_cursorA));
    return formatValue(delta, m_log->fields[field].digits);
}

QHash<QString, double> DatalogController::cursorValues() const
{
    QHash<QString, double> values;
    if (!hasLog())
        return values;
    const int index = recordIndexAt(m_cursorA);
    for (qsizetype f = 0; f < m_log->fields.size(); ++f) {
        const double value = m_log->valueAt(int(f), index);
        // insert() replaces, so where names repeat the later field wins.
        values.insert(m_log->fields[f].name, value);
        if (f < m_log->channels.size() && !m_log->channels[f].isEmpty())
            values.insert(m_log->channels[f], value);
    }
    if (const vl::ini::IniFile *ini = definition()) {
        // Adds the definition's channel name as a further key for a value already held under the
        // entry's label; entries whose label is not found are skipped.
        for (const vl::ini::IniDatalogEntry &entry : ini->DatalogEntries) {
            const auto found = values.constFind(entry.Label);
            if (found != values.constEnd())
                values.insert(entry.ChannelName, found.value());
        }
    }
    return values;
}

double DatalogController::valueForChannel(const QString &name) const
{
    const QHash<QString, double> values = cursorValues();
    // NaN marks a name without a value. The whole map is rebuilt on each call, so reading many
    // channels is cheaper through one cursorValues().
    return values.value(name, qQNaN());
}
