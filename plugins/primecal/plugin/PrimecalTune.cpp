// The conversation with the project's tune: the catalog and field reads,
// the plan, the proposal batches and their commit as one change, undo and
// the discard of an unfinished proposal.

#include "json/JsonReader.h"
#include "plugin/Primecal.h"
#include "plugin/Proposal.h"

#include <cmath>

namespace vl::primecal {

namespace {

constexpr std::uint32_t FieldBatch = 32;

// The generation ties a request to the project as last seen by onProject. count is a default that
// readCatalog overrides.
vl_read_request tuneRequest(std::uint32_t op, std::uint64_t generation)
{
    vl_read_request request{};
    request.struct_size = sizeof request;
    request.op = op;
    request.generation = generation;
    request.count = FieldBatch;
    return request;
}

// Not-a-number and infinities become 0, values out of range stop at the nearest limit, and
// fractions are cut toward zero: 3e9 gives 2147483647 and -2.7 gives -2. Casting without these
// steps would be undefined for such values.
std::int32_t toInt(double value)
{
    if (!std::isfinite(value))
        return 0;
    return std::int32_t(std::fmax(std::fmin(value, 2147483647.0), -2147483648.0));
}

// A missing key and a value of the wrong type both give null, so callers simply keep their
// defaults in either case.
json::Value const *member(json::Object const &object, char const *key, json::Type type)
{
    json::Value const *value = object.find(key);
    return value && value->type() == type ? value : nullptr;
}

void fillOptions(FieldInfo &info, json::Object const &details)
{
    json::Value const *options = member(details, "options", json::Type::Array);
    if (!options)
        return;
    for (json::Value const &option : options->asArray()) {
        if (option.type() != json::Type::Object)
            continue;
        json::Value const *label = member(option.asObject(), "label", json::Type::String);
        json::Value const *value = member(option.asObject(), "value", json::Type::Number);
        if (!label || !value || label->asString() == "INVALID")
            continue;
        // Label and value are added together or not at all, so the same index in both lists
        // describes one option.
        info.options.push_back(label->asString());
        info.optionValues.push_back(toInt(value->asNumber()));
    }
}

// The first size is the columns and the second the rows: [16, 12] gives 16 columns and 12 rows,
// while [8] leaves rows at its default.
void fillShape(FieldInfo &info, json::Object const &details)
{
    json::Value const *shape = member(details, "shape", json::Type::Array);
    if (!shape)
        return;
    auto const &sizes = shape->asArray();
    if (!sizes.empty() && sizes[0].type() == json::Type::Number)
        info.columns = toInt(sizes[0].asNumber());
    if (sizes.size() >= 2 && sizes[1].type() == json::Type::Number)
        info.rows = toInt(sizes[1].asNumber());
}

FieldState fieldState(json::Object const &details, std::uint32_t total)
{
    FieldState state;
    FieldInfo &info = state.info;
    if (json::Value const *type = member(details, "type", json::Type::Number)) {
        std::int32_t const kind = toInt(type->asNumber());
        // Kinds other than 1 and 2 are folded into 0, so later code has three cases to handle.
        info.kind = kind == 1 || kind == 2 ? kind : 0;
    }
    fillShape(info, details);
    if (json::Value const *units = member(details, "units", json::Type::String))
        info.units = units->asString();
    fillOptions(info, details);
    json::Value const *hasMinimum = member(details, "hasMinimum", json::Type::Bool);
    json::Value const *hasMaximum = member(details, "hasMaximum", json::Type::Bool);
    // Both flags must be present and true; a field limited on one side only counts as having no
    // range.
    info.hasRange = hasMinimum && hasMinimum->asBool() && hasMaximum && hasMaximum->asBool();
    if (json::Value const *minimum = member(details, "minimum", json::Type::Number))
        info.minimum = minimum->asNumber();
    if (json::Value const *maximum = member(details, "maximum", json::Type::Number))
        info.maximum = maximum->asNumber();
    if (json::Value const *digits = member(details, "digits", json::Type::Number))
        state.digits = toInt(digits->asNumber());
    if (json::Value const *readOnly = member(details, "readOnly", json::Type::Bool))
        state.readOnly = readOnly->asBool();
    if (json::Value const *derivedFrom = member(details, "derivedFrom", json::Type::String))
        state.derivedFrom = derivedFrom->asString();
    // Sized for the whole field at once and filled with zeros. onField then writes each page into
    // place by sequence number.
    state.values.assign(total, 0.0);
    return state;
}

std::string refusalReason(int code)
{
    switch (code) {
    case VL_ERROR_CAPABILITY: return "this plugin is not allowed to edit the tune.";
    case VL_ERROR_STALE: return "the project changed. Read the tune again.";
    case VL_ERROR_CONFLICT: return "the tune changed since it was read. Read the tune again.";
    case VL_ERROR_BUSY:
        return "editing is not available now. Connect to the ECU or work offline, and wait for any sync to finish.";
    default: return sdk::resultName(code);
    }
}

} // namespace

// The host's own text is added only for an argument error; for other codes the reason stands
// alone.
std::string refusalText(sdk::Reply const &reply, std::string const &prefix)
{
    std::string text = prefix + ": " + refusalReason(reply.code);
    if (reply.code == VL_ERROR_ARGUMENT && !reply.text.empty())
        text += " (" + reply.text + ")";
    return text;
}

// Captures the serial when the request is made and compares it when the reply comes. A request
// sent at serial 4 is dropped if the project changed to 5 meanwhile, so the handlers need no such
// test themselves.
ReplyHandler Primecal::current(ReplyHandler handler)
{
    return [this, serial = contextSerial, handler = std::move(handler)](sdk::Reply const &reply) {
        if (serial == contextSerial)
            handler(reply);
    };
}

// Ends the current operation: with step at Failed, late replies are ignored by onField and
// onProposal, and apply() refuses to start.
void Primecal::fail(std::string text)
{
    step = TuneStep::Failed;
    statusText = std::move(text);
    render();
}

// Starts the read chain: catalog, then each field page by page, then finishReading. step must
// already be Reading, since onField ignores replies otherwise, and fieldsToRead must be filled.
void Primecal::readCatalog()
{
    vl_read_request request = tuneRequest(20, generation);
    request.count = 1;
    send(tuneService, request, current([this](sdk::Reply const &reply) { onCatalog(reply); }), {}, {});
}

void Primecal::onCatalog(sdk::Reply const &reply)
{
    if (reply.code != VL_OK)
        return fail(refusalText(reply, "The tune could not be read"));
    // The token and the revision go along with each later proposal, commit and undo, so the host
    // can tell which state of the tune they were based on.
    catalogToken = reply.text;
    tuneRevision = reply.schema;
    fieldIndex = 0;
    fieldOffset = 0;
    // Also reached on a restart, where the states collected so far belong to an older revision.
    fieldStates.clear();
    readField();
}

// One request is out at a time; onField moves fieldIndex and fieldOffset on and calls this again.
// Running past the last field, or having none, ends the read.
void Primecal::readField()
{
    if (fieldIndex < fieldsToRead.size()) {
        std::string const field = fieldsToRead[fieldIndex];
        vl_read_request request = tuneRequest(21, generation);
        request.offset = fieldOffset;
        send(tuneService, request, current([this, field](sdk::Reply const &reply) { onField(field, reply); }),
             field, {});
        return;
    }
    finishReading();
}

// Turns the collected fields into a plan. Any issue sets step to Failed, which blocks apply(), and
// each issue gets its own line in the status.
void Primecal::finishReading()
{
    plan = mappingIndex >= 0 && std::size_t(mappingIndex) < mappings.size()
               ? buildPlan(genericValues, mappings[std::size_t(mappingIndex)], fieldStates)
               : Plan{};
    previewIndex = 0;
    if (!plan.issues.empty()) {
        step = TuneStep::Failed;
        statusText = "The primecal cannot be applied:";
        for (std::string const &problem : plan.issues)
            statusText += "\n" + problem;
    } else {
        step = TuneStep::Ready;
        statusText = plan.cells.empty()
                         ? "The tune already matches this primecal. Nothing to apply."
                         : std::to_string(plan.cells.size())
                               + " cells change. Apply writes them as one change, and Undo primecal reverts all of "
                                 "them. Nothing is burned to the ECU until you burn.";
    }
    render();
}

void Primecal::onField(std::string const &field, sdk::Reply const &reply)
{
    if (step != TuneStep::Reading)
        return;
    // A field this tune lacks is no error: it is skipped and gets no entry in fieldStates.
    if (reply.code == VL_ERROR_NOT_FOUND) {
        ++fieldIndex;
        fieldOffset = 0;
        return readField();
    }
    if (reply.code != VL_OK)
        return fail(refusalText(reply, "The tune could not be read (" + field + ")"));
    // A different revision means the pages no longer belong together, so reading starts over at
    // the catalog. Three restarts are allowed and the fourth change gives up.
    if (reply.schema != tuneRevision) {
        if (++restartCount <= 3)
            return readCatalog();
        return fail("The tune keeps changing while it is read. Stop other edits and read it again.");
    }
    // The details are taken from the first page alone; later pages add values to the state made
    // here. A parse error leaves details as a non-object, so it ends in the same message as a
    // wrong type.
    if (fieldOffset == 0) {
        json::Value details;
        try {
            details = json::parse(reply.text);
        } catch (json::ParseError const &) {
        }
        if (details.type() != json::Type::Object)
            return fail("The tune sent unreadable details for " + field + ".");
        fieldStates[field] = fieldState(details.asObject(), reply.total);
    }
    std::vector<double> &values = fieldStates[field].values;
    for (sdk::ReplyItem const &item : reply.items) {
        if (item.sequence < values.size())
            values[std::size_t(item.sequence)] = item.value;
    }
    // With 70 values and pages of 32, the offsets run 0, 32 and 64, and the last page reaches 64 +
    // 6 = 70. An empty page also ends the field, which would otherwise be requested forever. The
    // 64-bit sum cannot wrap around.
    if (reply.items.empty() || std::uint64_t(fieldOffset) + reply.items.size() >= reply.total) {
        ++fieldIndex;
        fieldOffset = 0;
    } else {
        fieldOffset += std::uint32_t(reply.items.size());
    }
    readField();
}

void Primecal::apply()
{
    if (step != TuneStep::Ready || !plan.issues.empty() || plan.cells.empty())
        return;
    std::string error;
    // All batches are encoded before the first is sent, so an encoding failure leaves nothing
    // behind in the host.
    proposalTexts = batchProposals(changeLabel, plan.cells, error);
    if (proposalTexts.empty())
        return fail("The primecal could not be prepared: " + error);
    batchIndex = 0;
    step = TuneStep::Applying;
    proposalHandle = vl_handle{};
    statusText = "Applying...";
    proposeNext();
}

void Primecal::proposeNext()
{
    vl_read_request request = tuneRequest(22, generation);
    // The first batch goes out without a handle; the following ones name the proposal from the
    // last reply, so that all batches gather in one proposal and commit together.
    if (batchIndex > 0) {
        request.handle = proposalHandle;
        request.flags = 1;
    }
    request.schema = tuneRevision;
    send(tuneService, request, current([this](sdk::Reply const &reply) { onProposal(reply); }), catalogToken,
         proposalTexts[std::size_t(batchIndex)]);
}

void Primecal::onProposal(sdk::Reply const &reply)
{
    if (step != TuneStep::Applying)
        return;
    if (reply.code != VL_OK) {
        // Must come before fail() reports the refusal: batches accepted earlier still sit in the
        // host under proposalHandle.
        discardProposal();
        return fail(refusalText(reply, "The tune refused the primecal"));
    }
    proposalHandle = reply.handle;
    ++batchIndex;
    if (batchIndex < proposalTexts.size()) {
        // batchIndex already counts the accepted batch, so the first of three shows 1 * 100 / 3 =
        // 33%. Multiplying first keeps the integer division from giving 0.
        statusText = "Applying... " + std::to_string(batchIndex * 100 / proposalTexts.size()) + "%";
        render();
        return proposeNext();
    }
    commit(reply.handle);
}

void Primecal::commit(vl_handle handle)
{
    vl_read_request request = tuneRequest(23, generation);
    request.handle = handle;
    request.schema = tuneRevision;
    send(tuneService, request, current([this](sdk::Reply const &reply) { onCommit(reply); }), catalogToken, {});
}

void Primecal::onCommit(sdk::Reply const &reply)
{
    // Cleared on success and on refusal alike, so a later discardProposal does not name a proposal
    // that was already submitted.
    proposalHandle = vl_handle{};
    if (reply.code != VL_OK)
        return fail(refusalText(reply, "The tune refused the primecal"));
    step = TuneStep::Applied;
    // The commit gives the tune a revision of its own, which undo() has to quote.
    tuneRevision = reply.schema;
    statusText = "Applied " + std::to_string(plan.cells.size())
                 + " cells as one change. Undo primecal reverts all of them. Burn when you are ready to keep them.";
    render();
}

void Primecal::undo()
{
    if (step != TuneStep::Applied)
        return;
    // Reusing Applying keeps a second undo() or an apply() from starting before the reply.
    step = TuneStep::Applying;
    vl_read_request request = tuneRequest(24, generation);
    request.schema = tuneRevision;
    send(tuneService, request, current([this](sdk::Reply const &reply) { onUndo(reply); }), catalogToken, {});
}

void Primecal::onUndo(sdk::Reply const &reply)
{
    if (reply.code == VL_OK) {
        // The plan is dropped because it describes the tune as read earlier; a new read is needed
        // before applying again.
        step = TuneStep::Idle;
        plan = Plan{};
        statusText = "Primecal undone. Read the tune again to review it.";
        return render();
    }
    // Back to Applied, so the undo can be tried again.
    step = TuneStep::Applied;
    statusText = reply.code == VL_ERROR_CONFLICT
                     ? "The tune was edited after the primecal, so it cannot be undone as one step here."
                     : refusalText(reply, "Undo failed");
    // A longer host text is left out entirely rather than cut.
    if (!reply.text.empty() && reply.text.size() <= 199)
        statusText += " (" + reply.text + ")";
    render();
}

void Primecal::discardProposal()
{
    if (!hasHandle(proposalHandle))
        return;
    vl_read_request request = tuneRequest(28, generation);
    request.handle = proposalHandle;
    // Cleared before sending, so a second call does nothing. The reply is ignored and needs no
    // current(), since no state depends on it.
    proposalHandle = vl_handle{};
    send(tuneService, request, [](sdk::Reply const &) {}, {}, {});
}

} // namespace vl::primecal
