#include "base/StagedFile.h"

#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace vl {
namespace {

// Who may read the finished file: as the file it replaces, else the owner
// may write and everybody read, as for any new file of the program.
QFileDevice::Permissions finishedPermissions(const QString &target)
{
    const QFileInfo existing(target);
    if (existing.exists())
        return existing.permissions();
    return QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser
           | QFileDevice::ReadGroup | QFileDevice::ReadOther;
}

} // namespace

StagedFile::StagedFile(const QString &targetPath)
    : m_target(targetPath), m_file(targetPath + QStringLiteral(".XXXXXX.part"))
{
    m_file.setAutoRemove(false);
}

bool StagedFile::open(QString *error)
{
    if (!m_file.open()) {
        if (error)
            *error = QStringLiteral("Cannot create %1: %2").arg(m_file.fileTemplate(), m_file.errorString());
        return false;
    }
    m_file.setPermissions(finishedPermissions(m_target));
    return true;
}

bool StagedFile::append(const QByteArray &bytes, QString *error)
{
    if (m_file.write(bytes) == bytes.size() && m_file.flush())
        return true;
    if (error)
        *error = QStringLiteral("Cannot write %1: %2").arg(m_file.fileName(), m_file.errorString());
    return false;
}

bool StagedFile::commit(QString *error)
{
    const QString from = m_file.fileName();
    m_file.close();
    // rename(2) replaces the target in one step; a link at the target path
    // is replaced itself, never written through.
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(m_target).constData()) == 0)
        return true;
    if (error)
        *error = QStringLiteral("Cannot rename %1 to %2: %3").arg(from, m_target, QString::fromLocal8Bit(std::strerror(errno)));
    return false;
}

} // namespace vl
