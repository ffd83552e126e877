/*
 * Takes one MSQ tune from disk through the running app and stops at the first check that does not
 * hold. run applies the file to the open project, saves, and puts a small datalog into the project
 * folder; exportPackage then packs that project through the export dialog, and importPackage opens
 * the resulting zip as a second project. The zip path travels between the two in a string that run
 * owns. Once importPackage has opened the package, the app's current project is the imported one,
 * so verifyApplied and projectFolder, which read the current project, then speak of that one.
 */
#include "selftest/project/MsqImportSmoke.h"

#include "appcontroller/AppController.h"
#include "base/ZipReader.h"
#include "selftest/UiDriver.h"
#include "tune/MsqReader.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr int kMostDetailLines = 40;
// Typed into the export dialog and expected back unchanged as the imported project's description.
const char kNotes[] = "Boost creep at 6k, see log";
const char kFakeLog[] = "MLVLG fake log";

// Accepts null for a field the file lacks. Arrays show just their count, and numbers keep six
// significant digits, so 1234567 prints as 1.23457e+06.
QString msqValueText(const vl::tune::MsqConstant *entry)
{
    if (!entry)
        return QStringLiteral("(missing)");
    if (entry->isArray)
        return QStringLiteral("[%1 values]").arg(entry->arrayValues ? entry->arrayValues->size() : 0);
    if (entry->isNumeric)
        return QString::number(entry->numericValue, 'g', 6);
    return entry->stringValue;
}

// Matches the start of the reason, so text that follows the given words does not matter.
bool hasRestorePoint(const AppController &app, const QString &prefix)
{
    const QVariantList points = app.restorePoints();
    return std::any_of(points.begin(), points.end(), [&](const QVariant &point) {
        return point.toMap().value(QStringLiteral("reason")).toString().startsWith(prefix);
    });
}

// The last top-level Qt Quick window holding the object, and the object.
QObject *findInWindows(const QString &name, QQuickWindow **holder = nullptr)
{
    QObject *found = nullptr;
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        auto *quick = qobject_cast<QQuickWindow *>(window);
        if (!quick)
            continue;
        if (QObject *object = quick->findChild<QObject *>(name)) {
            found = object;
            if (holder)
                *holder = quick;
        }
    }
    return found;
}

class MsqImportRun
{
public:
    MsqImportRun(AppController &app, QString msqPath)
        : m_app(app), m_msq(std::move(msqPath)), m_driver(msqImportHelpers())
    {
    }

    bool run();

private:
    // Returns false so that a check can report and leave in one statement.
    bool fail(const QString &message) const
    {
        m_driver.reportFailure(message);
        return false;
    }
    bool verifyApplied() const;
    bool exportPackage(QString &zip);
    bool importPackage(const QString &zip);
    // Worked out from the current project path at each call, so it follows the app when another
    // project opens.
    QString projectFolder() const
    {
        return QFileInfo(m_app.projectManager().projectPath).absolutePath();
    }

    AppController &m_app;
    QString m_msq;
    UiDriver m_driver;
    // Absolute path of the datalog. run sets it before exportPackage uses it as the key that picks
    // the log in the dialog.
    QString m_fakeLog;
};

// Uses a fresh preview as the comparison: the names it lists are the fields where the file and the
// current tune still differ, so none may be left. It runs after the apply and again on the
// imported package, both times against the same MSQ file.
bool MsqImportRun::verifyApplied() const
{
    const QStringList names = m_app.previewMsqImport(m_msq).value(QStringLiteral("fields")).toStringList();
    if (names.isEmpty())
        return true;
    for (const QString &line : stillDifferentLines(m_app, m_msq, names))
        std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    return fail(QStringLiteral("%1 field(s) still differ after import").arg(names.size()));
}

bool MsqImportRun::exportPackage(QString &zip)
{
    // Looked up before the command opens it, so the dialog object has to exist while it is still
    // closed.
    QObject *dialog = findInWindows(QStringLiteral("discordExportDialog"));
    if (!dialog)
        return fail(QStringLiteral("export dialog missing"));
    m_app.runCommand(QStringLiteral("export-discord"));
    m_driver.waitMs(300);
    if (!dialog->property("opened").toBool())
        return fail(QStringLiteral("export dialog not shown"));
    // Replaces the whole selection with the one datalog, which then has to show up in the zip as
    // logs/run1.mlg.
    dialog->setProperty("picked", QVariantMap{{m_fakeLog, true}});
    QObject *notes = dialog->findChild<QObject *>(QStringLiteral("discordNotes"));
    if (!notes)
        return fail(QStringLiteral("notes box"));
    notes->setProperty("text", QString::fromUtf8(kNotes));
    QObject *button = dialog->findChild<QObject *>(QStringLiteral("discordExport"));
    if (!button)
        return fail(QStringLiteral("export button"));
    UiDriver::invokeNamed(button, "clicked");
    m_driver.waitMs(200);
    // The screenshot is taken when the environment names an evidence folder; no check depends on
    // it.
    const QString evidence = qEnvironmentVariable("VL_WIDGET_EVIDENCE_DIR");
    if (!evidence.isEmpty()) {
        for (QWindow *window : QGuiApplication::topLevelWindows()) {
            auto *quick = qobject_cast<QQuickWindow *>(window);
            if (quick && quick->findChild<QObject *>(QStringLiteral("discordExportDialog")))
                quick->grabWindow().save(evidence + QStringLiteral("/discord-export.png"));
        }
    }
    const QVariantMap outcome = dialog->property("outcome").toMap();
    if (!outcome.value(QStringLiteral("ok")).toBool())
        return fail(QStringLiteral("export: ") + outcome.value(QStringLiteral("error")).toString());
    zip = outcome.value(QStringLiteral("path")).toString();
    // mimeData may be null, hence the guards. The zip has to be the first URL on the clipboard and
    // resolve to the same local path.
    const QMimeData *clip = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    const QList<QUrl> urls = clip ? clip->urls() : QList<QUrl>();
    if (!clip || (urls.isEmpty() ? QUrl() : urls.first()).toLocalFile() != zip)
        return fail(QStringLiteral("zip not on clipboard as a file"));
    UiDriver::invokeNamed(dialog, "close");
    m_driver.waitMs(100);
    QStringList entries;
    try {
        // An exception from the reader becomes a reported failure here instead of leaving the
        // scenario.
        const vl::ZipReader reader(zip);
        for (const vl::ZipEntry &entry : reader.entries())
            entries << entry.name;
    } catch (const std::exception &error) {
        return fail(QStringLiteral("zip contents: ") + QString::fromLocal8Bit(error.what()));
    }
    // Sorting makes the check independent of the order inside the archive. Case-sensitive order
    // puts the capital S of SmokeProject.msq ahead of the lower-case names, which is how the
    // expected list is written.
    entries.sort(Qt::CaseSensitive);
    const QStringList expected{QStringLiteral("SmokeProject.msq"), QStringLiteral("logs/run1.mlg"),
                               QStringLiteral("mainController.ini"), QStringLiteral("notes.txt")};
    // An exact match: an extra entry fails just as a missing one does.
    if (entries != expected)
        return fail(QStringLiteral("zip contents: ") + entries.join(QStringLiteral(", ")));
    return true;
}

bool MsqImportRun::importPackage(const QString &zip)
{
    // The folder is deleted when this method returns, so closing and reopening the project have to
    // stay inside it.
    const QTemporaryDir projects;
    if (!projects.isValid() || !m_app.importSharedProject(zip, projects.path()))
        return fail(QStringLiteral("import shared project"));
    if (m_app.projectName() != QLatin1String("SmokeProject"))
        return fail(QStringLiteral("project name ") + m_app.projectName());
    if (!m_app.workOffline())
        return fail(QStringLiteral("imported project is online"));
    if (!m_app.projectManager().project || m_app.projectManager().project->description != QString::fromUtf8(kNotes))
        return fail(QStringLiteral("notes not imported"));
    if (!QFileInfo::exists(QDir(projectFolder()).filePath(QStringLiteral("logs/run1.mlg"))))
        return fail(QStringLiteral("datalog not imported"));
    if (!verifyApplied())
        return false;
    if (!hasRestorePoint(m_app, QStringLiteral("Imported shared project")))
        return fail(QStringLiteral("no restore point for shared import"));
    // Changed without a save command, so the reopened project can show the value only if
    // closeProject wrote it.
    m_app.setTuneFieldValue(QStringLiteral("rpmHardLimit"), 6543.0);
    // Read while the project is still open, because the reopening needs it.
    const QString path = m_app.projectManager().projectPath;
    m_app.closeProject();
    if (!m_app.openProject(path))
        return fail(QStringLiteral("reopen"));
    const double value = m_app.tuneFieldInfo(QStringLiteral("rpmHardLimit")).value(QStringLiteral("value")).toDouble();
    // The negated comparison makes NaN fail too. A value of 6543.4 would pass, 6544 would not.
    if (!(std::abs(value - 6543.0) <= 0.5))
        return fail(QStringLiteral("edit not saved on close"));
    if (!hasRestorePoint(m_app, QStringLiteral("Close")))
        return fail(QStringLiteral("no restore point on close"));
    return true;
}

bool MsqImportRun::run()
{
    const QVariantMap preview = m_app.previewMsqImport(m_msq);
    if (!preview.value(QStringLiteral("ok")).toBool())
        return fail(QStringLiteral("preview: ") + preview.value(QStringLiteral("error")).toString());
    // All the names the preview lists are handed to the apply, so afterwards a new preview should
    // list none.
    const QStringList fields = preview.value(QStringLiteral("fields")).toStringList();
    if (!m_app.applyMsqImport(m_msq, fields, true))
        return fail(QStringLiteral("apply: ") + m_app.statusMessage());
    std::fprintf(stderr, "msq import: %s\n", m_app.statusMessage().toLocal8Bit().constData());
    if (!verifyApplied())
        return false;
    if (!hasRestorePoint(m_app, QStringLiteral("Before MSQ import")))
        return fail(QStringLiteral("no restore point before import"));
    m_app.runCommand(QStringLiteral("save-project"));
    if (!hasRestorePoint(m_app, QStringLiteral("Save")))
        return fail(QStringLiteral("no restore point on manual save"));
    const QDir folder(projectFolder());
    folder.mkpath(QStringLiteral("logs"));
    m_fakeLog = folder.absoluteFilePath(QStringLiteral("logs/run1.mlg"));
    QFile log(m_fakeLog);
    // sizeof counts the terminating zero, so one is taken off and 14 bytes are written.
    if (log.open(QIODevice::WriteOnly | QIODevice::Truncate))
        log.write(kFakeLog, qint64(sizeof kFakeLog - 1));
    // Closed before the listing and the export, so the bytes are no longer held in the QFile
    // buffer.
    log.close();
    // Exactly one, so the project has to start without datalogs of its own.
    if (m_app.projectDatalogs().size() != 1)
        return fail(QStringLiteral("datalog not listed"));
    QString zip;
    // The short circuit keeps the import from running after a failed export.
    if (!exportPackage(zip) || !importPackage(zip))
        return false;
    std::fprintf(stderr, "msq import: PASS TunerStudio MSQ import, Discord zip export/clipboard, shared project "
                         "import, save on close, auto restore points\n");
    return true;
}

} // namespace

QStringList stillDifferentLines(AppController &app, const QString &msqPath, const QStringList &names)
{
    vl::tune::MsqDocument document;
    // A file that cannot be read leaves the document empty: the lines still come out, with
    // (missing) beside the tune's own value.
    try {
        document = vl::tune::readMsqFile(msqPath);
    } catch (const std::exception &) {
    }
    QStringList lines;
    // With 55 names the first 40 are listed, while the message in verifyApplied still gives 55.
    for (const QString &name : names.mid(0, kMostDetailLines)) {
        const vl::tune::MsqConstant *entry = document.fields.find(name);
        if (!entry)
            entry = document.pcVariables.find(name);
        // One arg call with three strings fills the places in a single pass, so a %1 inside a
        // value stays as it is.
        lines << QStringLiteral("  still differs: %1 msq=%2 tune=%3")
                     .arg(name, msqValueText(entry),
                          app.tuneFieldInfo(name).value(QStringLiteral("value")).toString());
    }
    return lines;
}

bool msqImportSmoke(SmokeContext &context)
{
    return MsqImportRun(context.app, qEnvironmentVariable("VL_MSQ_IMPORT_FILE")).run();
}
