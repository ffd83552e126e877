#include "project/SettingsWriter.h"

#include "project/ProjectDocument.h"

#include <algorithm>
#include <utility>
#include <stdexcept>

namespace vl::project {

SettingsWriter::SettingsWriter(WriteFile writeFile)
    : m_writeFile(writeFile ? std::move(writeFile) : WriteFile(saveSettingsFile))
{
}

SettingsWriter &SettingsWriter::shared()
{
    static SettingsWriter writer;
    return writer;
}

SettingsWriter::~SettingsWriter()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void SettingsWriter::write(const QString &path, const ProjectSettings &settings)
{
    {
        std::lock_guard lock(m_mutex);
        m_queue.erase(std::remove_if(m_queue.begin(), m_queue.end(), [&](const Job &job) { return job.path == path; }),
                      m_queue.end());
        m_queue.push_back({path, settings});
        if (!m_thread.joinable())
            m_thread = std::thread([this] { run(); });
    }
    m_wake.notify_one();
}

void SettingsWriter::wait()
{
    std::unique_lock lock(m_mutex);
    m_idle.wait(lock, [this] { return m_queue.empty() && !m_busy; });
}

namespace {

template<typename Told>
bool concerns(const Told &told, const QString &path)
{
    return path.isEmpty() || told.path == path;
}

} // namespace

void SettingsWriter::flush(const QString &path)
{
    std::unique_lock lock(m_mutex);
    m_idle.wait(lock, [this] { return m_queue.empty() && !m_busy; });
    if (const std::optional<QString> error = takeErrorLocked(path))
        throw std::runtime_error(error->toStdString());
}

std::optional<QString> SettingsWriter::takeError(const QString &path)
{
    std::lock_guard lock(m_mutex);
    return takeErrorLocked(path);
}

// A question about every file is answered with the first failure, and the
// others met meanwhile go with it: they were told as one.
std::optional<QString> SettingsWriter::takeErrorLocked(const QString &path)
{
    const auto found = std::find_if(m_errors.begin(), m_errors.end(), [&](const Told &told) { return concerns(told, path); });
    if (found == m_errors.end())
        return std::nullopt;
    const QString error = found->text;
    if (path.isEmpty())
        m_errors.clear();
    else
        m_errors.erase(found);
    return error;
}

QString SettingsWriter::takeNotKept(const QString &path)
{
    std::lock_guard lock(m_mutex);
    QStringList sentences;
    for (const Told &told : m_notKept)
        if (concerns(told, path))
            sentences.append(told.text);
    m_notKept.erase(std::remove_if(m_notKept.begin(), m_notKept.end(),
                                   [&](const Told &told) { return concerns(told, path); }),
                    m_notKept.end());
    return sentences.join(QLatin1Char(' '));
}

int SettingsWriter::writesDone() const
{
    std::lock_guard lock(m_mutex);
    return m_writesDone;
}

// The queue is emptied before the thread ends, so stopping loses nothing.
void SettingsWriter::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
        if (m_queue.empty())
            return;
        Job job = std::move(m_queue.front());
        m_queue.pop_front();
        m_busy = true;
        lock.unlock();
        std::optional<QString> failure;
        QString notKept;
        try {
            notKept = m_writeFile(job.path, job.settings);
        } catch (const std::exception &error) {
            failure = QString::fromUtf8(error.what());
        }
        const QString path = std::exchange(job.path, {});
        job = {};
        lock.lock();
        m_busy = false;
        ++m_writesDone;
        const auto failed = std::find_if(m_errors.begin(), m_errors.end(), [&](const Told &told) { return told.path == path; });
        if (!failure && failed != m_errors.end())
            m_errors.erase(failed); // the file is written now: its earlier failure is past
        else if (failure && failed == m_errors.end())
            m_errors.push_back({path, *failure});
        if (!notKept.isEmpty()
            && std::none_of(m_notKept.begin(), m_notKept.end(),
                            [&](const Told &told) { return told.path == path && told.text == notKept; }))
            m_notKept.push_back({path, notKept});
        if (m_queue.empty())
            m_idle.notify_all();
    }
}

} // namespace vl::project
