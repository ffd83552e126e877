// The tune service's state: construction, status, editability, resets and
// the RAM read-back after a local acceptance.

#include "plugins/PluginTuneAdapter.h"

#include "appcontroller/ControllerHost.h"
#include "diagnostics/DiagnosticsController.h"
#include "firmware/FirmwareController.h"
#include "ini/IniLimits.h"
#include "plugins/PluginSession.h"
#include "plugins/ReadHost.h"
#include "plugins/ReadReply.h"
#include "session/CommsController.h"

#include "base/FileIo.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>

#include <limits>

namespace {

// Keeps the state that decides whether a plug-in's tune edit may run and what later replies say
// about it. A schema counter moves on with project, context and link changes; proposals, applied
// changes, burn requests and read-backs remember the schema they were made under and count only
// while it still matches. After an accepted edit recordApplied runs, then beginReadback, and
// readbackFinished later turns the pending state into a match or a difference. Sessions are
// tracked by pointer, so attachSession must run before anything is stored for one.
constexpr quint32 kSchemaLimit = std::numeric_limits<quint32>::max();
const char kTuneAttached[] = "tuneAttached";

bool isEditableProtocol(const QString &protocol)
{
    return protocol == QLatin1String("Serial") || protocol == QLatin1String("TcpBridge")
           || protocol == QLatin1String("J2534") || protocol == QLatin1String("Mock");
}

} // namespace

PluginTuneAdapter::PluginTuneAdapter(ControllerHost &app, vl::plugins::ReadHost &host) : m_app(app), m_host(host)
{
    // The handler holds this, so the destructor has to take it out of the host again.
    m_host.tuneHandler = [this](vl::plugins::PluginSession *session, const QJsonObject &request) {
        return handleRequest(session, request);
    };
    m_app.onProjectContextChanged(this, [this] { resetProject(); });
    m_app.onProjectChanged(this, [this] {
        bumpSchema();
        emit changed();
    });
    m_app.onConnectionChanged(this, [this] { resetConnection(); });
    m_app.onSyncStateChanged(this, [this] { emit changed(); });
    if (FirmwareController *firmware = m_app.firmware())
        connect(firmware, &FirmwareController::changed, this, &PluginTuneAdapter::changed);
    if (DiagnosticsController *diagnostics = m_app.diagnostics())
        connect(diagnostics, &DiagnosticsController::proxyChanged, this, &PluginTuneAdapter::changed);
    if (CommsController *comms = m_app.commsController())
        connect(comms, &CommsController::pluginTuneVerified, this, &PluginTuneAdapter::readbackFinished);
    // Takes the digest of a project that was already open at construction; without it editable()
    // would stay false until the next context change.
    resetProject();
}

PluginTuneAdapter::~PluginTuneAdapter()
{
    m_host.tuneHandler = {};
}

quint64 PluginTuneAdapter::generation() const
{
    return m_host.generation();
}

QString PluginTuneAdapter::generationText() const
{
    return QString::number(generation());
}

bool PluginTuneAdapter::editable() const
{
    const vl::project::ProjectManager &project = m_app.projectManager();
    // A loaded definition without a digest counts as not editable, because a plug-in could not
    // name the definition its change is meant for.
    if (!project.project || !project.definition || m_definitionDigest.isEmpty())
        return false;
    if (m_schema == kSchemaLimit || m_app.syncPending())
        return false;
    if (const FirmwareController *firmware = m_app.firmware(); firmware && firmware->busy())
        return false;
    if (const DiagnosticsController *diagnostics = m_app.diagnostics();
        diagnostics && (diagnostics->proxyRunning() || diagnostics->proxyPending()))
        return false;
    if (!isEditableProtocol(project.project->connection.protocol) || project.projectPath.isEmpty())
        return false;
    return m_app.workOffline() || m_app.connectionStatus() == QLatin1String("Connected");
}

quint32 PluginTuneAdapter::statusFlags() const
{
    // The stored verify state speaks for the tune only while schema and generation are those of
    // the last acceptance; otherwise the reply says pending. Each flag is its own bit and is added
    // at most once, so adding equals or-ing: pending, offline and a waiting burn give 32 + 64 +
    // 128 = 224.
    quint32 flags = m_schema == m_acceptedSchema && generation() == m_acceptedGeneration ? m_verifyState
                                                                                        : VerifyPending;
    const vl::project::ProjectManager &project = m_app.projectManager();
    if (m_app.workOffline())
        flags += Offline;
    if (project.isBurnPending())
        flags += BurnPending;
    if (project.project && project.project->connection.protocol == QLatin1String("Mock"))
        flags += MockProtocol;
    return flags;
}

QJsonObject PluginTuneAdapter::statusReply(quint32 code) const
{
    QJsonObject reply = vl::plugins::readReply(code);
    // Sent as text, since a 64-bit count can pass 2^53, beyond which a JSON double loses whole
    // numbers; the 32-bit schema fits.
    reply[QStringLiteral("generation")] = generationText();
    reply[QStringLiteral("schema")] = double(m_schema);
    reply[QStringLiteral("text")] = m_definitionDigest;
    reply[QStringLiteral("flags")] = double(statusFlags());
    return reply;
}

void PluginTuneAdapter::bumpSchema()
{
    // From 4294967294 the counter steps over the limit value and wraps to 0, so this function
    // never leaves it at the value editable() refuses.
    ++m_schema;
    if (m_schema == kSchemaLimit)
        ++m_schema;
}

// A new project context: proposals, applied changes and a waiting burn
// request belong to the old one. The digest names the definition file that
// plug-ins must send back with every change.
void PluginTuneAdapter::resetProject()
{
    m_proposals.clear();
    m_appliedChanges.clear();
    m_pendingBurn.clear();
    bumpSchema();
    // Emptied before the file is read, so a missing project or a failed read leaves no digest;
    // handleRequest then answers stale.
    m_definitionDigest.clear();
    const vl::project::ProjectManager &project = m_app.projectManager();
    if (project.project && !project.projectPath.isEmpty()) {
        const QDir folder = QFileInfo(project.projectPath).absoluteDir();
        const QString iniPath = QDir::cleanPath(folder.absoluteFilePath(project.project->iniFilePath));
        const vl::FileReadResult file = vl::readFileLimited(iniPath, vl::ini::kMaxDefinitionFileBytes);
        if (file.ok)
            m_definitionDigest =
                QString::fromLatin1(QCryptographicHash::hash(file.bytes, QCryptographicHash::Sha256).toHex());
    }
    emit changed();
}

// A changed link: a read-back still running reports for an old token and is
// ignored.
void PluginTuneAdapter::resetConnection()
{
    m_proposals.clear();
    m_appliedChanges.clear();
    m_pendingBurn.clear();
    bumpSchema();
    ++m_verifyToken;
    m_verifyState = VerifyPending;
    emit changed();
}

void PluginTuneAdapter::resetSession(SessionKey session)
{
    m_proposals.remove(session);
    m_appliedChanges.remove(session);
    if (m_pendingBurn && m_pendingBurn.data() == session) {
        m_pendingBurn.clear();
        emit changed();
    }
}

// Connected once per session: a session that leaves Ready (a restart
// passes through Starting) or goes away loses its proposals and changes.
void PluginTuneAdapter::attachSession(vl::plugins::PluginSession *session)
{
    if (session->property(kTuneAttached).toBool())
        return;
    session->setProperty(kTuneAttached, true);
    connect(session, &vl::plugins::PluginSession::stateChanged, this,
            [this, session](vl::plugins::PluginSession::State state) {
                if (state != vl::plugins::PluginSession::Ready)
                    resetSession(session);
            });
    // The pointer is only a hash key here. Without this, a later session at the same address would
    // find the old one's proposals.
    connect(session, &QObject::destroyed, this, [this, session] { resetSession(session); });
}

void PluginTuneAdapter::beginReadback()
{
    m_verifyState = VerifyPending;
    m_verifyText = QStringLiteral("Local acceptance; RAM readback pending");
    // The caller has already applied its edit, so this is the schema the result must still match
    // when it arrives.
    m_acceptedSchema = m_schema;
    // A new token is drawn offline too, so a read-back from before cannot report on this change.
    ++m_verifyToken;
    m_acceptedGeneration = generation();
    if (m_app.workOffline()) {
        m_verifyText = QStringLiteral("Local acceptance offline; ECU RAM not verified");
        return;
    }
    CommsController *comms = m_app.commsController();
    if (!comms)
        return;
    // The call runs in the thread comms lives in; token and page images are captured here, before
    // it is queued or run.
    QMetaObject::invokeMethod(comms, [comms, token = m_verifyToken, pages = m_app.projectManager().pageImages()] {
        comms->verifyPluginTune(token, pages);
    });
}

void PluginTuneAdapter::readbackFinished(quint64 token, bool matches, const QString &detail)
{
    if (token != m_verifyToken || m_schema != m_acceptedSchema || generation() != m_acceptedGeneration)
        return;
    m_verifyState = matches ? VerifyMatches : VerifyDiffers;
    m_verifyText = detail;
    emit changed();
}

void PluginTuneAdapter::confirmBurn(bool accept)
{
    // The request is used up whatever the answer. The local QPointer turns null if a handler of
    // changed() deletes the session, which the next check catches.
    const QPointer<vl::plugins::PluginSession> session = m_pendingBurn;
    m_pendingBurn.clear();
    emit changed();
    if (!accept || !session)
        return;
    if (session->state() != vl::plugins::PluginSession::Ready || !(session->manifest().capabilities & VL_CAP_TUNE_BURN))
        return;
    // An edit since the request has moved the schema, so the user's answer no longer covers what
    // would be burned.
    if (generation() != m_burnGeneration || m_schema != m_burnSchema || !editable() || m_app.workOffline())
        return;
    m_app.burn();
}

QString PluginTuneAdapter::applyEdits(const std::vector<vl::project::FieldEdit> &edits, bool commit,
                                      std::vector<vl::project::FieldEdit> *results, bool enforceBounds)
{
    // The last argument has the opposite sense: enforceBounds true is passed on as false. An empty
    // return means accepted.
    const QString refusal = m_app.projectManager().applyFieldEdits(edits, commit, results, !enforceBounds);
    // A plug-in's write that its storage held is told like the user's own.
    if (commit && refusal.isEmpty()) {
        if (const QString note = m_app.projectManager().limitNote(); !note.isEmpty())
            m_app.setStatusMessage(note);
    }
    return refusal;
}

void PluginTuneAdapter::recordApplied(SessionKey session, std::vector<vl::project::FieldEdit> writes,
                                      const QString &label, vl::tune::RecordOfChoices chosenBefore)
{
    // insert replaces the session's earlier change, so undo reaches back one change only. m_schema
    // is read after the edit; step() refuses once it has moved again.
    m_appliedChanges.insert(session, AppliedChange{std::move(writes), m_schema, false, label, std::move(chosenBefore)});
}

vl::tune::RecordOfChoices PluginTuneAdapter::chosenNow() const
{
    return m_app.projectManager().recordOfChoices();
}
