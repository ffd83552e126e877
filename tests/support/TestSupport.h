#pragma once

// Helpers every area's tests may use: fixture files, exact number
// comparison and the text of a thrown exception.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cmath>
#include <exception>

inline QString fixturePath(const QString &name)
{
    return QStringLiteral(VL_FIXTURE_DIR "/") + name;
}

// The whole fixture file; a missing fixture ends the test program.
inline QByteArray readFixture(const QString &name)
{
    QFile file(fixturePath(name));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return file.readAll();
}

// Exact comparison that tells NaN and the sign of zero apart.
inline bool sameNumber(double a, double b)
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
