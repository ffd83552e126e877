// What the end of a run told (what a quit kept aside, or that a signal, the
// session's end or the display gone ended the program) is told again at
// the next start, where the user looks: the standard error of the run that
// ended is seldom seen.

#include "appcontroller/AppController.h"

#include "base/FileIo.h"

#include <QDir>
#include <QFile>

namespace {

constexpr qint64 kNoteLimit = 64 * 1024;

QString notePath(const QString &dataDir)
{
    return QDir(dataDir).filePath(QStringLiteral("last-end.txt"));
}

} // namespace

// A note not yet shown (another run that ended before this one was
// started again) stays, the new one after it.
void AppController::keepForNextStart(const QString &note)
{
    if (!QDir().mkpath(m_dataDir))
        return;
    const QString path = notePath(m_dataDir);
    QString text;
    if (QFile::exists(path)) {
        const vl::TextReadResult earlier = vl::readUtf8FileLimited(path, kNoteLimit);
        if (!earlier.ok)
            return; // not ours to write over
        text = earlier.text.trimmed() + QLatin1Char('\n');
        if (text.split(QLatin1Char('\n')).contains(note))
            return; // the same end told twice (the session's end, then its quit)
    }
    text += note + QLatin1Char('\n');
    vl::writeFileAtomically(path, text.toUtf8());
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
