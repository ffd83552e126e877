#pragma once

// A file written piece by piece, for files that grow while something runs
// (a datalog): the pieces go into a new temporary file beside the target,
// and only commit moves it over the target, in one rename. Until then a file
// already at the target path stays as it was. A writer that fails or is
// killed leaves the temporary file behind; it is never removed here, so
// what was written can still be found under temporaryPath().

#include <QByteArray>
#include <QString>
#include <QTemporaryFile>

namespace vl {

class StagedFile
{
public:
    explicit StagedFile(const QString &targetPath);
    StagedFile(const StagedFile &) = delete;
    StagedFile &operator=(const StagedFile &) = delete;

    // Creates the temporary file beside the target; false (with a reason)
    // when it cannot be created.
    bool open(QString *error = nullptr);
    // Writes the bytes through to the temporary file.
    bool append(const QByteArray &bytes, QString *error = nullptr);
    // Closes the temporary file and renames it over the target.
    bool commit(QString *error = nullptr);

    const QString &targetPath() const { return m_target; }
    // Empty until open succeeds.
    QString temporaryPath() const { return m_file.fileName(); }

private:
    QString m_target;
    QTemporaryFile m_file;
};

} // namespace vl
