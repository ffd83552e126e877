// The recent-projects list "recent_projects.txt" in the data directory: one
// "name|path|signature" line per project, newest first; at most 10 lines
// are written and 5 existing projects shown.

#include "appcontroller/AppController.h"

#include "base/FileIo.h"
#include "base/UnreadableFile.h"

#include <QDir>
#include <QFileInfo>

#include <variant>

namespace {

constexpr qint64 kRecentFileLimit = 1024 * 1024;
constexpr int kLinesKept = 10;
constexpr int kEntriesShown = 5;

// The lines, or why the file does not read: it cannot be read whole within
// the limit, or is not UTF-8 text (a line would be written back changed).
std::variant<QStringList, QString> readLines(const QString &path)
{
    const vl::TextReadResult file = vl::readUtf8FileLimited(path, kRecentFileLimit);
    if (!file.ok)
        return file.error;
    QStringList lines = file.text.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (QString &line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    }
    return lines;
}

QString ecuLabel(const QString &signature)
{
    const QStringList words = signature.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.isEmpty())
        return {};
    if (words.size() == 1)
        return words.first();
    const QStringList parts = words.at(1).split(QLatin1Char('.'));
    if (parts.size() > 2)
        return words.first() + QStringLiteral(" \u00B7 ") + parts.at(parts.size() - 2);
    return words.first();
}

} // namespace

QString AppController::recentProjectsPath() const
{
    return m_recentProjectsFile.path();
}

// The file is written back whole from these lines: one that does not read
// is set aside first, and the list starts empty.
QStringList AppController::recentProjectLines()
{
    const QString path = recentProjectsPath();
    if (!QFileInfo::exists(path))
        return {};
    std::variant<QStringList, QString> read = readLines(path);
    if (QStringList *lines = std::get_if<QStringList>(&read))
        return std::move(*lines);
    reportSetAside(vl::setAsideUnreadable(path, QStringLiteral("The recent projects list"), std::get<QString>(read),
                                          QStringLiteral("the list starts empty"))
                       .message);
    return {};
}

void AppController::loadRecentProjects()
{
    m_recentProjects.clear();
    for (const QString &line : recentProjectLines()) {
        if (m_recentProjects.size() >= kEntriesShown)
            break;
        const QStringList fields = line.split(QLatin1Char('|'));
        if (fields.size() < 2 || !QFileInfo(fields.at(1)).isFile())
            continue;
        const QString signature = fields.size() > 2 ? fields.at(2) : QString();
        m_recentProjects.append(QVariantMap{
            {QStringLiteral("name"), fields.at(0)},
            {QStringLiteral("path"), fields.at(1)},
            {QStringLiteral("signature"), signature},
            {QStringLiteral("ecu"), ecuLabel(signature)},
            {QStringLiteral("lastModified"),
             QFileInfo(fields.at(1)).lastModified().toString(QStringLiteral("yyyy-MM-dd HH:mm"))},
        });
    }
    emit recentProjectsChanged();
}

void AppController::saveRecentProjects(const QString &path)
{
    if (!hasProject() || path.isEmpty())
        return;
    QStringList lines{QStringLiteral("%1|%2|%3").arg(projectName(), path,
                                                      m_project.definition ? m_project.definition->Signature
                                                                           : QString())};
    for (const QString &line : recentProjectLines()) {
        if (lines.size() >= kLinesKept)
            break;
        const QStringList fields = line.split(QLatin1Char('|'));
        if (fields.size() >= 2 && fields.at(1) != path)
            lines.append(line);
    }
    QDir().mkpath(m_dataDir);
    m_recentProjectsFile.write((lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    loadRecentProjects();
}
