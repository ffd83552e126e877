#include "startup/QmlWarningCount.h"

#include <QCoreApplication>
#include <QThread>

#include <cstdio>

namespace {

QmlWarningCount *active = nullptr;

} // namespace

QmlWarningCount::QmlWarningCount(int &count) : m_count(count)
{
    Q_ASSERT(!active);
    active = this;
    m_previous = qInstallMessageHandler(&QmlWarningCount::handle);
}

QmlWarningCount::~QmlWarningCount()
{
    qInstallMessageHandler(m_previous);
    active = nullptr;
}

void QmlWarningCount::engineWarnings(const QStringList &texts)
{
    m_count += int(texts.size());
    m_reported = texts;
    for (const QString &text : texts)
        std::fprintf(stderr, "QML: %s\n", text.toLocal8Bit().constData());
}

bool QmlWarningCount::isQmlError(const QString &message)
{
    return message.contains(QLatin1String("TypeError:")) || message.contains(QLatin1String("ReferenceError:"))
           || message.contains(QLatin1String("Binding loop detected")) || isConnectionFault(message);
}

bool QmlWarningCount::isConnectionFault(const QString &message)
{
    const bool connection = message.startsWith(QLatin1String("QObject::connect"))
                            || message.startsWith(QLatin1String("QObject::disconnect"));
    return connection && message.contains(QLatin1String("nullptr parameter"));
}

void QmlWarningCount::handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    QmlWarningCount *counter = active;
    // The views' engines run on the GUI thread; the counter is read there.
    const bool onGuiThread = QCoreApplication::instance()
                             && QThread::currentThread() == QCoreApplication::instance()->thread();
    if (counter && onGuiThread && type != QtDebugMsg && type != QtInfoMsg) {
        if (const qsizetype at = counter->m_reported.indexOf(message); at >= 0)
            counter->m_reported.removeAt(at);
        else if (isQmlError(message))
            ++counter->m_count;
    }
    const QtMessageHandler previous = counter ? counter->m_previous : nullptr;
    if (previous)
        previous(type, context, message);
}
