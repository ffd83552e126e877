/*
 * Keeps one growing JSON event for the running session and copies it into a queue that is written
 * to disk and posted from the front. A one-second timer adds up the time; a one-minute timer calls
 * flush, which queues the event, saves and tries to send. A delivery ends in finishDelivery, which
 * either moves on to the next event or starts the retry timer, whose timeout calls sendNext again.
 * The recording calls have no effect before startSession, and after endSession no further event is
 * posted until the next start.
 */
#include "services/TelemetryController.h"

#include "base/FileIo.h"
#include "base/UnreadableFile.h"
#include "base/PlaceholderHost.h"
#include "base/Version.h"

#include <QDateTime>
#include <QDir>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSet>
#include <QSysInfo>
#include <QUuid>

#include <algorithm>

namespace {

constexpr qint64 kFileLimit = 2 * 1024 * 1024;
constexpr qsizetype kQueueLimit = 128;
constexpr qsizetype kEcuLimit = 32;
constexpr int kFeatureCap = 1000000;
constexpr int kFirmwareLength = 240;
// Longest stretch one tick may add: if the clock reads 3600000 ms after an hour without ticks, the
// session still gains just 2 s.
constexpr qint64 kTickCapMs = 2000;
constexpr int kTransferTimeoutMs = 10000;
constexpr int kRetryBaseMs = 5000;
constexpr int kRetryCapMs = 300000;

const QString kStatusInitial = QStringLiteral("Required release telemetry");
const QString kStatusSending = QStringLiteral("Sending telemetry");
const QString kStatusDelivered = QStringLiteral("Telemetry delivered");
const QString kStatusRetry = QStringLiteral("Telemetry queued for retry");
const QString kStatusStorage = QStringLiteral("Telemetry pending: local storage unavailable");
const QString kStatusNoServer = QStringLiteral("Telemetry pending: no server is configured in this build");

// The features whose use is counted; any other name is ignored.
const QSet<QString> kFeatures = {
    QStringLiteral("project-open"), QStringLiteral("project-save"),    QStringLiteral("project-close"),
    QStringLiteral("table"),        QStringLiteral("curve"),           QStringLiteral("dialog"),
    QStringLiteral("dashboard"),    QStringLiteral("dash"),            QStringLiteral("datalog"),
    QStringLiteral("autotune"),     QStringLiteral("recording"),       QStringLiteral("burn"),
    QStringLiteral("firmware-update"), QStringLiteral("lua-editor"),   QStringLiteral("console"),
    QStringLiteral("packet-sniffer"), QStringLiteral("plugins"),       QStringLiteral("app-settings"),
    QStringLiteral("import-msq"),   QStringLiteral("export-msq"),      QStringLiteral("restorepoints"),
    QStringLiteral("toothlogger"),  QStringLiteral("diagnostics"),     QStringLiteral("math-channels"),
    QStringLiteral("math-wizard"),  QStringLiteral("commssettings"),   QStringLiteral("projectsettings"),
};

QString newUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

} // namespace

// Loads the stored queue but sends nothing: the timers are only set up here, and run from
// startSession or a failed delivery on. The folder is made first so that later saves have
// somewhere to go.
TelemetryController::TelemetryController(const QString &dataDir, QObject *parent, const QUrl &endpoint)
    : QObject(parent), m_file(QDir(dataDir).filePath(QStringLiteral("telemetry.json")), QStringLiteral("The usage statistics")), m_status(kStatusInitial),
      m_endpoint(endpoint), m_activityTimer(new QTimer(this)), m_flushTimer(new QTimer(this)),
      m_retryTimer(new QTimer(this))
{
    QDir().mkpath(dataDir);
    load();
    m_activityTimer->setObjectName(QStringLiteral("activityTimer"));
    m_flushTimer->setObjectName(QStringLiteral("flushTimer"));
    m_retryTimer->setObjectName(QStringLiteral("retryTimer"));
    m_activityTimer->setInterval(1000);
    m_flushTimer->setInterval(60000);
    m_retryTimer->setSingleShot(true);
    connect(m_activityTimer, &QTimer::timeout, this, &TelemetryController::tickActivity);
    connect(m_flushTimer, &QTimer::timeout, this, &TelemetryController::flush);
    connect(m_retryTimer, &QTimer::timeout, this, &TelemetryController::sendNext);
}

TelemetryController::~TelemetryController()
{
    endSession();
    // A reply still in flight is aborted with the network manager; its end
    // must not reach this half-destroyed object.
    for (QNetworkReply *reply : m_network.findChildren<QNetworkReply *>())
        reply->disconnect(this);
}

void TelemetryController::load()
{
    // Written back whole at the session's end: a file that does not read is kept aside.
    const QJsonObject root =
        vl::readJsonObjectOrSetAside(m_file.path(), kFileLimit, QStringLiteral("The usage statistics file"),
                                     QStringLiteral("usage statistics start anew"), &m_setAsideNote,
                                     vl::JsonKinds({{"installationId", vl::JsonText}, {"pending", vl::JsonList}}));
    {
        m_installationId = root.value(QLatin1String("installationId")).toString();
        const QJsonArray stored = root.value(QLatin1String("pending")).toArray();
        for (const QJsonValue &entry : stored) {
            if (m_pending.size() >= kQueueLimit)
                break;
            if (entry.isObject())
                m_pending.append(entry);
        }
    }
    // A missing or malformed id starts a new identity. The queue goes with it, since its events
    // belong to the old one.
    if (QUuid::fromString(m_installationId).isNull()) {
        m_installationId = newUuid();
        m_pending = QJsonArray();
    }
}

void TelemetryController::setStatus(const QString &status)
{
    m_status = status;
    emit changed();
}

void TelemetryController::startSession()
{
    if (m_sessionOpen)
        return;
    m_sessionOpen = true;
    m_session = QJsonObject{
        {QStringLiteral("schema"), 1},
        {QStringLiteral("installationId"), m_installationId},
        {QStringLiteral("sessionId"), newUuid()},
        {QStringLiteral("startedAt"), QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ"))},
        {QStringLiteral("appVersion"), vl::versionString()},
        {QStringLiteral("os"), QSysInfo::productType()},
        {QStringLiteral("osVersion"), QSysInfo::productVersion()},
        {QStringLiteral("architecture"), QSysInfo::currentCpuArchitecture()},
        {QStringLiteral("runtimeSeconds"), 0.0},
        {QStringLiteral("activeSeconds"), 0.0},
        {QStringLiteral("features"), QJsonObject()},
        {QStringLiteral("ecus"), QJsonArray()},
        {QStringLiteral("ended"), false},
    };
    // The clock must run before flush, whose tickActivity reads it.
    m_tickClock.restart();
    m_activityTimer->start();
    m_flushTimer->start();
    // Queued and saved at once, so a run that breaks off still leaves an event, with ended false.
    flush();
}

void TelemetryController::endSession()
{
    if (!m_sessionOpen)
        return;
    // The last partial second is added while the session still counts as open; once the flag is
    // down, tickActivity returns without adding.
    tickActivity();
    m_session.insert(QStringLiteral("ended"), true);
    queueSession();
    m_sessionOpen = false;
    m_activityTimer->stop();
    m_flushTimer->stop();
    m_retryTimer->stop();
}

void TelemetryController::tickActivity()
{
    if (!m_sessionOpen)
        return;
    // restart() hands back the time since the last tick and begins the next, so extra calls from
    // flush or setActive split the time without counting it twice: ticks after 1000 ms and 400 ms
    // add 1.0 and 0.4.
    const double seconds = double(std::min(m_tickClock.restart(), kTickCapMs)) / 1000.0;
    const auto add = [this, seconds](const QString &key) {
        m_session.insert(key, m_session.value(key).toDouble(0.0) + seconds);
    };
    add(QStringLiteral("runtimeSeconds"));
    if (m_active)
        add(QStringLiteral("activeSeconds"));
}

void TelemetryController::setActive(bool active)
{
    // Books the time so far under the old state; switching first would credit it to the new one.
    tickActivity();
    m_active = active;
}

void TelemetryController::recordFeature(const QString &feature)
{
    if (!m_sessionOpen || !kFeatures.contains(feature))
        return;
    QJsonObject features = m_session.value(QLatin1String("features")).toObject();
    const int count = features.value(feature).toInt(0);
    features.insert(feature, std::min(count + 1, kFeatureCap));
    // toObject() gave a copy, so the changed counts must be put back. They reach the disk with the
    // next flush or at the session's end.
    m_session.insert(QStringLiteral("features"), features);
}

void TelemetryController::recordEcu(const QString &brand, const QString &serial, const QString &firmware)
{
    static const QRegularExpression serialPattern(QStringLiteral("^[0-9]{1,10}$"));
    if (!m_sessionOpen)
        return;
    if (brand != QLatin1String("Dralvex") && brand != QLatin1String("rusEFI"))
        return;
    if (firmware.isEmpty())
        return;
    if (!serial.isEmpty() && !serialPattern.match(serial).hasMatch())
        return;
    // The firmware text is cut before the comparison below, so two texts that differ only after
    // character 240 count as one device.
    const QJsonObject ecu{{QStringLiteral("brand"), brand},
                          {QStringLiteral("serial"), serial},
                          {QStringLiteral("firmware"), firmware.left(kFirmwareLength)}};
    QJsonArray ecus = m_session.value(QLatin1String("ecus")).toArray();
    if (ecus.contains(ecu) || ecus.size() >= kEcuLimit)
        return;
    ecus.append(ecu);
    m_session.insert(QStringLiteral("ecus"), ecus);
    flush();
}

void TelemetryController::flush()
{
    tickActivity();
    queueSession();
    // While a back-off runs, only the queue and the file are updated; sending here would cut the
    // wait short.
    if (!m_retryTimer->isActive())
        sendNext();
}

// Puts the current state of the session into the queue. A queued event of the same session is
// overwritten in place, so repeated flushes add no entries. Once delivered it has left the queue,
// so the next call appends the session again and its later state is posted too.
void TelemetryController::queueSession()
{
    if (m_session.isEmpty())
        return;
    const QJsonValue sessionId = m_session.value(QLatin1String("sessionId"));
    bool replaced = false;
    for (qsizetype i = 0; i < m_pending.size(); ++i) {
        if (m_pending.at(i).toObject().value(QLatin1String("sessionId")) == sessionId) {
            m_pending.replace(i, m_session);
            replaced = true;
            break;
        }
    }
    if (!replaced) {
        if (m_pending.size() >= kQueueLimit)
            m_pending.removeFirst();
        m_pending.append(m_session);
    }
    save();
}

void TelemetryController::save()
{
    const QJsonObject file{{QStringLiteral("installationId"), m_installationId},
                           {QStringLiteral("pending"), m_pending}};
    if (!m_file.write(QJsonDocument(file).toJson(QJsonDocument::Compact)))
        setStatus(kStatusStorage);
}

bool TelemetryController::endpointAllowed() const
{
    const QString scheme = m_endpoint.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    return scheme == QLatin1String("http") && m_endpoint.host() == QLatin1String("127.0.0.1");
}

void TelemetryController::sendNext()
{
    if (!m_sessionOpen || m_sending || m_pending.isEmpty())
        return;
    if (!endpointAllowed())
        return;
    if (vl::isPlaceholderHost(m_endpoint)) {
        if (m_status != kStatusNoServer)
            setStatus(kStatusNoServer);
        return;
    }
    const QJsonObject sent = m_pending.first().toObject();
    QNetworkRequest request(m_endpoint);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    // A redirect is not followed: it comes back as a code other than 204 and counts as a failure,
    // so the event does not reach another host.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(kTransferTimeoutMs);
    // Set before setStatus, whose signal may lead back here; the second call then returns.
    m_sending = true;
    setStatus(kStatusSending);
    QNetworkReply *reply = m_network.post(request, QJsonDocument(sent).toJson(QJsonDocument::Compact));
    // The event is captured by value because flush may replace the queued one before the reply
    // comes.
    connect(reply, &QNetworkReply::finished, this, [this, reply, sent] { finishDelivery(reply, sent); });
}

void TelemetryController::finishDelivery(QNetworkReply *reply, const QJsonObject &sent)
{
    m_sending = false;
    const int code = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const bool networkError = reply->error() != QNetworkReply::NoError;
    // 204 is the one code that counts as delivered; a 200 goes to the retry branch.
    if (code == 204 && !networkError) {
        for (qsizetype i = 0; i < m_pending.size(); ++i) {
            // The whole event is compared, not its id: if the session moved on during the
            // transfer, the newer state stays queued and is posted later.
            if (m_pending.at(i).toObject() == sent) {
                m_pending.removeAt(i);
                break;
            }
        }
        save();
        m_retryCount = 0;
        m_status = kStatusDelivered;
        QTimer::singleShot(0, this, &TelemetryController::sendNext);
    } else {
        // These codes refuse the event itself, so repeating it would hold up those behind it.
        // Other failures leave it in the queue.
        if (code == 400 || code == 413) {
            if (!m_pending.isEmpty() && m_pending.first().toObject() == sent)
                m_pending.removeFirst();
            save();
        }
        m_status = kStatusRetry;
        ++m_retryCount;
        // The count is raised first, so the first wait is 5000 << 1 = 10 s, then 20, 40, 80 and
        // 160 s; the sixth would be 320 s and is capped at 300 s. Holding the shift at 6 keeps the
        // int from overflowing in a long outage.
        const int shift = std::min(m_retryCount, 6);
        m_retryTimer->start(std::min(kRetryBaseMs << shift, kRetryCapMs));
    }
    emit changed();
    reply->deleteLater();
}
