// The session with the host: the data the plug-in loads at start, the four
// services and listeners it obtains, the panel definition, and the project
// context with its firmware mapping.

#include "catalog/BuiltinFiles.h"
#include "catalog/DataFiles.h"
#include "catalog/Utf8Text.h"
#include "plugin/Primecal.h"
#include "plugin/Trampolines.h"
#include "plugin/WizardPanel.h"

#include <cstdlib>

namespace vl::primecal {

namespace {

constexpr std::uint32_t UiTimeoutMs = 3000;

// The host hands back a plain pointer, so these functions cast it to the Primecal that registered
// itself. That object must stay at the same address for as long as the host may call.
void defineDone(void *user, vl_async_result const *result) { static_cast<Primecal *>(user)->onDefineDone(result); }

void patchCompleted(void *user, vl_async_result const *result)
{
    static_cast<Primecal *>(user)->onPatchDone(result);
}

int projectEventCall(void *self, vl_read_reply const *reply)
{
    return static_cast<Primecal *>(self)->onProjectEvent(reply);
}

int uiEventCall(void *self, vl_ui_event const *event) { return static_cast<Primecal *>(self)->onUiEvent(event); }

vl_async_options uiOptions(Primecal *self, vl_async_fn complete)
{
    vl_async_options options{};
    options.struct_size = sizeof options;
    options.timeout_ms = UiTimeoutMs;
    options.user = self;
    options.complete = complete;
    return options;
}

int getService(vl_host_api const *api, std::uint32_t id, void *table, std::uint32_t size)
{
    // The size is tested before get_service is read, so a host with a shorter table is refused
    // without reading past its end. api itself must not be null.
    if (api->struct_size < sizeof(vl_host_api) || !api->get_service)
        return VL_ERROR_UNSUPPORTED;
    return api->get_service(api->context, id, VL_SERVICE_VERSION, table, size, nullptr);
}

// Connect steps 2 to 6: each only after the one before succeeded.
bool obtainServices(Primecal &p, vl_host_api const *api)
{
    int code = getService(api, VL_SERVICE_UI, &p.ui.table, sizeof p.ui.table);
    // Filled in before listen receives the address of p.ui, so an event that arrives during
    // registration already finds its target.
    p.ui.listener = {&uiEventCall, &p};
    if (code == VL_OK)
        code = p.ui.table.listen ? p.ui.table.listen(p.ui.table.context, &uiTrampoline, &p.ui) : VL_ERROR_STATE;
    if (p.context.check(code, "ui.connect") != VL_OK)
        return false;
    if (p.context.check(getService(api, VL_SERVICE_TUNE, &p.tuneService, sizeof p.tuneService), "tune.connect"))
        return false;
    if (p.context.check(getService(api, VL_SERVICE_PROJECT, &p.projectService, sizeof p.projectService),
                        "project.connect"))
        return false;
    if (p.context.check(getService(api, VL_SERVICE_JOBS, &p.jobsService, sizeof p.jobsService), "jobs.connect"))
        return false;
    // Project events are subscribed last, so a project event finds the UI, tune and jobs tables
    // already filled.
    sdk::Reads const &project = p.projectService;
    code = project.listen ? project.listen(project.context, &readTrampoline, &p.projectListener) : VL_ERROR_STATE;
    return p.context.check(code, "project.listen") == VL_OK;
}

// loadData only collects the problems; they reach the log here, after connect() has set the
// context. Problems go out at level 3, the note about replaced files at level 2.
void logDataProblems(Primecal const &p)
{
    // Locations and messages may quote data-file bytes: the host refuses a
    // log text that is not clean UTF-8.
    for (Issue const &issue : p.dataProblems)
        p.context.log(3, cleanUtf8("primecal data: " + issue.where + ": " + issue.what));
    if (!p.dataDir.empty())
        p.context.log(2, cleanUtf8("primecal data: files from VL_PRIMECAL_DATA_DIR " + p.dataDir
                                   + " replace the built-in ones"));
}

// The returned code tells whether the host took the request. The outcome of the definition itself
// arrives later in onDefineDone, through panelDone.
int definePanel(Primecal &p)
{
    PanelBuilder builder;
    buildWizardPanel(*p.wizard, builder);
    std::vector<vl_ui_node> const nodes = builder.records();
    vl_ui_panel const panel = panelRecord(builder, nodes);
    int const code = p.ui.table.define ? p.ui.table.define(p.ui.table.context, &panel, &p.panelDone) : VL_ERROR_STATE;
    return p.context.check(code, "ui.define primecal");
}

} // namespace

// Four members store the address of this object, so copying or moving it would leave the callbacks
// aimed at the old one.
Primecal::Primecal()
{
    projectListener = {&projectEventCall, this};
    ui.listener = {&uiEventCall, this};
    panelDone = uiOptions(this, &defineDone);
    patchDone = uiOptions(this, &patchCompleted);
}

Primecal::~Primecal()
{
    // Makes render() and onProjectEvent return early and keeps onPatchDone from starting another
    // patch.
    stopping = true;
}

// Files from the directory replace built-in ones by name, and the names it lacks keep the built-in
// text. An unset or empty variable means built-in files only. The mappings are stored as a side
// effect, and onProject needs them to match a signature.
DataSet Primecal::loadData()
{
    FileMap files = builtinFiles();
    char const *dir = std::getenv("VL_PRIMECAL_DATA_DIR");
    if (dir && *dir) {
        dataDir = dir;
        for (auto &[name, text] : readDataDir(dataDir, dataProblems))
            files[name] = std::move(text);
    }
    DataSet data = loadDataSet(files, dataProblems);
    mappings = loadMappings(files, dataProblems);
    return data;
}

// Any failed service makes this return VL_ERROR_UNSUPPORTED; the specific code goes to
// context.check inside obtainServices.
int Primecal::connect(vl_host_api const *api)
{
    context = sdk::Context(api);
    if (!obtainServices(*this, api))
        return VL_ERROR_UNSUPPORTED;
    logDataProblems(*this);
    return definePanel(*this);
}

void Primecal::requestProject()
{
    vl_read_request request{};
    request.struct_size = sizeof request;
    request.op = 1;
    request.count = 32;
    // The reply takes the same route as a project event. A failed one is ignored and leaves the
    // known project as it was.
    send(projectService, request,
         [this](sdk::Reply const &reply) {
             if (reply.code == VL_OK)
                 onProject(reply);
         },
         {}, {});
}

void Primecal::onProject(sdk::Reply const &reply)
{
    std::string newSignature;
    for (sdk::ReplyItem const &item : reply.items) {
        if (item.id == "iniSignature")
            newSignature = item.label;
    }
    // Open means exactly one project in the reply; none, or several, count as closed.
    bool const open = reply.total == 1;
    if (reply.generation != generation || newSignature != signature || open != projectOpen) {
        // Raising the serial makes replies to tune requests sent before the change fall away in
        // current(), so they cannot write old data into the new project's state. That is why step
        // returns to Idle here: nothing else would end a read in progress.
        ++contextSerial;
        step = TuneStep::Idle;
        proposalHandle = vl_handle{};
        plan = Plan{};
        if (page == 7)
            statusText = "The project changed. Read the tune again.";
    }
    generation = reply.generation;
    projectOpen = open;
    signature = newSignature;
    Mapping const *mapping = findMapping(mappings, signature);
    // Kept as an index into mappings, with -1 for no match, which finishReading tests before using
    // it.
    mappingIndex = mapping ? int(mapping - mappings.data()) : -1;
    mappingName = mapping ? mapping->name : std::string();
    render();
}

int Primecal::onProjectEvent(vl_read_reply const *reply)
{
    if (reply && !stopping)
        onProject(sdk::convertReply(*reply));
    return 0;
}

} // namespace vl::primecal
