// The "ui" requests of plug-ins (define, open, patch, action) and the user's
// input on panel nodes.

#include "plugins/UiHost.h"

#include "plugins/UiNodeList.h"
#include "plugins/WireChecks.h"

#include <QJsonDocument>
#include <QSet>
#include <QTimer>

namespace vl::plugins {

namespace {

// A missing or non-string "op" gives an empty name, which applyUiOperation answers as an unknown
// operation.
QString opName(const QJsonObject &body)
{
    return body.value(QLatin1String("op")).toString();
}

// The panel's nodes in id order as the node check takes them, with the
// changed properties of some; the others are trusted.
QList<UiNodeEntry> entriesOf(const UiInstance *panel, const QMap<QString, QJsonObject> &changed)
{
    QList<UiNodeEntry> entries;
    entries.reserve(panel->nodes.size());
    for (UiNode *node : panel->nodes) {
        UiNodeEntry entry;
        entry.id = node->id();
        entry.parent = node->parentId();
        entry.type = quint32(node->type());
        const auto found = changed.constFind(entry.id);
        // A node is trusted exactly when it is not in the map. A caller must therefore list each
        // node it altered, or the check would take the altered properties for already proven ones.
        entry.trusted = found == changed.cend();
        entry.props = entry.trusted ? node->propsJson() : *found;
        // The live node still holds its old bindings at this point, so those of a changed node are
        // read from the new properties.
        if (!entry.trusted) {
            entry.bindValue = entry.props.value(QLatin1String("bindValue")).toString();
            entry.bindEnabled = entry.props.value(QLatin1String("bindEnabled")).toString();
            entry.bindVisible = entry.props.value(QLatin1String("bindVisible")).toString();
        } else if (node->isBound()) {
            // Indexes 0, 1 and 2 stand for the value, enabled and visible bindings. For an unbound
            // node the three strings stay empty.
            entry.bindValue = node->binding(0);
            entry.bindEnabled = node->binding(1);
            entry.bindVisible = node->binding(2);
        }
        entries.append(entry);
    }
    return entries;
}

} // namespace

QString UiHost::resultName(quint32 code)
{
    static const char *const names[] = {
        "VL_OK",          "VL_ERROR_ARGUMENT",  "VL_ERROR_ABI",       "VL_ERROR_CAPABILITY",
        "VL_ERROR_LIMIT", "VL_ERROR_STATE",     "VL_ERROR_CALLBACK",  "VL_ERROR_UNSUPPORTED",
        "VL_ERROR_STALE", "VL_ERROR_CANCELLED", "VL_ERROR_TIMEOUT",   "VL_ERROR_PROTOCOL",
        "VL_ERROR_CONFLICT", "VL_ERROR_NOT_FOUND", "VL_ERROR_IO",     "VL_ERROR_BUSY"};
    // The bound is the last index of the table, so a code added to the table needs this number
    // raised too.
    return code <= 15 ? QLatin1String(names[code]) : QStringLiteral("VL_ERROR_UNKNOWN");
}

void UiHost::handleUiRequest(PluginSession *session, quint32 request, const QJsonObject &body)
{
    QJsonObject result = runUiOperation(session, body);
    if (result.value(QLatin1String("code")).toInt() != VL_OK) {
        // runUiOperation has already cut the detail to 512 characters; the request number in front
        // makes it longer, so it is cut again and loses its end, not the number.
        const QString detail =
            (QStringLiteral("request=%1 ").arg(request) + result.value(QLatin1String("detail")).toString()).left(512);
        result.insert(QStringLiteral("detail"), detail);
        if (session)
            emit session->logMessage(2, detail);
    }
    // A null session gets neither log line nor answer, but the operation has run by then.
    if (session)
        session->sendUiResult(request, result);
}

QString UiHost::diagnosticLabel(PluginSession *session, const QJsonObject &body) const
{
    // Tries the three places that can name a panel: the live handle of a patch or action, the
    // definition of an open, the panel object of a define. A patch with an expired handle matches
    // none of them and gets an empty label.
    if (UiInstance *panel = findByHandle(session, body.value(QLatin1String("handle")).toObject()))
        return panel->key();
    if (body.value(QLatin1String("definition")).isString())
        return body.value(QLatin1String("definition")).toString();
    const QJsonValue id = body.value(QLatin1String("panel")).toObject().value(QLatin1String("id"));
    return id.isString() ? id.toString() : QString();
}

QJsonObject UiHost::runUiOperation(PluginSession *session, const QJsonObject &body)
{
    // Adds context to failures; a success goes back untouched. The operation runs first, so the
    // label below describes the panel as the operation left it.
    QJsonObject result = applyUiOperation(session, body);
    const quint32 code = quint32(result.value(QLatin1String("code")).toDouble());
    if (code == VL_OK)
        return result;
    QStringList targets;
    const QJsonArray patches = body.value(QLatin1String("patches")).toArray();
    for (const QJsonValue &patch : patches) {
        // Three patches are enough to find the place, and the node name and key list are shortened
        // so that one long patch does not crowd out the others. A patch of "title" and "value" on
        // node "gain" reads "gain.title,value".
        if (targets.size() == 3)
            break;
        const QJsonObject object = patch.toObject();
        QStringList keys = object.value(QLatin1String("props")).toObject().keys();
        keys.sort();
        targets.append(object.value(QLatin1String("node")).toString().left(32) + QLatin1Char('.')
                       + keys.join(QLatin1Char(',')).left(40));
    }
    // A refused patch starts like "ui.patch VL_ERROR_CONFLICT(12) panel='...': ", followed by the
    // reason from the operation.
    QString detail = QStringLiteral("ui.%1 %2(%3) panel='%4': ")
                         .arg(opName(body).left(16), resultName(code))
                         .arg(code)
                         .arg(diagnosticLabel(session, body).left(72))
                     + result.value(QLatin1String("detail")).toString();
    if (!targets.isEmpty())
        detail += QStringLiteral("; targets=[%1]%2")
                      .arg(targets.join(QStringLiteral("; ")),
                           patches.size() > 3 ? QStringLiteral(" (+more)") : QString());
    // The targets come last, so they are what a long reason pushes out.
    result.insert(QStringLiteral("detail"), detail.left(512));
    return result;
}

QJsonObject UiHost::applyUiOperation(PluginSession *session, const QJsonObject &body)
{
    // Counts requests per session in windows of 1000 ms. A window opened at 5000 takes requests up
    // to 5999, and one at 6000 opens the next. Refused requests are counted too but do not prolong
    // the window. The test stands before the dispatch, so unknown and malformed operations use up
    // the budget as well.
    RateWindow &window = rates_[session];
    const qint64 now = clock_.elapsed();
    if (now - window.start < 1000) {
        if (++window.count > quint32(kRateLimit))
            return makeResult(VL_ERROR_LIMIT, QStringLiteral("UI update rate exceeded"), nullptr);
    } else {
        window.start = now;
        window.count = 1;
    }
    const QString op = opName(body);
    if (op == QLatin1String("define"))
        return defineOperation(session, body);
    if (op == QLatin1String("open"))
        return openOperation(session, body);
    if (op == QLatin1String("patch"))
        return patchOperation(session, body);
    if (op == QLatin1String("action"))
        return actionOperation(session, body);
    return makeResult(VL_ERROR_UNSUPPORTED, QStringLiteral("Unknown UI operation"), nullptr);
}

QJsonObject UiHost::defineOperation(PluginSession *session, const QJsonObject &body)
{
    if (!hasExactKeys(body, {QStringLiteral("op"), QStringLiteral("panel")})
        || !body.value(QLatin1String("panel")).isObject())
        return makeResult(VL_ERROR_ARGUMENT, QStringLiteral("Invalid define operation"), nullptr);
    const QJsonObject panel = body.value(QLatin1String("panel")).toObject();
    const QString id = panel.value(QLatin1String("id")).toString();
    QString error;
    const int code = checkPanel(panel, session ? session->manifest().id : QString(),
                                session ? session->pluginRoot() : QString(), &error);
    // The panel is checked in full before the id is looked up or the budget counted, so a broken
    // panel gets its own error rather than a conflict or limit.
    if (code != VL_OK)
        return makeResult(quint32(code), QStringLiteral("Panel '%1': %2").arg(id, error), nullptr);
    // Ids are shared by the definitions of all sessions: a plug-in cannot define an id that
    // another one holds.
    if (definitions_.contains(id))
        return makeResult(VL_ERROR_CONFLICT, QStringLiteral("Panel already defined"), nullptr);
    // The sum starts with the new panel and adds the session's earlier definitions. With 3000
    // nodes defined, a panel of 1200 makes 4200 and is refused, as the limit of 4096 holds for the
    // session's panels together.
    qsizetype nodes = panel.value(QLatin1String("nodes")).toArray().size();
    int owned = 0;
    for (const Definition &definition : std::as_const(definitions_)) {
        if (definition.owner == session) {
            ++owned;
            nodes += definition.panel.value(QLatin1String("nodes")).toArray().size();
        }
    }
    // owned leaves out the new definition, hence the minus one: a session that already has
    // kMaxDefinitions is refused.
    if (nodes > kMaxUiNodes || owned > kMaxDefinitions - 1)
        return makeResult(VL_ERROR_LIMIT, QStringLiteral("Definition budget exceeded"), nullptr);
    definitions_.insert(id, Definition{session, panel, nullptr});
    emit menusChanged();
    if (session->state() == PluginSession::Ready) {
        QPointer<PluginSession> guard(session);
        // Put off to the event loop, so this call returns and handleUiRequest passes on the result
        // before panels are restored. The session may be deleted in between, which the guard
        // notices; with this as context object the timer does not fire once the host is gone.
        QTimer::singleShot(0, this, [this, guard] {
            if (guard)
                restorePanels(guard);
        });
    }
    return makeResult(VL_OK, QString(), nullptr);
}

QJsonObject UiHost::openOperation(PluginSession *session, const QJsonObject &body)
{
    quint32 placement = 0;
    // The keys must match exactly, so an extra or misspelled one fails the request instead of
    // being ignored.
    if (!hasExactKeys(body, {QStringLiteral("op"), QStringLiteral("definition"), QStringLiteral("instance"),
                             QStringLiteral("placement")})
        || !isValidUiText(body.value(QLatin1String("definition")))
        || !isValidUiText(body.value(QLatin1String("instance")))
        || !toUInt32(body.value(QLatin1String("placement")), &placement))
        return makeResult(VL_ERROR_ARGUMENT, QStringLiteral("Invalid open operation"), nullptr);
    int code = VL_OK;
    UiInstance *panel = openForSession(session, body.value(QLatin1String("definition")).toString(),
                                       body.value(QLatin1String("instance")).toString(), placement, &code);
    // openForSession reports the reason through code, which goes back to the plug-in with one
    // common text.
    if (!panel)
        return makeResult(quint32(code), QStringLiteral("Panel cannot be opened"), nullptr);
    return makeResult(VL_OK, QString(), panel);
}

QJsonObject UiHost::patchOperation(PluginSession *session, const QJsonObject &body)
{
    UiInstance *panel = findByHandle(session, body.value(QLatin1String("handle")).toObject());
    if (!panel)
        return makeResult(VL_ERROR_STALE, QStringLiteral("Panel handle expired or belongs to another session/project"),
                          nullptr);
    quint32 revision = 0;
    if (!hasExactKeys(body, {QStringLiteral("op"), QStringLiteral("handle"), QStringLiteral("patches"),
                             QStringLiteral("revision"), QStringLiteral("origin")})
        || !body.value(QLatin1String("patches")).isArray()
        || !toUInt32(body.value(QLatin1String("revision")), &revision)
        || !toUInt32(body.value(QLatin1String("origin"))))
        return makeResult(VL_ERROR_ARGUMENT, QString(), nullptr);
    // A patch has to name the revision it was built on. If the plug-in read revision 7 and a user
    // edit has since made it 8, the patch is refused, so it cannot overwrite an edit the plug-in
    // has not seen. The result is given the panel here, unlike for a malformed request.
    if (revision != panel->revision)
        return makeResult(VL_ERROR_CONFLICT,
                          QStringLiteral("submitted=%1 current=%2; last change: %3. Use completion.value.u64 after "
                                         "success or the latest event.revision; rebuild after user input, do not "
                                         "retry a stale patch.")
                              .arg(revision)
                              .arg(panel->revision)
                              .arg(panel->lastChange.left(64)),
                          panel);
    const QJsonArray patches = body.value(QLatin1String("patches")).toArray();
    if (patches.isEmpty() || patches.size() > kMaxUiNodes)
        return makeResult(VL_ERROR_LIMIT, QString(), nullptr);
    // The working copy: only the patched nodes are turned into JSON.
    QMap<QString, QJsonObject> patched;
    // Nothing on the panel changes in this loop. A bad entry anywhere in the list drops the whole
    // request, so a patch is applied completely or not at all.
    for (const QJsonValue &value : patches) {
        const QJsonObject patch = value.toObject();
        const QString id = patch.value(QLatin1String("node")).toString();
        UiNode *node = panel->nodes.value(id);
        if (!value.isObject() || !hasExactKeys(patch, {QStringLiteral("node"), QStringLiteral("props")})
            || !patch.value(QLatin1String("node")).isString() || !node
            || !patch.value(QLatin1String("props")).isObject())
            return makeResult(VL_ERROR_STALE, QStringLiteral("Unknown or malformed patch node '%1'").arg(id.left(64)),
                              panel);
        auto it = patched.find(id);
        // The first patch of a node starts from its current properties, later ones build on that
        // copy. Two patches that set "title" on one node leave the second title.
        if (it == patched.end())
            it = patched.insert(id, node->propsJson());
        const QJsonObject props = patch.value(QLatin1String("props")).toObject();
        for (auto prop = props.begin(); prop != props.end(); ++prop)
            it->insert(prop.key(), prop.value());
    }
    QString error;
    // The whole panel is checked, not just the patched nodes, and after the patches are merged.
    // Two changes that are valid only together, such as a new maximum and a value above the old
    // one, can thus come in one request.
    const int code = checkNodeEntries(entriesOf(panel, patched), session->pluginRoot(), &error);
    if (code != VL_OK)
        return makeResult(quint32(code), error, panel);
    // Refused at the top of the range, since a wrap to 0 would let old revision numbers match
    // again. Tested before the nodes are touched.
    if (panel->revision == 0xFFFFFFFFu)
        return makeResult(VL_ERROR_LIMIT, QString(), nullptr);
    bool rebind = false;
    QList<UiNode *> changed;
    for (auto it = patched.cbegin(); it != patched.cend(); ++it) {
        UiNode *node = panel->nodes.value(it.key());
        // Copied before setProps, which replaces them; afterwards there would be nothing to
        // compare with.
        const QString bindings[3] = {node->binding(0), node->binding(1), node->binding(2)};
        if (node->setProps(it->toVariantMap())) {
            changed.append(node);
            rebind = rebind || bindings[0] != node->binding(0) || bindings[1] != node->binding(1)
                     || bindings[2] != node->binding(2);
        }
    }
    // Grows once per accepted request, however many nodes it names and even if no property got a
    // new value.
    ++panel->revision;
    panel->lastChange = QStringLiteral("accepted plugin patch");
    // Changed bindings make the panel's links outdated, so they are dropped and built anew for the
    // whole panel. Otherwise it is enough to pass on the nodes that changed.
    if (rebind) {
        links_.remove(panel);
        applyBindings(panel);
    } else {
        propagate(panel, changed);
    }
    storePanel(panel, true);
    return makeResult(VL_OK, QString(), panel);
}

QJsonObject UiHost::actionOperation(PluginSession *session, const QJsonObject &body)
{
    UiInstance *panel = findByHandle(session, body.value(QLatin1String("handle")).toObject());
    if (!panel)
        return makeResult(VL_ERROR_STALE, QStringLiteral("Panel handle expired or belongs to another session/project"),
                          nullptr);
    quint32 action = 0;
    quint32 origin = 0;
    // Origin has to be a valid number for each action, though just 3 and 4 compare it.
    if (!hasExactKeys(body, {QStringLiteral("op"), QStringLiteral("handle"), QStringLiteral("action"),
                             QStringLiteral("origin")})
        || !toUInt32(body.value(QLatin1String("action")), &action)
        || !toUInt32(body.value(QLatin1String("origin")), &origin))
        return makeResult(VL_ERROR_ARGUMENT, QString(), nullptr);
    switch (action) {
    case 1:
        focusPanel(panel);
        return makeResult(VL_OK, QString(), nullptr);
    case 2:
        closePanel(panel);
        return makeResult(VL_OK, QString(), nullptr);
    case 3:
    case 4:
        // 3 and 4 answer a pending close request: 3 closes the panel, 4 keeps it open. The origin
        // ties the answer to that request, so a late answer to an earlier one is stale. After a 4
        // the panel is no longer closing, and a second answer is refused too.
        if (!panel->closing() || origin != panel->closeOrigin)
            return makeResult(VL_ERROR_STALE, QStringLiteral("Close request expired"), nullptr);
        if (action == 3)
            closeNow(panel, false);
        else
            panel->setClosing(false);
        return makeResult(VL_OK, QString(), nullptr);
    default:
        return makeResult(VL_ERROR_UNSUPPORTED, QString(), nullptr);
    }
}

bool UiHost::ancestorsShown(const UiInstance *panel, const UiNode *node) const
{
    // The walk begins with the node itself and goes up through its parents; one that is disabled
    // or hidden is enough to fail. The set ends the walk if parents form a circle, and a parent id
    // without a node ends it like a root.
    QSet<const UiNode *> met;
    while (node && !met.contains(node)) {
        if (!node->prop(QStringLiteral("enabled")).toBool() || !node->prop(QStringLiteral("visible")).toBool())
            return false;
        met.insert(node);
        node = node->parentId().isEmpty() ? nullptr : panel->nodes.value(node->parentId());
    }
    return true;
}

bool UiHost::input(QObject *object, const QString &nodeId, int type, const QVariant &value)
{
    UiInstance *panel = asPanel(object);
    UiNode *node = panel ? panel->nodes.value(nodeId) : nullptr;
    // Input can arrive for a panel that is on its way out or a node that was hidden meanwhile; it
    // is dropped without an error text.
    if (!node || !panel->available() || panel->closing() || !ancestorsShown(panel, node))
        return false;
    // A click carries no value, so it skips the value rules below and leaves the revision as it
    // is.
    if (type == int(UiEventType::Clicked)) {
        if (node->type() != int(UiNodeType::Button))
            return false;
        sendPanelEvent(panel, quint32(UiEventType::Clicked), nodeId, QJsonValue());
        return true;
    }
    if (type != int(UiEventType::Preview) && type != int(UiEventType::Value) && type != int(UiEventType::Selected))
        return false;
    if (node->prop(QStringLiteral("readOnly")).toBool())
        return false;
    // Types whose value a user can set. The grid editors 26 to 28 join them just while their
    // target is empty.
    static const QSet<int> valueTypes{5, 6, 10, 11, 12, 13, 14, 15, 17, 20, 21, 22, 29, 32};
    const bool grid = node->type() >= 26 && node->type() <= 28 && node->prop(QStringLiteral("target")).toString().isEmpty();
    if (!valueTypes.contains(node->type()) && !grid)
        return false;
    // A one-way bound node merely shows another node's value, so the user cannot edit it.
    if (!node->prop(QStringLiteral("bindValue")).toString().isEmpty() && !node->prop(QStringLiteral("twoWay")).toBool())
        return false;
    const QJsonValue json = QJsonValue::fromVariant(value);
    if (node->type() == 14) {
        // The user has to pick an existing option: -1, which the value rule accepts, is refused
        // here, as is anything that is not a number.
        const double index = json.isDouble() ? json.toDouble() : -1;
        if (node->prop(QStringLiteral("options")).toString().isEmpty() || !(index >= 0))
            return false;
    }
    // Follows bindValue to the node that owns the value. If A is bound to B and B to C, an edit of
    // A is written to C, provided A and B are both two-way. A circle such as A to B to A has no
    // owner and is refused by way of the visited set.
    UiNode *target = node;
    QSet<UiNode *> visited;
    while (!target->prop(QStringLiteral("bindValue")).toString().isEmpty()) {
        if (visited.contains(target) || !target->prop(QStringLiteral("twoWay")).toBool())
            return false;
        visited.insert(target);
        target = panel->nodes.value(target->prop(QStringLiteral("bindValue")).toString());
        if (!target)
            return false;
    }
    if (target->prop(QStringLiteral("readOnly")).toBool() || !ancestorsShown(panel, target))
        return false;
    const QJsonObject nodeProps = node->propsJson();
    const QJsonObject targetProps = target->propsJson();
    // The value must suit both ends. With a slider of 0 to 100 bound to a field of 0 to 50, 80
    // passes the first test and fails the second. The message goes on the node the user edited,
    // not on the target.
    if (!checkValue(quint32(node->type()), json, nodeProps) || !checkValue(quint32(target->type()), json, targetProps)) {
        node->setProp(QStringLiteral("error"), QStringLiteral("Enter a valid value within the allowed range."));
        return false;
    }
    // A preview reports the value and stops here: the value property, the revision and the stored
    // panel stay as they were.
    if (type == int(UiEventType::Preview)) {
        // The value typed is allowed: an error told of an earlier one.
        node->setProp(QStringLiteral("error"), QString());
        sendPanelEvent(panel, quint32(UiEventType::Preview), nodeId, json);
        return true;
    }
    if (panel->revision == 0xFFFFFFFFu)
        return false;
    // The new value is tried on a copy with the same check a patch goes through, so the live
    // target stays unchanged if the panel as a whole would not hold.
    QJsonObject committed = targetProps;
    committed.insert(QStringLiteral("value"), json);
    QString error;
    if (checkNodeEntries(entriesOf(panel, {{target->id(), committed}}),
                         panel->session() ? panel->session()->pluginRoot() : QString(), &error)
        != VL_OK) {
        node->setProp(QStringLiteral("error"), error);
        return false;
    }
    // Written to the target alone; reaching the nodes bound to it is left to propagate.
    target->setProp(QStringLiteral("value"), value);
    node->setProp(QStringLiteral("error"), QString());
    ++panel->revision;
    panel->lastChange = QStringLiteral("user event on '%1'").arg(nodeId.left(40));
    propagate(panel, {target});
    storePanel(panel, true);
    // Sent last, when value, revision and stored panel already reflect the edit, so a plug-in that
    // reacts to it builds on the new state. Value and Selected commit alike and differ just in the
    // type sent.
    sendPanelEvent(panel, quint32(type), nodeId, json);
    return true;
}

} // namespace vl::plugins
