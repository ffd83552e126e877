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
// Nothing of this cuts what must not be cut (the ECU being flashed): a
// signal leaves the window up, saying so, until it is over, and ends the
// program then; the session's end keeps the project at once and waits
// likewise; the display gone keeps the project, then holds the exit until
// it is over. What it ended with is told on the standard error and kept for
// the next start.
//
// A write to the display's broken connection is met as the display gone
// (SIGPIPE, which would end the process unsaved, is ignored meanwhile).
//
// The signal handlers only write the signal's number to a socket that the
// event loop watches; everything else runs on the GUI thread, the save too
// (a thread that meets the display's loss hands it to the GUI thread). One
// object at a time; it puts the handlers back as they were when it goes.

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
        // What an end must wait for before the program may end, in words
        // ("the ECU is being flashed"); empty when nothing holds it. Its
        // end is told through holdEnded.
        std::function<QString()> heldBy;
        // Where the event loop no longer runs: waits here until what held
        // the end is over.
        std::function<void()> waitHere;
        // Shown in the window while it stays for what holds the end.
        std::function<void(const QString &sentence)> show;
        // Kept for the next start to tell.
        std::function<void(const QString &note)> keepNote;
        // Ends the process after the display went away where nothing else
        // does (the loss was met on another thread); empty: exit(1).
        std::function<void()> endProcess;
    };

    explicit ProgramEnds(Actions actions, QObject *parent = nullptr);
    ~ProgramEnds() override;
    ProgramEnds(const ProgramEnds &) = delete;
    ProgramEnds &operator=(const ProgramEnds &) = delete;

    // The session manager asks the program to keep its data: the session
    // is ending. Connected to the application's commit-data request.
    void sessionEnding();
    // The display went away; the process ends when this returns. Any
    // thread: the save runs once, never beside the GUI thread running.
    void displayGone(const QString &message);

    // What held the end is over, with what it ended ("Firmware verified:
    // …"): told, kept for the next start, and a signal's end goes on.
    void holdEnded(const QString &outcome);

    // The sentence that names a signal's end ("ended by SIGTERM, the
    // termination signal"), as told on the standard error.
    static QString signalCause(int signal);

private:
    enum class Kind { Signal, Session, Display };

    void readSignals();
    void takeDisplayLoss(const QString &message, bool handedOver);
    void end(const QString &cause, Kind kind);
    QString heldBy() const;
    void quit(const QString &cause);

    Actions m_actions;
    std::unique_ptr<QSocketNotifier> m_notifier;
    QString m_heldCause;    // an end met while held, whose outcome is still to tell
    QString m_waitingCause; // a signal's end that waits for the hold to end
    bool m_quitAsked = false;
};
