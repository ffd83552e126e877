#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cmath>

inline QByteArray readFixture(const QString &name)
{
    QFile file(QStringLiteral(VL_FIXTURE_DIR "/") + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return file.readAll();
}

inline QString fixturePath(const QString &name)
{
    return QStringLiteral(VL_FIXTURE_DIR "/") + name;
}

// Equal as doubles, NaN equal to NaN and the sign of zero compared.
inline bool sameDouble(double a, double b)
{
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) && std::isnan(b);
    return a == b && std::signbit(a) == std::signbit(b);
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
