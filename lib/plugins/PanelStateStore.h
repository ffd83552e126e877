#pragma once

// The UI host's panel settings file: stored panel states by key, held in
// memory and written to the file in the background, so that keeping a
// panel's state never waits for the disk.
//
// Every change is seen at once by the store's readers. Writes go out in
// order on one worker thread; changes made while a write runs are written
// together afterwards, so the file always ends at the newest contents.
// `flush` and the destructor wait until everything changed so far is on
// disk.
//
// Thread: one owner thread for every public member; the worker is private.

#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace vl::plugins {

class PanelStateStore
{
public:
    explicit PanelStateStore(const QString &path);
    ~PanelStateStore();
    PanelStateStore(const PanelStateStore &) = delete;
    PanelStateStore &operator=(const PanelStateStore &) = delete;

    QVariant value(const QString &key) const { return values_.value(key); }
    bool contains(const QString &key) const { return values_.contains(key); }
    QStringList keys() const { return values_.keys(); }
    void setValue(const QString &key, const QVariant &value);
    void remove(const QString &key);

    // Waits until every change made so far is in the file.
    void flush();
    // For the user, when the file did not read whole and was kept aside
    // (StateFile.h) at construction: which file, why and where. Empty
    // otherwise.
    const QString &setAsideNote() const { return setAside_; }

private:
    using Contents = QMap<QString, QVariant>;

    void schedule();
    void run();
    void write(const Contents &contents) const;

    const QString path_;
    const QString setAside_;
    Contents values_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::optional<Contents> pending_;
    bool writing_ = false;
    bool stopping_ = false;
    std::thread worker_;
};

} // namespace vl::plugins
