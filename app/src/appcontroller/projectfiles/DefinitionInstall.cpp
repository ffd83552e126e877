// Replacing the project's own copy of the ECU definition with a backup of
// definition, project and tune, and saving the edited tuning views into it.
// Both put the previous file back when the new one does not load.

#include "appcontroller/AppController.h"

#include "base/FileIo.h"
#include "base/TemporaryFolder.h"
#include "project/ProjectDocument.h"
#include "project/TuneDocument.h"
#include "session/ProjectSetupController.h"
#include "dashboard/DashboardController.h"
#include "editors/CurveEditorController.h"
#include "firmware/FirmwareController.h"
#include "editors/TableEditorController.h"
#include "dashboard/TuningViewEditorController.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUuid>

#include <exception>
#include <stdexcept>

namespace {

const QString kProjectDefinitionName = QStringLiteral("mainController.ini");

// The message travels as UTF-8 inside the exception and errorText() decodes it the same way, so
// non-ASCII letters in a path survive.
[[noreturn]] void fail(const QString &message)
{
    throw std::runtime_error(message.toStdString());
}

QString errorText(const std::exception &error)
{
    return QString::fromUtf8(error.what());
}

// Returns the file's bytes or throws. The two refusals tested first have messages of their own;
// other failures share the last one.
QByteArray readDefinitionFile(const QString &path)
{
    const vl::FileReadResult read = vl::readFileLimited(path, ProjectSetupController::kMaxDefinitionSize);
    if (read.refusal == vl::FileRefusal::CannotOpen)
        fail(QStringLiteral("Cannot read definition: ") + path);
    if (read.refusal == vl::FileRefusal::NotRegular)
        fail(read.error);
    if (!read.ok)
        fail(QStringLiteral("Definition read failed."));
    return read.bytes;
}

void writeFileAtomically(const QString &path, const QByteArray &bytes)
{
    QString reason;
    if (!vl::writeFileAtomically(path, bytes, &reason))
        fail(QStringLiteral("Cannot save definition backup or project file: %1 (%2)").arg(path, reason));
}

// The first 16 hex digits, that is 8 bytes, of the SHA-256. The name depends on the content alone,
// so installing the same definition again reuses its folder under "firmware".
QString hash16(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().left(16));
}

// UTC time down to the millisecond makes the names sort by age, and six random hex digits keep
// apart two made in the same millisecond.
QString backupFolderName()
{
    const QString random = QUuid::createUuid().toString(QUuid::Id128).left(6).toLower();
    return QStringLiteral("definition-") + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"))
        + QLatin1Char('-') + random;
}

// Runs one step of a put-back; its failure is ignored so that the steps
// after it still run.
template<typename Step>
void tryStep(Step step)
{
    try {
        step();
    } catch (const std::exception &) {
    }
}

} // namespace

bool AppController::definitionWorkBusy() const
{
    return m_firmware->operationActive() || m_definitionRecovery->busy();
}

// Checks the file and, with a project open, makes it that project's definition; throws on failure.
// Until the backups are written the open project is not altered, so an early failure needs no
// undoing. On success the project is left offline, and going online again is up to the caller.
void AppController::installDefinition(const QString &iniPath, const QString &expectedSignature)
{
    // The bytes that are checked are the bytes that are installed: one read,
    // checked through a private copy.
    QByteArray bytes;
    {
        ProjectSetupController check(QDir(m_dataDir).filePath(QStringLiteral("inis")), nullptr, {}, QString());
        check.setSignature(expectedSignature);
        const QFileInfo source(iniPath);
        QString error;
        if (!source.isFile() || source.size() > ProjectSetupController::kMaxDefinitionSize) {
            error = check.cacheDefinition(iniPath);
        } else {
            bytes = readDefinitionFile(iniPath);
            const std::unique_ptr<QTemporaryDir> scratch = vl::makeTemporaryFolder();
            const QString copy = scratch ? scratch->filePath(source.fileName()) : QString();
            if (!scratch || !vl::writeFileAtomically(copy, bytes))
                error = check.cacheDefinition(iniPath);
            else
                error = check.cacheDefinition(copy);
        }
        if (!error.isEmpty())
            fail(error);
    }
    if (!m_project.project)
        return;

    const QDir projectDir = QFileInfo(m_project.projectPath).absoluteDir();
    const QString hash = hash16(bytes);
    const QString firmwareRoot = projectDir.filePath(QStringLiteral("firmware"));
    const QString firmwareDir = QDir(firmwareRoot).filePath(hash);
    const QString backupDir = projectDir.filePath(QStringLiteral("Backups/") + backupFolderName());
    const QFileInfo firmwareEntry(firmwareRoot);
    if ((firmwareEntry.exists() && !firmwareEntry.isDir()) || !QDir().mkpath(firmwareDir) || !QDir().mkpath(backupDir))
        fail(QStringLiteral("Cannot create definition backup folders."));

    // Full copies, since the install changes both objects; they serve the backup and the put-back.
    // With no tune loaded, an empty one goes into the backup.
    const vl::project::Project projectCopy = *m_project.project;
    const vl::tune::Tune tuneCopy = m_project.tune ? *m_project.tune : vl::tune::Tune{};
    vl::project::Project backupProject = projectCopy;
    // The relative name makes the saved project refer to the definition copy beside it, so the
    // backup does not depend on the file about to be replaced.
    backupProject.iniFilePath = QStringLiteral("before.ini");
    backupProject.workOffline = true;

    QString currentPath = projectCopy.iniFilePath;
    // A relative path counts from the project folder, not from the working directory of the
    // process.
    if (QFileInfo(currentPath).isRelative())
        currentPath = projectDir.filePath(currentPath);
    // Has to be read before the target is written: after an earlier install the project's current
    // definition is the target itself.
    const QByteArray oldBytes = readDefinitionFile(currentPath);

    const QDir backup(backupDir);
    writeFileAtomically(backup.filePath(QStringLiteral("before.ini")), oldBytes);
    writeFileAtomically(backup.filePath(QStringLiteral("before.vlproj")), vl::project::projectToJson(backupProject));
    writeFileAtomically(backup.filePath(QStringLiteral("before.vltune")), vl::project::tuneToJson(tuneCopy));
    writeFileAtomically(QDir(firmwareDir).filePath(QStringLiteral("ecu.ini")), bytes);

    // Communication is stopped and the editors are unloaded ahead of the exchange, so that they do
    // not work with the old definition while it is replaced.
    clearFeatureProjects();
    stopComms();
    unloadEditors();
    m_tableEditor->unload();
    m_curveEditor->unload();
    m_project.project->workOffline = true;

    const QString target = projectDir.filePath(kProjectDefinitionName);
    try {
        // The file must be in place before the reload reads it. Saving comes last, so the saved
        // project names the new definition only once that has loaded.
        writeFileAtomically(target, bytes);
        m_project.project->iniFilePath = QFileInfo(target).absoluteFilePath();
        m_project.reloadDefinition();
        m_project.clearBurnPending();
        m_project.save();
    } catch (const std::exception &) {
        // Put everything back, each step on its own, then report the first
        // failure. The project stays offline.
        tryStep([&] { vl::writeFileAtomically(target, oldBytes); });
        // The order matters: the old path returns before the reload that uses it, and the tune
        // returns after it, so the copy replaces whatever the reload made of the tune. The save
        // then stores the earlier state, apart from the offline flag.
        if (m_project.project) {
            *m_project.project = projectCopy;
            m_project.project->workOffline = true;
        }
        tryStep([&] { m_project.reloadDefinition(); });
        tryStep([&] {
            if (m_project.tune)
                *m_project.tune = tuneCopy;
        });
        tryStep([&] { m_project.notifyTuneChanged(); });
        tryStep([&] { m_project.save(); });
        tryStep([&] { projectOpened(); });
        // Passes on the exception that stopped the install; those thrown by the put-back steps
        // were swallowed by tryStep().
        throw;
    }
    projectOpened();
    setView(QStringLiteral("dashboard"), {});
    setStatusMessage(QStringLiteral("Definition installed. Previous project and tune saved to ") + backupDir
                     + sharedBytesNote(m_project.reconciledFields()));
}

QString AppController::replaceMismatchedDefinition(const QString &path)
{
    if (!m_signatureMismatchPending || !m_project.project)
        return QStringLiteral("This project no longer needs a replacement definition.");
    if (definitionWorkBusy())
        return QStringLiteral("Wait for the current operation to finish.");
    if (m_detectedSignature.isEmpty())
        return QStringLiteral("The ECU did not return a readable signature. Work offline and retry the connection.");
    try {
        installDefinition(localFilePath(path), m_detectedSignature);
        // The install left the project offline, so it is switched back, and the mismatch cleared,
        // before the connection starts. The status message below replaces the one set by the
        // install.
        m_project.setWorkOffline(false);
        clearSignatureMismatch();
        startConnection();
        emit connectionChanged();
        setStatusMessage(QStringLiteral("Matching definition installed. Reconnecting to compare the ECU tune."));
        return {};
    } catch (const std::exception &error) {
        if (m_project.project) {
            // Set here as well, because an early failure such as an unreadable file throws before
            // installDefinition() has taken the project offline.
            m_project.project->workOffline = true;
            pushConnectionSettings();
            emit connectionChanged();
        }
        return errorText(error);
    }
}

QString AppController::changeProjectDefinition(const QString &path)
{
    if (!m_project.project)
        return QStringLiteral("Open a project first.");
    if (definitionWorkBusy())
        return QStringLiteral("Wait for the current operation to finish.");
    // Must be read before the install, which sets the flag to true. A project that was offline
    // stays so; one whose exchange was put back stays offline too, since the reconnect is skipped.
    const bool wasOffline = m_project.project->workOffline;
    try {
        installDefinition(localFilePath(path), QString());
        if (!wasOffline) {
            m_project.setWorkOffline(false);
            startConnection();
            emit connectionChanged();
        }
        return {};
    } catch (const std::exception &error) {
        return errorText(error);
    }
}

QString AppController::saveTuningViews()
{
    const QString target = m_tuningViewEditor->iniPath();
    if (!m_project.project || target.isEmpty() || m_project.project->iniFilePath != target)
        return QStringLiteral("Open a project with a local ECU definition first.");
    if (definitionWorkBusy())
        return QStringLiteral("Wait for the current operation to finish.");

    QByteArray content;
    try {
        // Serialized before the file is touched, so a failure here leaves the definition on disk
        // as it was.
        content = m_tuningViewEditor->serialize();
    } catch (const std::exception &error) {
        return errorText(error);
    }
    const vl::FileReadResult read = vl::readFileLimited(target, ProjectSetupController::kMaxDefinitionSize);
    if (!read.ok)
        return QStringLiteral("Cannot read %1.").arg(target);
    const QByteArray previous = read.bytes;

    const QString result = reloadProject([&]() -> QString {
        if (!vl::writeFileAtomically(target, content))
            return QStringLiteral("Cannot save %1.").arg(target);
        try {
            m_project.reloadDefinition();
            // Comes after the reload, so edited views from a definition that does not load are not
            // passed to the dashboard.
            for (const auto &[view, fingerprint] : m_tuningViewEditor->views())
                m_dashboard->syncIniTuningViews(view, fingerprint);
            return {};
        } catch (const std::exception &error) {
            // The previous bytes go back first, because the reload after them reads the file
            // again. Errors in either step are swallowed, so the message returned is about the
            // load that failed.
            tryStep([&] { vl::writeFileAtomically(target, previous); });
            tryStep([&] { m_project.reloadDefinition(); });
            return QStringLiteral("The edited definition did not load, so it was put back: %1").arg(errorText(error));
        }
    });
    // Runs after success and failure alike, so the editor starts again from the definition now in
    // use; an exception here does not change the result.
    tryStep([&] { m_tuningViewEditor->load(); });
    if (result.isEmpty())
        setStatusMessage(QStringLiteral("Tuning views saved to %1").arg(QFileInfo(target).fileName()));
    return result;
}
