// The tune service's read operations 20 to 28: the checks every request
// passes, the catalog and paged reads, proposals, commit, undo and redo,
// the burn request and discard.

#include "plugins/PluginTuneAdapter.h"

#include "appcontroller/ControllerHost.h"
#include "plugins/PluginSession.h"
#include "plugins/ReadHost.h"
#include "plugins/ReadReply.h"

#include "ini/IniConstantExtensions.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>

#include <cmath>
#include <limits>

namespace {

using vl::project::FieldEdit;

// Answers a session's tune requests by number. handleRequest checks state, capability, generation
// and digest in turn, serves reading, status and discard, and lets the others through only when
// the tune is editable and the request names the current definition and schema. propose tries
// writes without committing them and keeps them under a handle; commit uses that handle up,
// applies the writes and records the change; step then takes it back or puts it in again.
// Proposals and the last change are kept per session, and each is refused once the schema has
// moved past it.
constexpr qint64 kMaxPageItems = 32;
constexpr qint64 kMaxFieldElements = 1000000;
constexpr qsizetype kMaxDescriptionBytes = 4096;
constexpr std::size_t kMaxPendingProposals = 8;
constexpr std::size_t kMaxProposalWrites = 4096;
constexpr qsizetype kMaxLabelLength = 128;
// One label line and at least one write. The upper bound of 65 is the label and 64 writes, which
// editItems can list in full; larger proposals are built by appending, up to kMaxProposalWrites.
constexpr qsizetype kMinProposalLines = 2;
constexpr qsizetype kMaxProposalLines = 65;
constexpr quint32 kProposalKind = 7;

// An integral JSON number; 0 when absent or not integral. Kept within a
// range where later sums cannot overflow.
qint64 integerOf(const QJsonValue &value)
{
    if (!value.isDouble())
        return 0;
    const double number = value.toDouble();
    if (!std::isfinite(number) || std::trunc(number) != number)
        return 0;
    // Clamped because casting a double outside the qint64 range is undefined. 1e300 becomes 2^62,
    // and adding a count of at most 32 still fits; 1.5 was turned into 0 above, so as a count it
    // is refused.
    constexpr double kBound = 4611686018427387904.0; // 2^62
    return qint64(std::clamp(number, -kBound, kBound));
}

QString bodyText(const QJsonObject &request, const char *member)
{
    return request.value(QLatin1String(member)).toString();
}

QJsonArray itemPage(const QJsonArray &items, qint64 offset, qint64 count)
{
    QJsonArray page;
    for (qint64 i = offset; i < items.size() && i < offset + count; ++i)
        page.append(items.at(i));
    return page;
}

// The writes of a proposal text after its label line; false for any line
// that is not exactly field, index, expected and new value.
bool parseWrites(const QStringList &lines, std::vector<FieldEdit> *writes)
{
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QStringList parts = lines.at(i).split(QLatin1Char('\t'));
        if (parts.size() != 4)
            return false;
        bool indexOk = false;
        bool expectedOk = false;
        bool valueOk = false;
        const int index = parts.at(1).toInt(&indexOk, 10);
        const double expected = parts.at(2).toDouble(&expectedOk);
        const double value = parts.at(3).toDouble(&valueOk);
        if (!indexOk || !expectedOk || !valueOk)
            return false;
        // A line with the four parts boost, 3, 10.5 and 11 becomes element 3 of boost, expected
        // 10.5, new value 11.
        writes->push_back(FieldEdit{parts.at(0), index, expected, value});
    }
    return true;
}

bool sameHandle(const vl_handle &stored, const QJsonValue &requested)
{
    // Compares the whole object, not the slot alone: slots are plain counting numbers, and the
    // other parts, one of them random, have to match too.
    return requested.isObject() && vl::plugins::handleToJson(stored) == requested.toObject();
}

} // namespace

QJsonObject PluginTuneAdapter::handleRequest(vl::plugins::PluginSession *session, const QJsonObject &request)
{
    const qint64 op = integerOf(request.value(QLatin1String("op")));
    const bool ready = session && session->state() == vl::plugins::PluginSession::Ready;
    if (op < 1 || op > 39)
        return statusReply(ready ? VL_ERROR_CAPABILITY : VL_ERROR_STATE);
    if (!ready)
        return statusReply(VL_ERROR_STATE);
    const quint64 capability = vl::plugins::readOpCapability(quint32(op));
    if (capability == 0 || !(session->manifest().capabilities & capability))
        return statusReply(VL_ERROR_CAPABILITY);
    // The generation must come as a string, as statusReply sends it; a number is stale even when
    // equal.
    const QJsonValue requestGeneration = request.value(QLatin1String("generation"));
    if (!requestGeneration.isString() || requestGeneration.toString() != generationText())
        return statusReply(VL_ERROR_STALE);
    if (m_definitionDigest.isEmpty())
        return statusReply(VL_ERROR_STALE);
    attachSession(session);

    switch (op) {
    case 20:
        return catalog(request);
    case 21:
        return read(request);
    case 26: {
        QJsonObject reply = statusReply(VL_OK);
        reply[QStringLiteral("text")] = m_verifyText;
        return reply;
    }
    // Handled before the checks below, so a plug-in can drop proposals while editing is
    // unavailable or after the schema moved.
    case 28:
        return discard(session, request);
    default:
        break;
    }
    // The order decides the answer when several checks fail: busy first, then a wrong definition,
    // then an old schema. The conflict reply carries the current schema, so the plug-in can read
    // again and retry.
    if (!editable())
        return statusReply(VL_ERROR_BUSY);
    if (bodyText(request, "id") != m_definitionDigest)
        return statusReply(VL_ERROR_STALE);
    if (request.value(QLatin1String("schema")).toDouble() != double(m_schema))
        return statusReply(VL_ERROR_CONFLICT);
    switch (op) {
    case 22:
        return propose(session, request);
    case 23:
        return commit(session, request);
    case 24:
        return step(session, true);
    case 25:
        return step(session, false);
    case 27:
        return requestBurn(session);
    default:
        return statusReply(VL_ERROR_UNSUPPORTED);
    }
}

QJsonObject PluginTuneAdapter::editItems(QJsonObject reply, const std::vector<FieldEdit> &writes)
{
    QJsonArray items;
    // More than 64 writes give an empty list, not a shortened one, with total telling the count:
    // committing 100 writes answers no items and total 100.
    if (writes.size() <= 64) {
        for (const FieldEdit &write : writes)
            items.append(vl::plugins::readItem(write.field, QString(), QString(), quint64(qint64(write.index)), 0,
                                               write.value, write.expected));
    }
    reply[QStringLiteral("items")] = items;
    reply[QStringLiteral("total")] = double(writes.size());
    return reply;
}

QJsonObject PluginTuneAdapter::catalog(const QJsonObject &request)
{
    const qint64 offset = integerOf(request.value(QLatin1String("offset")));
    const qint64 count = integerOf(request.value(QLatin1String("count")));
    if (count < 1 || count > kMaxPageItems || offset < 0)
        return statusReply(VL_ERROR_LIMIT);
    QJsonArray items;
    // The whole list is built on each call and then cut to a page, so total counts every entry.
    // Without a definition it is 0.
    if (const vl::ini::IniFile *definition = m_app.projectManager().definition.get()) {
        const auto item = [](const QString &id, const QString &label, const QString &units) {
            return vl::plugins::readItem(id, label, units, 0, 0, 0, 0);
        };
        for (const auto &[number, page] : definition->Pages) {
            for (const vl::ini::IniField &field : page.Fields)
                items.append(item(field.Name, QStringLiteral("field"), field.UnitsExpression.value_or(field.Units)));
        }
        for (const auto &[id, table] : definition->Tables)
            items.append(item(id, QStringLiteral("table"), table.ZBinVariable));
        for (const auto &[id, curve] : definition->Curves)
            items.append(item(id, QStringLiteral("curve"), curve.YBinVariable));
    }
    QJsonObject reply = statusReply(VL_OK);
    reply[QStringLiteral("total")] = double(items.size());
    reply[QStringLiteral("items")] = itemPage(items, offset, count);
    reply[QStringLiteral("offset")] = double(offset);
    return reply;
}

QJsonObject PluginTuneAdapter::read(const QJsonObject &request)
{
    vl::project::ProjectManager &project = m_app.projectManager();
    const QString id = bodyText(request, "id");
    QJsonObject description;
    QString fieldName = id;
    if (const vl::ini::IniFile *definition = project.definition.get()) {
        // A table wins over a curve, and both over a field of the same name; the elements then
        // come from the table's Z or the curve's Y field.
        if (const vl::ini::IniTable *table = definition->Tables.find(id)) {
            description = {{QStringLiteral("kind"), QStringLiteral("table")},
                           {QStringLiteral("id"), id},
                           {QStringLiteral("title"), table->Title},
                           {QStringLiteral("xField"), table->XBinVariable},
                           {QStringLiteral("yField"), table->YBinVariable},
                           {QStringLiteral("zField"), table->ZBinVariable},
                           {QStringLiteral("xReadOnly"), table->XBinReadOnly},
                           {QStringLiteral("yReadOnly"), table->YBinReadOnly},
                           {QStringLiteral("axisLabels"), QJsonArray::fromStringList(table->XyLabels)}};
            fieldName = table->ZBinVariable;
        } else if (const vl::ini::IniCurve *curve = definition->Curves.find(id)) {
            description = {{QStringLiteral("kind"), QStringLiteral("curve")},
                           {QStringLiteral("id"), id},
                           {QStringLiteral("title"), curve->Title},
                           {QStringLiteral("xField"), curve->XBinVariable},
                           {QStringLiteral("yField"), curve->YBinVariable},
                           {QStringLiteral("xReadOnly"), curve->XBinReadOnly},
                           {QStringLiteral("axisLabels"), QJsonArray::fromStringList(curve->ColumnLabels)}};
            fieldName = curve->YBinVariable;
        }
    }
    const vl::ini::IniField *field = project.findField(fieldName).field;
    if (!field)
        return statusReply(VL_ERROR_NOT_FOUND);
    qint64 total = 1;
    for (const qint32 dimension : field->Shape) {
        // Divides before multiplying, so the product never passes the limit. 16 by 16 gives 256;
        // for 1000 by 1001 the quotient 1000000 / 1001 is 999, less than 1000, and the read is
        // refused.
        if (dimension < 1 || kMaxFieldElements / dimension < total)
            return statusReply(VL_ERROR_LIMIT);
        total *= dimension;
    }
    const qint64 offset = integerOf(request.value(QLatin1String("offset")));
    const qint64 count = integerOf(request.value(QLatin1String("count")));
    // An offset equal to total is allowed and gives an empty page, so a reader can step by count
    // until nothing comes.
    if (offset < 0 || offset > total || count < 1 || count > kMaxPageItems)
        return statusReply(VL_ERROR_LIMIT);
    QJsonObject info = fieldInfo(fieldName);
    // The table or curve entries overwrite fieldInfo's, so id names the table while the items
    // below still name the field.
    for (auto it = description.constBegin(); it != description.constEnd(); ++it)
        info[it.key()] = it.value();
    const QByteArray text = QJsonDocument(info).toJson(QJsonDocument::Compact);
    if (text.size() > kMaxDescriptionBytes)
        return statusReply(VL_ERROR_LIMIT);

    QJsonObject reply = statusReply(VL_OK);
    reply[QStringLiteral("text")] = QString::fromUtf8(text);
    reply[QStringLiteral("total")] = double(total);
    reply[QStringLiteral("offset")] = double(offset);
    const QString units = project.unitsOf(*field);
    const quint32 flags = info.value(QLatin1String("readOnly")).toBool() ? ReadOnlyElement : 0;
    QJsonArray items;
    for (qint64 i = offset; i < total && i < offset + count; ++i)
        items.append(vl::plugins::readItem(fieldName, QString(), units, quint64(i), flags,
                                           project.value(fieldName, int(i)), 0));
    reply[QStringLiteral("items")] = items;
    return reply;
}

QJsonObject PluginTuneAdapter::propose(SessionKey session, const QJsonObject &request)
{
    ProposalMap &map = m_proposals[session];
    // Dropped before the count is checked, so outdated proposals do not use up the eight places.
    // Appending to one of them finds nothing and answers stale.
    for (auto it = map.begin(); it != map.end();)
        it = it->second.schema != m_schema ? map.erase(it) : std::next(it);
    const bool append = integerOf(request.value(QLatin1String("flags"))) & 1;
    if (!append && (map.size() >= kMaxPendingProposals || m_nextSlot == std::numeric_limits<quint32>::max()))
        return statusReply(VL_ERROR_LIMIT);

    const QStringList lines = bodyText(request, "text").split(QLatin1Char('\n'));
    std::vector<FieldEdit> added;
    if (lines.size() < kMinProposalLines || lines.size() > kMaxProposalLines || lines.first().isEmpty()
        || lines.first().size() > kMaxLabelLength || !parseWrites(lines, &added))
        return statusReply(VL_ERROR_ARGUMENT);
    const QString &label = lines.first();

    Proposal proposal{{}, {}, m_schema, label};
    if (append) {
        const vl_handle handle = vl::plugins::handleFromJson(request.value(QLatin1String("handle")).toObject());
        const auto found = map.find(handle.slot);
        if (found == map.end() || !sameHandle(found->second.handle, request.value(QLatin1String("handle"))))
            return statusReply(VL_ERROR_STALE);
        if (found->second.label != label)
            return statusReply(VL_ERROR_ARGUMENT);
        if (found->second.writes.size() + added.size() > kMaxProposalWrites)
            return statusReply(VL_ERROR_LIMIT);
        // A copy: the stored proposal stays as it was if the larger set is refused below.
        proposal = found->second;
    }

    // The earlier writes are tried again with the new ones, so the proposal is accepted as one
    // batch, as commit will apply it.
    std::vector<FieldEdit> all = proposal.writes;
    all.insert(all.end(), added.begin(), added.end());
    std::vector<FieldEdit> stored;
    if (const QString error = applyEdits(all, false, &stored, true); !error.isEmpty()) {
        // The code hangs on the word conflict in the project manager's message; rewording that
        // message would turn conflicts into argument errors.
        QJsonObject reply =
            statusReply(error.contains(QLatin1String("conflict")) ? VL_ERROR_CONFLICT : VL_ERROR_ARGUMENT);
        reply[QStringLiteral("text")] = error;
        return reply;
    }
    // Slots count up across all sessions, the first being 1, and are not reused, so an old handle
    // cannot meet a newer proposal in its place.
    if (!append) {
        proposal.handle = vl_handle{QRandomGenerator::system()->generate64(), generation(), ++m_nextSlot, 1,
                                    kProposalKind, 0};
    }
    proposal.writes = stored;
    map[proposal.handle.slot] = proposal;

    // Lists just the writes of this request: 64 held and 10 added give the last 10 as items, and
    // total is then set to 74. This relies on applyEdits returning one result per write in the
    // given order.
    QJsonObject reply = editItems(statusReply(VL_OK), std::vector<FieldEdit>(stored.end() - qsizetype(added.size()),
                                                                              stored.end()));
    reply[QStringLiteral("handle")] = vl::plugins::handleToJson(proposal.handle);
    reply[QStringLiteral("total")] = double(stored.size());
    return reply;
}

QJsonObject PluginTuneAdapter::commit(SessionKey session, const QJsonObject &request)
{
    ProposalMap &map = m_proposals[session];
    const vl_handle handle = vl::plugins::handleFromJson(request.value(QLatin1String("handle")).toObject());
    const auto found = map.find(handle.slot);
    if (found == map.end() || !sameHandle(found->second.handle, request.value(QLatin1String("handle"))))
        return statusReply(VL_ERROR_STALE);
    // Copied and erased before the edit is tried, so a handle works once; after a conflict the
    // plug-in must propose again.
    const Proposal proposal = found->second;
    map.erase(found);
    if (proposal.schema != m_schema)
        return statusReply(VL_ERROR_CONFLICT);
    vl::tune::RecordOfChoices chosenBefore = chosenNow();
    std::vector<FieldEdit> stored;
    if (!applyEdits(proposal.writes, true, &stored, true).isEmpty())
        return statusReply(VL_ERROR_CONFLICT);
    recordApplied(session, stored, proposal.label, std::move(chosenBefore));
    // Comes before statusReply, so the flags speak of this change's read-back and not of an
    // earlier result. With no other flag set, a pending answer then carries 32 + 16 = 48.
    beginReadback();
    QJsonObject reply = editItems(statusReply(VL_OK), stored);
    reply[QStringLiteral("flags")] = double(reply.value(QLatin1String("flags")).toDouble() + double(ChangeApplied));
    return reply;
}

// Undo puts back the values a change replaced, whatever the field limits
// say now; redo puts the change back the same way.
QJsonObject PluginTuneAdapter::step(SessionKey session, bool undo)
{
    const auto found = m_appliedChanges.find(session);
    if (found == m_appliedChanges.end())
        return statusReply(VL_ERROR_STATE);
    if (found->schema != m_schema)
        return statusReply(VL_ERROR_CONFLICT);
    // Undo and redo alternate: a second undo, or a redo before an undo, is refused.
    if (found->undone == undo)
        return statusReply(VL_ERROR_STATE);
    // The recorded writes keep their original direction; only this copy is swapped. A change from
    // 10 to 12 is undone as expected 12, new value 10, and redone as it stands.
    std::vector<FieldEdit> writes = found->writes;
    if (undo) {
        for (FieldEdit &write : writes)
            std::swap(write.expected, write.value);
    }
    // Copied because applyEdits may run handlers that change the hash and end the iterator. The
    // record read next belongs to the opposite step.
    const vl::tune::RecordOfChoices giveBack = found->chosenOther;
    vl::tune::RecordOfChoices chosenBefore = chosenNow();
    std::vector<FieldEdit> stored;
    if (const QString error = applyEdits(writes, true, &stored, false); !error.isEmpty()) {
        QJsonObject reply = statusReply(VL_ERROR_CONFLICT);
        reply[QStringLiteral("text")] = error;
        return reply;
    }
    // The record of what the user chose comes back with the numbers.
    QStringList fields;
    for (const FieldEdit &write : writes) {
        if (!fields.contains(write.field))
            fields.append(write.field);
    }
    m_app.projectManager().giveBackChoices(fields, giveBack);
    // The change may have been replaced by a signal handler meanwhile.
    const auto change = m_appliedChanges.find(session);
    if (change != m_appliedChanges.end()) {
        change->undone = undo;
        // The schema as it is after the edit and the returned choices; with the old one the
        // opposite step would end in a conflict.
        change->schema = m_schema;
        change->chosenOther = std::move(chosenBefore);
    }
    beginReadback();
    QJsonObject reply = editItems(statusReply(VL_OK), stored);
    reply[QStringLiteral("flags")] = double(reply.value(QLatin1String("flags")).toDouble() + double(ChangeApplied));
    return reply;
}

QJsonObject PluginTuneAdapter::requestBurn(vl::plugins::PluginSession *session)
{
    // One request waits at a time for all sessions together. An OK reply means that it now waits
    // for confirmBurn, not that anything was burned.
    if (m_app.workOffline() || m_pendingBurn)
        return statusReply(VL_ERROR_BUSY);
    m_pendingBurn = session;
    m_burnGeneration = generation();
    m_burnSchema = m_schema;
    emit changed();
    return statusReply(VL_OK);
}

QJsonObject PluginTuneAdapter::discard(SessionKey session, const QJsonObject &request)
{
    ProposalMap &map = m_proposals[session];
    const vl_handle handle = vl::plugins::handleFromJson(request.value(QLatin1String("handle")).toObject());
    const auto found = map.find(handle.slot);
    if (found == map.end() || !sameHandle(found->second.handle, request.value(QLatin1String("handle"))))
        return statusReply(VL_ERROR_STALE);
    map.erase(found);
    return statusReply(VL_OK);
}

QJsonObject PluginTuneAdapter::fieldInfo(const QString &name)
{
    vl::project::ProjectManager &project = m_app.projectManager();
    const vl::ini::IniField *found = project.findField(name).field;
    if (!found)
        return {};
    const vl::ini::IniField field = *found;
    QJsonArray shape;
    for (const qint32 dimension : field.Shape)
        shape.append(dimension);
    QJsonArray options;
    for (const vl::ini::IniBitLabel &option : field.BitValues) {
        // Left-out options leave gaps, so a plug-in must go by value and not by position in the
        // list.
        if (option.OptionText != QLatin1String("INVALID"))
            options.append(QJsonObject{{QStringLiteral("value"), option.OptionValue},
                                       {QStringLiteral("label"), option.OptionText}});
    }
    const double current = project.value(name, 0);
    // Found by a trial write of element 0 that is not committed: a refusal means read-only. The
    // value is clamped first, so a number outside its limits does not look read-only; 120 with a
    // maximum of 100 is tried as 100.
    const bool readOnly =
        !applyEdits({FieldEdit{name, 0, current, project.clampToLimits(field, current)}}, false, nullptr, true)
             .isEmpty();
    QJsonObject info{{QStringLiteral("id"), name},
            {QStringLiteral("units"), project.unitsOf(field)},
            {QStringLiteral("minimum"), project.minimumOf(field)},
            {QStringLiteral("maximum"), project.maximumOf(field)},
            {QStringLiteral("hasMinimum"), field.HasMin || field.MinExpression.has_value()},
            {QStringLiteral("hasMaximum"), field.HasMax || field.MaxExpression.has_value()},
            {QStringLiteral("digits"), project.digitsOf(field)},
            {QStringLiteral("shape"), shape},
            {QStringLiteral("options"), options},
            {QStringLiteral("readOnly"), readOnly},
            {QStringLiteral("type"), qint32(field.Type)}};
    // A field the definition keeps from other settings: the plug-in sets
    // those instead.
    if (const QString derivedFrom = vl::ini::maintainedExpression(*project.definition, name); !derivedFrom.isEmpty())
        info.insert(QStringLiteral("derivedFrom"), derivedFrom);
    return info;
}
