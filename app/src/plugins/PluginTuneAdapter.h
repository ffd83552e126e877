#pragma once

// The tune service for plug-ins: the read operations 20 to 28 of every
// plug-in session (catalog, paged reads, proposals of element writes, commit,
// undo, redo, status, burn request, discard) and the tune access of the
// plug-in panels in the views (root context property "PluginTune").
//
// Every change goes through the project manager's batch edit, whose field
// write reports the application controller turns into ECU RAM writes; a RAM
// read-back follows each accepted change and shows in the status flags of
// later replies. Capabilities are those granted to the session. A burn starts
// only when the user answers a plug-in's burn request with confirmBurn(true)
// and nothing moved on since the request. GUI thread only.

#include "project/ProjectManager.h"

#include <velmora/plugin.h>

#include <QHash>
#include <QJsonObject>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QVariantMap>

#include <map>
#include <memory>
#include <vector>

class ControllerHost;
namespace vl::plugins {
class PluginSession;
class ReadHost;
class UiInstance;
}

class PluginTuneAdapter : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool editable READ editable NOTIFY changed)
    Q_PROPERTY(bool burnRequested READ burnRequested NOTIFY changed)

public:
    // Status flags of every reply, and of read items.
    static constexpr quint32 ChangeApplied = 16;
    static constexpr quint32 VerifyPending = 32;
    static constexpr quint32 Offline = 64;
    static constexpr quint32 BurnPending = 128;
    static constexpr quint32 ReadOnlyElement = 256;
    static constexpr quint32 VerifyMatches = 512;
    static constexpr quint32 VerifyDiffers = 1024;
    static constexpr quint32 MockProtocol = 2048;

    struct Proposal {
        vl_handle handle{};
        std::vector<vl::project::FieldEdit> writes;
        quint32 schema = 0;
        QString label;
    };
    struct AppliedChange {
        std::vector<vl::project::FieldEdit> writes;
        quint32 schema = 0;
        bool undone = false;
        QString label;
        // The record of what the user chose that the next undo or redo
        // gives back: as the change found it, then as it left it.
        vl::tune::RecordOfChoices chosenOther;
    };
    struct EditorEntry {
        QPointer<QObject> editor;
        qint32 count = 0;
    };

    PluginTuneAdapter(ControllerHost &app, vl::plugins::ReadHost &host);
    ~PluginTuneAdapter() override;

    bool editable() const;
    bool burnRequested() const { return !m_pendingBurn.isNull(); }

    // The panel access of the views.
    Q_INVOKABLE void copyText(const QString &text);
    Q_INVOKABLE QString pasteText() const;
    Q_INVOKABLE QVariantMap sample(QObject *panel, const QString &channel);
    Q_INVOKABLE bool allowed(QObject *panel, int capability) const;
    Q_INVOKABLE void releaseEditor(QObject *editor);
    Q_INVOKABLE QObject *editor(QObject *panel, const QString &id, bool curve);
    Q_INVOKABLE QVariantMap field(QObject *panel, const QString &id);
    Q_INVOKABLE QString setField(QObject *panel, const QString &id, double expected, double value);
    // The user's answer to a plug-in's burn request.
    Q_INVOKABLE void confirmBurn(bool accept);

    // One read operation 20..28 of a session; the reply body.
    QJsonObject handleRequest(vl::plugins::PluginSession *session, const QJsonObject &request);
    QJsonObject statusReply(quint32 code) const;
    // "items" (one per write, none beyond 64 writes) and "total".
    static QJsonObject editItems(QJsonObject reply, const std::vector<vl::project::FieldEdit> &writes);
    // The description of a tune field; empty for an unknown name.
    QJsonObject fieldInfo(const QString &name);
    // Records a local acceptance and starts the RAM read-back.
    void beginReadback();

    quint32 schema() const { return m_schema; }
    QString definitionDigest() const { return m_definitionDigest; }
    quint32 verifyState() const { return m_verifyState; }
    QString verifyText() const { return m_verifyText; }

signals:
    void changed();

private:
    using SessionKey = const vl::plugins::PluginSession *;
    using ProposalMap = std::map<quint32, Proposal>;

    quint64 generation() const;
    QString generationText() const;
    quint32 statusFlags() const;
    void bumpSchema();
    void resetProject();
    void resetConnection();
    void resetSession(SessionKey session);
    void attachSession(vl::plugins::PluginSession *session);
    void readbackFinished(quint64 token, bool matches, const QString &detail);
    QString applyEdits(const std::vector<vl::project::FieldEdit> &edits, bool commit,
                       std::vector<vl::project::FieldEdit> *results, bool enforceBounds);
    void recordApplied(SessionKey session, std::vector<vl::project::FieldEdit> writes, const QString &label,
                       vl::tune::RecordOfChoices chosenBefore);
    vl::tune::RecordOfChoices chosenNow() const;

    QJsonObject catalog(const QJsonObject &request);
    QJsonObject read(const QJsonObject &request);
    QJsonObject propose(SessionKey session, const QJsonObject &request);
    QJsonObject commit(SessionKey session, const QJsonObject &request);
    QJsonObject step(SessionKey session, bool undo);
    QJsonObject requestBurn(vl::plugins::PluginSession *session);
    QJsonObject discard(SessionKey session, const QJsonObject &request);

    vl::plugins::UiInstance *panelOf(QObject *panel) const;
    bool guardAllows(const QPointer<vl::plugins::UiInstance> &panel, quint64 generation,
                     const std::shared_ptr<quint32> &schemaMark, bool tableLocked, bool historyStep) const;

    ControllerHost &m_app;
    vl::plugins::ReadHost &m_host;
    QString m_definitionDigest;
    quint32 m_schema = 1;
    quint32 m_nextSlot = 0;
    QHash<SessionKey, ProposalMap> m_proposals;
    QHash<SessionKey, AppliedChange> m_appliedChanges;
    QPointer<vl::plugins::PluginSession> m_pendingBurn;
    quint64 m_burnGeneration = 0;
    quint32 m_burnSchema = 0;
    quint64 m_verifyToken = 0;
    quint64 m_acceptedGeneration = 0;
    quint32 m_acceptedSchema = 0;
    quint32 m_verifyState = VerifyPending;
    QString m_verifyText;
    QHash<QString, EditorEntry> m_editors;
};
