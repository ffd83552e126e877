/*
 * Works as a chain of steps that hand over through members and announce progress with changed(). A
 * signature, read by the probe or set directly, drives the lookup: first the cache, then a folder
 * search on a pool thread, then one HEAD request after another until an address answers suitably.
 * The lookup stops there, and the download is a separate call that uses the address found. A
 * definition must parse and match the signature before it is offered as a result. Results of
 * background work are applied only while m_generation still has the value captured when the work
 * began.
 */
#include "session/ProjectSetupController.h"

#include "base/FileIo.h"
#include "base/RegularFile.h"
#include "base/TemporaryFolder.h"
#include "base/WholeDownload.h"
#include "comms/EcuCommandService.h"
#include "comms/EcuConnection.h"
#include "comms/J2534CanConnection.h"
#include "comms/J2534Driver.h"
#include "comms/SerialConnectionProvider.h"
#include "comms/TcpBridgeConnection.h"
#include "comms/TuneCommsService.h"
#include "ini/DefinitionCache.h"
#include "ini/DefinitionDownloads.h"
#include "ini/FirmwareSignature.h"
#include "ini/IniParser.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTemporaryFile>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>

namespace {

constexpr int kAvailabilityTimeoutMs = 8000;
constexpr int kDownloadTimeoutMs = 30000;

const QString kCancelled = QStringLiteral("Search cancelled. Browse to the INI supplied with this ECU firmware.");
const QString kCheckingDownload = QStringLiteral("Checking for a matching definition download…");
const QString kNoDownload =
    QStringLiteral("No matching download is available. Choose the INI supplied with this ECU firmware.");
const QString kDownloadFailed =
    QStringLiteral("Download failed or did not match the ECU. Choose a matching INI or retry.");

// Definitions are fetched over HTTPS only, plain HTTP only from this machine.
bool isLocalAddress(const QUrl &url)
{
    return url.scheme() == QLatin1String("http") && url.host() == QLatin1String("127.0.0.1");
}

bool isAllowedAddress(const QUrl &url)
{
    return url.scheme() == QLatin1String("https") || isLocalAddress(url);
}

// A redirect never leaves HTTPS: plain HTTP is followed only when the address
// the download started from is itself local.
bool isAllowedRedirect(const QUrl &first, const QUrl &target)
{
    // A download that began on https is not followed to plain http, even when the target is
    // 127.0.0.1.
    return target.scheme() == QLatin1String("https") || (isLocalAddress(first) && isLocalAddress(target));
}

bool isValidDefinition(const vl::ini::IniFile &definition)
{
    // Parsing without an exception is not enough: a file with no signature or no pages could not
    // describe an ECU's tune.
    return !definition.Signature.trimmed().isEmpty() && definition.NPages > 0 && !definition.Pages.isEmpty();
}

// The key under which file names and signatures are compared in the folder
// of other tuning software.
QString nameKey(const QString &text)
{
    // simplified() first turns tabs and line breaks into single spaces, so that removing the space
    // character afterwards takes out all whitespace. "AB  12" and "ab12" give the same key.
    return vl::ini::sanitizeFileName(text).simplified().remove(QLatin1Char(' ')).toLower();
}

bool withinLimit(const QFileInfo &info)
{
    // The limit is inclusive, and a missing path or a folder fails isFile().
    return info.isFile() && info.size() <= ProjectSetupController::kMaxDefinitionSize;
}

// Builds the transport without opening it. Unusable settings are thrown as exceptions whose text
// probeEcu hands back as the error for the user.
std::unique_ptr<vl::comms::EcuConnection> transportFor(const QVariantMap &connection, const QString &protocol)
{
    if (protocol == QLatin1String("TcpBridge")) {
        const QString host = connection.value(QStringLiteral("host")).toString().trimmed();
        bool ok = false;
        const int port = connection.value(QStringLiteral("tcpPort")).toInt(&ok);
        // The ok flag catches text that is no number, while the range test catches values such as
        // 70000 that do convert.
        if (host.isEmpty() || !ok || port < 1 || port > 65535)
            throw std::runtime_error("Enter a host and a TCP port between 1 and 65535.");
        return std::make_unique<vl::comms::TcpBridgeConnection>(host, port);
    }
    if (protocol == QLatin1String("Serial")) {
        const QString port = connection.value(QStringLiteral("port")).toString().trimmed();
        const int rate = connection.value(QStringLiteral("baudRate")).toInt();
        if (port.isEmpty() || rate <= 0)
            throw std::runtime_error("Select a serial port and baud rate.");
        return vl::comms::SerialConnectionProvider().createConnection(port, rate, nullptr);
    }
    if (protocol == QLatin1String("J2534")) {
        vl::comms::J2534CanSettings settings = vl::comms::J2534CanSettings::fromEnvironment();
        // The map only chooses among the installed drivers; its text is
        // never loaded as a file.
        settings.driverPath =
            vl::comms::j2534::resolveDriverPath(connection.value(QStringLiteral("j2534Device")).toString());
        return std::make_unique<vl::comms::J2534CanConnection>(settings);
    }
    throw std::runtime_error("Select serial or TCP/IP to identify an ECU.");
}

} // namespace

ProjectSetupController::ProjectSetupController(const QString &cacheDirectory, QObject *parent,
                                               DownloadUrlProvider downloadUrlProvider,
                                               const QString &externalDefinitionDirectory)
    : QObject(parent),
      m_cacheDirectory(cacheDirectory),
      m_externalDefinitionDirectory(externalDefinitionDirectory),
      m_downloadUrlProvider(std::move(downloadUrlProvider))
{
    // searchFinished calls the provider without a test, and calling an empty std::function would
    // throw.
    if (!m_downloadUrlProvider)
        m_downloadUrlProvider = &ProjectSetupController::defaultDownloadUrls;
    if (m_externalDefinitionDirectory.isEmpty())
        m_externalDefinitionDirectory =
            QDir(QDir::homePath()).filePath(QStringLiteral(".efiAnalytics/TunerStudio/config/ecuDef"));
}

ProjectSetupController::~ProjectSetupController()
{
    // Destroying this object does not end a search on the pool thread. The search holds its own
    // reference to the flag, so it can still read it after this object is gone and stop at the
    // next file.
    if (m_searchCancelled)
        m_searchCancelled->store(true);
}

void ProjectSetupController::setDownloadUrlProvider(DownloadUrlProvider provider)
{
    m_downloadUrlProvider = provider ? std::move(provider) : &ProjectSetupController::defaultDownloadUrls;
}

// Shared by reset and cancel. It leaves m_busy and the visible state to them, and emits nothing
// itself.
void ProjectSetupController::abortRunning()
{
    // The generation must advance before abort(), because abort() makes the reply emit finished,
    // and that handler would otherwise take the result as current and go on to the next address.
    ++m_generation;
    if (m_searchCancelled)
        m_searchCancelled->store(true);
    if (QNetworkReply *reply = m_activeReply.data()) {
        m_activeReply.clear();
        reply->abort();
    }
}

// Also forgets the signature and the download address, which cancel does not clear.
void ProjectSetupController::reset()
{
    abortRunning();
    m_busy = false;
    m_signature.clear();
    m_status.clear();
    m_definitionPath.clear();
    m_downloadUrl.clear();
    m_downloadCandidates.clear();
    emit changed();
}

// The signature survives, so findDefinition can be started again without a new probe. A download
// that is cancelled keeps its address too, and downloadAvailable stays true for another try.
void ProjectSetupController::cancel()
{
    if (!m_busy)
        return;
    abortRunning();
    m_busy = false;
    m_downloadCandidates.clear();
    m_status = kCancelled;
    emit changed();
}

void ProjectSetupController::setSignature(const QString &signature)
{
    // reset() emits changed() with an empty signature before the new one is set, so listeners see
    // two notifications.
    reset();
    m_signature = signature.trimmed();
    emit changed();
}

// ---- identification ----

void ProjectSetupController::identify(const QVariantMap &connection)
{
    if (m_busy)
        return;
    reset();
    m_busy = true;
    m_status = connection.value(QStringLiteral("protocol")).toString() == QLatin1String("J2534")
                   ? QStringLiteral("Scanning the CAN bus for an ECU…")
                   : QStringLiteral("Connecting and reading the ECU firmware signature…");
    emit changed();

    // Captured after reset(), which advances the counter; a value taken earlier would make this
    // probe's own result look stale.
    const quint64 generation = m_generation;
    auto *watcher = new QFutureWatcher<ProbeResult>(this);
    // The handler is connected before setFuture, so that a probe that ends at once is still
    // noticed. It deletes the watcher before the generation test, which releases it for stale
    // results too.
    connect(watcher, &QFutureWatcher<ProbeResult>::finished, this, [this, watcher, generation] {
        const ProbeResult result = watcher->result();
        watcher->deleteLater();
        if (generation != m_generation)
            return;
        m_busy = false;
        m_signature = result.signature;
        m_status = result.error.isEmpty() ? QStringLiteral("ECU identified: ") + result.signature : result.error;
        emit changed();
    });
    // The probe is static and works on its own copy of the map, so it shares no member with the
    // object's thread.
    watcher->setFuture(QtConcurrent::run(&ProjectSetupController::probeEcu, connection));
}

ProjectSetupController::ProbeResult ProjectSetupController::probeEcu(const QVariantMap &connection)
{
    const QString protocol = connection.value(QStringLiteral("protocol")).toString();
    const bool j2534 = protocol == QLatin1String("J2534");
    try {
        const std::unique_ptr<vl::comms::EcuConnection> transport = transportFor(connection, protocol);
        QString firstError;
        // The direct connection runs the lambda inside the emitting call, so a message raised
        // during open() is already stored when open() returns. The first message is kept because
        // later ones may be mere consequences of it.
        QObject::connect(
            transport.get(), &vl::comms::EcuConnection::errorOccurred, transport.get(),
            [&firstError](const QString &message) {
                if (firstError.isEmpty())
                    firstError = message;
            },
            Qt::DirectConnection);
        // Only the J2534 path shows the transport's own message; the others get a general text.
        if (!transport->open()) {
            if (j2534 && !firstError.isEmpty())
                return {{}, firstError};
            return {{}, QStringLiteral("Could not connect. Check the address or serial port and try again.")};
        }
        vl::comms::EcuCommandService commands;
        vl::comms::TuneCommsService tuneComms(&commands);
        const std::optional<QString> reply = tuneComms.readSignature(transport.get());
        transport->close();
        // A reply of one or two characters after trimming is treated as no answer. The transport
        // is already closed here, so none of the returns below leaves it open.
        if (reply && reply->trimmed().size() > 2) {
            // Checks the untrimmed reply: one control character anywhere rejects the whole
            // signature, rather than letting damaged text become a search key and a file name.
            for (const QChar c : *reply) {
                if (!c.isPrint())
                    return {{}, QStringLiteral("The ECU returned an invalid firmware signature.")};
            }
            return {reply->trimmed(), {}};
        }
        if (j2534)
            return {{},
                    QStringLiteral("No ECU answered on the CAN bus (500 kbit/s, ids 0x710 / 0x720). Check power, "
                                   "wiring and that CAN is enabled in the ECU.")};
        return {{}, QStringLiteral("The ECU did not return a firmware signature. Check the connection and try again.")};
    } catch (const std::exception &error) {
        return {{}, QString::fromUtf8(error.what())};
    }
}

// ---- definition lookup and cache ----

bool ProjectSetupController::matchesDefinition(const QString &signature) const
{
    // With no ECU signature known there is nothing to compare, so any definition is accepted. This
    // lets cacheDefinition store a chosen file before an ECU was identified.
    if (m_signature.isEmpty())
        return true;
    const QString candidate = signature.trimmed();
    if (candidate == m_signature)
        return true;
    const auto definition = vl::ini::parseSignature(candidate);
    const auto ecu = vl::ini::parseSignature(m_signature);
    if (!definition || !ecu)
        return false;
    // The looser Speeduino rule works one way only. If year and month agree, a definition with
    // version 202501 serves an ECU with 202501.4, but a definition that itself carries a dotted
    // version needs the exact text match above.
    return definition->IsSpeeduino && ecu->IsSpeeduino && !definition->SpeeduinoVersion.contains(QLatin1Char('.'))
           && definition->Year == ecu->Year && definition->Month == ecu->Month;
}

// Applied to cached files and fresh downloads alike. The size is tested before parsing, and a
// parser exception simply counts as no match.
bool ProjectSetupController::definitionFileMatches(const QString &path) const
{
    if (!withinLimit(QFileInfo(path)))
        return false;
    try {
        const vl::ini::IniFile definition = vl::ini::IniParser().parse(path);
        return isValidDefinition(definition) && matchesDefinition(definition.Signature.trimmed());
    } catch (const std::exception &) {
        return false;
    }
}

void ProjectSetupController::findDefinition()
{
    if (m_busy || m_signature.isEmpty())
        return;
    m_definitionPath.clear();
    m_downloadUrl.clear();
    const QString cached = vl::ini::DefinitionCache(m_cacheDirectory).pathFor(m_signature);
    // A cache hit is parsed again and not taken on its file name, so a damaged or mismatching
    // entry falls through to the search.
    if (!cached.isEmpty() && definitionFileMatches(cached)) {
        m_definitionPath = cached;
        m_status = QStringLiteral("Matching definition found in the local cache.");
        emit changed();
        return;
    }
    m_busy = true;
    m_status = QStringLiteral("Checking definitions saved by other tuning software…");
    emit changed();

    // The counter is not advanced here: m_busy keeps a second operation out, and only reset or
    // cancel can make this value stale.
    const quint64 generation = m_generation;
    auto *watcher = new QFutureWatcher<QString>(this);
    connect(watcher, &QFutureWatcher<QString>::finished, this, [this, watcher, generation] {
        const QString found = watcher->result();
        watcher->deleteLater();
        if (generation != m_generation)
            return;
        searchFinished(found);
    });
    // Each search gets a new flag, since the previous one may still be set from a cancelled
    // search. It must exist before run() copies the pointer.
    m_searchCancelled = std::make_shared<std::atomic_bool>(false);
    watcher->setFuture(QtConcurrent::run(&ProjectSetupController::searchExternalDefinitions,
                                         m_externalDefinitionDirectory, m_signature, m_searchCancelled));
}

// Runs on a pool thread and therefore receives everything as arguments. An empty result after a
// stop looks like "nothing found", but the generation test in findDefinition discards it before a
// download check can start.
QString ProjectSetupController::searchExternalDefinitions(const QString &folder, const QString &signature,
                                                          std::shared_ptr<std::atomic_bool> stop)
{
    const QString wanted = nameKey(signature);
    // Links are left out and linked folders are not entered, so the walk stays inside the folder
    // tree and cannot circle.
    QDirIterator walk(folder, QDir::Files | QDir::Readable | QDir::NoSymLinks | QDir::Hidden,
                      QDirIterator::Subdirectories);
    while (walk.hasNext()) {
        if (stop->load())
            return {};
        walk.next();
        const QFileInfo info = walk.fileInfo();
        if (info.isSymLink() || !info.fileName().endsWith(QLatin1String(".ini"), Qt::CaseInsensitive))
            continue;
        // The name is compared first because parsing every INI would be slow; a file whose name
        // does not fit is never opened. completeBaseName() drops only the last suffix, so
        // "a.1.2.ini" yields "a.1.2" and dots within a signature survive.
        if (nameKey(info.completeBaseName()) != wanted || !withinLimit(info))
            continue;
        try {
            const vl::ini::IniFile definition = vl::ini::IniParser().parse(info.filePath());
            // The file name only selects candidates; the signature inside must be identical,
            // without the looser Speeduino rule. A file that fails to parse is passed over and the
            // walk goes on.
            if (definition.Signature.trimmed() == signature && isValidDefinition(definition))
                return info.filePath();
        } catch (const std::exception &) {
        }
    }
    return {};
}

// Continues findDefinition on the object's thread with m_busy still set. If nothing was found, it
// stays set while the addresses are tried, and tryNextDownloadCandidate or availabilityChecked
// clears it.
void ProjectSetupController::searchFinished(const QString &found)
{
    if (found.isEmpty()) {
        m_downloadCandidates = m_downloadUrlProvider(m_signature);
        m_status = kCheckingDownload;
        emit changed();
        tryNextDownloadCandidate();
        return;
    }
    const QString error = cacheDefinition(found);
    m_busy = false;
    // A failure to cache does not lose the match: the file is used from where it was found, and
    // the reason is added to the status.
    if (!error.isEmpty()) {
        m_definitionPath = found;
        m_status = QStringLiteral("Matching definition found. ") + error;
    } else {
        m_definitionPath = vl::ini::DefinitionCache(m_cacheDirectory).pathFor(m_signature);
        m_status = QStringLiteral("Matching definition copied to Velmora's local cache.");
    }
    emit changed();
}

// Returns an empty string on success and a message for the user otherwise. It changes no member
// and emits nothing, so the caller has to update the state, as searchFinished does.
QString ProjectSetupController::cacheDefinition(const QString &path) const
{
    const QString notRead = QStringLiteral("Could not read the selected INI for caching.");
    try {
        if (!withinLimit(QFileInfo(path)))
            return QStringLiteral("The selected INI is missing or too large.");
        // One read: the bytes that are checked are the bytes that are cached.
        QByteArray bytes;
        if (!vl::readRegularFile(path, kMaxDefinitionSize, vl::LastLink::Follow, &bytes))
            return QStringLiteral("Could not cache the selected INI: read failed or file is too large.");

        // The parser takes a path, so the bytes already read are written to a private copy for it.
        // Parsing the original path instead could check content that changed after the read.
        const QString pattern = vl::temporaryTemplate(QStringLiteral("velmora-definition-XXXXXX.ini"));
        if (pattern.isEmpty())
            return notRead;
        QTemporaryFile copy(pattern);
        // The flush is needed because the parser opens the copy by name and would not see bytes
        // still in this object's buffer. The copy is removed when the function returns.
        if (!copy.open() || copy.write(bytes) != bytes.size() || !copy.flush())
            return notRead;
        const vl::ini::IniFile definition = vl::ini::IniParser().parse(copy.fileName());
        const QString signature = definition.Signature.trimmed();
        if (!isValidDefinition(definition) || !matchesDefinition(signature))
            return QStringLiteral("The selected INI is invalid or does not match the connected ECU.");

        // The name comes from the definition's own signature, which can differ from m_signature
        // under the Speeduino rule or when no ECU is known.
        const QString target = QDir(m_cacheDirectory).filePath(vl::ini::DefinitionCache::fileNameFor(signature));
        // Choosing the file that already is the cache entry counts as success without writing it
        // over itself.
        if (QFileInfo(target).absoluteFilePath() == QFileInfo(path).absoluteFilePath())
            return {};
        if (!QDir().mkpath(m_cacheDirectory))
            return QStringLiteral("Could not create Velmora's definition cache folder.");
        if (!vl::writeFileAtomically(target, bytes))
            return QStringLiteral("Could not save the selected INI to Velmora's definition cache.");
        return {};
    } catch (const std::exception &) {
        return notRead;
    }
}

// ---- download ----

QStringList ProjectSetupController::defaultDownloadUrls(const QString &signature)
{
    const auto parsed = vl::ini::parseSignature(signature);
    if (!parsed)
        return {};
    // A Speeduino version without a dot yields no address, as does an unreadable signature. The
    // empty list makes tryNextDownloadCandidate finish with the "no download" status.
    if (parsed->IsSpeeduino && !parsed->SpeeduinoVersion.contains(QLatin1Char('.')))
        return {};
    return vl::ini::definitionDownloadUrls(*parsed);
}

// Starts a HEAD for the availability check or a GET for the download, and records it as the one
// request abortRunning can stop. Callers check the address beforehand and connect finished
// themselves.
QNetworkReply *ProjectSetupController::send(const QUrl &url, bool head)
{
    QNetworkRequest request(url);
    request.setTransferTimeout(head ? kAvailabilityTimeoutMs : kDownloadTimeoutMs);
    // Every redirect target is checked against the first address.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    if (!head)
        vl::requestWholeBody(request);
    QNetworkReply *reply = head ? m_network.head(request) : m_network.get(request);
    // Under this policy the reply waits at a redirect until redirectAllowed is emitted. A refused
    // target aborts the reply, which then finishes with an error and takes the ordinary failure
    // path. The lambda keeps the first address, so a chain of redirects cannot loosen the rule
    // step by step.
    connect(reply, &QNetworkReply::redirected, reply, [reply, url](const QUrl &target) {
        if (isAllowedRedirect(url, target))
            emit reply->redirectAllowed();
        else
            reply->abort();
    });
    m_activeReply = reply;
    return reply;
}

// Starts at most one request and returns; availabilityChecked calls it again if that address
// fails. Addresses that are not allowed are skipped within the loop, and taking each one off the
// list guarantees an end.
void ProjectSetupController::tryNextDownloadCandidate()
{
    for (;;) {
        if (m_downloadCandidates.isEmpty()) {
            m_busy = false;
            m_status = kNoDownload;
            emit changed();
            return;
        }
        const QUrl url(m_downloadCandidates.takeFirst(), QUrl::TolerantMode);
        if (isAllowedAddress(url)) {
            QNetworkReply *reply = send(url, true);
            const quint64 generation = m_generation;
            connect(reply, &QNetworkReply::finished, this,
                    [this, reply, generation] { availabilityChecked(reply, generation); });
            return;
        }
    }
}

void ProjectSetupController::availabilityChecked(QNetworkReply *reply, quint64 generation)
{
    // Comes before the generation test so that replies of abandoned lookups are released too.
    reply->deleteLater();
    if (generation != m_generation)
        return;
    // Cleared only for a current reply, since after a reset the pointer may already belong to a
    // newer request.
    m_activeReply.clear();
    const int httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Status 405 means the server does not support HEAD, which says nothing about the file, so the
    // address is kept and the GET decides.
    if (reply->error() == QNetworkReply::NoError || httpStatus == 405) {
        const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        // A missing length header reads as 0 and passes; the download counts the real bytes. url()
        // is the address after redirects, so that is the one checked and stored.
        if (length <= kMaxDefinitionSize && isAllowedAddress(reply->url())) {
            m_downloadUrl = reply->url().toString();
            m_busy = false;
            m_status = QStringLiteral("A definition download is available for this ECU firmware.");
            emit changed();
            return;
        }
    }
    tryNextDownloadCandidate();
}

// Needs the address left by a successful findDefinition. A failure keeps that address so the user
// can retry, while success clears it.
void ProjectSetupController::downloadDefinition()
{
    if (m_busy || m_downloadUrl.isEmpty())
        return;
    m_busy = true;
    m_status = QStringLiteral("Downloading the matching definition…");
    emit changed();

    const QUrl url(m_downloadUrl, QUrl::TolerantMode);
    if (!isAllowedAddress(url)) {
        m_busy = false;
        m_status = kDownloadFailed;
        emit changed();
        return;
    }
    QNetworkReply *reply = send(url, false);
    const quint64 generation = m_generation;
    // Both handlers share the buffer, which must outlive this function and lasts as long as their
    // connections.
    auto buffer = std::make_shared<QByteArray>();
    connect(reply, &QNetworkReply::readyRead, this, [reply, buffer] {
        buffer->append(reply->readAll());
        // The limit is enforced while data arrives, whatever length was announced. The abort leads
        // to the finished handler, where the oversized buffer fails the size tests and the general
        // failure text stands.
        if (buffer->size() > kMaxDefinitionSize)
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, buffer, generation] {
        reply->deleteLater();
        if (generation != m_generation)
            return;
        m_activeReply.clear();
        m_busy = false;
        // Fetches bytes that arrived without a further readyRead, so the length check below sees
        // the whole body.
        if (buffer->size() <= kMaxDefinitionSize)
            buffer->append(reply->readAll());
        // Failure is the preset outcome; the branches below replace it only when they have
        // something better to report.
        m_status = kDownloadFailed;
        // A body cut short may still read as a valid definition (of fewer
        // pages or fields): it is neither checked nor cached.
        const QString cut = vl::incompleteBody(*reply, buffer->size());
        if (!cut.isEmpty() && buffer->size() <= kMaxDefinitionSize) {
            m_status = QStringLiteral("Definition download is incomplete: %1. Choose a matching INI or retry.").arg(cut);
        } else if (reply->error() == QNetworkReply::NoError && buffer->size() <= kMaxDefinitionSize
                   && QDir().mkpath(m_cacheDirectory)) {
            // The body is parsed from a temporary file first, so the cache entry is not touched
            // until the content has passed.
            QTemporaryFile download(QDir(m_cacheDirectory).filePath(QStringLiteral("download-XXXXXX.ini")));
            if (download.open() && download.write(*buffer) == buffer->size() && download.flush()
                && definitionFileMatches(download.fileName())) {
                // Filed under the ECU's signature, not the definition's, which may be the shorter
                // Speeduino form.
                const QString target =
                    QDir(m_cacheDirectory).filePath(vl::ini::DefinitionCache::fileNameFor(m_signature));
                if (vl::writeFileAtomically(target, *buffer)) {
                    m_definitionPath = target;
                    m_downloadUrl.clear();
                    m_status = QStringLiteral("Matching definition downloaded and verified.");
                }
            }
        }
        emit changed();
    });
}
