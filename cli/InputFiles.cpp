/*
 * Checks, parses and reads input files for the commands, and turns each failure into a reported
 * error and a false result. The functions do not call each other: one only tests for existence,
 * one runs the definition parser, and one reads raw bytes up to a limit.
 */
#include "InputFiles.h"

#include "DumpOutput.h"

#include "ini/IniParser.h"

#include <QFileInfo>

#include <cstdio>

namespace vl::cli {

bool requireFile(const QString &path)
{
    if (QFileInfo::exists(path))
        return true;
    reportError(QStringLiteral("no such file: ") + path);
    return false;
}

bool loadDefinition(const QString &path, ini::IniFile &definition)
{
    ini::IniParser parser;
    // The caller's definition is replaced before the error is checked, so its earlier content is
    // gone even when false is returned.
    definition = parser.parse(path);
    // How the text was read, where that is not what the file seems to hold.
    if (const QString note = parser.textNote(); !note.isEmpty())
        std::fprintf(stderr, "Note: %s\n", note.toUtf8().constData());
    if (parser.readError().isEmpty())
        return true;
    reportError(parser.readError());
    return false;
}

bool readInputFile(const QString &path, QByteArray &bytes, qint64 limit)
{
    FileReadResult read = readFileLimited(path, limit);
    if (read.ok) {
        // The caller's bytes change only on success.
        bytes = std::move(read.bytes);
        return true;
    }
    // A file that cannot be opened gets a message with its path; any other refusal passes on the
    // reader's own text.
    reportError(read.refusal == FileRefusal::CannotOpen ? QStringLiteral("cannot read ") + path : read.error);
    return false;
}

} // namespace vl::cli
