#pragma once

// The monotonic millisecond clock of the plug-in hosts (rate windows, stale
// samples, channel-read times). Tests drive it through a source of their own.

#include <QElapsedTimer>

#include <functional>
#include <utility>

namespace vl::plugins {

class HostClock
{
public:
    HostClock() { timer_.start(); }

    qint64 elapsed() const { return source_ ? source_() : timer_.elapsed(); }
    void setSource(std::function<qint64()> source) { source_ = std::move(source); }

private:
    QElapsedTimer timer_;
    std::function<qint64()> source_;
};

} // namespace vl::plugins
