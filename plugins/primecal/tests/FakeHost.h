/*
 * Runs the plug-in against a scripted host and records what it asks for, so that tests can compare
 * logs, requests, definitions and patches. Host::start hands over the api table, and getService
 * gives out service tables whose static functions find their Host again through the context
 * pointer. Reads, jobs and the panel definition queue their completion at once, while an accepted
 * patch waits until the test calls completePatch or settlePatches. Tune works out its answer at
 * delivery, so state a test changes between a read and its delivery shows in the reply.
 */
#pragma once

// An in-process stand-in for the plug-in worker: the host interface with a
// captured log, get_service for ui, project, jobs and tune with switchable
// refusals, and a tune that answers the catalog, field, propose, commit,
// undo and discard reads. Completions, listener records and UI events are
// queued and delivered by deliver(), never inside the call that caused them.

#include "plugin/Primecal.h"

#include <velmora/plugin.h>

#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fake {

// A field as read 21 returns it: details becomes the reply's text and values its numbered items.
struct Field
{
    std::string details;
    std::vector<double> values;
};

// One cell change. The expected value serves twice: propose() compares it with the current value,
// and undo() writes it back.
struct Edit
{
    std::string field;
    std::uint32_t index = 0;
    double expected = 0;
    double value = 0;
};

// An owned copy of a read request, needed because the answer is worked out after the call has
// returned and the caller's strings may be gone.
struct Request
{
    std::uint32_t op = 0;
    std::uint64_t generation = 0;
    vl_handle handle{};
    std::uint32_t offset = 0, count = 0, flags = 0, schema = 0;
    std::string id, text;
};

// The tune service's reads 20 to 24 and 28, as the host answers them.
class Tune
{
public:
    std::map<std::string, Field> fields;
    // Goes up by one with each write, undo included. Propose, commit and undo must name the
    // current number as their schema.
    std::uint32_t revision = 7;
    // Sent as the text of a count answer (op 20). Propose, commit and undo must send it back as
    // the request's id or be refused as stale.
    std::string token = "0123abcd";
    std::uint64_t generation = 1;

    // What tuneRead turns into a reply. Each item pairs a value's index in its field with the
    // value.
    struct Answer
    {
        int code = VL_OK;
        vl_handle handle{};
        std::uint32_t total = 0, schema = 0;
        std::string text;
        std::vector<std::pair<std::uint64_t, double>> items;
    };

    // Fills in the current revision and token first, so the handlers only change what differs. The
    // generation is checked before the operation, which makes a read with an old one stale
    // whatever it asks.
    Answer answer(Request const &r)
    {
        Answer a;
        a.schema = revision;
        a.text = token;
        if (r.generation != generation)
            return refuse(a, VL_ERROR_STALE);
        switch (r.op) {
        case 20: a.total = std::uint32_t(fields.size()); return a;
        case 21: return readField(r, a);
        case 22: return propose(r, a);
        case 23: return commit(r, a);
        case 24: return undo(r, a);
        // Discarding a slot that is not there is also answered with VL_OK, since erasing a missing
        // key does nothing.
        case 28: proposals.erase(r.handle.slot); return a;
        default: return refuse(a, VL_ERROR_ARGUMENT);
        }
    }

private:
    // Edits gathered under one label. The revision is the one at creation, and commit() refuses
    // the proposal once the tune has moved on.
    struct Proposal
    {
        std::string label;
        std::vector<Edit> edits;
        std::uint32_t revision = 0;
    };
    std::map<std::uint32_t, Proposal> proposals;
    std::uint32_t nextSlot = 1;
    // Holds the edits of the latest commit only, so undo reaches back a single step.
    std::vector<Edit> undoEdits;
    std::uint32_t undoRevision = 0;
    bool undoValid = false;

    // Takes the answer by value and replaces code and text. The schema stays, so a refusal still
    // tells the caller the current revision, but the token is dropped.
    static Answer refuse(Answer a, int code, std::string text = {})
    {
        a.code = code;
        a.text = std::move(text);
        return a;
    }

    Answer readField(Request const &r, Answer a)
    {
        auto const it = fields.find(r.id);
        if (it == fields.end())
            return refuse(a, VL_ERROR_NOT_FOUND);
        std::vector<double> const &values = it->second.values;
        // An offset equal to the size is allowed and gives an empty page, while one beyond it is
        // refused. A page holds 1 to 32 values.
        if (r.count < 1 || r.count > 32 || r.offset > values.size())
            return refuse(a, VL_ERROR_LIMIT);
        a.total = std::uint32_t(values.size());
        a.text = it->second.details;
        // Items carry their index in the whole field, not in the page. With 40 values, offset 32
        // and count 32 this yields items 32 to 39, and total still says 40.
        for (std::uint32_t i = r.offset; i < values.size() && i < r.offset + r.count; ++i)
            a.items.push_back({i, values[i]});
        return a;
    }

    // The first line is the label, and each further line is field, index, expected and value,
    // parted by tabs. The line "ve", "3", "50", "55" becomes an edit of ve[3] from 50 to 55. A
    // line short of a part fails the whole text, as do a label outside 1 to 128 bytes and an edit
    // count outside 1 to 64.
    static bool parseEdits(std::string const &text, std::string &label, std::vector<Edit> &edits)
    {
        std::istringstream lines(text);
        std::getline(lines, label);
        std::string line;
        while (std::getline(lines, line)) {
            std::istringstream parts(line);
            std::string field, index, expected, value;
            if (!std::getline(parts, field, '\t') || !std::getline(parts, index, '\t')
                || !std::getline(parts, expected, '\t') || !std::getline(parts, value))
                return false;
            edits.push_back({field, std::uint32_t(std::stoul(index)), std::stod(expected), std::stod(value)});
        }
        return !label.empty() && label.size() <= 128 && !edits.empty() && edits.size() <= 64;
    }

    // Starts a proposal, or extends one when bit 0 of the flags is set. Nothing in the fields
    // changes until commit().
    Answer propose(Request const &r, Answer a)
    {
        if (r.id != token)
            return refuse(a, VL_ERROR_STALE);
        if (r.schema != revision)
            return refuse(a, VL_ERROR_CONFLICT);
        std::string label;
        std::vector<Edit> edits;
        if (!parseEdits(r.text, label, edits))
            return refuse(a, VL_ERROR_ARGUMENT, "Invalid proposal");
        // All edits are checked before the proposals are touched, so a refused request leaves no
        // part of itself behind.
        for (Edit const &e : edits) {
            auto const it = fields.find(e.field);
            if (it == fields.end() || e.index >= it->second.values.size())
                return refuse(a, VL_ERROR_ARGUMENT, "Unknown field");
            // The comparison is exact, so the text must carry enough digits to give back the same
            // double.
            if (it->second.values[e.index] != e.expected)
                return refuse(a, VL_ERROR_CONFLICT, "Expected value conflict");
        }
        std::uint32_t slot = nextSlot;
        // Lets a change above the limit of 64 edits arrive in parts: 100 edits can come as 64 and
        // then 36 with the flag, the handle of the first answer and the same label.
        if (r.flags & 1) {
            auto const it = proposals.find(r.handle.slot);
            if (it == proposals.end())
                return refuse(a, VL_ERROR_STALE);
            if (it->second.label != label)
                return refuse(a, VL_ERROR_ARGUMENT);
            slot = r.handle.slot;
        } else {
            // A slot number is used up only here, after the checks have passed, so refused
            // proposals leave no gaps.
            proposals[slot] = {label, {}, revision};
            ++nextSlot;
        }
        Proposal &p = proposals[slot];
        p.edits.insert(p.edits.end(), edits.begin(), edits.end());
        // The slot in the handle is what later appends, commits and discards are looked up by. The
        // total counts the edits gathered so far, 64 and then 100 in the case above.
        a.handle = vl_handle{42, generation, slot, 1, 7, 0};
        a.total = std::uint32_t(p.edits.size());
        return a;
    }

    // Writes the new values, or the expected ones when reversing. Cells are not checked again
    // here; propose() has already made sure that field and index exist.
    void write(std::vector<Edit> const &edits, bool reverse)
    {
        for (Edit const &e : edits)
            fields[e.field].values[e.index] = reverse ? e.expected : e.value;
        ++revision;
    }

    // Applies a proposal as a whole and makes it the one that undo() can reverse.
    Answer commit(Request const &r, Answer a)
    {
        if (r.id != token)
            return refuse(a, VL_ERROR_STALE);
        if (r.schema != revision)
            return refuse(a, VL_ERROR_CONFLICT);
        auto const it = proposals.find(r.handle.slot);
        if (it == proposals.end())
            return refuse(a, VL_ERROR_STALE);
        // Guards against a proposal made before another write: one created at revision 7 is
        // refused at 8 even if the request itself names 8.
        if (it->second.revision != revision)
            return refuse(a, VL_ERROR_CONFLICT);
        // Copied out before the erase, which destroys the proposal that the iterator refers to.
        undoEdits = it->second.edits;
        proposals.erase(it);
        write(undoEdits, false);
        // Taken after write(), so it is the raised number: a commit at revision 7 stores 8.
        undoRevision = revision;
        undoValid = true;
        // The answer was filled in before the write, so its schema has to be renewed for the
        // caller to learn the new revision.
        a.schema = revision;
        return a;
    }

    Answer undo(Request const &r, Answer a)
    {
        if (r.id != token)
            return refuse(a, VL_ERROR_STALE);
        if (r.schema != revision)
            return refuse(a, VL_ERROR_CONFLICT);
        // With nothing to undo the answer is a state error. A conflict means instead that the tune
        // has changed since the commit.
        if (!undoValid)
            return refuse(a, VL_ERROR_STATE);
        if (undoRevision != revision)
            return refuse(a, VL_ERROR_CONFLICT);
        write(undoEdits, true);
        // Each commit can be undone once. The undo raises the revision too, so 7 becomes 8 by the
        // commit and 9 by the undo.
        undoValid = false;
        a.schema = revision;
        return a;
    }
};

// One property change as the plug-in sent it, with its text copied so that tests can read it after
// the call.
struct Patch
{
    std::string node;
    std::uint32_t property = 0;
    vl::primecal::PropertyData value;
};

// The api table and the queued deliveries hold this object's address, so a Host must stay where it
// was built for as long as the plug-in runs.
class Host
{
public:
    // Switches: a service id here is refused by get_service with its code.
    std::map<std::uint32_t, int> refusedServices;
    int uiListenCode = VL_OK;
    // This switch and the next leave the function pointer null in a table that is otherwise
    // granted, unlike refusedServices, which withholds the whole table.
    bool projectListenMissing = false;
    bool defineMissing = false;
    int defineCode = VL_OK;
    int patchCode = VL_OK;
    int submitCode = VL_OK;
    // Read ops refused at once with the given code (VL_ERROR_LIMIT: queued by the plug-in).
    std::map<std::uint32_t, std::deque<int>> readRefusals;

    std::vector<std::pair<int, std::string>> log;
    // Project and tune reads in order of arrival, including those refused through readRefusals, so
    // retries can be counted.
    std::vector<Request> requests;
    // One entry per accepted patch call; entries stay after completion. The options below hold
    // only the patches still in flight, oldest first.
    std::vector<std::vector<Patch>> patches;
    std::vector<vl_async_options> patchOptions;
    // The panel's id and sizes on the first line, then a line for each node in the order given.
    std::vector<std::string> definition;
    std::uint32_t definedNodes = 0;
    int jobsSubmitted = 0;
    Tune tune;
    // Sent along with each UI event and raised by each patch that completes with VL_OK.
    std::uint32_t panelRevision = 1;

    // The project context read 1 and the listener answer.
    std::uint64_t projectGeneration = 1;
    bool projectOpen = true;
    std::string projectSignature = "rusEFI master.2024";

    vl_host_api api{};
    void *instance = nullptr;

    Host()
    {
        api.struct_size = sizeof api;
        api.abi_version = VL_ABI_VERSION;
        api.capabilities = 0x78F;
        api.context = this;
        api.log = &Host::logEntry;
        api.get_service = &Host::getService;
    }

    // Stops the plug-in in the destructor's body, while the members are still alive, so calls it
    // makes back into the host during the stop still find them. Deliveries left in the queue are
    // dropped unrun.
    ~Host()
    {
        if (instance)
            vl::primecal::Primecal::stop(instance);
    }

    // Usable only after start() has set the instance.
    vl::primecal::Primecal &plugin() { return *static_cast<vl::primecal::Primecal *>(instance); }

    int start() { return vl::primecal::Primecal::start(&api, &instance); }

    // Runs every queued delivery, including those queued while delivering.
    void deliver()
    {
        while (!queue.empty()) {
            // Taken off the queue before it runs, so a delivery that queues more or calls
            // deliver() itself does not meet the same entry again.
            auto next = std::move(queue.front());
            queue.pop_front();
            next();
        }
    }

    // Compares whole lines, not parts of them, and ignores the level.
    bool logged(std::string const &text) const
    {
        for (auto const &[level, line] : log) {
            if (line == text)
                return true;
        }
        return false;
    }

    // Queues the event behind whatever is already waiting, then delivers everything. The plug-in
    // must have registered its UI listener by then.
    void uiEvent(std::uint32_t type, std::string const &node, vl_value_type valueType = VL_VALUE_NONE,
                 double number = 0, std::string const &text = {})
    {
        // Captures copies, since the event's pointers refer to these strings and must hold for the
        // length of the listener call.
        queue.push_back([this, type, node, valueType, number, text] {
            vl_ui_event event{};
            event.struct_size = sizeof event;
            event.type = type;
            event.handle = vl_handle{5, 6, 3, 1, VL_HANDLE_PANEL, 0};
            event.node = node.data();
            event.node_len = std::uint32_t(node.size());
            event.value_type = valueType;
            // A text value is packed as a pointer in the first 8 bytes and a 32-bit length at byte
            // 8. propertyText() and patch() unpack the same layout.
            if (valueType == VL_VALUE_TEXT) {
                char const *data = text.data();
                std::uint32_t const length = std::uint32_t(text.size());
                std::memcpy(event.value, &data, sizeof data);
                std::memcpy(event.value + 8, &length, sizeof length);
            } else if (valueType == VL_VALUE_BOOL) {
                event.value[0] = number != 0;
            } else {
                std::memcpy(event.value, &number, sizeof number);
            }
            // Read at delivery, so a patch completed earlier in the queue is already counted.
            event.revision = panelRevision;
            uiListener(uiUser, &event);
        });
        deliver();
    }

    void projectEvent()
    {
        // Request number 0 sets a listener record apart from the answer to a read, whose numbers
        // start at 1.
        queue.push_back([this] { sendProject(projectListener, projectUser, 0); });
        deliver();
    }

    std::vector<std::uint32_t> ops() const
    {
        std::vector<std::uint32_t> out;
        for (Request const &r : requests)
            out.push_back(r.op);
        return out;
    }

private:
    std::deque<std::function<void()>> queue;
    vl_ui_event_fn uiListener = nullptr;
    void *uiUser = nullptr;
    vl_read_fn projectListener = nullptr;
    void *projectUser = nullptr;
    std::uint64_t requestNumber = 0;

    static Host &self(void *context) { return *static_cast<Host *>(context); }

    // A text above 4096 bytes is refused and not recorded.
    static vl_result logEntry(void *context, std::int32_t level, char const *text, std::uint64_t length)
    {
        if (length > 4096)
            return VL_ERROR_LIMIT;
        self(context).log.push_back({level, std::string(text, length)});
        return VL_OK;
    }

    static vl_result getService(void *context, std::uint32_t id, std::uint32_t, void *table, std::uint32_t size,
                                vl_diagnostic *)
    {
        Host &host = self(context);
        // Switched refusals come first, so a refused service returns its set code whatever table
        // size was asked for.
        if (auto const it = host.refusedServices.find(id); it != host.refusedServices.end())
            return it->second;
        // A table too small for the service falls through to the unsupported answer, so the copy
        // below cannot write past the caller's memory.
        if (id == VL_SERVICE_UI && size >= sizeof(vl_ui_service)) {
            vl_ui_service ui{sizeof ui, VL_SERVICE_VERSION, context, &Host::uiListen,
                             host.defineMissing ? nullptr : &Host::define, nullptr, &Host::patch, nullptr};
            // The table is built locally and copied out by bytes, so the caller keeps its own and
            // later changes to the switches do not reach it.
            std::memcpy(table, &ui, sizeof ui);
        } else if ((id == VL_SERVICE_PROJECT || id == VL_SERVICE_TUNE) && size >= sizeof(vl_read_service)) {
            vl_read_service reads{sizeof reads, VL_SERVICE_VERSION, context,
                                  id == VL_SERVICE_TUNE ? &Host::tuneRead : &Host::projectRead, nullptr,
                                  id == VL_SERVICE_PROJECT && host.projectListenMissing ? nullptr : &Host::listen};
            std::memcpy(table, &reads, sizeof reads);
        } else if (id == VL_SERVICE_JOBS && size >= sizeof(vl_jobs_service)) {
            vl_jobs_service jobs{sizeof jobs, VL_SERVICE_VERSION, context, &Host::submit, nullptr};
            std::memcpy(table, &jobs, sizeof jobs);
        } else {
            return VL_ERROR_UNSUPPORTED;
        }
        return VL_OK;
    }

    static vl_result uiListen(void *context, vl_ui_event_fn listener, void *user)
    {
        Host &host = self(context);
        host.uiListener = listener;
        host.uiUser = user;
        return host.uiListenCode;
    }

    // Writes a property as id=value for comparison in tests. Text has its newlines shown as | and
    // its tabs as ~, so each node stays on one line: property 3 with the cells a and b parted by a
    // tab reads 3="a~b".
    static std::string propertyText(vl_ui_property const &p)
    {
        std::string text = std::to_string(p.id) + "=";
        if (p.value_type == VL_VALUE_TEXT) {
            char const *data = nullptr;
            std::uint32_t length = 0;
            std::memcpy(&data, p.value, sizeof data);
            std::memcpy(&length, p.value + 8, sizeof length);
            std::string value(data, length);
            for (char &c : value)
                c = c == '\n' ? '|' : c == '\t' ? '~' : c;
            return text + "\"" + value + "\"";
        }
        if (p.value_type == VL_VALUE_BOOL)
            return text + (p.value[0] ? "true" : "false");
        double number = 0;
        std::memcpy(&number, p.value, sizeof number);
        std::ostringstream out;
        // The classic locale keeps the decimal point a point whatever global locale the test runs
        // under.
        out.imbue(std::locale::classic());
        out << number;
        return text + out.str();
    }

    static vl_result define(void *context, vl_ui_panel const *panel, vl_async_options const *options)
    {
        Host &host = self(context);
        host.definedNodes = panel->node_count;
        host.definition.clear();
        host.definition.push_back(std::string(panel->id, panel->id_len) + " " + std::to_string(panel->width) + "x"
                                  + std::to_string(panel->height) + " min " + std::to_string(panel->min_width)
                                  + "x" + std::to_string(panel->min_height));
        for (std::uint32_t i = 0; i < panel->node_count; ++i) {
            vl_ui_node const &node = panel->nodes[i];
            std::string line = std::string(node.id, node.id_len) + " " + std::to_string(node.type) + " <"
                               + std::string(node.parent, node.parent_len) + ">";
            for (std::uint32_t k = 0; k < node.prop_count; ++k)
                line += " " + propertyText(node.props[k]);
            host.definition.push_back(line);
        }
        // Copied because the caller's options need not live until the delivery.
        vl_async_options const copy = *options;
        host.queue.push_back([copy] {
            vl_async_result result{};
            result.struct_size = sizeof result;
            copy.complete(copy.user, &result);
        });
        return host.defineCode;
    }

    static vl_result patch(void *context, vl_handle, vl_ui_patch const *entries, std::uint32_t count, std::uint32_t,
                           std::uint32_t, vl_async_options const *options)
    {
        Host &host = self(context);
        // A refused patch is neither captured nor left waiting, so tests see only accepted ones in
        // patches.
        if (host.patchCode != VL_OK)
            return host.patchCode;
        std::vector<Patch> captured;
        for (std::uint32_t i = 0; i < count; ++i) {
            vl_ui_property const &p = entries[i].property;
            Patch one{std::string(entries[i].node, entries[i].node_len), p.id, {}};
            if (p.value_type == VL_VALUE_TEXT) {
                char const *data = nullptr;
                std::uint32_t length = 0;
                std::memcpy(&data, p.value, sizeof data);
                std::memcpy(&length, p.value + 8, sizeof length);
                one.value = std::string(data, length);
            } else if (p.value_type == VL_VALUE_BOOL) {
                one.value = p.value[0] != 0;
            } else {
                double number = 0;
                std::memcpy(&number, p.value, sizeof number);
                one.value = number;
            }
            captured.push_back(std::move(one));
        }
        host.patches.push_back(std::move(captured));
        // Parked rather than queued, so the test decides when a patch ends and with which code,
        // and can keep several in flight.
        host.patchOptions.push_back(*options);
        return VL_OK;
    }

public:
    // Completes the oldest patch with a code (VL_OK raises the revision).
    void completePatch(int code = VL_OK, std::uint64_t request = 1)
    {
        // Needs at least one patch in flight. The entry is removed before the delivery, because
        // the completion may send a new patch that is added to the same list.
        vl_async_options const options = patchOptions.front();
        patchOptions.erase(patchOptions.begin());
        queue.push_back([this, options, code, request] {
            vl_async_result result{};
            result.struct_size = sizeof result;
            result.code = code;
            result.request = request;
            if (code == VL_OK) {
                // On success the new revision travels in the result as a 64-bit integer. A failed
                // patch leaves the revision alone and sends no value.
                std::uint64_t const revision = ++panelRevision;
                result.value_type = VL_VALUE_UINT;
                std::memcpy(result.value, &revision, sizeof revision);
            }
            options.complete(options.user, &result);
        });
        deliver();
    }

    // Completes every patch in flight, one after another, until none is left.
    void settlePatches()
    {
        // The condition is read anew after each completion, so patches sent in answer to one are
        // completed too. The loop ends once the plug-in sends no more.
        while (!patchOptions.empty())
            completePatch();
    }

private:
    static vl_result listen(void *context, vl_read_fn listener, void *user)
    {
        Host &host = self(context);
        host.projectListener = listener;
        host.projectUser = user;
        return VL_OK;
    }

    // Serves both the answer to a read and the listener record. The item, its id and the reply
    // live on this stack frame, so the receiver must copy what it wants to keep.
    void sendProject(vl_read_fn complete, void *user, std::uint64_t number)
    {
        vl_read_item item{};
        std::string const id = "iniSignature";
        item.id = id.data();
        item.id_len = id.size();
        item.label = projectSignature.data();
        item.label_len = projectSignature.size();
        vl_read_reply reply{};
        reply.struct_size = sizeof reply;
        reply.request = number;
        reply.generation = projectGeneration;
        reply.total = projectOpen ? 1 : 0;
        // An open project with an empty signature still reports a total of 1 but carries no item,
        // which differs from a closed project with a total of 0.
        reply.items = projectOpen && !projectSignature.empty() ? &item : nullptr;
        reply.item_count = reply.items ? 1 : 0;
        complete(user, &reply);
    }

    static Request copyRequest(vl_read_request const *request)
    {
        Request r;
        r.op = request->op;
        r.generation = request->generation;
        r.handle = request->handle;
        r.offset = request->offset;
        r.count = request->count;
        r.flags = request->flags;
        r.schema = request->schema;
        r.id = vl::sdk::textOf(request->id, request->id_len);
        r.text = vl::sdk::textOf(request->text, request->text_len);
        return r;
    }

    // Uses up one code per read of that operation, in order, and returns VL_OK when none is left.
    // A queue of VL_OK and then VL_ERROR_LIMIT lets the first read through and refuses the second.
    int takeRefusal(std::uint32_t op)
    {
        auto const it = readRefusals.find(op);
        if (it == readRefusals.end() || it->second.empty())
            return VL_OK;
        int const code = it->second.front();
        it->second.pop_front();
        return code;
    }

    static vl_result projectRead(void *context, vl_read_request const *request, vl_read_fn complete, void *user,
                                 std::uint64_t *out)
    {
        Host &host = self(context);
        host.requests.push_back(copyRequest(request));
        // A refused read gets no number and no completion; the return code is its whole answer.
        if (int const code = host.takeRefusal(request->op))
            return code;
        *out = ++host.requestNumber;
        // Kept as a value for the delivery, since the out pointer belongs to the caller and may be
        // gone by then.
        std::uint64_t const number = *out;
        host.queue.push_back([&host, complete, user, number] { host.sendProject(complete, user, number); });
        return VL_OK;
    }

    static vl_result tuneRead(void *context, vl_read_request const *request, vl_read_fn complete, void *user,
                              std::uint64_t *out)
    {
        Host &host = self(context);
        Request const r = copyRequest(request);
        host.requests.push_back(r);
        if (int const code = host.takeRefusal(request->op))
            return code;
        *out = ++host.requestNumber;
        // The tune is asked here and not in the call, so queued reads take effect in order: a
        // commit delivered first makes a later one that names the old revision conflict.
        host.queue.push_back([&host, r, complete, user] {
            Tune::Answer const a = host.tune.answer(r);
            // The items and the answer's text must live until complete() returns, because the
            // reply only points to them.
            std::vector<vl_read_item> items;
            for (auto const &[sequence, value] : a.items) {
                vl_read_item item{};
                item.sequence = sequence;
                item.value = value;
                items.push_back(item);
            }
            vl_read_reply reply{};
            reply.struct_size = sizeof reply;
            reply.code = a.code;
            reply.generation = host.tune.generation;
            reply.handle = a.handle;
            reply.total = a.total;
            reply.schema = a.schema;
            reply.text = a.text.data();
            reply.text_len = a.text.size();
            reply.items = items.empty() ? nullptr : items.data();
            reply.item_count = std::uint32_t(items.size());
            complete(user, &reply);
        });
        return VL_OK;
    }

    // Counts the job, and the count also gives its handle a slot of its own. A refused job is
    // neither counted nor run.
    static vl_result submit(void *context, vl_job_fn fn, void *user, vl_async_options const *options,
                            vl_handle *handle)
    {
        Host &host = self(context);
        if (host.submitCode != VL_OK)
            return host.submitCode;
        ++host.jobsSubmitted;
        *handle = vl_handle{1, 1, std::uint32_t(host.jobsSubmitted), 1, VL_HANDLE_JOB, 0};
        vl_async_options const copy = *options;
        host.queue.push_back([fn, user, copy] {
            // The job itself runs here rather than on a thread: the plug-in's
            // retry job only waits.
            vl_job_output output{};
            vl_job_control control{nullptr, [](void *) { return 1; }};
            // The job and its completion run in one delivery, the job first, so no other queued
            // delivery comes between them.
            fn(user, &control, &output);
            vl_async_result result{};
            result.struct_size = sizeof result;
            copy.complete(copy.user, &result);
        });
        return VL_OK;
    }
};

} // namespace fake
