#pragma once

// Calls the functions of one of the views' script libraries (a `.pragma
// library` script of the module) from a test, without drawing anything.
//
// Two ways in:
// - json(): arguments and result as JSON text, for table-driven rows. The
//   text may hold the bare numbers NaN, Infinity and -Infinity, which pass
//   to the function and come back as such (plain JSON would turn them into
//   null). Keys of a returned object keep the order the script gave them.
// - call(): arguments and result as QVariant, NaN and infinities included.
//
// A call that throws, names no function of the library, or makes the engine
// warn does not pass silently: json() answers "<failed: …>" with the
// script's error text, so that the row's comparison fails showing it, and
// call() fails the running test with that text.
//
// The runner lives on the engine of the test's view fixture and must not
// outlive it.

#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

class QObject;
class QQmlEngine;

class QmlScriptRunner
{
public:
    // `script` is the library's URL, absolute (qrc:, file:) or relative to
    // the module's qml folder ("dialogs/DialogMath.js", "datalog/LiveGraphs.js").
    // `argumentAdapter`, where given, is a JavaScript function expression
    // every argument passes through before the call: it lets plain JSON in
    // a row stand for a callback the function expects.
    QmlScriptRunner(QQmlEngine &engine, const QString &script, const QString &argumentAdapter = {});
    ~QmlScriptRunner();
    QmlScriptRunner(const QmlScriptRunner &) = delete;
    QmlScriptRunner &operator=(const QmlScriptRunner &) = delete;

    // Whether the library loaded; errors() tells why not.
    bool ready() const { return m_host != nullptr; }
    QString errors() const { return m_errors.join(QLatin1Char('\n')); }

    QString json(const QString &function, const QString &arguments);
    QVariant call(const QString &function, const QVariantList &arguments = {});

    // The columns of a table of calls: "function", "arguments" (a JSON array)
    // and "expected" (the JSON text of the result).
    static void addRowColumns();
    // Calls the current row's function and compares the result with it.
    void compareRow();

private:
    QVariantMap invoke(const char *method, const QVariant &function, const QVariant &arguments);

    QQmlEngine &m_engine;
    std::unique_ptr<QObject> m_host;
    QStringList m_errors;
};
