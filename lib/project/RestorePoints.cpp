#include "project/RestorePoints.h"

#include "project/AppSettings.h"
#include "project/ProjectManager.h"
#include "project/ProjectPaths.h"

#include "base/FileIo.h"
#include "tune/EarlierValues.h"
#include "tune/MsqWriter.h"

#include <QDir>
#include <QHashFunctions>
#include <QLocale>

#include <algorithm>

namespace vl::project {
namespace {

const QString kTimeFormat = QStringLiteral("yyyy-MM-dd_HH.mm.ss");

QString decodeLineBreaks(QString text)
{
    text.replace(QStringLiteral("&#13;&#10;"), QStringLiteral("\r\n"));
    text.replace(QStringLiteral("&#10;"), QStringLiteral("\n"));
    text.replace(QStringLiteral("&#13;"), QStringLiteral("\r"));
    return text;
}

// Reason and notes from a tune comment of the restore-point form.
void splitComment(const QString &comment, QString &reason, QString &notes)
{
    static const QString prefix = QStringLiteral("<html>Restore Point:");
    if (!comment.startsWith(prefix))
        return;
    const qsizetype p = comment.indexOf(QStringLiteral(" - "));
    if (p <= 0)
        return;
    reason = comment.mid(prefix.size(), p - prefix.size()).trimmed();
    const qsizetype q = comment.indexOf(QStringLiteral("<br>"), p);
    if (q > 0)
        notes = decodeLineBreaks(comment.mid(q + 4));
}

} // namespace

RestorePointService::RestorePointService(ProjectManager &projectManager, AppSettingsService &settings)
    : clock([] { return QDateTime::currentDateTime(); }), m_projectManager(projectManager), m_settings(settings)
{
}

QString RestorePointService::folder() const
{
    if (m_projectManager.projectPath.isEmpty())
        return {};
    const QString path = QFileInfo(m_projectManager.projectPath).absoluteDir().filePath(QStringLiteral("restorepoints"));
    QDir().mkpath(path);
    return path;
}

QString RestorePointService::writableFolder() const
{
    const QString path = folder();
    return path.isEmpty() || QFileInfo(path).isSymLink() ? QString() : path;
}

QDateTime RestorePointService::timestampOf(const QFileInfo &file)
{
    const QString base = file.completeBaseName();
    const qsizetype i = base.lastIndexOf(u'_');
    if (i > 10) {
        QDateTime named = QDateTime::fromString(base.mid(i - 10), kTimeFormat);
        if (named.isValid())
            return named;
    }
    const QDateTime born = file.birthTime();
    return born.isValid() ? born : file.lastModified();
}

QString RestorePointService::stateKey(const QString &folderPath) const
{
    size_t h = 0;
    for (const auto &[key, value] : m_projectManager.tune->fields) {
        h = qHashMulti(0, h, value.name, value.scalarValue.value_or(0.0), value.bitsRawValue.value_or(0),
                       value.stringValue.value_or(QString()), value.enumValue.value_or(QString()));
        if (value.arrayValues) {
            for (double x : *value.arrayValues)
                h = qHashMulti(0, h, x);
        }
    }
    return folderPath + u':' + QString::number(quint64(h));
}

bool RestorePointService::create(const QString &reason)
{
    if (!m_projectManager.project || !m_projectManager.tune || !m_projectManager.definition)
        return false;
    const QString folderPath = writableFolder();
    if (folderPath.isEmpty())
        return false;
    QString key;
    if (m_settings.settings.RestorePointSkipNoChanges) {
        key = stateKey(folderPath);
        if (key == m_lastStateKey)
            return false;
    }
    try {
        QDateTime t = clock();
        // A project name never forms a path outside the folder.
        const QString stem = folderPath + u'/' + sanitizeFileName(m_projectManager.project->name) + u'_';
        QString path = stem + t.toString(kTimeFormat) + QStringLiteral(".msq");
        while (QFileInfo::exists(path) || QFileInfo(path).isSymLink()) {
            t = t.addSecs(1);
            path = stem + t.toString(kTimeFormat) + QStringLiteral(".msq");
        }
        tune::MsqBibliography bibliography;
        bibliography.author = QStringLiteral("Velmora");
        bibliography.writeDate = QLocale::c().toString(t, QStringLiteral("ddd MMM dd HH:mm:ss yyyy"));
        bibliography.tuneComment = QStringLiteral("<html>Restore Point: ") + reason + QStringLiteral(" - <br>")
                                   + m_projectManager.project->tuneComments;
        const QByteArray text = tune::writeMsq(*m_projectManager.definition, *m_projectManager.tune, bibliography);
        if (!writeFileAtomically(path, text))
            return false;
    } catch (const std::exception &) {
        return false;
    }
    // Only a restore point that exists counts as the last one: a failed
    // write does not make the next attempt a skip.
    if (!key.isEmpty())
        m_lastStateKey = key;
    prune();
    return true;
}

QFileInfoList RestorePointService::sortedFiles(const QString &folderPath) const
{
    QFileInfoList files = QDir(folderPath).entryInfoList({QStringLiteral("*.msq")}, QDir::Files);
    std::vector<std::pair<QDateTime, QFileInfo>> keyed;
    keyed.reserve(size_t(files.size()));
    for (const QFileInfo &file : files)
        keyed.emplace_back(timestampOf(file), file);
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    files.clear();
    for (auto &[time, file] : keyed)
        files.append(file);
    return files;
}

std::vector<RestorePointInfo> RestorePointService::list() const
{
    std::vector<RestorePointInfo> result;
    if (m_projectManager.projectPath.isEmpty())
        return result;
    const QString folderPath = folder();
    if (folderPath.isEmpty() || !QFileInfo(folderPath).isDir())
        return result;
    const QString projectName = m_projectManager.project ? m_projectManager.project->name : QString();
    for (const QFileInfo &file : sortedFiles(folderPath)) {
        try {
            const tune::MsqDocument document = tune::readMsqFile(file.absoluteFilePath());
            RestorePointInfo info;
            info.filePath = file.absoluteFilePath();
            info.fileName = file.fileName();
            info.projectName = projectName;
            info.timestamp = timestampOf(file);
            info.signature = document.signature;
            splitComment(document.tuneComment, info.reason, info.notes);
            result.push_back(std::move(info));
        } catch (const std::exception &) {
            // Not a readable MSQ file: not a restore point.
        }
    }
    return result;
}

std::optional<tune::MsqDocument> RestorePointService::load(const QString &filePath) const
{
    if (!QFileInfo::exists(filePath) || !m_projectManager.definition)
        return std::nullopt;
    try {
        return tune::readMsqFile(filePath, *m_projectManager.definition, m_projectManager.tune.get());
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

bool RestorePointService::remove(const QString &filePath) const
{
    const QString folderPath = writableFolder();
    if (folderPath.isEmpty() || !isInsideFolder(filePath, folderPath) || !QFileInfo(filePath).isFile())
        return false;
    return QFile::remove(QFileInfo(filePath).canonicalFilePath());
}

void RestorePointService::prune() const
{
    const QString folderPath = writableFolder();
    if (folderPath.isEmpty() || !QFileInfo(folderPath).isDir())
        return;
    const qint32 keep = m_settings.settings.RestorePointMaxCount;
    if (keep < 0)
        return; // an unreadable limit removes nothing
    const QFileInfoList files = sortedFiles(folderPath);
    for (qsizetype i = keep; i < files.size(); ++i)
        QFile::remove(files[i].absoluteFilePath());
}

} // namespace vl::project
