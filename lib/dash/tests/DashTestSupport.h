#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

inline QByteArray readFixture(const QString &name)
{
    QFile file(QStringLiteral(VL_FIXTURE_DIR "/") + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return file.readAll();
}

// The text of a std::exception thrown by the call, empty when none.
template <typename Call>
QString thrownText(Call &&call)
{
    try {
        call();
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    }
    return {};
}
