/*
 * Gets a firmware package from the server or from local files to the point where it can be
 * flashed. The fetched list goes into m_boards and is narrowed to the ECU's board or, failing
 * that, its chip; a chosen entry is downloaded as image and then INI. Downloads and local files
 * both end in inspect, which checks them on the thread pool and leaves the result in
 * m_loadedPackage. m_busy keeps these jobs from overlapping and is cleared before an end is told,
 * because report emits changed and listeners may read it at once. Destruction waits for a flash
 * job that is still running.
 */
#include "firmware/FirmwareController.h"
#include "firmware/TextImageRefusal.h"

#include "base/TemporaryFolder.h"

#include "appcontroller/ControllerHost.h"
#include "base/FileIo.h"
#include "base/PlaceholderHost.h"
#include "base/WholeDownload.h"
#include "firmware/BoardNames.h"
#include "firmware/BundleList.h"

#include <QDir>
#include <QFileInfo>
#include <QNetworkReply>
#include <QSslConfiguration>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

#include <cstdio>

#ifndef VL_FIRMWARE_HOST
// A build may define its own host. The .invalid ending is reserved and never resolves.
#define VL_FIRMWARE_HOST "firmware.velmora.invalid"
#endif

namespace {

constexpr qint64 kCatalogLimit = 4LL * 1024 * 1024;
// Both timeouts are given to setTransferTimeout, which aborts when no bytes move for that long. A
// slow download that keeps moving is not cut.
constexpr int kCatalogTimeoutMs = 30000;
constexpr int kDownloadTimeoutMs = 180000;
// Past 100000 characters the log is cut to its last 80000, so about 20000 more must arrive before
// the next cut, instead of one at every line.
constexpr qsizetype kLogLimit = 100000;
constexpr qsizetype kLogKeep = 80000;
// A build that names no firmware server keeps the placeholder host, which is
// never looked up.
const QString kNoServer = QStringLiteral("No firmware server is set up in this build.");

// An empty error means that package holds a checked result. On failure package stays at its
// default, whose empty signature makes prepared() false.
struct Inspected {
    vl::firmware::FirmwarePackage package;
    QString error;
};

// Id128 gives 32 hex digits without braces or dashes, which suits a folder name. Each download or
// unpacked bundle gets a folder of its own.
QString newFolderName()
{
    return QUuid::createUuid().toString(QUuid::Id128);
}

} // namespace

FirmwareController::FirmwareController(ControllerHost &app, QObject *parent)
    : QObject(parent), serverBase(QStringLiteral("https://" VL_FIRMWARE_HOST)), m_app(&app)
{
    udevRuleFolders = {QStringLiteral("/etc/udev/rules.d"), QStringLiteral("/run/udev/rules.d"),
                       QStringLiteral("/usr/lib/udev/rules.d"), QStringLiteral("/lib/udev/rules.d")};
    m_pendingJob.backupFlash = true;
    refreshUsbAccess();
    // The project decides the current signature, and with it the target board and the choices, so
    // a change of project must refresh them.
    app.onProjectChanged(this, [this] { emit changed(); });
    connect(&m_flashWatcher, &QFutureWatcher<vl::firmware::FlashResult>::finished, this,
            [this] { takeFlashResult(); });
}

FirmwareController::~FirmwareController()
{
    // The event loop ended some other way while the job runs: cutting it
    // would leave the ECU half-written. What the wait is for, and what the
    // job ended with, go to the standard error: nothing else can tell them.
    if (!m_flashWatcher.isRunning())
        return;
    std::fprintf(stderr, "Velmora: %s: the program waits for the flash to end. Do not unplug the ECU or cut its "
                         "power.\n",
                 endHeldBy().toLocal8Bit().constData());
    // Flushed before the wait, so that the warning can be read while the program stands still.
    std::fflush(stderr);
    // The finished signal needs the event loop to reach takeFlashResult, so the result is read
    // straight from the future here.
    m_flashWatcher.waitForFinished();
    const vl::firmware::FlashResult result = m_flashWatcher.result();
    // A backup-only run is told apart first, as it has no written firmware to verify. A run that
    // succeeded without being verified falls through to the last text.
    const QString outcome =
        result.success && m_pendingJob.backupOnly
            ? QStringLiteral("the flash's backup has ended, saved in %1").arg(m_backupDirectory)
        : result.success && result.verified
            ? QStringLiteral("the flash has ended, written and verified")
            : QStringLiteral("the flash stopped: %1. Recover in DFU and flash again; backup and trace folder: %2")
                  .arg(result.error.isEmpty() ? QStringLiteral("the firmware was not verified") : result.error,
                       m_backupDirectory);
    // The copy is needed because replace changes the string in place. Line breaks become spaces,
    // so the outcome stays on one line.
    std::fprintf(stderr, "Velmora: %s\n",
                 QString(outcome).replace(QLatin1Char('\n'), QLatin1Char(' ')).toLocal8Bit().constData());
    std::fflush(stderr);
}

// The common way for a step to tell its state: it sets stage, status and progress together, adds
// to the log and notifies.
void FirmwareController::report(const QString &stage, const QString &message, double progress)
{
    m_stage = stage;
    m_progress = progress;
    m_status = message;
    const QString line = stage + QStringLiteral(": ") + message;
    // A message equal to the last log line is not added again, though status and progress are
    // still updated.
    if (!m_log.endsWith(line + QLatin1Char('\n'))) {
        m_log += line + QLatin1Char('\n');
        if (m_log.size() > kLogLimit)
            m_log = m_log.right(kLogKeep);
    }
    emit changed();
    // Comes last, so the new stage and status are in place before a run's end is told.
    tellIfRunEnded();
}

QString FirmwareController::packageSummary() const
{
    if (m_loadedPackage.signature.isEmpty())
        return {};
    // Each arg call fills the lowest markers left, so the calls must follow the order of the text.
    // The calls with two strings fill both in one pass, so a percent sign in the signature cannot
    // take the file name's place.
    return QStringLiteral("%1\nImage: %2 \u00B7 %3 bytes\nINI: %4\nSHA256: %5")
        .arg(m_loadedPackage.signature, QFileInfo(m_loadedPackage.imagePath).fileName())
        .arg(m_loadedPackage.imageSize)
        .arg(QFileInfo(m_loadedPackage.iniPath).fileName(), m_loadedPackage.imageSha256);
}

// An open project's definition wins over the selected serial port. With neither, the result is
// empty.
QString FirmwareController::currentSignature() const
{
    if (const auto &definition = m_app->projectManager().definition)
        return definition->Signature;
    return selectedSerialEcu().value(QStringLiteral("signature")).toString();
}

QString FirmwareController::targetBoard() const
{
    const QString board = vl::firmware::boardFromSignature(currentSignature());
    // With a project open, the answer ends here even if its signature names no known board. The
    // port's USB name is used only without a project.
    if (!board.isEmpty() || m_app->projectManager().definition)
        return board;
    if (m_serialIndex >= 0 && m_serialIndex < m_serialPorts.size())
        return m_serialPorts.at(m_serialIndex).toMap().value(QStringLiteral("usbBoard")).toString();
    return {};
}

QString FirmwareController::dfuChip() const
{
    // Two devices in DFU mode would make the chip ambiguous, so only a single one gives an answer.
    if (m_devices.size() != 1)
        return {};
    return m_devices.first().toMap().value(QStringLiteral("chip")).toString();
}

// Filters m_boards by the target board when it is known, otherwise by the chip family of the one
// DFU device. With neither known the list is empty rather than complete.
QVariantList FirmwareController::boardChoices() const
{
    const QString target = targetBoard();
    const QString chip = target.isEmpty() ? dfuChip() : QString();
    QVariantList choices;
    if (target.isEmpty() && chip.isEmpty())
        return choices;
    for (qsizetype i = 0; i < m_boards.size(); ++i) {
        QVariantMap entry = m_boards.at(i).toMap();
        const QString board = entry.value(QStringLiteral("board")).toString();
        const bool keep = !target.isEmpty() ? vl::firmware::sameBoard(board, target)
                                            : vl::firmware::boardMcuFamily(board) == chip;
        if (keep) {
            // Keeps the position in the full list, which is what downloadBundle takes. If entries
            // 4 and 9 match, the second choice carries index 9.
            entry.insert(QStringLiteral("index"), int(i));
            choices.append(entry);
        }
    }
    return choices;
}

// Returns a position in boardChoices(), not in m_boards. The same board name from the same source
// comes first, then the first of the same name, then the first choice. It is -1 when only the chip
// is known, since a chip does not tell which board it sits on.
int FirmwareController::suggestedBoard() const
{
    const QVariantList choices = boardChoices();
    const QString target = targetBoard();
    if (choices.isEmpty() || target.isEmpty())
        return -1;
    const QString source = targetSource();
    int firstSameName = -1;
    for (int i = 0; i < choices.size(); ++i) {
        const QVariantMap choice = choices.at(i).toMap();
        if (!vl::firmware::sameBoardName(choice.value(QStringLiteral("board")).toString(), target))
            continue;
        if (choice.value(QStringLiteral("source")).toString().compare(source, Qt::CaseInsensitive) == 0)
            return i;
        if (firstSameName < 0)
            firstSameName = i;
    }
    return firstSameName >= 0 ? firstSameName : 0;
}

QString FirmwareController::targetSource() const
{
    return vl::firmware::signatureFamily(currentSignature());
}

QString FirmwareController::catalogSummary() const
{
    // Uses the same order as boardChoices, board before chip, so the count belongs to the hardware
    // that the text names.
    const int n = int(boardChoices().size());
    const QString board = targetBoard();
    const QString chip = dfuChip();
    if (!board.isEmpty())
        return n > 0 ? QStringLiteral("%1 firmware bundle(s) for %2 hardware. Pick one and download it.").arg(n).arg(board)
                     : QStringLiteral("No online firmware for %1 hardware.").arg(board);
    if (chip.isEmpty())
        return QStringLiteral("Pick the ECU's serial port, put the ECU in DFU mode, or open its project, to see the "
                              "firmware for it.");
    if (n > 0)
        return QStringLiteral("ECU in DFU mode with an STM32%1 chip. %2 firmware bundle(s) are built for that chip. "
                              "Pick the one for this board.")
            .arg(chip)
            .arg(n);
    return QStringLiteral("No online firmware for an STM32%1 chip.").arg(chip);
}

QNetworkRequest FirmwareController::request(const QUrl &url, int timeoutMs) const
{
    QNetworkRequest request(url);
    request.setTransferTimeout(timeoutMs);
    // Redirects are followed, but not from https to plain http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    if (!m_caCertificates.isEmpty()) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        // The extra certificates are added to the default ones. Setting them alone would end the
        // trust in the system's authorities.
        tls.setCaCertificates(tls.caCertificates() + m_caCertificates);
        request.setSslConfiguration(tls);
    }
    return request;
}

void FirmwareController::fetchCatalog()
{
    if (m_busy)
        return;
    m_busy = true;
    if (vl::isPlaceholderHost(serverBase)) {
        m_busy = false;
        report(QStringLiteral("Firmware feed"), kNoServer, 0);
        return;
    }
    report(QStringLiteral("Firmware feed"), QStringLiteral("Loading available board bundles\u2026"), 0);
    QUrl url = serverBase;
    url.setPath(QStringLiteral("/firmware/list.php"));
    QNetworkRequest get = request(url, kCatalogTimeoutMs);
    vl::requestWholeBody(get);
    QNetworkReply *reply = m_network.get(get);
    // The limit is enforced while data arrives. abort() makes the reply finish with an error, so
    // the handler below still clears m_busy.
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        if (received > kCatalogLimit)
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        // The reply is still emitting this signal, so it must not be deleted directly.
        reply->deleteLater();
        m_busy = false;
        const QByteArray list = reply->readAll();
        // Checked before the general error, so that a cut transfer is told as an incomplete list.
        if (const QString cut = vl::incompleteBody(*reply, list.size()); !cut.isEmpty()) {
            report(QStringLiteral("Firmware feed"), QStringLiteral("Firmware list is incomplete: %1.").arg(cut), 0);
            return;
        }
        if (reply->error() != QNetworkReply::NoError) {
            report(QStringLiteral("Firmware feed"), reply->errorString(), 0);
            return;
        }
        try {
            // m_boards is assigned only if parsing does not throw, so a bad answer keeps the list
            // fetched before.
            m_boards = vl::firmware::parseBundleList(list);
        } catch (const std::exception &error) {
            report(QStringLiteral("Firmware feed"), QString::fromUtf8(error.what()), 0);
            return;
        }
        // The summary counts the choices in m_boards, so it has to come after the assignment.
        report(QStringLiteral("Firmware feed"), catalogSummary(), 1);
    });
}

void FirmwareController::downloadBundle(int index)
{
    if (m_busy || index < 0 || index >= m_boards.size())
        return;
    m_busy = true;
    // The former package is dropped at the start, so a failed download cannot leave an older one
    // ready to flash.
    m_loadedPackage = {};
    const QVariantMap entry = m_boards.at(index).toMap();
    const QString path = entry.value(QStringLiteral("path")).toString();
    const QString board = entry.value(QStringLiteral("board")).toString();
    const QString family = path.contains(QLatin1String("dralvex_bundle_"), Qt::CaseInsensitive)
                               ? QStringLiteral("dralvex")
                               : QStringLiteral("rusefi");
    // For a path P and a board B of the rusefi family, the image is at
    // /firmware/fw.php/P/rusefi.snapshot.B/rusefi.bin.
    const QString prefix = QStringLiteral("/firmware/fw.php/") + path + QLatin1Char('/') + family
                           + QStringLiteral(".snapshot.") + board + QLatin1Char('/');
    // The INI's file name uses this form of the board's name, while the server folder uses the
    // name as listed.
    const QString iniBoard = vl::firmware::iniBoardName(board);
    const QString temporary = temporaryPath();
    const QString folder = temporary.isEmpty() ? QString() : QDir(temporary).filePath(newFolderName());
    if (folder.isEmpty() || !QDir().mkpath(folder)) {
        m_busy = false;
        report(QStringLiteral("Download"),
               folder.isEmpty() ? noTemporaryFolder() : QStringLiteral("Cannot create download folder."), 0);
        return;
    }
    const QString imageFile = folder + QLatin1Char('/') + family + QStringLiteral(".bin");
    const QString iniName = family + QLatin1Char('_') + iniBoard + QStringLiteral(".ini");
    const QString iniFile = folder + QLatin1Char('/') + iniName;
    // Captures by value, because it is called again after this function has returned, once the
    // image is saved.
    auto urlOf = [this, prefix](const QString &name) {
        QUrl url = serverBase;
        url.setPath(prefix + name);
        return url;
    };
    // The steps are chained: the INI is requested only after the image is saved, and inspect runs
    // only with both. m_busy stays set through the chain, and a failed step clears it and ends the
    // chain.
    download(urlOf(family + QStringLiteral(".bin")), imageFile, vl::firmware::kImageReadLimit,
             [this, urlOf, iniName, iniFile, imageFile] {
                 download(urlOf(iniName), iniFile, vl::firmware::kIniReadLimit,
                          [this, imageFile, iniFile] { inspect(imageFile, iniFile, false); });
             });
}

// Expects m_busy to be set by the caller. On failure it clears the flag and reports; on success it
// calls onSaved with the flag still set, so no other job can slip in between two files.
void FirmwareController::download(const QUrl &url, const QString &file, qint64 limit, std::function<void()> onSaved)
{
    if (vl::isPlaceholderHost(url)) {
        m_busy = false;
        report(QStringLiteral("Download"), kNoServer, 0);
        return;
    }
    // The writer, the byte count and the error are shared by handlers that outlive this call, so
    // they are held by shared pointers.
    auto target = std::make_shared<vl::SaveFileWriter>(file);
    if (QString reason; !target->open(&reason)) {
        m_busy = false;
        report(QStringLiteral("Download"), reason, 0);
        return;
    }
    report(QStringLiteral("Download"), QStringLiteral("Downloading ") + url.fileName(), 0);
    QNetworkRequest get = request(url, kDownloadTimeoutMs);
    vl::requestWholeBody(get);
    QNetworkReply *reply = m_network.get(get);
    auto count = std::make_shared<qint64>(0);
    auto error = std::make_shared<QString>();
    connect(reply, &QNetworkReply::readyRead, reply, [reply, target, count, error, limit] {
        const QByteArray data = reply->readAll();
        *count += data.size();
        // The count already includes the chunk in hand and is tested before the write, so no more
        // than limit bytes reach the file.
        if (*count > limit) {
            *error = QStringLiteral("Firmware download exceeds size limit.");
            reply->abort();
        } else if (!target->write(data)) {
            target->commit(error.get()); // gives the reason and leaves no file behind
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::downloadProgress, this, [this, reply, error](qint64 received, qint64 total) {
        // Once an error is noted or the reply has ended, late progress must not overwrite the
        // status.
        if (reply->isFinished() || !error->isEmpty())
            return;
        // The total is -1 when the server gives no length. Progress then stays at 0 and only the
        // amount is shown.
        m_progress = total > 0 ? double(received) / double(total) : 0;
        m_status = QStringLiteral("Downloaded %1 MiB").arg(double(received) / 1048576.0, 0, 'f', 1);
        emit changed();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, target, count, error, onSaved] {
        reply->deleteLater();
        // An earlier reason is kept: an abort over the size limit also cuts the body, and would
        // otherwise be told as an incomplete download.
        if (const QString cut = vl::incompleteBody(*reply, *count); error->isEmpty() && !cut.isEmpty())
            *error = QStringLiteral("Firmware download is incomplete: %1.").arg(cut);
        if (reply->error() != QNetworkReply::NoError || !error->isEmpty()) {
            m_busy = false;
            target->cancel();
            report(QStringLiteral("Download"), !error->isEmpty() ? *error : reply->errorString(), 0);
            return;
        }
        // A failed commit counts as a failed download, because onSaved leads on to reading this
        // file.
        if (QString reason; !target->commit(&reason)) {
            m_busy = false;
            report(QStringLiteral("Download"), reason, 0);
            return;
        }
        onSaved();
    });
}

void FirmwareController::loadFiles(const QString &imageUrl, const QString &iniUrl)
{
    if (m_busy)
        return;
    inspect(vl::localPathOf(imageUrl), vl::localPathOf(iniUrl), false);
}

void FirmwareController::loadBundle(const QString &url)
{
    if (m_busy)
        return;
    // The INI path is empty because a bundle is unpacked first; the last argument makes inspect
    // take that way.
    inspect(vl::localPathOf(url), QString(), true);
}

void FirmwareController::forgetPackage()
{
    // Without a prepared package nothing is reported, so choosing files at the start does not fill
    // the log.
    if (m_busy || !prepared())
        return;
    m_loadedPackage = {};
    report(QStringLiteral("Package"), QStringLiteral("Another file was chosen: inspect the image and its INI again to flash them."), 0);
}

// Empty where the folder could not be made (it is tried again next time):
// nothing is then put in a folder of the caller's guess.
QString FirmwareController::temporaryPath()
{
    if (!m_temporary) {
        const QString pattern = vl::temporaryTemplate(QStringLiteral("velmora-firmware-XXXXXX"));
        if (pattern.isEmpty())
            return {};
        m_temporary.emplace(pattern);
        vl::removeAtExit(*m_temporary);
    }
    // An invalid folder object is thrown away; if kept, it would fail every later call.
    if (!m_temporary->isValid()) {
        m_temporary.reset();
        return {};
    }
    return m_temporary->path();
}

QString FirmwareController::noTemporaryFolder()
{
    const QString system = vl::systemTemporaryFolder();
    return system.isEmpty() ? QStringLiteral("Cannot create a temporary folder: the system's temporary folder "
                                             "(TMPDIR) is not a folder.")
                            : QStringLiteral("Cannot create a temporary folder in %1.").arg(system);
}

// Callers check m_busy where needed; this sets it again without a test, as downloadBundle arrives
// here with it already set.
void FirmwareController::inspect(const QString &path, const QString &iniPath, bool isBundle)
{
    m_busy = true;
    m_loadedPackage = {};
    report(QStringLiteral("Inspecting"), QStringLiteral("Checking firmware image and exact INI build signature\u2026"),
           0);
    const QString temporary = isBundle ? temporaryPath() : QString();
    if (isBundle && temporary.isEmpty()) {
        m_busy = false;
        report(QStringLiteral("Package"), noTemporaryFolder(), 1);
        return;
    }
    const QString extractTo = isBundle ? QDir(temporary).filePath(newFolderName()) : QString();
    // Worked out here on the GUI thread, since it reads the project and the selected port, which
    // the job must not touch.
    const QString ecuBoard = vl::firmware::boardFromSignature(currentSignature());
    auto *watcher = new QFutureWatcher<Inspected>(this);
    // Connected before the future is set, so a job that ends at once is not missed.
    connect(watcher, &QFutureWatcher<Inspected>::finished, this, [this, watcher] {
        watcher->deleteLater();
        const Inspected result = watcher->result();
        m_busy = false;
        // Assigned on failure too: the default package then keeps prepared() false.
        m_loadedPackage = result.package;
        report(QStringLiteral("Package"),
               !result.error.isEmpty()
                   ? result.error
                   : QStringLiteral("Firmware and INI match. Ready to select backup options and target ECU."),
               1);
    });
    // The job gets copies and no pointer to the controller, so it shares no state with the GUI
    // thread and can outlive the object.
    watcher->setFuture(QtConcurrent::run([path, iniPath, isBundle, extractTo, ecuBoard] {
        Inspected result;
        try {
            // A text chosen as an image is told by what it is, not by a
            // signature it cannot hold.
            if (const QString refusal = isBundle ? QString() : textImageRefusal(path); !refusal.isEmpty())
                throw std::runtime_error(refusal.toStdString());
            vl::firmware::FirmwarePackage package = isBundle ? vl::firmware::unpackBundle(path, extractTo, ecuBoard)
                                                             : vl::firmware::inspectFirmware(path, iniPath);
            // An unknown ECU board skips this check. Separate image and INI files meet the board
            // comparison only here, since inspectFirmware is not given the ECU's board.
            if (!ecuBoard.isEmpty() && !vl::firmware::sameBoard(package.board, ecuBoard))
                throw std::runtime_error(QStringLiteral("This firmware is for %1, but the ECU is %2 hardware.")
                                             .arg(package.board, ecuBoard)
                                             .toStdString());
            result.package = std::move(package);
        } catch (const std::exception &error) {
            // Failures travel as text in the result, so the finished handler has a single path for
            // both outcomes.
            result.error = QString::fromUtf8(error.what());
        }
        return result;
    }));
}
