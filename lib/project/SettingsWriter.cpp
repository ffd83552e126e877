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

void SettingsWriter::flush()
{
    std::unique_lock lock(m_mutex);
    m_idle.wait(lock, [this] { return m_queue.empty() && !m_busy; });
    if (m_error) {
        const QString error = *std::exchange(m_error, std::nullopt);
        throw std::runtime_error(error.toStdString());
    }
}

std::optional<QString> SettingsWriter::takeError()
{
    std::lock_guard lock(m_mutex);
    return std::exchange(m_error, std::nullopt);
}

QString SettingsWriter::takeNotKept()
{
    std::lock_guard lock(m_mutex);
    return std::exchange(m_notKept, {}).join(QLatin1Char(' '));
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
        job = {};
        lock.lock();
        m_busy = false;
        ++m_writesDone;
        if (failure && !m_error)
            m_error = failure;
        if (!notKept.isEmpty() && !m_notKept.contains(notKept))
            m_notKept.append(notKept);
        if (m_queue.empty())
            m_idle.notify_all();
    }
}

} // namespace vl::project
