#include "base/FileIo.h"

#include <QFile>
#include <QSaveFile>
#include <QUrl>

namespace vl {

FileReadResult readFileLimited(const QString &path, qint64 limit)
{
    FileReadResult result;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.error = QStringLiteral("Cannot open %1: %2").arg(path, file.errorString());
        return result;
    }
    const qint64 size = file.size();
    if (size > limit) {
        result.error = QStringLiteral("%1 is too large (%2 bytes; the limit is %3 bytes).")
                           .arg(path).arg(size).arg(limit);
        return result;
    }
    // Read what the file holds plus one byte; a file that grew since its
    // size was taken is read on up to the limit plus one. Sequential files
    // (pipes) report no size: read up to the limit plus one at once.
    const qint64 expected = file.isSequential() ? limit : size;
    result.bytes = file.read(expected + 1);
    if (!file.isSequential() && result.bytes.size() > expected && result.bytes.size() <= limit)
        result.bytes += file.read(limit + 1 - result.bytes.size());
    if (result.bytes.size() > limit) {
        result.bytes.clear();
        result.error = QStringLiteral("%1 is too large (the limit is %2 bytes).").arg(path).arg(limit);
        return result;
    }
    if (file.error() != QFileDevice::NoError) {
        result.bytes.clear();
        result.error = QStringLiteral("Cannot read %1: %2").arg(path, file.errorString());
        return result;
    }
    result.ok = true;
    return result;
}

bool writeFileAtomically(const QString &path, const QByteArray &bytes, QString *error)
{
    SaveFileWriter file(path);
    if (!file.open(error))
        return false;
    file.write(bytes);
    return file.commit(error);
}

bool SaveFileWriter::open(QString *error)
{
    if (m_file.open(QIODevice::WriteOnly))
        return true;
    m_failed = true;
    if (error)
        *error = m_file.errorString();
    return false;
}

bool SaveFileWriter::write(QByteArrayView bytes)
{
    if (!m_failed && m_file.write(bytes.data(), bytes.size()) != bytes.size())
        m_failed = true;
    return !m_failed;
}

bool SaveFileWriter::commit(QString *error)
{
    if (m_failed) {
        m_file.cancelWriting();
        if (error)
            *error = m_file.errorString();
        return false;
    }
    // Data still buffered is written by flush; a failure there must not be
    // committed as a complete file.
    if (!m_file.flush()) {
        if (error)
            *error = m_file.errorString();
        m_file.cancelWriting();
        return false;
    }
    if (m_file.commit())
        return true;
    if (error)
        *error = m_file.errorString();
    return false;
}

QString localPathOf(const QString &pathOrUrl)
{
    if (pathOrUrl.startsWith(QLatin1String("file:")))
        return QUrl(pathOrUrl, QUrl::TolerantMode).toLocalFile();
    return pathOrUrl;
}

} // namespace vl
