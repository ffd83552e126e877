#include "plugins/PanelStateStore.h"

#include "base/FileIo.h"
#include "plugins/StateFile.h"

#include <QSettings>

namespace vl::plugins {

PanelStateStore::PanelStateStore(const QString &path)
    : path_(path), setAside_(setAsideUnreadableState(path, QStringLiteral("The plug-in panel state file")))
{
    if (!settingsFileOpens(path_))
        return;
    const QSettings settings(path_, QSettings::IniFormat);
    for (const QString &key : settings.allKeys())
        values_.insert(key, settings.value(key));
}

PanelStateStore::~PanelStateStore()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    // The worker writes what is pending before it ends.
    if (worker_.joinable())
        worker_.join();
}

void PanelStateStore::setValue(const QString &key, const QVariant &value)
{
    values_.insert(key, value);
    schedule();
}

void PanelStateStore::remove(const QString &key)
{
    if (values_.remove(key) > 0)
        schedule();
}

void PanelStateStore::flush()
{
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return !pending_ && !writing_; });
}

// Hands the worker the newest contents; an older write that has not begun
// is replaced, since the newer one holds its changes too.
void PanelStateStore::schedule()
{
    {
        std::lock_guard lock(mutex_);
        pending_ = values_;
        if (!worker_.joinable())
            worker_ = std::thread([this] { run(); });
    }
    wake_.notify_one();
}

void PanelStateStore::run()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return pending_ || stopping_; });
        if (!pending_)
            break;
        const Contents contents = std::move(*pending_);
        pending_.reset();
        writing_ = true;
        lock.unlock();
        write(contents);
        lock.lock();
        writing_ = false;
        if (!pending_)
            idle_.notify_all();
    }
}

void PanelStateStore::write(const Contents &contents) const
{
    // QSettings would replace a file made read-only, or what a link in its
    // place leads to whatever it is (a device): such a file stays, and the
    // states hold in memory until the program closes.
    if (!settingsFileRefusal(path_).isEmpty())
        return;
    QSettings settings(path_, QSettings::IniFormat);
    settings.clear();
    for (auto it = contents.cbegin(); it != contents.cend(); ++it)
        settings.setValue(it.key(), it.value());
    settings.sync();
}

} // namespace vl::plugins
