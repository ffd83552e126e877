/*
 * Opens, stores, restores and closes the panels that plug-in sessions define, and sends panel
 * events back to the session. openForSession builds a panel from its definition and stored state,
 * and closeNow stores it again, sends Closed and takes it off the list. The settings hold one
 * entry per kept panel plus the active workspace, from which restorePanels reopens panels when a
 * session turns Ready or the project changes. Events pass through sendPanelEvent to deliver, which
 * queues what the session does not take at once, and flushQueue retries on a timer. Most entry
 * points first check that the panel is still in panels_, because a closed panel lives on until its
 * deferred deletion.
 */
#include "plugins/UiHost.h"

#include "plugins/PluginManager.h"
#include "plugins/ReadReply.h"
#include "plugins/WireChecks.h"

#include <QCryptographicHash>
#include <QDir>
#include <QJsonDocument>
#include <QSet>
#include <QUrl>
#include <QtEndian>

#include <cmath>

namespace vl::plugins {

namespace {

// Bits of a definition's flags number, so they combine: 6 is a project-bound panel whose state is
// kept.
constexpr quint32 kMultiInstance = 1;
constexpr quint32 kProjectBound = 2;
constexpr quint32 kPersistent = 4;
constexpr quint32 kConfirmClose = 8;

// Shares the settings with the panel entries. Those begin with "panels/", so the names cannot
// collide, but a walk over all keys has to skip this one.
const QString kActiveKey = QStringLiteral("__activeWorkspace");

// The size of a panel state: its texts in UTF-8 and 16 bytes for every other
// value and every key.
qsizetype storedSize(const QVariant &value)
{
    // A key adds its length in UTF-16 units to its 16, so {"ab": "é"} counts 16 + 2 + 2 = 20.
    // Nested maps are summed the same way by recursion.
    if (value.metaType().id() == QMetaType::QVariantMap) {
        const QVariantMap map = value.toMap();
        qsizetype size = 0;
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            size += 16 + it.key().size() + storedSize(it.value());
        return size;
    }
    if (value.metaType().id() == QMetaType::QString)
        return value.toString().toUtf8().size();
    return 16;
}

quint32 uintOf(const QJsonObject &object, const char *name)
{
    // Preset because the outcome of toUInt32 is not checked: a field it leaves untouched reads as
    // 0, meaning no flags or no allowed placement.
    quint32 value = 0;
    toUInt32(object.value(QLatin1String(name)), &value);
    return value;
}

} // namespace

UiHost::UiHost(PluginManager *manager, const QString &settingsPath, QObject *parent)
    : QObject(parent)
    , manager_(manager)
    , settings_(settingsPath)
{
    // Only the interval is set here. deliver starts the timer when it queues an event, and
    // flushQueue stops it once the queue is empty.
    retry_.setInterval(50);
    connect(&retry_, &QTimer::timeout, this, &UiHost::flushQueue);
    if (manager)
        connect(manager, &PluginManager::sessionAdded, this, &UiHost::attachSession);
}

UiHost::~UiHost() = default;

QVariantList UiHost::panels() const
{
    QVariantList list;
    list.reserve(panels_.size());
    for (UiInstance *panel : panels_)
        list.append(QVariant::fromValue(static_cast<QObject *>(panel)));
    return list;
}

// Definitions without a menu label are left out, while those that cannot open now are listed as
// disabled. The enabled test mirrors the state check in openForSession: the owner is Ready and a
// project-bound definition has a project. A change to either condition therefore needs
// menusChanged.
QVariantList UiHost::menus() const
{
    QVariantList list;
    for (auto it = definitions_.cbegin(); it != definitions_.cend(); ++it) {
        const QString label = it->panel.value(QLatin1String("menu")).toString();
        if (label.isEmpty())
            continue;
        const bool bound = uintOf(it->panel, "flags") & kProjectBound;
        const bool enabled = it->owner && it->owner->state() == PluginSession::Ready
                             && (!bound || !projectIdentity_.isEmpty());
        list.append(QVariantMap{{QStringLiteral("id"), it.key()},
                                {QStringLiteral("label"), label},
                                {QStringLiteral("enabled"), enabled}});
    }
    return list;
}

// The cast alone is not enough: a panel already closed still exists until deleteLater takes
// effect, and the list check turns it away. Callers get null for it and do nothing.
UiInstance *UiHost::asPanel(QObject *object) const
{
    auto *panel = qobject_cast<UiInstance *>(object);
    return panel && panels_.contains(panel) ? panel : nullptr;
}

UiInstance *UiHost::findPanel(const QString &key) const
{
    for (UiInstance *panel : panels_) {
        if (panel->key() == key)
            return panel;
    }
    return nullptr;
}

// Unavailable panels are passed over, so the handles of a failed session's panels stop resolving
// even while those panels stay on screen.
UiInstance *UiHost::findByHandle(PluginSession *session, const QJsonObject &handle) const
{
    for (UiInstance *panel : panels_) {
        if (panel->session() == session && panel->available() && panelHandle(panel) == handle)
            return panel;
    }
    return nullptr;
}

QJsonObject UiHost::panelHandle(const UiInstance *panel) const
{
    return handleToJson(panel->handle);
}

// Numbers go out as double, which holds every 32-bit value exactly. Without a panel the handle is
// an empty object and the revision 0.
QJsonObject UiHost::makeResult(quint32 code, const QString &detail, const UiInstance *panel)
{
    return QJsonObject{{QStringLiteral("code"), double(code)},
                       {QStringLiteral("detail"), detail.left(512)},
                       {QStringLiteral("handle"), panel ? handleToJson(panel->handle) : QJsonObject{}},
                       {QStringLiteral("revision"), panel ? double(panel->revision) : 0.0}};
}

QJsonArray UiHost::panelNodes(const UiInstance *panel) const
{
    QJsonArray nodes;
    for (UiNode *node : panel->nodes) {
        nodes.append(QJsonObject{{QStringLiteral("id"), node->id()},
                                 {QStringLiteral("parent"), node->parentId()},
                                 {QStringLiteral("type"), node->type()},
                                 {QStringLiteral("props"), node->propsJson()}});
    }
    return nodes;
}

namespace {

// The position in this array is the binding kind used as `which`. The value must stay at index 0,
// because propagate passes a change on only for kind 0.
const QString kBoundProps[3] = {QStringLiteral("value"), QStringLiteral("enabled"), QStringLiteral("visible")};
const QString kValue = QStringLiteral("value");

} // namespace

// The panel's bindings, found once and kept until a patch changes one.
struct UiHost::BindingLinks {
    struct Link {
        UiNode *node;
        int which;
        UiNode *source;
    };
    QList<Link> all; // in id order of the bound nodes, then by kind
    QMultiHash<const UiNode *, qsizetype> bySource;
    QMultiHash<const UiNode *, qsizetype> byNode;
};

const UiHost::BindingLinks &UiHost::bindingLinks(UiInstance *panel)
{
    // A reference into the map, so the first call fills the entry in place. The entry holds bare
    // node pointers; removePanelFromList drops it with the panel, or a later panel at the same
    // address would inherit dead nodes.
    std::shared_ptr<BindingLinks> &cached = links_[panel];
    if (!cached) {
        cached = std::make_shared<BindingLinks>();
        for (UiNode *node : std::as_const(panel->nodes)) {
            if (!node->isBound())
                continue;
            for (int which = 0; which < 3; ++which) {
                // A binding to an id the panel does not have makes no link, and the property keeps
                // its own value.
                UiNode *source = node->binding(which).isEmpty() ? nullptr : panel->nodes.value(node->binding(which));
                if (!source)
                    continue;
                // Both indexes take the position the link is about to get, so they are filled
                // before the append raises the size.
                cached->bySource.insert(source, cached->all.size());
                cached->byNode.insert(node, cached->all.size());
                cached->all.append(BindingLinks::Link{node, which, source});
            }
        }
    }
    return *cached;
}

void UiHost::applyBindings(UiInstance *panel)
{
    const BindingLinks &links = bindingLinks(panel);
    // Links run in id order, so a chain against that order moves one step per pass. If a follows b
    // and b follows c, which holds 5, the first pass gives b the 5, the second gives it to a, and
    // the third changes nothing. The node count is enough for any chain and ends the loop when
    // bindings form a circle.
    for (qsizetype pass = 0; pass < panel->nodes.size() && !links.all.isEmpty(); ++pass) {
        bool changed = false;
        for (const BindingLinks::Link &link : links.all) {
            if (link.node->setProp(kBoundProps[link.which], link.source->prop(kValue)))
                changed = true;
        }
        if (!changed)
            break;
    }
}

// The same outcome as applyBindings after a change of the given nodes'
// values: only the nodes bound to a changed value are visited.
void UiHost::propagate(UiInstance *panel, const QList<UiNode *> &changed)
{
    const BindingLinks &links = bindingLinks(panel);
    QList<const UiNode *> pending(changed.cbegin(), changed.cend());
    // A changed node that follows another takes that one's value again.
    for (const UiNode *node : changed) {
        // Equal keys lie next to each other in a QMultiHash, so the walk starts at the first match
        // and ends when the key changes.
        for (auto it = links.byNode.constFind(node); it != links.byNode.cend() && it.key() == node; ++it) {
            const BindingLinks::Link &link = links.all.at(it.value());
            link.node->setProp(kBoundProps[link.which], link.source->prop(kValue));
        }
    }
    // Nodes bound to each other could keep queueing one another, so the number of steps is capped:
    // 2 links allow 2 * 32 + 1 = 65.
    qsizetype budget = qsizetype(links.all.size()) * 32 + 1;
    while (!pending.isEmpty() && budget-- > 0) {
        const UiNode *source = pending.takeFirst();
        for (auto it = links.bySource.constFind(source); it != links.bySource.cend() && it.key() == source; ++it) {
            const BindingLinks::Link &link = links.all.at(it.value());
            // Links read the source's value alone, so a node whose enabled or visible changed has
            // nothing to pass on.
            if (link.node->setProp(kBoundProps[link.which], source->prop(kValue)) && link.which == 0)
                pending.append(link.node);
        }
    }
}

QString UiHost::settingsKeyFor(const PluginSession *session, const QJsonObject &definition,
                               const QString &instance) const
{
    const QString id = definition.value(QLatin1String("id")).toString();
    const bool bound = uintOf(definition, "flags") & kProjectBound;
    // The line breaks keep the parts apart, so id "ab" with instance "c" differs from "a" with
    // "bc". Project-bound panels hash the project identity in and so keep one state per project;
    // the others share "global".
    const QByteArray text = (id + QLatin1Char('\n') + instance + QLatin1Char('\n')
                             + (bound ? projectIdentity_ : QStringLiteral("global")))
                                .toUtf8();
    const QString hash = QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex());
    // The schema number ends the key, so a definition with a new schema does not pick up state
    // stored under the old one. storePanel depends on the first two parts being "panels" and the
    // plug-in's id.
    return QStringLiteral("panels/%1/%2/%3")
        .arg(session ? session->manifest().id : QString(), hash)
        .arg(uintOf(definition, "schema"));
}

// Writes the whole state of a persistent panel under its key; other panels are ignored. The
// visible argument decides whether restorePanels will open the panel again.
void UiHost::storePanel(UiInstance *panel, bool visible)
{
    if (!(panel->flags & kPersistent) || panel->settingsKey.isEmpty())
        return;
    const QString prefix = panel->settingsKey.section(QLatin1Char('/'), 0, 1) + QLatin1Char('/');
    // Only a key not stored yet adds an entry. When the plug-in already has kMaxPanels of them,
    // the first one found that is not visible makes room; visible entries are not given up.
    if (!settings_.contains(panel->settingsKey)) {
        QStringList stored;
        for (const QString &key : settings_.keys()) {
            if (key.startsWith(prefix))
                stored.append(key);
        }
        if (stored.size() >= kMaxPanels) {
            for (const QString &key : std::as_const(stored)) {
                if (!settings_.value(key).toMap().value(QStringLiteral("visible")).toBool()) {
                    settings_.remove(key);
                    break;
                }
            }
        }
    }
    QVariantMap values;
    for (UiNode *node : std::as_const(panel->nodes)) {
        if (node->persists())
            values.insert(node->id(), node->prop(QStringLiteral("value")));
    }
    // The definition, instance and project are stored in clear because the key holds just their
    // hash, and restorePanels needs them to match an entry to a definition.
    const QVariantMap state{{QStringLiteral("definition"), panel->definition},
                            {QStringLiteral("instance"), panel->instance},
                            {QStringLiteral("placement"), panel->placement()},
                            {QStringLiteral("visible"), visible},
                            {QStringLiteral("geometry"), panel->geometry()},
                            {QStringLiteral("values"), values},
                            {QStringLiteral("focus"), panel->focusNode()},
                            {QStringLiteral("project"),
                             (panel->flags & kProjectBound) ? projectIdentity_ : QString()}};
    // A state this large is not kept, and no older state of the key stays
    // behind to come back in its place.
    if (storedSize(state) > kMaxStoredState) {
        settings_.remove(panel->settingsKey);
        return;
    }
    settings_.setValue(panel->settingsKey, state);
}

// Returns the panel, or null with the reason in code, which may itself be null. A panel that is
// already open is focused and returned, whatever placement was asked for.
UiInstance *UiHost::openForSession(PluginSession *session, const QString &definition, const QString &instance,
                                   quint32 placement, int *code)
{
    int ignored = 0;
    int &result = code ? *code : ignored;
    // The result is set ahead of each group of checks to the code their failure reports, so a
    // check moved to another group would report a different error.
    result = VL_ERROR_NOT_FOUND;
    const auto found = definitions_.constFind(definition);
    if (!session || found == definitions_.cend() || found->owner != session)
        return nullptr;
    const QJsonObject panelDefinition = found->panel;
    const quint32 flags = uintOf(panelDefinition, "flags");
    result = VL_ERROR_STATE;
    if (session->state() != PluginSession::Ready || ((flags & kProjectBound) && projectIdentity_.isEmpty()))
        return nullptr;
    result = VL_ERROR_ARGUMENT;
    // A multi-instance panel needs a valid instance id and any other panel must have none. A
    // single panel thus always has the key "definition/", and opening it twice finds the first
    // one.
    if ((flags & kMultiInstance) ? !isValidUiId(instance) : !instance.isEmpty())
        return nullptr;
    const QString key = definition + QLatin1Char('/') + instance;
    if (UiInstance *open = findPanel(key)) {
        result = VL_OK;
        focusPanel(open);
        return open;
    }
    result = VL_ERROR_LIMIT;
    const QJsonArray nodes = panelDefinition.value(QLatin1String("nodes")).toArray();
    qsizetype openPanels = 0;
    qsizetype openNodes = 0;
    for (UiInstance *panel : std::as_const(panels_)) {
        if (panel->session() == session) {
            ++openPanels;
            openNodes += panel->nodes.size();
        }
    }
    // Panels and nodes are counted per session, but slots are numbered across the whole host.
    // Opening is refused at the highest number, since wrapping round would hand out slots again.
    if (openPanels >= kMaxPanels || openNodes + nodes.size() > kMaxUiNodes || slotCounter_ == 0xFFFFFFFFu)
        return nullptr;
    const QString settingsKey = settingsKeyFor(session, panelDefinition, instance);
    const QVariantMap stored = (flags & kPersistent) ? settings_.value(settingsKey).toMap() : QVariantMap();

    result = VL_ERROR_ARGUMENT;
    const quint32 allowed = uintOf(panelDefinition, "placements");
    int chosen = 0;
    // A placement of 0 leaves the choice open: the stored one if still allowed, else the first
    // allowed in order of preference. With allowed 6, nothing stored and preferFloating_ off, the
    // order is 1, 2, 4; 6 & 1 is 0 and 6 & 2 is not, so 2 is chosen.
    if (placement != 0) {
        if ((placement != 1 && placement != 2 && placement != 4) || !(allowed & placement))
            return nullptr;
        chosen = int(placement);
    } else {
        const int storedPlacement = stored.value(QStringLiteral("placement")).toInt();
        if ((storedPlacement == 1 || storedPlacement == 2 || storedPlacement == 4) && (allowed & storedPlacement)) {
            chosen = storedPlacement;
        } else {
            const int order[3] = {preferFloating_ ? 2 : 1, preferFloating_ ? 1 : 2, 4};
            for (int candidate : order) {
                if (allowed & candidate) {
                    chosen = candidate;
                    break;
                }
            }
        }
        if (chosen == 0)
            return nullptr;
    }

    // Created after the last check that can fail, so the earlier returns leave no half-built panel
    // behind.
    auto *panel = new UiInstance(this);
    panel->definition = definition;
    panel->instance = instance;
    panel->title_ = panelDefinition.value(QLatin1String("title")).toString();
    if (!instance.isEmpty())
        panel->title_ += QStringLiteral(" \u2014 ") + instance;
    panel->placement_ = chosen;
    panel->flags = flags;
    panel->schema = uintOf(panelDefinition, "schema");
    panel->settingsKey = settingsKey;
    panel->session_ = session;

    const QByteArray digest = QCryptographicHash::hash(session->sessionId().toUtf8(), QCryptographicHash::Sha256);
    // The first 8 bytes of the digest give the same number for each panel of a session. A 0 is
    // replaced by 1, so no handle carries session 0.
    quint64 sessionNumber = qFromBigEndian<quint64>(digest.constData());
    panel->handle.session = sessionNumber == 0 ? 1 : sessionNumber;
    panel->handle.project = (flags & kProjectBound) ? projectGeneration_ : 0;
    panel->handle.slot = ++slotCounter_;
    panel->handle.generation = 1;
    panel->handle.kind = 1;

    QVariantMap geometry = stored.value(QStringLiteral("geometry")).toMap();
    for (const char *name : {"width", "height", "minWidth", "minHeight"}) {
        if (!geometry.contains(QLatin1String(name)))
            geometry.insert(QLatin1String(name), int(uintOf(panelDefinition, name)));
    }
    // A stored width or height wins over the definition, but the minimum sizes are always taken
    // from the definition, so a changed minimum also reaches panels with older stored geometry.
    geometry.insert(QStringLiteral("minWidth"), int(uintOf(panelDefinition, "minWidth")));
    geometry.insert(QStringLiteral("minHeight"), int(uintOf(panelDefinition, "minHeight")));
    panel->setGeometry(geometry);
    panel->setFocusNode(stored.value(QStringLiteral("focus")).toString());
    const QVariantMap storedValues = stored.value(QStringLiteral("values")).toMap();

    QList<UiNode *> order;
    order.reserve(nodes.size());
    for (const QJsonValue &value : nodes) {
        const QJsonObject object = value.toObject();
        const quint32 type = uintOf(object, "type");
        const QString id = object.value(QLatin1String("id")).toString();
        // Properties are laid over each other: type defaults, then declared ones, then the stored
        // value. The stored value comes last because it is checked against the merged properties;
        // one that no longer fits is dropped and the declared value stands.
        QJsonObject props = defaultNodeJson(type);
        const QJsonObject declared = object.value(QLatin1String("props")).toObject();
        for (auto it = declared.begin(); it != declared.end(); ++it)
            props.insert(it.key(), it.value());
        if (props.value(QLatin1String("persist")).toBool() && storedValues.contains(id)) {
            const QJsonValue storedValue = QJsonValue::fromVariant(storedValues.value(id));
            if (isValidNodeValue(type, storedValue, props))
                props.insert(QStringLiteral("value"), storedValue);
        }
        auto *node = new UiNode(id, object.value(QLatin1String("parent")).toString(), int(type),
                                props, panel);
        panel->nodes.insert(id, node);
        order.append(node);
    }
    // Linking waits until all nodes exist, because a child may be listed before its parent.
    for (UiNode *node : std::as_const(order)) {
        if (node->parentId().isEmpty())
            panel->roots.append(node);
        else if (UiNode *parent = panel->nodes.value(node->parentId()))
            parent->appendChild(node);
    }
    // The order matters: bindings settle before the state is stored, and the panel must be in
    // panels_ before focusPanel, which ignores panels that are not listed.
    applyBindings(panel);
    panels_.append(panel);
    storePanel(panel, true);
    emit panelsChanged();
    focusPanel(panel);
    result = VL_OK;
    QPointer<UiInstance> guard(panel);
    // Sent on a later turn, after the caller has received the panel. The panel may be closed by
    // then and merely awaiting deletion, which the guard alone would not show, hence the list
    // check.
    QTimer::singleShot(0, panel, [this, guard] {
        if (guard && panels_.contains(guard.data()))
            sendPanelEvent(guard, quint32(UiEventType::Opened), QString(), QJsonValue());
    });
    return panel;
}

QObject *UiHost::openPanel(const QString &definition, const QString &instance, int placement)
{
    const auto found = definitions_.constFind(definition);
    if (found == definitions_.cend() || !found->owner || placement < 0)
        return nullptr;
    int code = 0;
    return openForSession(found->owner, definition, instance, quint32(placement), &code);
}

void UiHost::restorePanels(PluginSession *session)
{
    if (!session || session->state() != PluginSession::Ready)
        return;
    // Empty when no workspace was active.
    const QString workspace = settings_.value(kActiveKey).toString();
    // Opening a panel with placement 1 makes it the active workspace. While this flag is set
    // setActiveWorkspace does not save that, so the stored choice survives the loop and is applied
    // at the end.
    restoring_ = true;
    for (const QString &key : settings_.keys()) {
        if (key == kActiveKey)
            continue;
        const QVariantMap state = settings_.value(key).toMap();
        const QString definition = state.value(QStringLiteral("definition")).toString();
        const QString instance = state.value(QStringLiteral("instance")).toString();
        const auto found = definitions_.constFind(definition);
        if (!state.value(QStringLiteral("visible")).toBool() || found == definitions_.cend()
            || found->owner != session)
            continue;
        const quint32 flags = uintOf(found->panel, "flags");
        // Skipped are entries whose definition no longer keeps state, with another schema or
        // project, with placement 4, or already open. The slash belongs to the comparison: without
        // it schema 2 would also match a key ending in "/12".
        if (!(flags & kPersistent)
            || !key.endsWith(QLatin1Char('/') + QString::number(uintOf(found->panel, "schema")))
            || ((flags & kProjectBound) && state.value(QStringLiteral("project")).toString() != projectIdentity_)
            || state.value(QStringLiteral("placement")).toInt() == 4
            || findPanel(definition + QLatin1Char('/') + instance))
            continue;
        int code = 0;
        openForSession(session, definition, instance, 0, &code);
    }
    // A stored workspace whose panel is not open, perhaps because it belongs to another session,
    // leaves the current one in place.
    if (workspace.isEmpty() || findPanel(workspace))
        setActiveWorkspace(workspace);
    restoring_ = false;
}

void UiHost::removePanelFromList(UiInstance *panel)
{
    // Taken off the list first, so the search for the next workspace cannot pick the closing
    // panel.
    panels_.removeOne(panel);
    links_.remove(panel);
    if (activeWorkspace_ == panel->key()) {
        QString next;
        for (UiInstance *other : std::as_const(panels_)) {
            if (other->placement() == 1) {
                next = other->key();
                break;
            }
        }
        // Set directly and not through setActiveWorkspace, so the stored choice still names the
        // closed panel and a later restore can bring it back.
        activeWorkspace_ = next;
        emit activeChanged();
    }
    emit panelsChanged();
    // Deletion is deferred because the close can come from the panel's own timer callback or from
    // a caller still holding the pointer.
    panel->deleteLater();
}

// keepVisible is true when the session or project goes away and the panel should return with it,
// false when the panel itself is closed. Closed has to go out before setAvailable(false), after
// which sendPanelEvent refuses. A second call finds the panel unlisted and does nothing.
void UiHost::closeNow(UiInstance *panel, bool keepVisible)
{
    if (!panel || !panels_.contains(panel))
        return;
    storePanel(panel, keepVisible);
    sendPanelEvent(panel, quint32(UiEventType::Closed), QString(), QJsonValue());
    panel->setAvailable(false);
    removePanelFromList(panel);
}

// An empty key clears the choice. Any other key must name an open panel with placement 1, or
// nothing changes.
void UiHost::setActiveWorkspace(const QString &key)
{
    UiInstance *panel = key.isEmpty() ? nullptr : findPanel(key);
    if ((!key.isEmpty() && (!panel || panel->placement() != 1)) || key == activeWorkspace_)
        return;
    activeWorkspace_ = key;
    emit activeChanged();
    if (!restoring_) {
        settings_.setValue(kActiveKey, key);
    }
    if (panel) {
        emit panel->focusRequested();
        sendPanelEvent(panel, quint32(UiEventType::Focus), QString(), QJsonValue());
    }
}

void UiHost::focusPanel(QObject *object)
{
    UiInstance *panel = asPanel(object);
    if (!panel)
        return;
    if (panel->placement() == 1)
        setActiveWorkspace(panel->key());
    emit panel->focusRequested();
    sendPanelEvent(panel, quint32(UiEventType::Focus), QString(), QJsonValue());
}

void UiHost::closePanel(QObject *object)
{
    UiInstance *panel = asPanel(object);
    if (!panel)
        return;
    PluginSession *session = panel->session();
    // Only an available panel of a Ready session can answer a close request; without that, or
    // without the flag, the panel closes at once.
    if (!panel->available() || !(panel->flags & kConfirmClose) || !session
        || session->state() != PluginSession::Ready) {
        closeNow(panel, false);
        return;
    }
    if (panel->closing())
        return;
    // With the origin numbers used up a request could not be told from an earlier one, so the
    // panel closes unasked.
    if (panel->originCounter == 0xFFFFFFFFu) {
        closeNow(panel, false);
        return;
    }
    const quint32 origin = ++panel->originCounter;
    panel->closeOrigin = origin;
    panel->setClosing(true);
    sendPanelEvent(panel, quint32(UiEventType::CloseRequest), QString(), QJsonValue(), origin);
    QPointer<UiInstance> guard(panel);
    // Closes the panel when the request is still open after the wait. Comparing origins keeps an
    // old timer from ending a newer request: the timer of request 7 does nothing once closeOrigin
    // is 9.
    QTimer::singleShot(kCloseWaitMs, Qt::CoarseTimer, panel, [this, guard, origin] {
        if (guard && panels_.contains(guard.data()) && guard->closing() && guard->closeOrigin == origin)
            closeNow(guard, false);
    });
}

void UiHost::saveGeometry(QObject *object, const QVariantMap &geometry)
{
    UiInstance *panel = asPanel(object);
    if (!panel)
        return;
    QVariantMap stored = panel->geometry();
    for (const char *name : {"x", "y", "width", "height"}) {
        const QString key = QLatin1String(name);
        if (!geometry.contains(key))
            continue;
        bool ok = false;
        const double value = geometry.value(key).toDouble(&ok);
        // Each value is judged alone: from x = -50 and width = 80, x is stored and the width keeps
        // its old value. NaN needs the isfinite test, since it would pass the comparison with
        // 100000.
        if (!ok || !std::isfinite(value) || std::fabs(value) > 100000)
            continue;
        if ((key == QLatin1String("width") || key == QLatin1String("height")) && value < 100)
            continue;
        stored.insert(key, value);
    }
    // Stored without `changed`: the views sent these values themselves.
    panel->blockSignals(true);
    panel->setGeometry(stored);
    panel->blockSignals(false);
    storePanel(panel, true);
    // The event carries the width alone, or null when none is known.
    const QVariant width = stored.value(QStringLiteral("width"));
    sendPanelEvent(panel, quint32(UiEventType::Resized), QString(),
                   width.isValid() ? QJsonValue(width.toDouble()) : QJsonValue());
}

// The focused node is kept in the panel only and reaches the settings with the next storePanel.
// Signals are blocked as in saveGeometry.
void UiHost::rememberFocus(QObject *object, const QString &node)
{
    UiInstance *panel = asPanel(object);
    if (!panel || !panel->nodes.contains(node))
        return;
    panel->blockSignals(true);
    panel->setFocusNode(node);
    panel->blockSignals(false);
    sendPanelEvent(panel, quint32(UiEventType::Focus), node, QJsonValue());
}

QString UiHost::assetUrl(QObject *object, const QString &name) const
{
    UiInstance *panel = asPanel(object);
    if (!panel || name.isEmpty() || !panel->session())
        return {};
    // A name resolves only if a node of type 19 in this panel has it as its source; any other name
    // gives an empty string.
    for (UiNode *node : std::as_const(panel->nodes)) {
        if (node->type() == 19 && node->prop(QStringLiteral("source")).toString() == name)
            return QUrl::fromLocalFile(QDir(panel->session()->pluginRoot()).filePath(name)).toString();
    }
    return {};
}

void UiHost::setProject(const QString &identity, bool replace)
{
    if (identity == projectIdentity_ && !replace)
        return;
    // Works on a copy because closeNow removes panels from panels_. The bound ones must close
    // while projectIdentity_ still has the old value, which storePanel writes into their state.
    const QList<UiInstance *> open = panels_;
    for (UiInstance *panel : open) {
        if (panel->flags & kProjectBound)
            closeNow(panel, true);
    }
    projectIdentity_ = identity;
    // Raised even when replace reopens the same identity, so the reopened bound panels get handles
    // with a different project number.
    ++projectGeneration_;
    // A session can own several definitions, so owners are gathered without duplicates and each is
    // restored once.
    QList<PluginSession *> owners;
    for (const Definition &definition : std::as_const(definitions_)) {
        if (definition.owner && !owners.contains(definition.owner.data()))
            owners.append(definition.owner.data());
    }
    for (PluginSession *session : std::as_const(owners))
        restorePanels(session);
    emit menusChanged();
}

void UiHost::attachSession(PluginSession *session)
{
    if (!session)
        return;
    connect(session, &PluginSession::uiRequest, this,
            [this, session](quint32 request, const QJsonObject &body) { handleUiRequest(session, request, body); });
    connect(session, &PluginSession::stateChanged, this,
            [this, session](PluginSession::State state) { onSessionState(session, state); });
    connect(session, &QObject::destroyed, this, &UiHost::forgetSession);
}

// Also clears definitions and panels whose session is already gone, which is how forgetSession
// uses it with null.
void UiHost::dropSession(PluginSession *session)
{
    for (auto it = definitions_.begin(); it != definitions_.end();) {
        if (it->owner == session || !it->owner)
            it = definitions_.erase(it);
        else
            ++it;
    }
    const QList<UiInstance *> open = panels_;
    for (UiInstance *panel : open) {
        if (panel->session() == session || !panel->session())
            closeNow(panel, true);
    }
    rates_.remove(session);
}

void UiHost::forgetSession(QObject *session)
{
    // The guarded pointers of a destroyed session already read as null.
    dropSession(nullptr);
    // The pointer serves as a key and is not followed. dropSession was given null, so it did not
    // remove this entry.
    rates_.remove(session);
    emit menusChanged();
}

void UiHost::onSessionState(PluginSession *session, PluginSession::State state)
{
    switch (state) {
    case PluginSession::Stopped:
    case PluginSession::Stopping: {
        const QList<UiInstance *> open = panels_;
        for (UiInstance *panel : open) {
            if (panel->session() == session)
                closeNow(panel, true);
        }
        break;
    }
    // Definitions and panels of an earlier run are cleared, so the new run begins without them.
    case PluginSession::Starting:
        dropSession(session);
        break;
    case PluginSession::Ready:
        restorePanels(session);
        break;
    case PluginSession::Failed: {
        const QList<UiInstance *> open = panels_;
        for (UiInstance *panel : open) {
            if (panel->session() != session)
                continue;
            // Panels of a failed session stay open showing the error, except those with placement
            // 4 or already closing. As they are unavailable by then, closeNow sends no Closed
            // event for them.
            panel->setAvailable(false);
            panel->setError(kStoppedError);
            if (panel->placement() == 4 || panel->closing())
                closeNow(panel, false);
        }
        break;
    }
    }
    emit menusChanged();
}

bool UiHost::sendPanelEvent(UiInstance *panel, quint32 type, const QString &node, const QJsonValue &value,
                            quint32 origin)
{
    if (!panel || !panel->available())
        return false;
    // An origin of 0 asks for the next number; closePanel passes one it has already recorded. The
    // counter stops at its top value, since wrapping would produce 0.
    if (origin == 0) {
        if (panel->originCounter == 0xFFFFFFFFu)
            return false;
        origin = ++panel->originCounter;
    }
    const QJsonObject body{{QStringLiteral("type"), double(type)},
                           {QStringLiteral("handle"), panelHandle(panel)},
                           {QStringLiteral("definition"), panel->definition},
                           {QStringLiteral("instance"), panel->instance},
                           {QStringLiteral("node"), node},
                           {QStringLiteral("value"), value},
                           {QStringLiteral("revision"), double(panel->revision)},
                           {QStringLiteral("origin"), double(origin)}};
    return deliver(panel, body, type == quint32(UiEventType::Preview));
}

// Events go out in order per session. When the session's send budget is
// spent they wait here: previews of one node coalesce (the latest wins),
// every other event waits its turn; nothing waits for a session that is no
// longer Ready.
bool UiHost::deliver(UiInstance *panel, const QJsonObject &body, bool preview)
{
    PluginSession *session = panel->session();
    if (!session || session->state() != PluginSession::Ready)
        return false;
    // An event already waiting for this session bars a direct send, or the new event would
    // overtake it. True from this method means sent or queued.
    bool waiting = false;
    for (const QueuedEvent &event : std::as_const(queue_)) {
        if (event.session == session) {
            waiting = true;
            break;
        }
    }
    if (!waiting && session->sendUiEvent(body))
        return true;
    if (preview) {
        const QString node = body.value(QLatin1String("node")).toString();
        for (QueuedEvent &event : queue_) {
            // The newer preview takes over the old one's place in the queue, so 60 previews of a
            // dragged node fill one entry and keep their order towards other events.
            if (event.preview && event.session == session && event.panel == panel->key() && event.body.value(QLatin1String("node")).toString() == node) {
                event.body = body;
                return true;
            }
        }
    }
    queue_.append(QueuedEvent{session, panel->key(), body, preview});
    if (!retry_.isActive())
        retry_.start();
    return true;
}

void UiHost::flushQueue()
{
    // After one refusal the session's later events are not tried in this round, which keeps their
    // order, while other sessions' events still go out. Events of a session that is gone or not
    // Ready are dropped.
    QSet<PluginSession *> blocked;
    for (auto it = queue_.begin(); it != queue_.end();) {
        PluginSession *session = it->session.data();
        if (!session || session->state() != PluginSession::Ready) {
            it = queue_.erase(it);
            continue;
        }
        if (blocked.contains(session) || !session->sendUiEvent(it->body)) {
            blocked.insert(session);
            ++it;
            continue;
        }
        it = queue_.erase(it);
    }
    if (queue_.isEmpty())
        retry_.stop();
}

int UiHost::queuedEvents() const
{
    return int(queue_.size());
}

} // namespace vl::plugins
