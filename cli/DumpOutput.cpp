/*
 * Puts finished text into files and turns failures into the exit code 2. Small documents are built
 * whole and written in one step, while OutputFileStream gathers text in a buffer that flush hands
 * to the writer in chunks and finish commits. A stream's file appears only through finish, which
 * also reports any earlier failure.
 */
#include "DumpOutput.h"

#include "base/FileIo.h"

#include <cstdio>

namespace vl::cli {

int reportError(const QString &message)
{
    std::fprintf(stderr, "ERROR: %s\n", message.toLocal8Bit().constData());
    return 2;
}

int writeOutputFile(const QByteArray &bytes, const QString &path)
{
    QString error;
    if (!writeFileAtomically(path, bytes, &error))
        return reportError(QStringLiteral("cannot write %1: %2").arg(path, error));
    return 0;
}

int writeJsonFile(const json::JsonValue &document, const QString &path)
{
    QByteArray text;
    try {
        // Serialising comes before any file work, so a document that fails here leaves the path
        // untouched.
        text = json::toJson(document);
    } catch (const std::exception &error) {
        return reportError(QString::fromUtf8(error.what()));
    }
    text.append('\n');
    return writeOutputFile(text, path);
}

namespace {
constexpr qsizetype kStreamChunk = 1 << 20;
} // namespace

OutputFileStream::OutputFileStream(const QString &path) : m_path(path), m_file(path)
{
    m_failed = !m_file.open();
    // The extra quarter lets a record overrun the chunk size before the flush without a
    // reallocation.
    m_text.reserve(kStreamChunk + kStreamChunk / 4);
}

void OutputFileStream::flush()
{
    if (m_text.size() < kStreamChunk)
        return;
    // The write stands first so that it is still tried after an earlier failure, which the second
    // operand keeps.
    m_failed = !m_file.write(m_text) || m_failed;
    // Unlike clear, this keeps the reserved memory for the next chunk.
    m_text.resize(0);
}

int OutputFileStream::finish()
{
    m_file.write(m_text);
    m_text.clear();
    // The writer has failed whenever this stream did, and says why.
    QString error;
    if (!m_file.commit(&error))
        return reportError(QStringLiteral("cannot write %1: %2").arg(m_path, error));
    return 0;
}

QString hex32(quint32 value)
{
    // Only the digits are upper-cased, so the prefix keeps its small x: 255 gives 0x000000FF.
    return QStringLiteral("0x") + QStringLiteral("%1").arg(value, 8, 16, QLatin1Char('0')).toUpper();
}

QByteArray csvField(const QString &text)
{
    QByteArray utf8 = text.toUtf8();
    if (!text.contains(u',') && !text.contains(u'"') && !text.contains(u'\n'))
        return utf8;
    utf8.replace("\"", "\"\"");
    return '"' + utf8 + '"';
}

} // namespace vl::cli
