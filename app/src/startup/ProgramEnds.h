#pragma once

// The ways a running program is ended from outside, each taken as a quit:
// - the termination, hang-up and interrupt signals (a shutdown, a logout, a
//   closed terminal, Ctrl+C, `kill`) end the event loop as File → Exit
//   ends it, so the save made at quit runs;
// - the session manager's request to save before the session ends runs
//   that save at once (the session may still go on);
// - the display going away runs it at once as well: the window system's
//   plug-in then ends the process without going back to the event loop.
// Each end is told on the standard error, and its cause handed on before
// the save so that the save can tell it too.
//
// The signal handlers only write the signal's number to a socket that the
// event loop watches; everything else runs on the GUI thread. One object
// at a time; it puts the handlers back as they were when it goes.

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QSocketNotifier;

class ProgramEnds : public QObject
{
    Q_OBJECT

public:
    struct Actions {
        // Told why the program ends, before anything else runs.
        std::function<void(const QString &cause)> ending;
        // The save a quit makes; run at once where the event loop will
        // not run it.
        std::function<void()> keepNow;
    };

    explicit ProgramEnds(Actions actions, QObject *parent = nullptr);
    ~ProgramEnds() override;
    ProgramEnds(const ProgramEnds &) = delete;
    ProgramEnds &operator=(const ProgramEnds &) = delete;

    // The session manager asks the program to keep its data: the session
    // is ending. Connected to the application's commit-data request.
    void sessionEnding();
    // The display went away; the process ends when this returns. Any
    // thread: the save runs on the GUI thread, once.
    void displayGone(const QString &message);

    // The sentence that names a signal's end ("ended by SIGTERM, the
    // termination signal"), as told on the standard error.
    static QString signalCause(int signal);

private:
    void readSignals();
    void end(const QString &cause, bool quitLoop);

    Actions m_actions;
    std::unique_ptr<QSocketNotifier> m_notifier;
};
