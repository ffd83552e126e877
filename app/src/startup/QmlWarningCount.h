#pragma once

// The QML warnings of a run, which fail a self-test scenario. The view
// engine reports most of them itself; a few reach the message log past it:
// a script error in a handler whose object is on its way out, a binding
// loop found in a layout pass, the warnings of another engine. Those are
// counted as they are printed, by what they say ("TypeError",
// "ReferenceError", "Binding loop detected"), and a warning the engine
// reported is never counted twice. So is Qt's warning of a signal connected
// or dropped with no object at one end (a view or controller let go while
// something still held it), which standard error must never show.

#include <QString>
#include <QStringList>
#include <QtGlobal>

class QmlWarningCount
{
public:
    // Counts into `count` from now on, passing every message on to the
    // handler installed before. One at a time.
    explicit QmlWarningCount(int &count);
    ~QmlWarningCount();
    QmlWarningCount(const QmlWarningCount &) = delete;
    QmlWarningCount &operator=(const QmlWarningCount &) = delete;

    // Warnings the view engine reported: each counted and printed once,
    // with the "QML: " prefix.
    void engineWarnings(const QStringList &texts);

    // A message that tells of a fault in a view's script or bindings.
    static bool isQmlError(const QString &message);
    // Qt's warning of a connect or disconnect given no object.
    static bool isConnectionFault(const QString &message);

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message);

    int &m_count;
    QtMessageHandler m_previous = nullptr;
    // What the engine reported last; it prints the same texts to the log.
    QStringList m_reported;
};
