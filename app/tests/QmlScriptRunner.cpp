/*
 * Wraps a script library in a small QML object and calls its functions through Qt's meta-object
 * system. json() and call() both go through invoke(), which starts the matching host function and
 * returns a map with a value, an error or both. Warnings from the engine gather in m_errors and
 * become part of the answer's error, so a value is used only after the error key was checked. A
 * library that fails to load is reported along the same path.
 */
#include "QmlScriptRunner.h"

#include <QJSValue>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlError>
#include <QTest>

namespace {

// The object that holds the library and makes the calls. Every answer is an
// object with either "value" or "error". A non-finite number travels through
// JSON text as {"$number": "NaN"} and is written back as the bare word.
const char *const kHost = R"qml(
import QtQml
import "@SCRIPT@" as Library

QtObject {
    function adapt(argument) {
        return (@ADAPTER@)(argument)
    }

    function failure(error) {
        let text = String(error)
        if (error && error.lineNumber)
            text += " (" + error.fileName + ":" + error.lineNumber + ")"
        return { error: text }
    }

    function invoke(name, args) {
        const f = Library[name]
        if (typeof f !== "function")
            return { error: "the library has no function " + name }
        try {
            return { value: f.apply(null, Array.from(args).map(adapt)) }
        } catch (e) {
            return failure(e)
        }
    }

    function isNumberMark(value) {
        return value !== null && typeof value === "object" && !Array.isArray(value)
            && Object.keys(value).length === 1 && typeof value.$number === "string"
    }

    function revive(value) {
        if (isNumberMark(value))
            return Number(value.$number)
        if (value !== null && typeof value === "object") {
            for (const key of Object.keys(value))
                value[key] = revive(value[key])
        }
        return value
    }

    function parseJson(text) {
        const marked = String(text).replace(/"(?:[^"\\]|\\.)*"|-?Infinity|NaN/g,
                                            m => m[0] === '"' ? m : '{"$number":"' + m + '"}')
        return revive(JSON.parse(marked))
    }

    function toJson(value) {
        const text = JSON.stringify(value, (key, v) => typeof v === "number" && !isFinite(v) ? { $number: String(v) } : v)
        return text === undefined ? "null" : text.replace(/\{"\$number":"(-?Infinity|NaN)"\}/g, "$1")
    }

    function callJson(name, text) {
        let args
        try {
            args = parseJson(text)
        } catch (e) {
            return failure(e)
        }
        if (!Array.isArray(args))
            return { error: "the arguments are no JSON array: " + text }
        const r = invoke(name, args)
        return "error" in r ? r : { value: toJson(r.value) }
    }

    function callVariant(name, args) {
        return invoke(name, args)
    }
}
)qml";

// A JavaScript object may come back wrapped in a QJSValue; unwrapped, it is the map invoke()
// reads.
QVariant plain(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<QJSValue>())
        return value.value<QJSValue>().toVariant();
    return value;
}

} // namespace

QmlScriptRunner::QmlScriptRunner(QQmlEngine &engine, const QString &script, const QString &argumentAdapter)
    : m_engine(engine)
{
    // The adapter is pasted in as a function expression and called, so an empty text would not
    // parse; the identity function takes its place.
    const QString adapter = argumentAdapter.isEmpty() ? QStringLiteral("argument => argument") : argumentAdapter;
    const QString qml = QString::fromUtf8(kHost)
                            .replace(QLatin1String("@SCRIPT@"), script)
                            .replace(QLatin1String("@ADAPTER@"), adapter);
    QQmlComponent component(&m_engine);
    // The URL serves as the base for relative imports, so dialogs/DialogMath.js is looked up in
    // the module's qml folder.
    component.setData(qml.toUtf8(), QUrl(QStringLiteral("qrc:/qt/qml/Velmora/App/qml/QmlScriptRunner.qml")));
    if (component.isReady())
        m_host.reset(component.create());
    // Also covers a component that compiled but could not be created.
    if (!m_host) {
        for (const QQmlError &error : component.errors())
            m_errors << error.toString();
        return;
    }
    // Whatever the engine warns of while the runner lives fails its calls.
    QObject::connect(&m_engine, &QQmlEngine::warnings, m_host.get(), [this](const QList<QQmlError> &list) {
        // The list is not emptied between calls, so one warning fails every later call of this
        // runner too.
        for (const QQmlError &warning : list)
            m_errors << warning.toString();
    });
}

// Defined here, where QObject is a complete type, as the unique_ptr needs for deleting it.
QmlScriptRunner::~QmlScriptRunner() = default;

QString QmlScriptRunner::json(const QString &function, const QString &arguments)
{
    // The host's parser matches strings before bare words, so a quoted "NaN" stays text while a
    // bare NaN becomes a number. A function that returns nothing gives null.
    const QVariantMap answer = invoke("callJson", function, arguments);
    if (const auto error = answer.find(QStringLiteral("error")); error != answer.end())
        return QStringLiteral("<failed: %1>").arg(error->toString());
    return answer.value(QStringLiteral("value")).toString();
}

QVariant QmlScriptRunner::call(const QString &function, const QVariantList &arguments)
{
    const QVariantMap answer = invoke("callVariant", function, QVariant(arguments));
    if (const auto error = answer.find(QStringLiteral("error")); error != answer.end()) {
        // qFail() marks the test as failed but does not leave it: the caller runs on with an
        // invalid QVariant.
        QTest::qFail(qPrintable(QStringLiteral("%1: %2").arg(function, error->toString())), __FILE__, __LINE__);
        return {};
    }
    return answer.value(QStringLiteral("value"));
}

void QmlScriptRunner::addRowColumns()
{
    QTest::addColumn<QString>("function");
    QTest::addColumn<QString>("arguments");
    QTest::addColumn<QString>("expected");
}

void QmlScriptRunner::compareRow()
{
    QFETCH(QString, function);
    QFETCH(QString, arguments);
    QFETCH(QString, expected);
    // Compares text, so spacing and key order count: the script side writes {"a":1} with no
    // blanks.
    QCOMPARE(json(function, arguments), expected);
}

QVariantMap QmlScriptRunner::invoke(const char *method, const QVariant &function, const QVariant &arguments)
{
    if (!m_host)
        return {{QStringLiteral("error"), QStringLiteral("the library did not load: %1").arg(errors())}};
    QVariant result;
    // Untyped QML functions take and return QVariant, so every argument must be passed as one for
    // the lookup to match.
    if (!QMetaObject::invokeMethod(m_host.get(), method, Q_RETURN_ARG(QVariant, result), Q_ARG(QVariant, function),
                                   Q_ARG(QVariant, arguments)))
        return {{QStringLiteral("error"), QStringLiteral("the runner cannot be called")}};
    QVariantMap answer = plain(result).toMap();
    if (!m_errors.isEmpty()) {
        const QString thrown = answer.value(QStringLiteral("error")).toString();
        // An error is added even when the call returned a value; the script's own text comes
        // first.
        answer.insert(QStringLiteral("error"), thrown.isEmpty() ? errors() : thrown + QLatin1Char('\n') + errors());
    }
    return answer;
}
