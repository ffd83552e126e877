// The project's datalogs, the package that hands a case to someone else
// (tune, definition, notes, datalogs in one ZIP) and the import of such a
// package as a new project.

#include "appcontroller/AppController.h"

#include "base/RegularFile.h"
#include "base/TemporaryFolder.h"
#include "base/ZipReader.h"
#include "base/ZipWriter.h"
#include "viewdata/SharedPackage.h"

#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>

#include <algorithm>
#include <exception>
#include <limits>
#include <stdexcept>
#include <utility>

namespace {

// Builds a package in one pass and takes one apart in stages. An export writes the tune to a
// scratch file, streams it, the definition, the notes and the chosen datalogs through one
// ZipWriter, and carries a running byte total from helper to helper. An import unpacks and checks
// the whole archive in a temporary folder first; only then is the open project left, the new one
// created, the tune imported and the datalogs copied. Helpers report trouble by throwing, and the
// public methods turn that into a result map or an error signal. The temporary folder has to
// outlive every step that reads from it.
const QString kImportTitle = QStringLiteral("Cannot import shared project");
// Compared with the size the entry declares, before it is unpacked: a definition of exactly
// 16777216 bytes still passes, one byte more is refused.
constexpr qint64 kMaxDefinitionEntry = 16LL * 1024 * 1024;
// The archive may be a little larger than what it unpacks to (headers,
// stored entries).
constexpr qint64 kMaxArchiveSize = sharedpackage::kMaxUnpackedSize + 64LL * 1024 * 1024;

// Carries a message ready to be shown up to the catch in exportForDiscord, which removes the
// half-written archive before it returns the message.
class ExportFailure : public std::runtime_error
{
public:
    explicit ExportFailure(const QString &message) : std::runtime_error(message.toStdString()) {}
};

QString text(const std::exception &error)
{
    // Reverses the toStdString() of the two failure classes, which encodes as UTF-8, so that a
    // path with accented letters in a message comes through unchanged.
    return QString::fromUtf8(error.what());
}

// Has the same "ok" key as the map of a successful export, so a caller tests that first; "path"
// and "size" are absent here.
QVariantMap exportFailure(const QString &message)
{
    return {{QStringLiteral("ok"), false}, {QStringLiteral("error"), message}};
}

// Adds the file at path to the package in pieces. Entries of 4 GiB or more
// would need ZIP64 and are refused before they are read, as is a package
// whose entries add up to that much.
void addPackageFile(vl::ZipWriter &writer, const QString &entry, const QString &path, qint64 &total)
{
    QFile file;
    if (!vl::openRegularFile(file, path, sharedpackage::kMaxZipSize))
        throw ExportFailure(QStringLiteral("Cannot read ") + path);
    // Added before the file is read, so the limit acts on the sum. Two files of three fifths of
    // kMaxZipSize each: the first passes, the second brings the total to six fifths and is refused
    // unread.
    total += file.size();
    if (file.size() >= sharedpackage::kMaxZipSize || total >= sharedpackage::kMaxZipSize)
        throw ExportFailure(QStringLiteral("Could not write the zip archive."));
    try {
        writer.addFile(entry, file);
    } catch (const std::runtime_error &) {
        // A failure of the source and one of the archive both arrive as a runtime_error; the
        // source file's own error state tells which of the two to name.
        if (file.error() != QFileDevice::NoError)
            throw ExportFailure(QStringLiteral("Cannot read ") + path);
        throw ExportFailure(QStringLiteral("Could not write the zip archive."));
    }
}

// The counterpart of addPackageFile for data already in memory. It adds to the same total, and
// with no source file to fail it has only one message.
void addPackageBytes(vl::ZipWriter &writer, const QString &entry, const QByteArray &bytes, qint64 &total)
{
    total += bytes.size();
    if (total >= sharedpackage::kMaxZipSize)
        throw ExportFailure(QStringLiteral("Could not write the zip archive."));
    try {
        writer.addFile(entry, bytes);
    } catch (const std::runtime_error &) {
        throw ExportFailure(QStringLiteral("Could not write the zip archive."));
    }
}

void putOnClipboard(const QString &path)
{
    // The clipboard belongs to the GUI application. Under a plain QCoreApplication, or with no
    // application object at all, the cast gives null and the export goes on without it.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return;
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return;
    auto *data = new QMimeData;
    // The clipboard gets a link to the file, not its bytes, so the package has to stay where it is
    // until it is pasted. setMimeData takes ownership of the object, which is why it is not
    // deleted here.
    data->setUrls({QUrl::fromLocalFile(path)});
    clipboard->setMimeData(data, QClipboard::Clipboard);
}

// Not a ZipError, so one thrown from inside the reading callback in unpack passes that function's
// catch and keeps its detailed reason.
class ImportFailure : public std::runtime_error
{
public:
    explicit ImportFailure(const QString &message) : std::runtime_error(message.toStdString()) {}
};

// Unpacks one entry into folder under the last part of its name, streaming
// it in pieces; the file must take exactly the declared size.
QString unpack(vl::ZipReader &reader, const vl::ZipEntry &entry, const QDir &folder)
{
    // The folder part is dropped: "logs/run1.csv" is written as "run1.csv" directly in the folder.
    const QString path = folder.filePath(entry.name.section(u'/', -1));
    const QString failure = QStringLiteral("Cannot extract ") + entry.name;
    // A file the system would not take says why (a full disk, for one).
    const auto notWritten = [&](const QFile &file) {
        return ImportFailure(QStringLiteral("%1: %2").arg(failure, file.errorString()));
    };
    QFile file(path);
    // Unbuffered: a write the system refuses is refused at once, with why.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        throw notWritten(file);
    qint64 written = 0;
    try {
        reader.read(entry, [&](QByteArrayView piece) {
            // A short write (the disk filling up) is followed by one for
            // the rest, which the system refuses with its reason.
            for (qsizetype done = 0; done < piece.size();) {
                // With a piece of 65536 bytes of which 40000 were taken, the next round writes the
                // remaining 25536 from offset 40000.
                const qint64 put = file.write(piece.data() + done, piece.size() - done);
                // Zero counts as a refusal too; otherwise a device that takes nothing would keep
                // this loop running for good.
                if (put <= 0)
                    throw notWritten(file);
                done += put;
            }
            written += piece.size();
        });
    } catch (const vl::ZipError &) {
        throw ImportFailure(failure);
    }
    file.close();
    // Looked at after close(), because closing can itself fail and sets the error state.
    if (file.error() != QFileDevice::NoError)
        throw notWritten(file);
    if (written != qint64(entry.uncompressedSize))
        throw ImportFailure(failure);
    return path;
}

// What an archive's walk found, unpacked into the temporary folder.
struct UnpackedPackage {
    // Path in the temporary folder, gone when that folder is removed. Empty means that no such
    // entry was met yet, which the check for duplicates relies on; the same holds for the
    // definition.
    QString tune;
    QString definition;
    // The text itself, not a path; empty when the package has no notes.
    QString notes;
    QStringList datalogs;
};

// Takes one .msq and one .ini from the top level, notes.txt, and datalogs directly under logs/.
// Other entries are ignored, though their names and sizes are still checked. A throw can leave
// files already unpacked in the folder, so the caller passes one that is thrown away.
UnpackedPackage unpackPackage(const QString &zipPath, const QDir &folder)
{
    // Declared before the reader, which reads from it during the whole walk, so that it is
    // destroyed after it.
    QFile file;
    // The archive's size is checked by the reader, against its options.
    const vl::RegularFileOpen opened = vl::openRegularFile(file, zipPath, std::numeric_limits<qint64>::max());
    if (opened.refusal == vl::FileRefusal::NotRegular)
        throw ImportFailure(zipPath + QStringLiteral(" is not a regular file."));
    if (!opened)
        throw ImportFailure(QStringLiteral("Cannot open ") + zipPath);
    vl::ZipReadOptions options;
    options.checkCrc = true;
    // Archives written as a stream put an entry's sizes and checksum behind its data; without this
    // option they would be turned away.
    options.allowDataDescriptor = true;
    options.maxArchiveSize = kMaxArchiveSize;
    std::unique_ptr<vl::ZipReader> reader;
    try {
        reader = std::make_unique<vl::ZipReader>(file, options);
    } catch (const std::exception &) {
        throw ImportFailure(QStringLiteral("This is not a readable zip file."));
    }

    UnpackedPackage package;
    qint64 total = 0;
    for (const vl::ZipEntry &entry : reader->entries()) {
        if (entry.isDirectory() || entry.isSymbolicLink())
            continue;
        // Checked before the entry is sorted by kind, so a single such name refuses the whole
        // archive, even on an entry that would have been ignored.
        if (sharedpackage::isUnsafeEntryName(entry.name))
            throw ImportFailure(QStringLiteral("The zip contains an unsafe path: ") + entry.name);
        // Sums the declared sizes before unpacking. With entries of 300 MB and 250 MB the second
        // is refused before any of it is written; unpack then holds each file to the size it
        // declared.
        total += entry.uncompressedSize;
        if (total > sharedpackage::kMaxUnpackedSize)
            throw ImportFailure(QStringLiteral("The zip is larger than 512 MB unpacked."));
        // "tune.msq" gives one part and is a candidate; "backup/old.msq" gives two, and as its
        // first part is not "logs" it is ignored.
        const QStringList parts = entry.name.split(u'/');
        const QString suffix = sharedpackage::lowerSuffix(entry.name);
        if (parts.size() == 1 && (suffix == QLatin1String("msq") || suffix == QLatin1String("ini"))) {
            // Both kinds share the steps below through this reference; a path already in it means
            // a second file of the same kind, which is refused rather than chosen between.
            QString &slot = suffix == QLatin1String("msq") ? package.tune : package.definition;
            if (!slot.isEmpty())
                throw ImportFailure(QStringLiteral("The zip contains more than one .%1 file.").arg(suffix));
            if (suffix == QLatin1String("ini") && entry.uncompressedSize > kMaxDefinitionEntry)
                throw ImportFailure(QStringLiteral("Cannot extract ") + entry.name);
            slot = unpack(*reader, entry, folder);
        } else if (parts.size() == 1 && entry.name.compare(QLatin1String("notes.txt"), Qt::CaseInsensitive) == 0) {
            try {
                package.notes = QString::fromUtf8(reader->read(entry));
            } catch (const vl::ZipError &) {
                throw ImportFailure(QStringLiteral("Cannot extract ") + entry.name);
            }
        } else if (parts.size() == 2 && parts.first() == QLatin1String("logs")
                   && sharedpackage::isDatalogFile(entry.name)) {
            package.datalogs.append(unpack(*reader, entry, folder));
        }
    }
    // Can only be decided after the walk, since the entries may come in any order.
    if (package.tune.isEmpty() || package.definition.isEmpty())
        throw ImportFailure(QStringLiteral("The zip must contain a tune (.msq) and an ECU definition (.ini)."));
    return package;
}

// Hidden files and folders and links to folders are passed over.
void collectDatalogs(const QDir &root, const QString &folder, std::vector<QFileInfo> &files)
{
    // Without QDir::Hidden in the filter, hidden entries are not listed.
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        if (entry.isDir()) {
            // isDir() follows links, so a link to a folder gets here as well. Not entering it
            // keeps the walk from circling through a link that points back up.
            if (!entry.isSymLink())
                collectDatalogs(root, entry.filePath(), files);
        } else if (sharedpackage::isDatalogFile(entry.fileName())
                   && !root.relativeFilePath(entry.filePath()).startsWith(QLatin1String("exports/"))) {
            files.push_back(entry);
        }
    }
}

} // namespace

QVariantList AppController::projectDatalogs() const
{
    if (!m_project.project)
        return {};
    const QDir root = QFileInfo(m_project.projectPath).absoluteDir();
    std::vector<QFileInfo> files;
    collectDatalogs(root, root.path(), files);
    // Newest first, by the time of the last change.
    std::sort(files.begin(), files.end(),
              [](const QFileInfo &a, const QFileInfo &b) { return a.lastModified() > b.lastModified(); });
    QVariantList list;
    for (const QFileInfo &file : files)
        list.append(QVariantMap{{QStringLiteral("path"), file.absoluteFilePath()},
                                {QStringLiteral("name"), root.relativeFilePath(file.filePath())},
                                {QStringLiteral("size"), file.size()},
                                {QStringLiteral("date"), file.lastModified().toString(QStringLiteral("yyyy-MM-dd HH:mm"))}});
    return list;
}

// Returns a map in every case. Once the archive file is open, a failure removes it, so no partial
// package stays in the exports folder.
QVariantMap AppController::exportForDiscord(const QString &notes, const QStringList &datalogPaths)
{
    if (!m_project.project)
        return exportFailure(QStringLiteral("No project loaded."));
    const QString definitionPath = m_project.project->iniFilePath;
    if (!QFileInfo(definitionPath).isFile())
        return exportFailure(QStringLiteral("The project's ECU definition is missing: ") + definitionPath);

    QString noFolder;
    const std::unique_ptr<QTemporaryDir> scratch = vl::makeTemporaryFolder(&noFolder);
    if (!scratch)
        return exportFailure(QStringLiteral("Could not export the tune: ") + noFolder);
    const QString tunePath = scratch->filePath(QStringLiteral("tune.msq"));
    // The reason is read from the status line, so nothing may set another status between the
    // export and this message.
    if (!exportMsqFile(tunePath))
        return exportFailure(QStringLiteral("Could not export the tune: ") + m_statusLine.text());

    // The name goes into a file name and an entry name: characters that
    // cannot stand there are replaced.
    QString name = sharedpackage::sanitizedName(m_project.project->name);
    if (name.isEmpty())
        name = QStringLiteral("Shared Project");
    const QDir projectDir = QFileInfo(m_project.projectPath).absoluteDir();
    const QString packagePath = projectDir.filePath(
        QStringLiteral("exports/%1-%2.zip").arg(name, QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss"))));
    // A folder that could not be made shows up as the failed open just below.
    QDir().mkpath(QFileInfo(packagePath).absolutePath());
    QFile package(packagePath);
    if (!package.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return exportFailure(QStringLiteral("Cannot write ") + packagePath);

    qint64 total = 0;
    try {
        vl::ZipWriter writer(package);
        addPackageFile(writer, name + QStringLiteral(".msq"), tunePath, total);
        // The name in the archive is fixed whatever the file is called on disk; the import finds
        // it by its .ini suffix at the top level.
        addPackageFile(writer, QStringLiteral("mainController.ini"), definitionPath, total);
        // Notes of nothing but blanks make no entry, and the import then starts with empty notes.
        if (!notes.trimmed().isEmpty())
            addPackageBytes(writer, QStringLiteral("notes.txt"), notes.toUtf8(), total);
        // One set for the whole package, because paths from different folders can end in the same
        // file name.
        QSet<QString> taken;
        for (const QString &given : datalogPaths) {
            const QString local = localFilePath(given);
            const QString entry = sharedpackage::logEntryName(QFileInfo(local).fileName(), taken);
            addPackageFile(writer, QStringLiteral("logs/") + entry, local, total);
        }
        try {
            // Writes the archive's directory, without which a reader cannot find the entries.
            writer.finish();
        } catch (const std::runtime_error &) {
            throw ExportFailure(QStringLiteral("Could not write the zip archive."));
        }
        // Flushing here brings out a full disk while the package can still be refused. The size is
        // tested again because the headers and the directory are not part of total.
        if (!package.flush() || package.size() >= sharedpackage::kMaxZipSize)
            throw ExportFailure(QStringLiteral("Could not write the zip archive."));
    } catch (const std::exception &error) {
        package.close();
        package.remove();
        return exportFailure(text(error));
    }
    package.close();
    // Only after close(), so that whoever pastes the link finds a complete file.
    putOnClipboard(packagePath);

    const qint64 size = QFileInfo(packagePath).size();
    // Megabytes of 1048576 bytes: 5767168 bytes read as "5.5 MB".
    setStatusMessage(QStringLiteral("Copied %1 to the clipboard (%2 MB) - paste it into Discord")
                         .arg(QFileInfo(packagePath).fileName(), QString::number(double(size) / 1048576.0, 'f', 1)));
    // A package over 10 MiB is still written and copied; the flag leaves it to the caller to say
    // so. Exactly 10485760 bytes is not over.
    return {{QStringLiteral("ok"), true},
            {QStringLiteral("path"), QFileInfo(packagePath).absoluteFilePath()},
            {QStringLiteral("size"), size},
            {QStringLiteral("overDiscordLimit"), size > 10LL * 1024 * 1024}};
}

bool AppController::importSharedProject(const QString &zipPathOrUrl)
{
    // An empty folder stands for the default projects folder.
    return importSharedProject(zipPathOrUrl, QString());
}

bool AppController::importSharedProject(const QString &zipPathOrUrl, const QString &projectsDir)
{
    // As opening or creating a project: not while the ECU is being flashed,
    // before the project open now is saved or asked about.
    if (firmwareBusy())
        return false;
    QString noFolder;
    // Held by the function, not by the try block: creating the project, importing the tune and
    // copying the datalogs all still read from this folder.
    const std::unique_ptr<QTemporaryDir> scratch = vl::makeTemporaryFolder(&noFolder);
    UnpackedPackage package;
    QString projectName;
    QString folder;
    try {
        if (!scratch)
            throw ImportFailure(QStringLiteral("Cannot extract %1: %2").arg(QFileInfo(zipPathOrUrl).fileName(), noFolder));
        package = unpackPackage(localFilePath(zipPathOrUrl), QDir(scratch->path()));
        folder = projectsDir.isEmpty() ? defaultProjectsDir() : localFilePath(projectsDir);
        const QString base = sharedpackage::importedProjectName(QFileInfo(package.tune).completeBaseName());
        QString refusal;
        // For a base of "Miata" this tries "Miata", "Miata 2" and so on to "Miata 99", and takes
        // the first that projectSetupError has nothing against. If none passes, the reason given
        // for the last one is told.
        for (int n = 1; n <= 99; ++n) {
            const QString candidate = n == 1 ? base : QStringLiteral("%1 %2").arg(base).arg(n);
            refusal = projectSetupError(candidate, folder);
            if (refusal.isEmpty()) {
                projectName = candidate;
                break;
            }
        }
        if (projectName.isEmpty())
            throw ImportFailure(refusal);
    } catch (const std::exception &error) {
        // Up to here the open project has not been touched, so a bad package costs the user
        // nothing.
        emit errorOccurred(kImportTitle, text(error));
        return false;
    }

    // The project open now is left before the package's files, which live
    // only while this runs, are taken up: a question its save asks waits
    // for the import to be started again.
    if (!saveBeforeLeaving([=, this] { importSharedProject(zipPathOrUrl, projectsDir); }))
        return false;
    // Leaving the open project was settled just above, so it is marked as answered while
    // createProject runs.
    const bool answered = std::exchange(m_leaveAnswered, true);
    const bool created = createProject(projectName, folder, package.notes, package.definition,
                                       {{QStringLiteral("workOffline"), true}}, {});
    // Puts back the value found rather than false, so that a caller that had set it already keeps
    // it.
    m_leaveAnswered = answered;
    if (!created)
        return false;

    // The project exists from here on: trouble with its tune, restore point or datalogs no longer
    // makes the import fail.
    QStringList fields;
    QStringList skipped;
    try {
        fields = previewMsqImport(package.tune).value(QStringLiteral("fields")).toStringList();
        importMsq(package.tune, fields, true, QString(), &skipped);
    } catch (const std::exception &) {
    }
    try {
        // Comes after the tune import, so that the point holds the imported values and not those
        // the project was created with.
        autoRestorePoint(m_settings.settings.RestorePointOnTuneOpen, QStringLiteral("Imported shared project"));
    } catch (const std::exception &) {
    }
    // projectPath is the new project's by now, so the datalogs go beside its file.
    const QDir logs(QFileInfo(m_project.projectPath).absoluteDir().filePath(QStringLiteral("logs")));
    QDir().mkpath(logs.path());
    for (const QString &log : package.datalogs) {
        const QString target = logs.filePath(QFileInfo(log).fileName());
        // A file already there under this name is kept.
        if (!QFileInfo::exists(target))
            QFile::copy(log, target);
    }

    // With 120 fields listed by the preview and 3 skipped, the line says 117.
    QString status = QStringLiteral("Imported shared project %1 (%2 tune field(s), %3 datalog(s))")
                         .arg(projectName)
                         .arg(fields.size() - skipped.size())
                         .arg(package.datalogs.size());
    if (!skipped.isEmpty())
        status += QStringLiteral("; skipped %1: %2").arg(skipped.size()).arg(skipped.join(QStringLiteral(", ")));
    setStatusMessage(status);
    return true;
}
