#pragma once

// Caps the size of every file this process writes while the cap lives: a
// write past it fails with EFBIG instead of ending the process. Lets a test
// make a write fail even when it runs as root, where permissions do not.

#include <csignal>
#include <sys/resource.h>

class FileSizeCap
{
public:
    explicit FileSizeCap(rlim_t bytes)
    {
        m_signal = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_previous);
        rlimit capped = m_previous;
        capped.rlim_cur = bytes;
        m_active = setrlimit(RLIMIT_FSIZE, &capped) == 0;
    }
    ~FileSizeCap()
    {
        setrlimit(RLIMIT_FSIZE, &m_previous);
        std::signal(SIGXFSZ, m_signal);
    }
    FileSizeCap(const FileSizeCap &) = delete;
    FileSizeCap &operator=(const FileSizeCap &) = delete;

    bool active() const { return m_active; }

private:
    rlimit m_previous{};
    void (*m_signal)(int) = nullptr;
    bool m_active = false;
};
