#pragma once

// Output helpers shared by every dump command.

#include "base/FileIo.h"
#include "base/JsonValue.h"

#include <QByteArray>
#include <QString>

namespace vl::cli {

// Writes the document and one line feed through a save-file. Returns 0, or
// 2 after "ERROR: cannot write <path>" on standard error; the file is then
// complete or absent.
int writeJsonFile(const json::JsonValue &document, const QString &path);

// Writes bytes the same way; returns 0 or 2 with the same message.
int writeOutputFile(const QByteArray &bytes, const QString &path);

// Output too large to hold whole, written to its file while it is
// produced: the same complete-or-absent file as writeOutputFile, with no
// more than about a megabyte of text held at a time. A stream dropped
// before finish (after an error) leaves nothing at the path.
class OutputFileStream
{
public:
    explicit OutputFileStream(const QString &path);

    // The text not yet written; append to it, then call flush().
    QByteArray &text() { return m_text; }
    // Moves the text written so far to the file once there is enough of it.
    void flush();
    // Writes the rest and puts the file in place. Returns 0, or 2 after
    // "ERROR: cannot write <path>".
    int finish();
    // The file could not be created or a write failed: finish will report
    // it, and nothing more needs to be made.
    bool failed() const { return m_failed; }

private:
    QString m_path;
    SaveFileWriter m_file;
    QByteArray m_text;
    bool m_failed = false;
};

// A JSON document written the same way: the same text and the same
// complete-or-absent file as writeJsonFile.
class JsonFileStream
{
public:
    explicit JsonFileStream(const QString &path) : m_out(path), m_json(m_out.text()) {}

    // Writes into the text; call flush() between members.
    json::JsonStreamWriter &json() { return m_json; }
    void flush() { m_out.flush(); }
    // Writes the rest and one line feed and puts the file in place. Returns
    // 0, or 2 after "ERROR: cannot write <path>".
    int finish()
    {
        m_out.text().append('\n');
        return m_out.finish();
    }

private:
    OutputFileStream m_out;
    json::JsonStreamWriter m_json;
};

// "0x" and eight upper-case hexadecimal digits.
QString hex32(quint32 value);

// A CSV cell: quoted (quotes doubled) when it holds a comma, a quote or a line feed.
QByteArray csvField(const QString &text);

// "ERROR: <message>" on standard error; returns 2.
int reportError(const QString &message);

} // namespace vl::cli
