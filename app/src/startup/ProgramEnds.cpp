#include "startup/ProgramEnds.h"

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

SetIoErrorHandler displayLibrarySetter()
{
    return reinterpret_cast<SetIoErrorHandler>(::dlsym(RTLD_DEFAULT, "XSetIOErrorHandler"));
}

bool keepingOnThisThread();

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
    if (g_ends)
        g_ends->displayGone(QStringLiteral("the connection to the X server broke"));
    return g_previousIoError ? g_previousIoError(display) : 0;
}

// The save after the display went away runs once. It runs on the GUI
// thread where that thread is free to run it. The thread that draws meets
// the loss most often, while the GUI thread waits for it to take the next
// frame: that thread then runs the save itself, the GUI thread standing
// still (what the save signals to the views is then queued, and never
// shown). Any other thread that meets the loss meanwhile waits for the save,
// boundedly, before the process ends.
constexpr auto kGuiAnswer = std::chrono::milliseconds(1500);
constexpr auto kSaveBound = std::chrono::seconds(20);
std::mutex g_lossMutex;
std::condition_variable g_lossChanged;
enum class Loss { None, Keeping, Kept } g_loss = Loss::None;
std::thread::id g_keeper;

bool keepingOnThisThread()
{
    std::lock_guard lock(g_lossMutex);
    return g_loss == Loss::Keeping && g_keeper == std::this_thread::get_id();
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
    g_previousMessages = qInstallMessageHandler(onMessage);
    if (const SetIoErrorHandler setter = displayLibrarySetter()) {
        g_previousIoError = setter(onDisplayIoError);
        g_ioErrorWatched = true;
        // The library reads the display's exit handler before it calls the
        // handlers above: it is set now.
#if QT_CONFIG(xcb)
        const auto setExit = reinterpret_cast<SetIoErrorExit>(::dlsym(RTLD_DEFAULT, "XSetIOErrorExitHandler"));
        const auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
        if (setExit && x11 && x11->display())
            setExit(x11->display(), onDisplayIoExit, nullptr);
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
    if (g_ioErrorWatched) {
        if (const SetIoErrorHandler setter = displayLibrarySetter())
            setter(g_previousIoError);
        g_ioErrorWatched = false;
        g_previousIoError = nullptr;
    }
    {
        std::lock_guard lock(g_lossMutex);
        g_loss = Loss::None;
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
    int last = 0;
    while ((got = ::read(g_signalSockets[1], numbers, sizeof numbers)) > 0)
        last = numbers[got - 1];
    if (last != 0)
        end(signalCause(last), true);
}

void ProgramEnds::sessionEnding()
{
    end(QStringLiteral("ended with the desktop session (the session manager asked to save)"), false);
}

void ProgramEnds::displayGone(const QString &message)
{
    QCoreApplication *application = QCoreApplication::instance();
    if (!application)
        return;
    const bool guiThread = QThread::currentThread() == application->thread();
    std::unique_lock lock(g_lossMutex);
    if (g_loss == Loss::None && !guiThread) {
        QMetaObject::invokeMethod(
            this, [this, message] { displayGone(message); }, Qt::QueuedConnection);
        g_lossChanged.wait_for(lock, kGuiAnswer, [] { return g_loss != Loss::None; });
    }
    if (g_loss == Loss::None) {
        g_loss = Loss::Keeping;
        g_keeper = std::this_thread::get_id();
        lock.unlock();
        end(QStringLiteral("ended because the display went away (the X server ended or the connection to it "
                           "broke)"),
            false);
        lock.lock();
        g_loss = Loss::Kept;
        g_lossChanged.notify_all();
        return;
    }
    if (g_loss == Loss::Keeping && g_keeper != std::this_thread::get_id())
        g_lossChanged.wait_for(lock, kSaveBound, [] { return g_loss == Loss::Kept; });
}

void ProgramEnds::end(const QString &cause, bool quitLoop)
{
    tell(quitLoop ? QStringLiteral("%1; the program ends as File → Exit ends it.").arg(cause)
                  : QStringLiteral("%1; the project is kept as a quit keeps it.").arg(cause));
    if (m_actions.ending)
        m_actions.ending(cause);
    // The loop ends as Qt.exit(0) ends it after File → Exit: the save made
    // at quit runs as the loop returns. Nothing may refuse the end here (a
    // window's close can be refused), since the sender of the signal ends
    // the process soon after anyway.
    if (quitLoop)
        QCoreApplication::exit(0);
    else if (m_actions.keepNow)
        m_actions.keepNow();
}
