#pragma once

// Fixture files of the definition tests, and definitions parsed from text.

#include "TestSupport.h"

#include "ini/IniParser.h"

#include <QFile>
#include <QTemporaryDir>

inline QString fixture(const char *name)
{
    return fixturePath(QString::fromUtf8(name));
}

// The definition in text, written to a file in dir and parsed from there; an
// empty definition when the file cannot be written.
inline vl::ini::IniFile parseText(const QTemporaryDir &dir, const QByteArray &text)
{
    const QString path = dir.filePath(QStringLiteral("text.ini"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    file.write(text);
    file.close();
    vl::ini::IniParser parser;
    return parser.parse(path);
}
