#pragma once

// The program's host of plug-in panels (the views' "PluginUi"): it checks
// the panel definitions plug-ins send, serves their "ui" requests (define,
// open, patch, action), owns the open panels and their nodes, turns the
// user's input into "ui_event" messages, keeps persistent panel state in
// the panel settings file and offers the plug-ins' menu entries.
//
// Sessions are held by guarded pointer: a session the manager deletes takes
// its definitions and panels with it, as a restart would.
//
// Thread: the GUI thread only.

#include "plugins/HostClock.h"
#include "plugins/PanelStateStore.h"
#include "plugins/PluginSession.h"
#include "plugins/UiInstance.h"
#include "plugins/UiNode.h"
#include "plugins/UiNodeModel.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QVariant>
#include <QVariantList>

#include <functional>
#include <memory>

namespace vl::plugins {

class PluginManager;

class UiHost : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariantList panels READ panels NOTIFY panelsChanged)
    Q_PROPERTY(QString activeWorkspace READ activeWorkspace WRITE setActiveWorkspace NOTIFY activeChanged)
    Q_PROPERTY(QVariantList menus READ menus NOTIFY menusChanged)

public:
    // Requests served per session and second.
    static constexpr int kRateLimit = 30;
    static constexpr int kMaxDefinitions = 32;
    static constexpr int kMaxPanels = 64;
    static constexpr qint64 kCloseWaitMs = 3000;
    // A stored panel state larger than this is not kept.
    static constexpr qsizetype kMaxStoredState = 1024 * 1024;
    static inline const QString kStoppedError = QStringLiteral("Plugin stopped responding. Restart it in Tools, Plugins.");

    struct RateWindow {
        qint64 start = 0;
        quint32 count = 0;
    };

    UiHost(PluginManager *manager, const QString &settingsPath, QObject *parent = nullptr);
    ~UiHost() override;

    // Views.
    QVariantList panels() const;
    QVariantList menus() const;
    QString activeWorkspace() const { return activeWorkspace_; }
    void setActiveWorkspace(const QString &key);
    QString project() const { return projectIdentity_; }
    bool preferFloating() const { return preferFloating_; }
    void setPreferFloating(bool prefer) { preferFloating_ = prefer; }
    void setProject(const QString &identity, bool replace = false);

    Q_INVOKABLE QObject *openPanel(const QString &definition, const QString &instance = QString(), int placement = 0);
    Q_INVOKABLE bool input(QObject *panel, const QString &node, int type, const QVariant &value);
    Q_INVOKABLE bool input(QObject *panel, const QString &node, int type) { return input(panel, node, type, {}); }
    Q_INVOKABLE void closePanel(QObject *panel);
    Q_INVOKABLE void focusPanel(QObject *panel);
    Q_INVOKABLE void saveGeometry(QObject *panel, const QVariantMap &geometry);
    Q_INVOKABLE void rememberFocus(QObject *panel, const QString &node);
    Q_INVOKABLE QString assetUrl(QObject *panel, const QString &name) const;

    // Checks of plug-in input: a result code, and the failure text in error.
    static int checkNodes(const QJsonArray &nodes, const QString &pluginRoot, QString *error);
    static int checkPanel(const QJsonObject &panel, const QString &pluginId, const QString &pluginRoot,
                          QString *error);
    static bool checkValue(quint32 nodeType, const QJsonValue &value, const QJsonObject &props)
    {
        return isValidNodeValue(nodeType, value, props);
    }
    static bool checkDataText(const QJsonValue &value, const QJsonObject &props)
    {
        return isPluginTableText(value, props);
    }
    // The name of a result code for diagnostics ("VL_ERROR_UNKNOWN" beyond 15).
    static QString resultName(quint32 code);

    // Sessions and their "ui" requests.
    void attachSession(PluginSession *session);
    void handleUiRequest(PluginSession *session, quint32 request, const QJsonObject &body);
    QJsonObject runUiOperation(PluginSession *session, const QJsonObject &body);
    QJsonObject applyUiOperation(PluginSession *session, const QJsonObject &body);
    void onSessionState(PluginSession *session, PluginSession::State state);

    // Panels.
    static QJsonObject makeResult(quint32 code, const QString &detail, const UiInstance *panel);
    QJsonArray panelNodes(const UiInstance *panel) const;
    void applyBindings(UiInstance *panel);
    void storePanel(UiInstance *panel, bool visible);
    UiInstance *openForSession(PluginSession *session, const QString &definition, const QString &instance,
                               quint32 placement, int *code);
    void restorePanels(PluginSession *session);
    void closeNow(UiInstance *panel, bool keepVisible);
    UiInstance *findPanel(const QString &key) const;
    UiInstance *findByHandle(PluginSession *session, const QJsonObject &handle) const;
    bool sendPanelEvent(UiInstance *panel, quint32 type, const QString &node, const QJsonValue &value,
                        quint32 origin = 0);
    QJsonObject panelHandle(const UiInstance *panel) const;
    bool isDefined(const QString &definition) const { return definitions_.contains(definition); }
    // Waits until every panel state kept so far is in the settings file; the
    // file is otherwise written in the background.
    void flushState() { settings_.flush(); }
    // The panel state file kept aside at construction (PanelStateStore).
    const QString &stateSetAside() const { return settings_.setAsideNote(); }

    // Tests drive the rate window and close timer clock.
    void setClock(std::function<qint64()> source) { clock_.setSource(std::move(source)); }
    // Events waiting for the session's send budget (tests).
    int queuedEvents() const;

signals:
    void panelsChanged();
    void activeChanged();
    void menusChanged();

private:
    struct Definition {
        QPointer<PluginSession> owner;
        QJsonObject panel;
        // Binding order, computed once per definition.
        std::shared_ptr<const QStringList> bindingOrder;
    };
    struct QueuedEvent {
        QPointer<PluginSession> session;
        QString panel;
        QJsonObject body;
        bool preview = false;
    };

    UiInstance *asPanel(QObject *object) const;
    QJsonObject defineOperation(PluginSession *session, const QJsonObject &body);
    QJsonObject openOperation(PluginSession *session, const QJsonObject &body);
    QJsonObject patchOperation(PluginSession *session, const QJsonObject &body);
    QJsonObject actionOperation(PluginSession *session, const QJsonObject &body);
    QString diagnosticLabel(PluginSession *session, const QJsonObject &body) const;
    bool ancestorsShown(const UiInstance *panel, const UiNode *node) const;
    QString settingsKeyFor(const PluginSession *session, const QJsonObject &definition, const QString &instance) const;
    void dropSession(PluginSession *session);
    void forgetSession(QObject *session);
    void removePanelFromList(UiInstance *panel);
    bool deliver(UiInstance *panel, const QJsonObject &body, bool preview);
    void flushQueue();
    struct BindingLinks;
    const BindingLinks &bindingLinks(UiInstance *panel);
    void propagate(UiInstance *panel, const QList<UiNode *> &changed);

    QPointer<PluginManager> manager_;
    PanelStateStore settings_;
    QMap<QString, Definition> definitions_;
    QList<UiInstance *> panels_;
    QHash<const QObject *, RateWindow> rates_;
    QList<QueuedEvent> queue_;
    QHash<const UiInstance *, std::shared_ptr<BindingLinks>> links_;
    QTimer retry_;
    HostClock clock_;
    QString activeWorkspace_;
    QString projectIdentity_;
    quint64 projectGeneration_ = 1;
    quint32 slotCounter_ = 0;
    bool preferFloating_ = false;
    bool restoring_ = false;
};

} // namespace vl::plugins
