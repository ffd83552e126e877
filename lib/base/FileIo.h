#pragma once

// Whole-file reads with a size limit and whole-file writes that commit by
// rename, so a reader never sees half a file and a failed write leaves the
// old file in place.

#include "base/RegularFile.h"
#include "base/UnfinishedFiles.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QFile>
#include <QString>

namespace vl {

// Default limit for files the program reads whole.
inline constexpr qint64 kDefaultReadLimit = 64LL * 1024 * 1024;

struct FileReadResult {
    bool ok = false;
    QByteArray bytes;
    QString error; // a sentence naming the path when ok is false
    QString reason; // the same without the path (RegularFile.h refusalReason)
    FileRefusal refusal = FileRefusal::None; // why, when ok is false
};

// Reads the whole file without ever waiting (see RegularFile.h); refuses
// anything but a regular file, and files larger than the limit.
FileReadResult readFileLimited(const QString &path, qint64 limit = kDefaultReadLimit);

struct TextReadResult {
    bool ok = false;
    QString text;
    QString error; // why the file does not read when ok is false
};

// Reads the whole file as UTF-8 text within the limit. A file that is not
// UTF-8 text, or holds a NUL, does not read ("it is not UTF-8 text"): the
// text it would give, written back, would change the file.
TextReadResult readUtf8FileLimited(const QString &path, qint64 limit);

// Writes the bytes through a save-file; false (with a reason) when the file
// could not be written completely, is a symbolic link (never written
// through), a folder, a device, a pipe or a socket (never replaced), or is
// held (UnreadableFile.h). The old file is then unchanged. The reason is
// the system's own where the system refused (its text for the error
// number, "No space left on device"); the save-file's own refusals say
// what stands at the path ("it is a symbolic link"). A file replaced keeps
// its owner, group, permissions, access control list and extended
// attributes as far as the system lets it; what it could not keep goes to
// notKept (SaveFileWriter::notKept), which is emptied otherwise.
bool writeFileAtomically(const QString &path, const QByteArray &bytes, QString *error = nullptr,
                         QString *notKept = nullptr);

// For the user, after a save that could not keep all the replaced file
// carried: "<path> was saved without keeping <notKept>." (notKept as
// writeFileAtomically gives it); empty when notKept is.
QString savedWithoutKeeping(const QString &path, const QString &notKept);

// The program's own settings files (settings.json and the like in the data
// folder) may be links the user made into a folder of their own: the file
// such a link leads to, through every link of a chain; the path itself
// when it is no link (or a loop of links).
QString settingsFileTarget(const QString &path);
// Writes a settings file to the file its link leads to, the link kept.
// The link is resolved once, before the write; the write itself follows
// no link (a link put in the target's place meanwhile is replaced). A link
// is followed only to a regular file or to none: one that leads to a
// device (a link to /dev/null keeps a program from storing the file), a
// pipe, a socket or a folder is refused and what it leads to stays. A file
// made read-only is refused and left as it is ("it is read-only and was
// left as it is"), and so is a path held since it could not be read.
bool writeSettingsFileAtomically(const QString &path, const QByteArray &bytes, QString *error = nullptr,
                                 QString *notKept = nullptr);
// Why writeSettingsFileAtomically would refuse the settings file at path
// before writing a byte (held, read-only, or no regular file where its link
// leads); empty when it would write. A settings file written by another
// writer (QSettings, which would replace such a file) asks it first.
QString settingsFileRefusal(const QString &path);
// Whether a settings file read by another reader (QSettings, which opens
// whatever it finds and would wait on a pipe for a writer, or read a
// device without end) may be opened: nothing is there, or a regular file
// is, through its links.
bool settingsFileOpens(const QString &path);

// The local path of a text a file dialog delivers: a "file:" URL is
// decoded to its local file, any other text is the path itself.
QString localPathOf(const QString &pathOrUrl);

// The same for a file written in pieces, for output too large to hold
// whole: nothing appears at the path until commit, and a writer dropped
// before it (or whose writes failed) leaves the old file unchanged and no
// temporary file behind; nor does a program ended meanwhile by a signal or
// exit() (UnfinishedFiles.h).
class SaveFileWriter
{
public:
    explicit SaveFileWriter(const QString &path) : m_path(path) {}
    ~SaveFileWriter();
    SaveFileWriter(const SaveFileWriter &) = delete;
    SaveFileWriter &operator=(const SaveFileWriter &) = delete;

    // False (with a reason) when the file cannot be created: also where the
    // path is a symbolic link, which is never written through, or anything
    // but a regular file (a folder, a device, a pipe, a socket), which is
    // never replaced. Only the reasons for a held file and a missing folder
    // name a path.
    bool open(QString *error = nullptr);
    // False once any write has failed; later writes are then ignored.
    bool write(QByteArrayView bytes);
    // Puts what was written on the disk, so that commit only gives it its
    // name: a save of several files meets every failure to write before
    // any of them takes its name. False (with a reason) when the file was
    // not opened or any write failed; commit then fails the same way.
    bool finish(QString *error = nullptr);
    // False (with a reason) when the file was not opened, any write failed
    // or the file could not be put in place. The new file takes the name's
    // place in one step: whatever is there then is replaced, a link too,
    // and nothing is written through a link; a device, pipe or socket put
    // there meanwhile is refused. Just before, the new file is given what
    // the file it replaces carries (FileAttributes.h).
    bool commit(QString *error = nullptr);
    // After a commit that worked: what of the replaced file the new one
    // could not keep, as clauses with the system's reason ("its owner
    // (Operation not permitted)"); empty when it kept everything or
    // replaced nothing.
    const QString &notKept() const { return m_notKept; }
    // Drops what was written: the old file stays as it was.
    void cancel() { discard(); }

private:
    bool openTemporary(QString *refusal);
    void discard();

    QString m_path;
    QString m_temporary; // the new file beside the old one until commit
    UnfinishedFile m_unfinished; // m_temporary, for an end that comes first
    QFile m_file;
    bool m_failed = false;
    bool m_finished = false; // on the disk, waiting for its name
    QString m_refusal; // why open() or a write failed, which commit() repeats
    QString m_notKept;
};

} // namespace vl
