#pragma once

// The one run-time instance of the primecal plug-in: start creates it, stop
// frees it. It owns the loaded data, the wizard, the host's service tables,
// the reads in flight, the project context, the panel state and the tune
// cycle (read, plan, apply, undo).
//
// Threads: the worker calls every entry and delivers every reply, listener
// record, UI event and completion on its one dispatcher thread; all members
// live there without locks. Only the retry job function runs elsewhere, and
// it touches no member.

#include "catalog/Issue.h"
#include "mappings/GenericValues.h"
#include "mappings/Mapping.h"
#include "plugin/HostClient.h"
#include "plugin/Plan.h"
#include "plugin/Wizard.h"

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace vl::primecal {

class Primecal;

enum class TuneStep : std::uint32_t { Idle = 0, Reading = 1, Ready = 2, Applying = 3, Applied = 4, Failed = 5 };

inline constexpr vl_capability RequiredCapabilities = 0x78F;
inline constexpr char PluginId[] = "org.velmora.primecal";

using ReplyHandler = std::function<void(sdk::Reply const &)>;

// One read the host accepted; its first two words are what readTrampoline
// calls.
struct PendingRead
{
    int (*onReply)(PendingRead *self, vl_read_reply const *reply) = nullptr;
    PendingRead *self = nullptr;
    ReplyHandler handler;
    Primecal *owner = nullptr;
};

// A function and the object it is called with; the C trampolines read these
// two words from the user record they were registered with.
template<typename Record>
struct Listener
{
    int (*call)(void *self, Record const *record) = nullptr;
    void *self = nullptr;
};

// The ui table with its listener directly after it: the block that the ui
// listener is registered with.
struct UiBlock
{
    vl_ui_service table{};
    Listener<vl_ui_event> listener;
};

using PropertyData = std::variant<std::string, double, bool>;

struct PropertyValue
{
    std::string node;
    std::uint32_t property = 0;
    PropertyData value;

    std::string key() const { return node + "#" + std::to_string(property); }
};

class Primecal
{
public:
    Primecal();
    Primecal(Primecal const &) = delete;
    Primecal &operator=(Primecal const &) = delete;
    ~Primecal();

    // Entry (the plug-in table's callbacks).
    static int start(vl_host_api const *api, void **instance);
    static int stop(void *instance);
    static int onEvent(void *instance, vl_event const *event);

    // Session and project context.
    DataSet loadData();
    int connect(vl_host_api const *api);
    void requestProject();
    void onProject(sdk::Reply const &reply);
    int onProjectEvent(vl_read_reply const *reply);

    // Reads through the host.
    void send(sdk::Reads const &reads, vl_read_request request, ReplyHandler handler, std::string const &id,
              std::string const &text);
    void handleReply(PendingRead *read, vl_read_reply const *reply);
    void retryDone();

    // Panel updates.
    void render();
    std::vector<PropertyValue> wantedProperties() const;
    void onPatchDone(vl_async_result const *result);
    void onDefineDone(vl_async_result const *result);
    bool scheduleRenderRetry();
    void renderRetryDone();

    // Tune cycle.
    void readCatalog();
    void readField();
    void apply();
    void proposeNext();
    void commit(vl_handle handle);
    void undo();
    void discardProposal();

    // Panel events.
    int onUiEvent(vl_ui_event const *event);
    void review();

    std::vector<Issue> dataProblems;
    std::vector<Mapping> mappings;
    std::unique_ptr<Wizard> wizard;
    sdk::Context context;
    UiBlock ui;
    sdk::Reads tuneService{};
    sdk::Reads projectService{};
    vl_jobs_service jobsService{};
    Listener<vl_read_reply> projectListener;
    vl_async_options panelDone{};
    vl_async_options patchDone{};
    bool stopping = false;
    vl_handle panelHandle{};
    std::uint32_t uiRevision = 0;
    bool patchInFlight = false;
    bool patchAgain = false;
    std::map<std::string, PropertyData> sentProperties;
    std::vector<PropertyValue> pendingPatch;
    int page = 0;
    std::string problemsText;
    std::list<std::unique_ptr<PendingRead>> inFlight;
    std::list<std::unique_ptr<PendingRead>> finished;
    std::vector<std::function<void()>> retryQueue;
    vl_handle retryJobHandle{};
    std::uint64_t generation = 0;
    bool projectOpen = false;
    std::string signature;
    std::string mappingName;
    int mappingIndex = -1;
    TuneStep step = TuneStep::Idle;
    std::string statusText;
    std::string changeLabel;
    std::string catalogToken;
    std::uint32_t tuneRevision = 0;
    GenericValues genericValues;
    std::vector<std::string> fieldsToRead;
    std::uint64_t fieldIndex = 0;
    std::uint32_t fieldOffset = 0;
    int restartCount = 0;
    std::map<std::string, FieldState> fieldStates;
    Plan plan;
    int previewIndex = 0;
    std::string dataDir;
    std::vector<std::string> proposalTexts;
    std::uint64_t batchIndex = 0;
    vl_handle proposalHandle{};
    // Counts project context changes: a tune reply sent under an older
    // context is dropped, so it cannot revive a reset review.
    std::uint64_t contextSerial = 0;
    // A refused patch waits for one retry render; never more than one.
    bool renderRetryPending = false;

private:
    bool submitRetryJob(void (*done)(void *, vl_async_result const *), vl_handle *handle);
    // Wraps a tune handler so that a reply sent under an older project
    // context is dropped.
    ReplyHandler current(ReplyHandler handler);
    void onCatalog(sdk::Reply const &reply);
    void onField(std::string const &field, sdk::Reply const &reply);
    void onProposal(sdk::Reply const &reply);
    void onCommit(sdk::Reply const &reply);
    void onUndo(sdk::Reply const &reply);
    void finishReading();
    void onClicked(std::string const &node);
    void onValue(std::string const &node, vl_ui_event const &event);
    void onOpened(vl_ui_event const &event);
    void onSelected(std::string const &node, vl_ui_event const &event);
    void dropMendedProblems();
    void fail(std::string text);
};

// VL_ERROR_ABI for a host of another major version, VL_ERROR_CAPABILITY when
// a required capability is not granted, else VL_OK.
int checkHostInfo(std::uint32_t abiVersion, vl_capability granted);

// The log text of a ui completion: prefix, request, result, revision, text.
std::string describeUiResult(vl_async_result const &result, std::string const &prefix);

// The user text of a refused tune request: prefix, ": " and the reason.
std::string refusalText(sdk::Reply const &reply, std::string const &prefix);

inline bool hasHandle(vl_handle const &handle) { return handle.slot != 0; }

} // namespace vl::primecal
