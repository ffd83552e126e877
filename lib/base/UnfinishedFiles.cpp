#include "base/UnfinishedFiles.h"

#include <QFile>
#include <QFileInfo>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace vl {
namespace {

// Files written at the same time: a project's save writes a few at once.
constexpr int kSlots = 64;
// The longest name the system takes, with its NUL.
constexpr size_t kNameBytes = 4096;
// How long an end waits for a file another thread is creating that moment
// (one open(2)), in steps of 100 µs.
constexpr int kCreateWaitSteps = 1000;

// A slot moves Free → Creating → Marked → Free as its file is created and
// finished (Creating → Free where it could not be created); an end moves a
// Marked slot to Removed, and it stays so.
enum SlotState : int { Free, Creating, Marked, Removed };

struct Slot {
    std::atomic<int> state{Free};
    char name[kNameBytes];
};
static_assert(std::atomic<int>::is_always_lock_free, "a signal handler reads the slots");

Slot g_slots[kSlots];
// Set as a signal ends the program: no file is created after the removal.
std::atomic<bool> g_ending{false};

constexpr std::array<int, 4> kEndSignals{SIGTERM, SIGINT, SIGHUP, SIGQUIT};

sigset_t endSignals()
{
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : kEndSignals)
        sigaddset(&set, signal);
    return set;
}

void onEndSignal(int signal)
{
    const int saved = errno;
    removeUnfinishedFiles();
    // The signal then ends the program as it would have: its own action
    // back, and the signal once more, taken as the handler returns.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
    errno = saved;
}

// Removes the marked files; a file another thread is creating that moment
// is waited for. The slot states are read in the one order every thread
// sees (seq_cst), as g_ending is set before them and read after a claim:
// either the removal sees the claim, or the claim sees the end.
void removeMarked() noexcept
{
    for (Slot &slot : g_slots) {
        for (int step = 0; step < kCreateWaitSteps && slot.state.load() == Creating; ++step) {
            const timespec pause{0, 100000};
            ::nanosleep(&pause, nullptr);
        }
        int expected = Marked;
        if (slot.state.compare_exchange_strong(expected, Removed))
            ::unlink(slot.name);
    }
}

// What exit() removes: files still being written on other threads. A
// file written after it (by an object destroyed later) is written as usual.
void onExit()
{
    removeMarked();
}

void watchEnds()
{
    for (const int signal : kEndSignals) {
        struct sigaction current {};
        if (::sigaction(signal, nullptr, &current) != 0 || (current.sa_flags & SA_SIGINFO)
            || current.sa_handler != SIG_DFL)
            continue;
        struct sigaction action {};
        action.sa_handler = onEndSignal;
        // Another end signal waits until the files are gone.
        action.sa_mask = endSignals();
        action.sa_flags = SA_RESTART;
        ::sigaction(signal, &action, nullptr);
    }
    std::atexit(onExit);
}

int claimSlot(const QByteArray &name)
{
    if (name.isEmpty() || size_t(name.size()) >= kNameBytes || name.contains('\0'))
        return -1;
    for (int i = 0; i < kSlots; ++i) {
        int expected = Free;
        if (!g_slots[i].state.compare_exchange_strong(expected, Creating))
            continue;
        std::memcpy(g_slots[i].name, name.constData(), size_t(name.size()));
        g_slots[i].name[name.size()] = '\0';
        return i;
    }
    return -1;
}

} // namespace

UnfinishedFile &UnfinishedFile::operator=(UnfinishedFile &&other) noexcept
{
    if (this != &other) {
        release();
        m_slot = other.m_slot;
        other.m_slot = -1;
    }
    return *this;
}

int UnfinishedFile::create(const QString &path, int flags, mode_t mode)
{
    static std::once_flag watching;
    std::call_once(watching, watchEnds);
    release();
    // The name as the file is created now, whatever the current folder is
    // when an end comes.
    const QByteArray name = QFile::encodeName(QFileInfo(path).absoluteFilePath());
    // An end signal waits on this thread while the file is created and not
    // yet marked; one taken by another thread meanwhile waits for the mark.
    const sigset_t ends = endSignals();
    sigset_t previous;
    pthread_sigmask(SIG_BLOCK, &ends, &previous);
    m_slot = claimSlot(name);
    if (g_ending.load()) {
        // The program is ending (in a signal handler on another thread).
        if (m_slot >= 0)
            g_slots[m_slot].state.store(Free);
        m_slot = -1;
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        errno = ECANCELED;
        return -1;
    }
    const int fd = ::open(name.constData(), flags, mode);
    const int error = errno;
    if (m_slot >= 0)
        g_slots[m_slot].state.store(fd >= 0 ? Marked : Free, std::memory_order_release);
    if (fd < 0)
        m_slot = -1;
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    errno = error;
    return fd;
}

void UnfinishedFile::release()
{
    if (m_slot < 0)
        return;
    // A slot an end is removing stays so: the program is ending.
    int expected = Marked;
    g_slots[m_slot].state.compare_exchange_strong(expected, Free, std::memory_order_acq_rel);
    m_slot = -1;
}

void removeUnfinishedFiles() noexcept
{
    g_ending.store(true);
    removeMarked();
}

} // namespace vl
