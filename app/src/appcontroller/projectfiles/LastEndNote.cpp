// What the end of a run told (what a quit kept aside, or that a signal, the
// session's end or the display gone ended the program) is told again at
// the next start, where the user looks: the standard error of the run that
// ended is seldom seen.

#include "appcontroller/AppController.h"

#include "base/FileIo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace {

constexpr qint64 kNoteLimit = 64 * 1024;

QString notePath(const QString &dataDir)
{
    return QDir(dataDir).filePath(QStringLiteral("last-end.txt"));
}

// Where the note cannot be kept, the standard error (the one place left)
// says so with its words.
void tellNotKeptForNextStart(const QString &path, const QString &reason, const QString &note)
{
    std::fprintf(stderr, "Velmora: what the next start would tell could not be kept in %s (%s): %s\n",
                 path.toLocal8Bit().constData(), reason.toLocal8Bit().constData(), note.toLocal8Bit().constData());
    std::fflush(stderr);
}

} // namespace

// A note not yet shown (another run that ended before this one was
// started again) stays, the new one after it.
void AppController::keepForNextStart(const QString &note)
{
    const QString path = notePath(m_dataDir);
    if (!QDir().mkpath(m_dataDir)) {
        tellNotKeptForNextStart(path, QStringLiteral("the data folder %1 cannot be made").arg(m_dataDir), note);
        return;
    }
    QString text;
    if (QFileInfo::exists(path) || QFileInfo(path).isSymLink()) {
        const vl::TextReadResult earlier = vl::readUtf8FileLimited(path, kNoteLimit);
        if (!earlier.ok) {
            // Not ours to write over.
            tellNotKeptForNextStart(path, earlier.error, note);
            return;
        }
        text = earlier.text.trimmed() + QLatin1Char('\n');
        if (text.split(QLatin1Char('\n')).contains(note))
            return; // the same end told twice (the session's end, then its quit)
    }
    text += note + QLatin1Char('\n');
    QString error;
    if (!vl::writeFileAtomically(path, text.toUtf8(), &error))
        tellNotKeptForNextStart(path, error, note);
}

void AppController::takeLastEndNote()
{
    const QString path = notePath(m_dataDir);
    if (!QFile::exists(path))
        return;
    const vl::TextReadResult note = vl::readUtf8FileLimited(path, kNoteLimit);
    if (note.ok)
        m_lastEndNote = note.text.trimmed();
    QFile::remove(path);
}
