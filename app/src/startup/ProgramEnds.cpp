#include "startup/ProgramEnds.h"

#include "startup/BrokenDisplay.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QThread>

#include <array>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>

#include <dlfcn.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr std::array<int, 3> kEndSignals{SIGTERM, SIGHUP, SIGINT};

// What the signal handler writes to and the event loop reads from.
int g_signalSockets[2] = {-1, -1};
struct sigaction g_previousActions[kEndSignals.size()];
ProgramEnds *g_ends = nullptr;
QtMessageHandler g_previousMessages = nullptr;
// A write to the display's connection after the display went away raises
// SIGPIPE, which would end the process at once, nothing kept: it is ignored
// meanwhile, so that the write fails and the display's libraries meet the
// broken connection as they do when they read it.
struct sigaction g_previousPipe {};
bool g_pipeIgnored = false;

void onEndSignal(int signal)
{
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    // The socket does not block: a full one already holds a request to end.
    [[maybe_unused]] const ssize_t written = ::write(g_signalSockets[0], &number, 1);
    errno = saved;
}

// The window system's plug-in says this, then ends the process, when the
// connection to the display breaks (the X server ended or went away).
bool tellsDisplayGone(QtMsgType type, const QString &message)
{
    return type == QtWarningMsg && message.startsWith(QLatin1String("The X11 connection broke"));
}

void onMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (g_previousMessages)
        g_previousMessages(type, context, message);
    if (g_ends && tellsDisplayGone(type, message))
        g_ends->displayGone(message);
}

// The display's library ends the process from whichever thread meets the
// broken connection first (the one that draws, often): its handler for a
// lost connection is preceded by the save. The library is the one the
// window system's plug-in loaded; without it there is nothing to watch.
using IoErrorHandler = int (*)(void *display);
using SetIoErrorHandler = IoErrorHandler (*)(IoErrorHandler);
IoErrorHandler g_previousIoError = nullptr;
bool g_ioErrorWatched = false;

using IoErrorExit = void (*)(void *display, void *data);
using SetIoErrorExit = void (*)(void *display, IoErrorExit exit, void *data);
using DisplayLock = int (*)(void *display);

SetIoErrorHandler displayLibrarySetter()
{
    return reinterpret_cast<SetIoErrorHandler>(::dlsym(RTLD_DEFAULT, "XSetIOErrorHandler"));
}

// The library calls the handler for a lost connection with the display
// locked for the thread that met the loss, and keeps it locked, since the
// process is to end: every other thread stops at its next call into the
// library. The lock goes with the keeping of the tune instead. A thread that
// waits for another to keep gives it up while it waits (the GUI thread
// saving sets the window's title, a call into the library); the thread that
// keeps holds it from then on, the process ending after, so that no other
// thread writes to the broken display meanwhile (a thread that draws would
// fill the library's buffer, which it no longer sends, and the next call
// with it full crashes).
void *g_display = nullptr;
// The display this thread holds locked while the library's handler runs,
// and whether the thread has given it up to wait for another.
thread_local void *t_heldDisplay = nullptr;
thread_local bool t_displayGivenUp = false;

void unlockDisplay(void *display)
{
    static const auto unlock = reinterpret_cast<DisplayLock>(::dlsym(RTLD_DEFAULT, "XUnlockDisplay"));
    if (unlock && display)
        unlock(display);
}

void lockDisplay(void *display)
{
    static const auto lock = reinterpret_cast<DisplayLock>(::dlsym(RTLD_DEFAULT, "XLockDisplay"));
    if (lock && display)
        lock(display);
}

// Before this thread waits for another that keeps, or is to keep, the tune.
void giveUpDisplay()
{
    if (t_heldDisplay && !t_displayGivenUp) {
        unlockDisplay(t_heldDisplay);
        t_displayGivenUp = true;
    }
}

// The save after the display went away runs once. A thread other than the
// GUI thread that meets the loss hands it to the GUI thread and waits: the
// window system's plug-in (its reader of the display's events) and the
// display's library both end the process once their handlers return. While
// the GUI thread runs (it is busy) that thread waits for it to come to the
// loss; the save never runs beside the GUI thread. Where the GUI thread
// stands still instead, asleep for a while without using the processor
// (it waits for the frame the thread that draws was drawing when it met the
// loss, and will not go on before that thread returns; a wait on the disk
// is not standing still), the thread that met the loss runs the save
// itself. Either way the process ends once the save (and what held the end)
// is over. A thread that meets the loss while another keeps the tune waits
// until that is over, the GUI thread too: the window system's plug-in ends
// the process when the GUI thread returns. (A GUI thread that was asleep on
// something else and wakes while another thread keeps runs on until it
// next meets the loss: the call handed to it, the plug-in's look at the
// connection or a call into the display's library, where it waits.)
constexpr auto kStandingStill = std::chrono::milliseconds(1500);
constexpr auto kLook = std::chrono::milliseconds(50);
// Never destroyed: a thread may still wait on them while the process
// exits, and the exit would wait for it.
std::mutex &g_lossMutex = *new std::mutex;
std::condition_variable &g_lossChanged = *new std::condition_variable;
enum class Loss { None, HandedOver, Keeping, Done } g_loss = Loss::None;
std::thread::id g_keeper;
pid_t g_guiTask = 0;

bool onGuiThread()
{
    const QCoreApplication *application = QCoreApplication::instance();
    return application && QThread::currentThread() == application->thread();
}

bool keepingOnThisThread()
{
    std::lock_guard lock(g_lossMutex);
    return g_loss == Loss::Keeping && g_keeper == std::this_thread::get_id();
}

// The GUI thread's state as the system sees it: whether it is running (or
// ready to, or in a wait that ends of itself: the disk's), and the
// processor time it has used.
struct TaskState {
    bool running = true;
    unsigned long long ticks = 0;
};

TaskState guiTaskState()
{
    TaskState state;
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/task/%d/stat", int(g_guiTask));
    std::FILE *file = std::fopen(path, "re");
    if (!file)
        return state;
    char line[1024] = {};
    const bool read = std::fgets(line, sizeof line, file) != nullptr;
    std::fclose(file);
    const char *afterName = read ? std::strrchr(line, ')') : nullptr;
    char code = 'R';
    unsigned long long user = 0;
    unsigned long long system = 0;
    // state, then 10 fields, then the user and system times.
    if (afterName
        && std::sscanf(afterName + 1, " %c %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %llu %llu", &code, &user,
                       &system)
               == 3) {
        // Only a sleep can be a wait on the thread that met the loss; a
        // thread waiting on the disk (a flush under load may take seconds)
        // goes on by itself, and a runnable one only waits for a processor.
        state.running = code != 'S';
        state.ticks = user + system;
    }
    return state;
}

// Whether the GUI thread stood still, blocked without using the processor,
// for the whole time a thread waited on it. A thread the system will not
// show counts as running: the wait goes on.
bool guiStandsStill(std::unique_lock<std::mutex> &lock)
{
    const TaskState first = guiTaskState();
    if (first.running) {
        g_lossChanged.wait_for(lock, kLook, [] { return g_loss != Loss::HandedOver; });
        return false;
    }
    const auto until = std::chrono::steady_clock::now() + kStandingStill;
    while (std::chrono::steady_clock::now() < until) {
        if (g_lossChanged.wait_for(lock, kLook, [] { return g_loss != Loss::HandedOver; }))
            return false;
        const TaskState now = guiTaskState();
        if (now.running || now.ticks != first.ticks)
            return false;
    }
    return true;
}

// Another thread ends the process: this one stays out of its way.
[[noreturn]] void waitForTheEnd()
{
    for (;;)
        ::pause();
}

// After the handlers, the library ends the process: not while this very
// thread is still saving (the loss met again inside the save), which then
// goes on with the display unusable, and ends the process itself after.
void onDisplayIoExit(void *display, void *data)
{
    Q_UNUSED(display);
    Q_UNUSED(data);
    if (keepingOnThisThread())
        return;
    std::exit(1);
}

int onDisplayIoError(void *display)
{
    void *const outerDisplay = std::exchange(t_heldDisplay, display);
    const bool outerGivenUp = std::exchange(t_displayGivenUp, false);
    // A thread other than the GUI thread waits for the GUI thread first.
    if (!onGuiThread())
        giveUpDisplay();
    if (g_ends)
        g_ends->displayGone(QStringLiteral("the connection to the X server broke"));
    const bool givenUp = t_displayGivenUp;
    t_heldDisplay = outerDisplay;
    t_displayGivenUp = outerGivenUp;
    // Met again inside the keeping on this thread (a call the save made
    // found no room in the library's buffer): the keeping goes on with the
    // display unusable (the handler before this one ends the process).
    if (keepingOnThisThread()) {
        dropUnsentRequests(display);
        return 0;
    }
    if (givenUp)
        lockDisplay(display);
    return g_previousIoError ? g_previousIoError(display) : 0;
}

void tell(const QString &sentence)
{
    std::fprintf(stderr, "Velmora: %s\n", sentence.toLocal8Bit().constData());
    std::fflush(stderr);
}

} // namespace

ProgramEnds::ProgramEnds(Actions actions, QObject *parent)
    : QObject(parent)
    , m_actions(std::move(actions))
{
    if (g_ends)
        return; // one at a time: the first keeps the handlers
    g_ends = this;
    g_guiTask = ::gettid();
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, g_signalSockets) == 0) {
        m_notifier = std::make_unique<QSocketNotifier>(g_signalSockets[1], QSocketNotifier::Read);
        connect(m_notifier.get(), &QSocketNotifier::activated, this, &ProgramEnds::readSignals);
        struct sigaction action {};
        action.sa_handler = onEndSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (size_t i = 0; i < kEndSignals.size(); ++i)
            ::sigaction(kEndSignals[i], &action, &g_previousActions[i]);
    } else {
        tell(QStringLiteral("cannot watch for the end signals (%1): a SIGTERM or SIGHUP ends the program without "
                            "keeping its changes")
                 .arg(QString::fromLocal8Bit(std::strerror(errno))));
    }
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    g_pipeIgnored = ::sigaction(SIGPIPE, &ignore, &g_previousPipe) == 0;
    g_previousMessages = qInstallMessageHandler(onMessage);
    if (const SetIoErrorHandler setter = displayLibrarySetter()) {
        g_previousIoError = setter(onDisplayIoError);
        g_ioErrorWatched = true;
        // The library reads the display's exit handler before it calls the
        // handlers above: it is set now.
#if QT_CONFIG(xcb)
        const auto setExit = reinterpret_cast<SetIoErrorExit>(::dlsym(RTLD_DEFAULT, "XSetIOErrorExitHandler"));
        const auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
        if (x11)
            g_display = x11->display();
        if (setExit && g_display)
            setExit(g_display, onDisplayIoExit, nullptr);
#endif
    }
#ifndef QT_NO_SESSIONMANAGER
    if (auto *gui = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        connect(gui, &QGuiApplication::commitDataRequest, this, [this](QSessionManager &) { sessionEnding(); });
#endif
}

ProgramEnds::~ProgramEnds()
{
    if (g_ends != this)
        return;
    qInstallMessageHandler(g_previousMessages);
    g_previousMessages = nullptr;
    if (g_pipeIgnored) {
        ::sigaction(SIGPIPE, &g_previousPipe, nullptr);
        g_pipeIgnored = false;
    }
    if (g_ioErrorWatched) {
        if (const SetIoErrorHandler setter = displayLibrarySetter())
            setter(g_previousIoError);
        g_ioErrorWatched = false;
        g_previousIoError = nullptr;
        g_display = nullptr;
    }
    {
        // A thread still waiting on the loss goes: the object it waits on goes.
        std::lock_guard lock(g_lossMutex);
        g_loss = Loss::None;
        g_lossChanged.notify_all();
    }
    if (m_notifier) {
        for (size_t i = 0; i < kEndSignals.size(); ++i)
            ::sigaction(kEndSignals[i], &g_previousActions[i], nullptr);
        m_notifier.reset();
        ::close(g_signalSockets[0]);
        ::close(g_signalSockets[1]);
        g_signalSockets[0] = g_signalSockets[1] = -1;
    }
    g_ends = nullptr;
}

QString ProgramEnds::signalCause(int signal)
{
    switch (signal) {
    case SIGTERM:
        return QStringLiteral("ended by SIGTERM, the termination signal (a shutdown, a logout or kill)");
    case SIGHUP:
        return QStringLiteral("ended by SIGHUP, the hang-up signal (a logout or a closed terminal)");
    case SIGINT:
        return QStringLiteral("ended by SIGINT, the interrupt signal (Ctrl+C)");
    default:
        return QStringLiteral("ended by signal %1").arg(signal);
    }
}

void ProgramEnds::readSignals()
{
    unsigned char numbers[16];
    ssize_t got = 0;
    QList<int> received;
    while ((got = ::read(g_signalSockets[1], numbers, sizeof numbers)) > 0)
        for (ssize_t i = 0; i < got; ++i)
            received.append(numbers[i]);
    // In the order they came: the first names the end.
    for (const int number : std::as_const(received))
        if (number != 0 && !m_quitAsked)
            end(signalCause(number), Kind::Signal);
}

void ProgramEnds::sessionEnding()
{
    end(QStringLiteral("ended with the desktop session (the session manager asked to save)"), Kind::Session);
}

void ProgramEnds::displayGone(const QString &message)
{
    takeDisplayLoss(message, false);
}

void ProgramEnds::takeDisplayLoss(const QString &message, bool handedOver)
{
    if (!QCoreApplication::instance())
        return;
    std::unique_lock lock(g_lossMutex);
    if (g_loss == Loss::Keeping && g_keeper == std::this_thread::get_id())
        return; // met again inside the keeping, which goes on
    if (!onGuiThread()) {
        if (g_loss == Loss::None) {
            g_loss = Loss::HandedOver;
            QMetaObject::invokeMethod(
                this, [this, message] { takeDisplayLoss(message, true); }, Qt::QueuedConnection);
        }
        while (g_loss == Loss::HandedOver && !guiStandsStill(lock)) {
        }
        if (g_loss != Loss::HandedOver) {
            // Taken by the GUI thread, which ends the process after; or kept
            // by a thread like this one, whose end comes when it is over.
            g_lossChanged.wait(lock, [] { return g_loss == Loss::Done || g_loss == Loss::None; });
            if (g_loss == Loss::Done && g_keeper != std::this_thread::get_id()) {
                lock.unlock();
                waitForTheEnd();
            }
            return;
        }
    } else if (g_loss == Loss::Keeping || g_loss == Loss::Done) {
        // Kept by another thread, or being kept: this one stands still until
        // it is over; the process must not end before.
        lock.unlock();
        giveUpDisplay();
        lock.lock();
        g_lossChanged.wait(lock, [] { return g_loss == Loss::Done || g_loss == Loss::None; });
        return;
    }
    g_loss = Loss::Keeping;
    g_keeper = std::this_thread::get_id();
    g_lossChanged.notify_all();
    lock.unlock();
    lockDisplay(g_display);
    dropUnsentRequests(g_display);
    end(QStringLiteral("ended because the display went away (the X server ended or the connection to it broke)"),
        Kind::Display);
    lock.lock();
    g_loss = Loss::Done;
    g_lossChanged.notify_all();
    lock.unlock();
    // Handed over by another thread: the window system's plug-in has not met
    // the loss here, and nothing else ends the process.
    if (handedOver) {
        if (m_actions.endProcess)
            m_actions.endProcess();
        else
            std::exit(1);
    }
}

QString ProgramEnds::heldBy() const
{
    return m_actions.heldBy ? m_actions.heldBy() : QString();
}

void ProgramEnds::end(const QString &cause, Kind kind)
{
    const QString held = heldBy();
    if (kind == Kind::Signal) {
        if (!m_waitingCause.isEmpty()) {
            tell(QStringLiteral("%1 as well; the program still ends only once the flash has ended.").arg(cause));
            return;
        }
        if (held.isEmpty()) {
            tell(QStringLiteral("%1; the program ends as File → Exit ends it.").arg(cause));
            quit(cause);
            return;
        }
        // Cutting the flash would leave the ECU half-written: the window
        // stays until it has ended.
        m_waitingCause = cause;
        if (m_heldCause.isEmpty())
            m_heldCause = cause;
        tell(QStringLiteral("%1; %2: the program ends once the flash has ended. Do not unplug the ECU or cut its "
                            "power.")
                 .arg(cause, held));
        if (m_actions.show)
            m_actions.show(QStringLiteral("Velmora ends once the flash has ended (%1). Do not unplug the ECU or cut "
                                          "its power.")
                               .arg(cause));
        return;
    }
    tell(QStringLiteral("%1; the project is kept as a quit keeps it.").arg(cause));
    if (m_actions.ending)
        m_actions.ending(cause);
    if (m_actions.keepNow)
        m_actions.keepNow();
    if (held.isEmpty())
        return;
    if (m_heldCause.isEmpty())
        m_heldCause = cause;
    if (kind == Kind::Session) {
        tell(QStringLiteral("%1: the program does not end before the flash has ended. Do not unplug the ECU or cut "
                            "its power.")
                 .arg(held));
        if (m_actions.show)
            m_actions.show(QStringLiteral("The desktop session is ending while the ECU is being flashed: Velmora "
                                          "stays until the flash has ended. Do not unplug the ECU or cut its power."));
        return;
    }
    // The display is gone and the loop no longer runs: the exit waits here.
    tell(QStringLiteral("%1: the program waits for the flash to end before it ends. Do not unplug the ECU or cut its "
                        "power.")
             .arg(held));
    if (m_actions.waitHere)
        m_actions.waitHere();
}

void ProgramEnds::quit(const QString &cause)
{
    if (m_actions.ending)
        m_actions.ending(cause);
    // The loop ends as Qt.exit(0) ends it after File → Exit: the save made
    // at quit runs as the loop returns. Nothing may refuse the end here (a
    // window's close can be refused), since the sender of the signal ends
    // the process soon after anyway.
    m_quitAsked = true;
    QCoreApplication::exit(0);
}

void ProgramEnds::holdEnded(const QString &outcome)
{
    if (m_heldCause.isEmpty())
        return;
    const QString cause = std::exchange(m_heldCause, {});
    tell(QStringLiteral("the flash the end waited for has ended. %1").arg(outcome));
    if (m_actions.keepNote)
        m_actions.keepNote(QStringLiteral("The last run was %1 while the ECU was being flashed; it waited for the "
                                          "flash, which ended so: %2")
                               .arg(cause, outcome));
    if (m_waitingCause.isEmpty())
        return;
    const QString waiting = std::exchange(m_waitingCause, {});
    tell(QStringLiteral("%1; the program ends now as File → Exit ends it.").arg(waiting));
    quit(waiting);
}
