/*
 * Looks for a newer release, downloads it and hands it to Velopack to apply once the program
 * exits. check and download both go through work, which runs runWorker on its own thread;
 * applyWorkResult brings the outcome back to this object's thread. installGate, run every two
 * seconds and after each success, decides the next step from m_info, m_downloaded, m_failed and
 * m_installMode. Automatic installing by itself only fetches the release: applying it waits until
 * install or scheduleOnClose sets a mode. canClose and prepareClose then decide whether the
 * program may close, and prepareClose starts the updater.
 */
#include "services/UpdateController.h"

#include "appcontroller/ControllerHost.h"
#include "datalog/DatalogController.h"
#include "firmware/FirmwareController.h"
#include "lua/LuaEditorController.h"

#include "base/FileIo.h"
#include "base/RegularFile.h"
#include "base/UnreadableFile.h"
#include "base/PlaceholderHost.h"
#include "base/Version.h"
#include "updatefw/Velopack.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QThread>
#include <QUrl>

#include <stdexcept>
#include <string>
#include <vector>

// The host of the maker's update service; a build setting.
#ifndef VL_UPDATE_HOST
#define VL_UPDATE_HOST "updates.velmora.invalid"
#endif

namespace {

constexpr int kGateIntervalMs = 2000;
constexpr int kStartupCheckMs = 2000;
constexpr qint64 kSettingsLimit = 1024 * 1024;

const QString kNoFeed = QStringLiteral("No update feed configured.");
const QString kReady = QStringLiteral("Ready to check for updates.");
const QString kNotInstalled = QStringLiteral("Updates require the installer or Velopack portable package.");
const QString kInstallPackage = QStringLiteral("Install the Velopack package to enable updates.");
const QString kFeedRejected = QStringLiteral("Use an HTTPS update feed or an absolute local feed directory.");
const QString kDownloading = QStringLiteral("Downloading update...");
const QString kChecking = QStringLiteral("Checking for updates...");
const QString kChoose = QStringLiteral("Update ready. Choose when to install.");
const QString kChooseInSettings = QStringLiteral("Update ready. Choose when to install in Settings > Updates.");
const QString kUpToDate = QStringLiteral("You are up to date.");
const QString kAvailable = QStringLiteral("Update available: ");
const QString kOnClose = QStringLiteral("Update ready. It will install when you close Velmora, without reopening the app.");
const QString kWaitingSafe = QStringLiteral("Update downloaded. Waiting for a saved tune, disconnected ECU and completed "
                                            "operations before restarting.");
const QString kNotReady = QStringLiteral("The update is not ready yet. Wait for the download, or cancel the scheduled "
                                         "update to close Velmora.");
const QString kUnsafeClose = QStringLiteral("Save your tune, disconnect the ECU and finish active operations before "
                                            "updating. You can cancel the scheduled update to close without installing.");
const QString kInstallingOnClose = QStringLiteral("Installing update as Velmora closes\u2026");
const QString kInstallingRestart = QStringLiteral("Installing update and restarting\u2026");

// An empty text, an absolute local folder, an https URL, or an http URL on
// this computer.
bool feedAcceptable(const QString &feed)
{
    // The path test comes before the URL test because a Windows path such as C:/feed would parse
    // as a URL with the scheme c.
    if (feed.isEmpty() || QDir::isAbsolutePath(feed))
        return true;
    const QUrl url(feed, QUrl::TolerantMode);
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    const QString host = url.host().toLower();
    return scheme == QLatin1String("http")
           && (host == QLatin1String("localhost") || host == QLatin1String("127.0.0.1") || host == QLatin1String("::1"));
}

QString lastError()
{
    // The first call, without a buffer, asks for the length; the second fills a buffer with one
    // more byte for the terminator, which resize cuts off again. A message of 12 bytes gets 13,
    // then 12.
    const size_t length = vpkc_get_last_error(nullptr, 0);
    std::string text(length + 1, '\0');
    vpkc_get_last_error(text.data(), text.size());
    text.resize(length);
    return QString::fromStdString(text);
}

struct FrameworkError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

[[noreturn]] void raise(const QString &text)
{
    throw FrameworkError(text.toStdString());
}

// A manager released when it leaves scope.
struct Manager {
    vpkc_update_manager_t *handle = nullptr;
    explicit Manager(const QByteArray &feed)
    {
        if (!vpkc_new_update_manager(feed.constData(), nullptr, nullptr, &handle) || !handle)
            raise(lastError());
    }
    ~Manager() { vpkc_free_update_manager(handle); }
    Manager(const Manager &) = delete;
    Manager &operator=(const Manager &) = delete;
};

QByteArray text(const char *value)
{
    return value ? QByteArray(value) : QByteArray();
}

// Copies the texts out of the framework's record, so the result outlives vpkc_free_update_info.
UpdateController::Asset copyAsset(const vpkc_asset_t &asset)
{
    return {text(asset.PackageId), text(asset.Version), text(asset.Type),          text(asset.FileName),
            text(asset.SHA1),      text(asset.SHA256),  text(asset.NotesMarkdown), text(asset.NotesHtml),
            asset.Size};
}

// The framework's view of an asset: pointers into the copy's own texts, valid
// while the copy lives.
struct FrameworkAsset {
    UpdateController::Asset copy;
    vpkc_asset_t asset{};
    explicit FrameworkAsset(const UpdateController::Asset &source) : copy(source)
    {
        // Filled by position: the size stands before the notes here but last in copyAsset. data()
        // does not return null, so a text that came in as null goes out as an empty one.
        asset = vpkc_asset_t{copy.packageId.data(), copy.version.data(), copy.type.data(),
                             copy.fileName.data(),  copy.sha1.data(),    copy.sha256.data(),
                             copy.size,             copy.notesMarkdown.data(), copy.notesHtml.data()};
    }
};

// Rebuilds the framework's update record from our own copy for the download call. info points into
// assets and deltas, so it is usable only while this object lives.
struct FrameworkInfo {
    std::vector<std::unique_ptr<FrameworkAsset>> assets;
    std::vector<vpkc_asset_t *> deltas;
    vpkc_update_info_t info{};
    explicit FrameworkInfo(const UpdateController::UpdateInfo &source)
    {
        const auto add = [this](const UpdateController::Asset &asset) {
            // Held through a pointer so that its address stays put when the vector grows; a vector
            // of plain assets would move them and leave earlier addresses dangling.
            assets.push_back(std::make_unique<FrameworkAsset>(asset));
            return &assets.back()->asset;
        };
        info.TargetFullRelease = add(source.target);
        info.BaseRelease = source.base ? add(*source.base) : nullptr;
        for (const UpdateController::Asset &delta : source.deltas)
            deltas.push_back(add(delta));
        // Taken after the last push_back, because growth moves the array.
        info.DeltasToTarget = deltas.empty() ? nullptr : deltas.data();
        info.DeltasToTargetCount = deltas.size();
        info.IsDowngrade = source.downgrade;
    }
};

} // namespace

// A feed the framework may use: not empty, and not at the placeholder host a
// build leaves when it names no update service.
bool UpdateController::feedSet() const
{
    return !m_feed.isEmpty() && !vl::isPlaceholderHost(QUrl(m_feed, QUrl::TolerantMode));
}

QString UpdateController::defaultFeed()
{
    return QStringLiteral("https://" VL_UPDATE_HOST "/updates/velmora/stable");
}

UpdateController::UpdateController(const QString &dataDir, ControllerHost *app, QObject *parent)
    : QObject(parent), m_app(app),
      m_file(QDir(dataDir).filePath(QStringLiteral("updates.json")), QStringLiteral("The update settings")), m_feed(defaultFeed()),
      m_version(vl::versionString()), m_status(kNoFeed), m_gateTimer(new QTimer(this))
{
    loadSettings();
    probePackage();
    if (m_installed && feedSet()) {
        m_status = kReady;
        if (m_autoCheck) {
            QTimer::singleShot(kStartupCheckMs, Qt::CoarseTimer, this, [this] {
                // Asked again because the setting may be switched off during the two seconds.
                if (m_autoCheck)
                    check();
            });
        }
    }
    m_gateTimer->setObjectName(QStringLiteral("installGateTimer"));
    m_gateTimer->setInterval(kGateIntervalMs);
    connect(m_gateTimer, &QTimer::timeout, this, &UpdateController::installGate);
    m_gateTimer->start();
}

UpdateController::~UpdateController()
{
    // The thread must end before the object goes, since it posts its result here; destruction can
    // therefore take as long as a running check or download. A result still queued is discarded
    // with the object.
    if (m_worker) {
        m_worker->wait();
        delete m_worker;
    }
}

void UpdateController::loadSettings()
{
    const QFileInfo entry(m_file.path());
    // exists() is false for a link whose target is gone, so the link test sends that case on to
    // the reader instead of silently keeping the defaults.
    if (!entry.exists() && !entry.isSymLink())
        return;
    // Written back whole (below, or by the next change): a file that does
    // not read is kept aside.
    const QJsonObject settings =
        vl::readJsonObjectOrSetAside(m_file.path(), kSettingsLimit, QStringLiteral("The update settings file"),
                                     QStringLiteral("update settings are the defaults"), &m_setAsideNote,
                                     vl::JsonKinds({{"feed", vl::JsonText},
                                                    {"autoCheck", vl::JsonBool},
                                                    {"autoInstall", vl::JsonBool},
                                                    {"automaticUpdates", vl::JsonNumber}}));
    if (settings.contains(QLatin1String("feed"))) {
        const QString stored = settings.value(QLatin1String("feed")).toString().trimmed();
        // An unacceptable stored feed leaves the one set by the constructor; an empty one is
        // accepted and means no feed.
        if (feedAcceptable(stored))
            m_feed = stored;
    }
    m_autoCheck = settings.value(QLatin1String("autoCheck")).toBool(m_autoCheck);
    m_autoInstall = settings.value(QLatin1String("autoInstall")).toBool(m_autoInstall);
    // A file without this marker has both switches turned on once. saveSettings then writes the
    // marker as 1, so a later choice to turn them off is kept.
    if (settings.value(QLatin1String("automaticUpdates")).toInt(0) <= 0) {
        m_autoInstall = true;
        m_autoCheck = true;
        saveSettings();
    }
    // Installing automatically needs checking: autoInstall on with autoCheck off is not allowed,
    // and both setters keep to this as well.
    if (m_autoInstall)
        m_autoCheck = true;
}

void UpdateController::saveSettings() const
{
    const QJsonObject settings{{QStringLiteral("feed"), m_feed},
                               {QStringLiteral("autoCheck"), m_autoCheck},
                               {QStringLiteral("autoInstall"), m_autoInstall},
                               {QStringLiteral("automaticUpdates"), 1}};
    // A file that cannot be written is told once: the values hold for this run.
    m_file.write(QJsonDocument(settings).toJson(QJsonDocument::Indented));
}

void UpdateController::probePackage()
{
    try {
        // The program's own folder serves as the feed, as nothing is fetched here. Creating the
        // manager fails when the program was not installed as a Velopack package, and work then
        // refuses to run.
        const Manager manager(QCoreApplication::applicationDirPath().toUtf8());
        const size_t length = vpkc_get_current_version(manager.handle, nullptr, 0);
        std::string version(length + 1, '\0');
        vpkc_get_current_version(manager.handle, version.data(), version.size());
        version.resize(length);
        m_version = QString::fromStdString(version);
        m_installed = true;
    } catch (const std::exception &) {
        m_status = kNotInstalled;
        m_installed = false;
    }
}

QString UpdateController::targetVersion() const
{
    return m_info ? QString::fromUtf8(m_info->target.version) : QString();
}

void UpdateController::setStatusIfChanged(const QString &status)
{
    // The gate comes here every two seconds while an install waits; without the test it would emit
    // changed each time.
    if (status == m_status)
        return;
    m_status = status;
    emit changed();
}

void UpdateController::setFeed(const QString &feed)
{
    // A running worker was given the old feed, and its result would be stored against the new one.
    if (m_busy)
        return;
    const QString trimmed = feed.trimmed();
    if (!feedAcceptable(trimmed)) {
        m_status = kFeedRejected;
        emit changed();
        return;
    }
    if (trimmed == m_feed)
        return;
    m_feed = trimmed;
    m_info.reset();
    m_downloaded = false;
    m_failed = false;
    m_dismissed = false;
    m_installMode = None;
    m_status = feedSet() ? kReady : kNoFeed;
    saveSettings();
    emit changed();
}

void UpdateController::setAutoCheck(bool value)
{
    m_autoCheck = value;
    // Turning checks off also cancels an install that is already scheduled.
    if (!value) {
        m_autoInstall = false;
        m_installMode = None;
    }
    saveSettings();
    emit changed();
}

void UpdateController::setAutoInstall(bool value)
{
    m_autoInstall = value;
    m_failed = false;
    if (!value) {
        m_installMode = None;
        if (m_downloaded)
            m_status = kChoose;
        saveSettings();
        emit changed();
        return;
    }
    m_autoCheck = true;
    saveSettings();
    emit changed();
    // Acts now instead of waiting for the timer: a known release goes to the gate, which downloads
    // it if needed; otherwise a check begins, whose success leads to the gate.
    if (m_installed && feedSet() && !m_busy) {
        if (m_info)
            installGate();
        else
            check();
    }
}

void UpdateController::check()
{
    // A successful check sets m_downloaded to false and may replace m_info, which would undo an
    // install already scheduled.
    if (m_installMode != None)
        return;
    work(false);
}

void UpdateController::download()
{
    if (m_info && !m_downloaded)
        work(true);
}

void UpdateController::work(bool download)
{
    if (m_busy)
        return;
    if (!m_installed) {
        m_status = kInstallPackage;
        emit changed();
        return;
    }
    if (!feedSet()) {
        m_status = kNoFeed;
        emit changed();
        return;
    }
    if (m_worker) {
        // The last thread has already posted its result, or m_busy would still be set, so this
        // wait is short.
        m_worker->wait();
        delete m_worker;
        m_worker = nullptr;
    }
    m_busy = true;
    m_status = download ? kDownloading : kChecking;
    emit changed();
    QPointer<UpdateController> self(this);
    // The worker gets copies, so it does not read members that this thread may change.
    const QByteArray feed = m_feed.toUtf8();
    const std::optional<UpdateInfo> info = m_info;
    m_worker = QThread::create([self, feed, info, download] {
        WorkResult result = runWorker(feed, info, download);
        if (self)
            QMetaObject::invokeMethod(
                self.data(), [self, result] { self->applyWorkResult(result); }, Qt::QueuedConnection);
    });
    m_worker->start(QThread::InheritPriority);
}

// Runs on the worker thread and touches no member. A failure the framework reports becomes a
// result with success false and the message as its text, because an exception that left the thread
// function would end the program.
UpdateController::WorkResult UpdateController::runWorker(const QByteArray &feed, const std::optional<UpdateInfo> &info,
                                                         bool download)
{
    WorkResult result;
    try {
        const Manager manager(feed);
        if (download) {
            if (!info)
                raise(QStringLiteral("No update to download"));
            FrameworkInfo record(*info);
            if (!vpkc_download_updates(manager.handle, &record.info, nullptr, nullptr))
                raise(lastError());
            result.info = info;
            result.text = kChoose;
        } else {
            vpkc_update_info_t found{};
            const int16_t answer = vpkc_check_for_updates(manager.handle, &found);
            // 0 means a release was found, -1 an error; other answers count as up to date and
            // leave result.info empty, which later clears m_info.
            if (answer == 0) {
                if (!found.TargetFullRelease) {
                    // Nothing releases found by itself, so it must be freed before this throw as
                    // well as after the copying.
                    vpkc_free_update_info(&found);
                    raise(QStringLiteral("Required property TargetFullRelease was null"));
                }
                UpdateInfo copy;
                copy.target = copyAsset(*found.TargetFullRelease);
                if (found.BaseRelease)
                    copy.base = copyAsset(*found.BaseRelease);
                for (size_t i = 0; i < found.DeltasToTargetCount; ++i)
                    copy.deltas.append(copyAsset(*found.DeltasToTarget[i]));
                copy.downgrade = found.IsDowngrade;
                vpkc_free_update_info(&found);
                result.text = kAvailable + QString::fromUtf8(copy.target.version);
                result.info = std::move(copy);
            } else if (answer == -1) {
                raise(lastError());
            } else {
                result.text = kUpToDate;
            }
        }
        result.downloaded = download;
        result.success = true;
    } catch (const std::exception &error) {
        result = WorkResult{};
        result.text = QString::fromStdString(error.what());
    }
    return result;
}

void UpdateController::applyWorkResult(const WorkResult &result)
{
    m_busy = false;
    m_status = result.text;
    if (result.success) {
        // A dismissed notice stays dismissed while the same version is found: 1.4.0 again changes
        // nothing, 1.4.1 clears the flag. After a failure m_info and m_downloaded keep their old
        // values.
        const bool sameTarget = m_info && result.info && m_info->target.version == result.info->target.version;
        m_info = result.info;
        m_downloaded = result.downloaded;
        if (!sameTarget)
            m_dismissed = false;
    }
    // installGate stands still while this is set, so a failed download is not repeated every two
    // seconds.
    m_failed = !result.success;
    emit changed();
    if (result.success)
        QTimer::singleShot(0, this, &UpdateController::installGate);
}

// Chooses the next step: fetch a release that is not there yet, wait for a mode, or act on it. In
// OnClose mode it just updates the status, as the install begins in prepareClose.
void UpdateController::installGate()
{
    if (m_busy || m_installing || m_failed || !m_info)
        return;
    if (!m_downloaded) {
        if (m_autoInstall || m_installMode != None)
            download();
        return;
    }
    if (m_installMode == None)
        return;
    if (m_installMode == OnClose) {
        setStatusIfChanged(kOnClose);
        return;
    }
    // With the mode Now, the request is repeated on later ticks as long as the conditions hold and
    // prepareClose has not set m_installing.
    if (isSafeToInstall())
        emit closeRequested();
    else
        setStatusIfChanged(kWaitingSafe);
}

// With no host to ask, the answer is no. An open project blocks unless it is offline, even when
// the status is Disconnected, and a controller that is null counts as idle.
bool UpdateController::isSafeToInstall() const
{
    if (!m_app)
        return false;
    if (m_app->tuneModified())
        return false;
    if (m_app->hasProject() && !m_app->workOffline())
        return false;
    if (m_app->connectionStatus() != QLatin1String("Disconnected"))
        return false;
    const FirmwareController *firmware = m_app->firmware();
    const LuaEditorController *lua = m_app->luaEditor();
    const DatalogController *datalog = m_app->datalog();
    if ((firmware && firmware->busy()) || (lua && lua->busy()) || (datalog && datalog->recording()))
        return false;
    const QString view = m_app->viewKind();
    if (view == QLatin1String("newproject") || view == QLatin1String("firstrun"))
        return false;
    return QGuiApplication::modalWindow() == nullptr;
}

// Records the choice and tries it at once: the gate downloads first if it must, and the mode is
// kept until then. Clearing m_failed allows another attempt after an error; without a known
// release the call does nothing.
void UpdateController::request(InstallMode mode)
{
    if (m_installing || !m_info)
        return;
    m_installMode = mode;
    m_dismissed = false;
    m_failed = false;
    emit changed();
    installGate();
}

void UpdateController::install()
{
    request(Now);
}

void UpdateController::scheduleOnClose()
{
    request(OnClose);
}

void UpdateController::dismissNotification()
{
    // Also cancels a scheduled install; the downloaded release is kept and can be chosen later.
    m_installMode = None;
    m_dismissed = true;
    if (m_downloaded)
        m_status = kChooseInSettings;
    emit changed();
}

// Tells whether the program may close now. With no install scheduled nothing is held up; a
// scheduled one holds the close until the download is there and the conditions pass, or until
// dismissNotification clears the mode.
bool UpdateController::canClose()
{
    if (m_installing || m_installMode == None)
        return true;
    if (!m_downloaded || m_busy) {
        m_dismissed = false;
        m_status = kNotReady;
        emit changed();
        return false;
    }
    if (isSafeToInstall())
        return true;
    m_dismissed = false;
    m_status = kUnsafeClose;
    emit changed();
    return false;
}

bool UpdateController::prepareClose()
{
    if (m_installing || m_installMode == None)
        return true;
    if (!canClose())
        return false;
    // Set before the signal, so that a handler asking canClose again gets true and the gate stays
    // quiet.
    m_installing = true;
    const bool restart = m_installMode == Now;
    m_status = restart ? kInstallingRestart : kInstallingOnClose;
    emit changed();
    try {
        const Manager manager(m_feed.toUtf8());
        const QStringList arguments = QCoreApplication::arguments();
        // Only with --smoke are the arguments passed on and the updater run silently; index 0 is
        // skipped because it holds the program's own path.
        const bool silent = arguments.contains(QStringLiteral("--smoke"));
        std::vector<QByteArray> texts;
        if (silent) {
            for (qsizetype i = 1; i < arguments.size(); ++i)
                texts.push_back(arguments.at(i).toUtf8());
        }
        std::vector<char *> pointers;
        // These point into texts, which must therefore stay unchanged until the call below
        // returns.
        for (QByteArray &argument : texts)
            pointers.push_back(argument.data());
        FrameworkAsset target(m_info->target);
        // Starts the updater, which waits for this process to end before it applies the release;
        // after true the caller must go on to close.
        if (!vpkc_wait_exit_then_apply_updates(manager.handle, &target.asset, silent, restart,
                                               pointers.empty() ? nullptr : pointers.data(), pointers.size()))
            raise(lastError());
        return true;
    } catch (const std::exception &error) {
        // The close is refused and the error becomes the status. The mode stays, so another close
        // tries again, while m_failed keeps the gate from asking for a close every two seconds.
        m_installing = false;
        m_failed = true;
        m_status = QString::fromStdString(error.what());
        emit changed();
        return false;
    }
}
