// The plug-in's run-time shell against an in-process host: the entry's ABI
// and capability checks, connect failing at each step, the panel definition,
// the render diff, and a review applied and undone on a fake tune.

#include "FakeHost.h"
#include "PrimecalTestSupport.h"

#include "catalog/Utf8Text.h"
#include "json/JsonWriter.h"
#include "mappings/GenericKeys.h"
#include "plugin/Proposal.h"
#include "plugin/WizardPanel.h"

#include <QTest>

#include <dlfcn.h>
#include <fstream>

using namespace vl::primecal;
using primecaltest::fixtureText;

namespace {

std::string fixtureDir(std::string const &name) { return std::string(VL_FIXTURE_DIR) + "/" + name; }

// The variable lives as long as this object. It must be set before the host starts, because the
// tests expect its effect in what start logs, and the destructor clears it so that a later test
// does not start with this folder.
struct DataDir
{
    explicit DataDir(std::string const &dir) { setenv("VL_PRIMECAL_DATA_DIR", dir.c_str(), 1); }
    ~DataDir() { unsetenv("VL_PRIMECAL_DATA_DIR"); }
};

// Builds the JSON text that describes one tune field. Option values are simply the positions in
// the list, so {"unset", "x"} gives "unset" 0 and "x" 1. The shape is written columns first, then
// rows, and the options array is present even when it is empty.
std::string details(int type, int columns, int rows, std::vector<std::string> const &options = {})
{
    json::Object object;
    object["type"] = double(type);
    std::vector<json::Value> shape;
    shape.emplace_back(double(columns));
    shape.emplace_back(double(rows));
    object["shape"] = json::Value(std::move(shape));
    std::vector<json::Value> list;
    for (std::size_t i = 0; i < options.size(); ++i) {
        json::Object option;
        option["value"] = double(i);
        option["label"] = options[i];
        list.emplace_back(std::move(option));
    }
    object["options"] = json::Value(std::move(list));
    object["digits"] = 2.0;
    object["readOnly"] = false;
    return json::serialize(json::Value(std::move(object)));
}

// The tune side of a mapping: every field it names, with shapes its keys fit.
void addMappedFields(fake::Tune &tune, Mapping const &mapping)
{
    // Fills the field with columns * rows zeros. Adding a name a second time replaces the field
    // and clears its values, so axis values have to be filled in after the axis is added, as done
    // below.
    auto add = [&](std::string const &name, int type, int columns, int rows, std::vector<std::string> options = {}) {
        tune.fields[name] = {details(type, columns, rows, options), std::vector<double>(std::size_t(columns * rows), 0)};
    };
    // The wanted option sits at position 1 while the field holds 0, so a constant starts out
    // different from what the tune holds. std::get throws for a constant that is a number, so this
    // helper needs a mapping whose constants are text.
    for (auto const &constant : mapping.constants)
        add(constant.field, 1, 1, 1, {"unset", std::get<std::string>(constant.value)});
    for (auto const &[key, entry] : mapping.values) {
        // An entry without a value marks a key the mapping knows but has no field for, so there is
        // nothing to add.
        if (!entry)
            continue;
        // The result is dereferenced unchecked, so the keys of the mapping passed in must be known
        // generic keys.
        GenericKey::Kind const kind = findGenericKey(key)->kind;
        int const columns = kind == GenericKey::Kind::Table ? 16 : kind == GenericKey::Kind::Curve ? 8 : 1;
        // A curve becomes two-dimensional only when its entry names a direction: 8 x 4 with one, 8
        // x 1 without. A table is 16 x 16, and the remaining kinds have a single cell.
        int const rows = kind == GenericKey::Kind::Table ? 16 : kind == GenericKey::Kind::Curve && !entry->along.empty() ? 4 : 1;
        if (kind == GenericKey::Kind::Label) {
            std::vector<std::string> options{"unset"};
            for (auto const &[word, text] : entry->labels)
                options.push_back(text);
            // The firing order joins the options of each label field, so that a firing order
            // without a label of its own still finds a match.
            options.push_back("1-3-4-2");
            add(entry->field, 1, 1, 1, options);
        } else {
            add(entry->field, kind == GenericKey::Kind::Number ? 0 : 2, columns, rows);
        }
        // A curve laid along y takes its x bins over the rows, so its axis needs 4 bins in an 8 x
        // 4 field. Otherwise the axis is as long as the field is wide.
        int const xCount = entry->along == "y" ? rows : columns;
        if (!entry->x.empty()) {
            add(entry->x, 2, xCount, 1);
            // The bins rise strictly, 500, 1000, 1500 and so on, which keeps them usable as an
            // axis. Left at the zeros that add wrote, they would not be rising.
            for (int i = 0; i < xCount; ++i)
                tune.fields[entry->x].values[std::size_t(i)] = 500 + 500 * i;
        }
        if (!entry->y.empty()) {
            add(entry->y, 2, rows, 1);
            for (int i = 0; i < rows; ++i)
                tune.fields[entry->y].values[std::size_t(i)] = 20 + 10 * i;
        }
    }
}

// Picks the second row of each of the eight lists where there is one, and falls back to row 0. In
// the engine list row 0 is the custom engine, which would need its own inputs filled in.
void chooseEverything(Wizard &wizard)
{
    for (int list = 0; list < 8; ++list)
        wizard.select(List(list), wizard.rowCount(List(list)) > 1 ? 1 : 0);
    // The lists do not provide this number, and without a base pressure no injector flow can be
    // worked out.
    wizard.setNumber("fuel.basePressure", 300);
}

// A started plug-in over the fixture data with its panel open and settled.
struct Session
{
    // Declared before the host on purpose: members are built in this order and destroyed in
    // reverse, so the data folder is set before start runs and stays set until the host is gone.
    DataDir dir{fixtureDir("data-dir")};
    fake::Host host;

    Session()
    {
        QCOMPARE_EQ(host.start(), VL_OK);
        // The order matters: what start left queued is delivered first, then the event leads to
        // the first patch, then that patch is completed. A test therefore begins with one patch on
        // record and none in flight.
        host.deliver();
        host.uiEvent(4, "");
        host.settlePatches();
    }
};

} // namespace

class TestPrimecalPlugin : public QObject
{
    Q_OBJECT

private slots:
    // The version holds the major number in the upper 16 bits and the minor in the lower, so
    // 0x10007 is 1.7. A newer minor is accepted but answered with 1.1, an older one is answered as
    // given, and another major is refused with the table's version left at 0.
    void query_data()
    {
        QTest::addColumn<quint32>("size");
        QTest::addColumn<quint32>("abi");
        QTest::addColumn<quint64>("granted");
        QTest::addColumn<int>("code");
        QTest::addColumn<quint32>("tableAbi");
        QTest::newRow("abi 1.0") << 16u << 0x10000u << quint64(0x78F) << int(VL_OK) << 0x10000u;
        QTest::newRow("abi 1.1") << 16u << 0x10001u << quint64(0x78F) << int(VL_OK) << 0x10001u;
        // Extra capabilities do no harm: the host grants 0xFFFF, and the table still has to ask
        // for 0x78F only.
        QTest::newRow("abi 1.7") << 16u << 0x10007u << quint64(0xFFFF) << int(VL_OK) << 0x10001u;
        QTest::newRow("abi 2.0") << 16u << 0x20000u << quint64(0x78F) << int(VL_ERROR_ABI) << 0u;
        QTest::newRow("no jobs") << 16u << 0x10001u << quint64(0x78F & ~0x80) << int(VL_ERROR_CAPABILITY) << 0u;
        // 0x38F is 0x78F without the 0x400 bit, so exactly one needed capability is lacking. The
        // row above takes away 0x80 in the same way.
        QTest::newRow("no tune.apply") << 16u << 0x10001u << quint64(0x38F) << int(VL_ERROR_CAPABILITY) << 0u;
        // One byte short of the 16 that the record takes; the version and capabilities are good,
        // so only the size can cause the refusal.
        QTest::newRow("short host info") << 15u << 0x10001u << quint64(0x78F) << int(VL_ERROR_ARGUMENT) << 0u;
    }

    void query()
    {
        QFETCH(quint32, size);
        QFETCH(quint32, abi);
        QFETCH(quint64, granted);
        QFETCH(int, code);
        QFETCH(quint32, tableAbi);
        vl_host_info const host{size, abi, granted};
        // Zeroed first, so that the version check below can tell a table left alone by a refusal
        // from one that was filled in.
        vl_plugin_table table{};
        table.struct_size = sizeof table;
        QCOMPARE(vl_plugin_query(&host, &table), code);
        QCOMPARE(table.abi_version, tableAbi);
        if (code != VL_OK)
            return;
        QCOMPARE(table.capabilities, quint64(0x78F));
        // The id is read with its length, so the test does not rely on a terminating zero.
        QCOMPARE(std::string(table.id, table.id_len), std::string("org.velmora.primecal"));
        QVERIFY(table.start && table.stop && table.on_event);

        // The same version and capabilities then go through start, which has to accept what query
        // accepted. The refusals are covered by startRefusesWhatQueryRefuses.
        fake::Host fake;
        fake.api.abi_version = abi;
        fake.api.capabilities = granted;
        QCOMPARE(fake.start(), VL_OK);
    }

    void startRefusesWhatQueryRefuses()
    {
        fake::Host host;
        host.api.abi_version = 0x20000;
        QCOMPARE(host.start(), VL_ERROR_ABI);
        // The good version is put back before a capability is taken away, so the second refusal
        // can only come from the capability.
        host.api.abi_version = VL_ABI_VERSION;
        host.api.capabilities = 0x78F & ~0x80;
        QCOMPARE(host.start(), VL_ERROR_CAPABILITY);
        QCOMPARE(host.instance, nullptr);
        QCOMPARE(Primecal::start(nullptr, &host.instance), VL_ERROR_ARGUMENT);
        QCOMPARE(Primecal::stop(nullptr), VL_ERROR_ARGUMENT);
    }

    // Pins both sides of each limit: 4096 bytes pass and 4097 do not, and 40 is the smallest
    // record size used while 39 is refused. A missing text is fine only with length 0.
    void events_data()
    {
        QTest::addColumn<quint32>("size");
        QTest::addColumn<quint64>("length");
        QTest::addColumn<bool>("withText");
        QTest::addColumn<int>("code");
        QTest::newRow("empty without text") << 40u << quint64(0) << false << int(VL_OK);
        QTest::newRow("one byte without text") << 40u << quint64(1) << false << int(VL_ERROR_ARGUMENT);
        QTest::newRow("4096 bytes") << 40u << quint64(4096) << true << int(VL_OK);
        QTest::newRow("4097 bytes") << 40u << quint64(4097) << true << int(VL_ERROR_ARGUMENT);
        // The low 32 bits of 1 << 32 are zero, so code that looked at the lower half alone would
        // take this for an empty text and accept it.
        QTest::newRow("reserved word set") << 40u << (quint64(1) << 32) << true << int(VL_ERROR_ARGUMENT);
        QTest::newRow("short record") << 39u << quint64(0) << false << int(VL_ERROR_ARGUMENT);
    }

    void events()
    {
        QFETCH(quint32, size);
        QFETCH(quint64, length);
        QFETCH(bool, withText);
        QFETCH(int, code);
        // Backs the 4097-byte row with real memory. The row with 1 << 32 has no such backing, so
        // it must be refused before the text is read.
        static char const text[4097] = {};
        vl_event event{size, 0, 0, 0, withText ? text : nullptr, length};
        // The address of an int stands in for the instance, so onEvent must answer these events
        // without using it as a plug-in.
        int dummy = 0;
        QCOMPARE(Primecal::onEvent(&dummy, &event), code);
    }

    // Values of "what" below 100 are the service whose connect the host refuses; those from 100 up
    // are cases of the test's own, set up in the switch. A failure to connect or listen ends start
    // with VL_ERROR_UNSUPPORTED whatever the host answered, while a failing define passes its own
    // code on.
    void connectFails_data()
    {
        QTest::addColumn<int>("what");
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("code");
        QTest::newRow("ui refused") << 2 << "ui.connect returned VL_ERROR_CAPABILITY (3)" << int(VL_ERROR_UNSUPPORTED);
        QTest::newRow("tune refused") << 8 << "tune.connect returned VL_ERROR_CAPABILITY (3)" << int(VL_ERROR_UNSUPPORTED);
        QTest::newRow("project refused") << 3 << "project.connect returned VL_ERROR_CAPABILITY (3)"
                                         << int(VL_ERROR_UNSUPPORTED);
        QTest::newRow("jobs refused") << 7 << "jobs.connect returned VL_ERROR_CAPABILITY (3)" << int(VL_ERROR_UNSUPPORTED);
        // A refused listen on the ui service is logged under ui.connect, whereas the project
        // service has a separate project.listen line.
        QTest::newRow("ui listen refused") << 100 << "ui.connect returned VL_ERROR_STATE (5)" << int(VL_ERROR_UNSUPPORTED);
        QTest::newRow("no project listen") << 101 << "project.listen returned VL_ERROR_STATE (5)"
                                           << int(VL_ERROR_UNSUPPORTED);
        QTest::newRow("no define") << 102 << "ui.define primecal returned VL_ERROR_STATE (5)" << int(VL_ERROR_STATE);
        QTest::newRow("define refused") << 103 << "ui.define primecal returned VL_ERROR_ARGUMENT (1)"
                                        << int(VL_ERROR_ARGUMENT);
        // With its size given as 32 the host table counts as too short to offer connect, so the
        // first service already fails, and with VL_ERROR_UNSUPPORTED rather than a code from the
        // host.
        QTest::newRow("host api of 32 bytes") << 104 << "ui.connect returned VL_ERROR_UNSUPPORTED (7)"
                                              << int(VL_ERROR_UNSUPPORTED);
    }

    void connectFails()
    {
        QFETCH(int, what);
        QFETCH(QString, line);
        QFETCH(int, code);
        fake::Host host;
        // The fake has to be set up before start, since connecting, listening and defining all
        // happen inside that call.
        switch (what) {
        case 100: host.uiListenCode = VL_ERROR_STATE; break;
        case 101: host.projectListenMissing = true; break;
        case 102: host.defineMissing = true; break;
        case 103: host.defineCode = VL_ERROR_ARGUMENT; break;
        case 104: host.api.struct_size = 32; break;
        default: host.refusedServices[std::uint32_t(what)] = VL_ERROR_CAPABILITY;
        }
        QCOMPARE(host.start(), code);
        // A failed start must hand out no instance, as the caller would have nothing valid to
        // stop. The reason has to be the last line logged, at level 3.
        QCOMPARE(host.instance, nullptr);
        QVERIFY(!host.log.empty());
        QCOMPARE(host.log.back().first, 3);
        QCOMPARE(QString::fromStdString(host.log.back().second), line);
    }

    void dataProblemsAreLoggedCleanAndStartStillSucceeds()
    {
        QTemporaryDir dir;
        // The byte 0xFF never occurs in valid UTF-8, so a problem text that quotes the key as it
        // stands would not be clean. The stream is a temporary, so the file is closed and complete
        // before the host starts.
        std::ofstream(dir.filePath("parts.json").toStdString(), std::ios::binary) << "{\"schema\": 1, \"x\xff\": 1}";
        DataDir const data(dir.path().toStdString());
        fake::Host host;
        QCOMPARE(host.start(), VL_OK);
        // At least two lines are expected: the problem with parts.json comes first, and the notice
        // that the folder replaces the built-in data comes last.
        QVERIFY(host.log.size() >= 2);
        for (auto const &[level, text] : host.log)
            QVERIFY2(isCleanUtf8(text), text.c_str());
        QVERIFY(host.log.front().second.starts_with("primecal data: parts.json"));
        QCOMPARE(host.log.back().first, 2);
        QCOMPARE(host.log.back().second, "primecal data: files from VL_PRIMECAL_DATA_DIR " + dir.path().toStdString()
                                             + " replace the built-in ones");
        host.deliver();
        host.uiEvent(4, "");
        QVERIFY(!host.patches.empty());
        // The message may stand anywhere in the first patch. The node and property are tested
        // before std::get, which would throw on a property that holds no text.
        bool shown = false;
        for (fake::Patch const &p : host.patches.front())
            shown |= p.node == "problems" && p.property == 1
                     && std::get<std::string>(p.value)
                            == "The primecal data in this plugin did not load. Reinstall the plugin.";
        QVERIFY(shown);
    }

    void panelDefinitionMatchesSnapshot()
    {
        fake::Host host;
        QCOMPARE(host.start(), VL_OK);
        // The count changes with each node added to or removed from the panel, so it has to be
        // updated together with the snapshot.
        QCOMPARE(host.definedNodes, 91u);
        std::string text;
        for (std::string const &line : host.definition)
            text += line + "\n";
        // With the variable set, the snapshot is rewritten first and then compared with itself, so
        // such a run passes whatever the panel looks like. Only a run without it checks anything.
        if (qEnvironmentVariableIsSet("PRIMECAL_WRITE_SNAPSHOT"))
            std::ofstream(fixtureDir("wizard-panel.txt"), std::ios::binary) << text;
        QCOMPARE(text, fixtureText("wizard-panel.txt"));
    }

    void panelTexts()
    {
        // The second argument is the number of values per line, with 0 for a single line, and the
        // third the decimals kept. Trailing zeros go, and -0.0001 rounds to 0 without a minus
        // sign.
        QCOMPARE(numbersText({1.5, 2.0, -0.0001}, 0, 3), std::string("1.5\t2\t0"));
        QCOMPARE(numbersText({1, 2, 3, 4}, 2, 0), std::string("1\t2\n3\t4"));
        // Two equal axes are shown once, and different ones on a line each. An empty first axis
        // gives no text at all, even though the second has a bin.
        QCOMPARE(binsText({1, 2}, {1, 2}), std::string("1\t2"));
        QCOMPARE(binsText({1, 2}, {1, 3}), std::string("1\t2\n1\t3"));
        QCOMPARE(binsText({}, {1}), std::string());
        QCOMPARE(inputKey(inputId("engine.cc")), std::string("engine.cc"));
        Plan plan;
        // A skipped entry must not become a row, so the text has to begin with field0 although
        // this entry comes first.
        plan.summary.push_back({"Skipped", "f", "1", "2", 0, false});
        // 200 rows are enough to need a cut: 10 rows of 21 bytes, 90 of 22 and 100 of 23 make 4490
        // bytes, above the 4096 allowed.
        for (int i = 0; i < 200; ++i)
            plan.summary.push_back({"Setting", "field" + std::to_string(i), "1", "2", 3, false});
        std::string const rows = changeRowsText(plan);
        QVERIFY(rows.size() <= 4096);
        QVERIFY(rows.starts_with("Setting\tfield0\t1\t2\t3\n"));
    }

    void renderSendsOnlyDifferences()
    {
        Session s;
        QCOMPARE(s.host.patches.size(), 1u);
        QCOMPARE(s.host.patches[0].size(), 95u);
        // Nothing has changed since the first patch was accepted, so this render must not send
        // even an empty patch.
        s.host.plugin().render();
        QCOMPARE(s.host.patches.size(), 1u);
        // A value the user typed is not sent back; the page move is.
        s.host.uiEvent(3, "in_engine_cc", VL_VALUE_NUMBER, 1998);
        s.host.settlePatches();
        s.host.uiEvent(1, "next");
        QVERIFY(s.host.patches.size() >= 2);
        for (fake::Patch const &p : s.host.patches.back())
            QVERIFY(p.node != "in_engine_cc");
    }

    // The problems that "next" found lose a field's line when that field
    // changes (the line no longer holds as it stood); the other lines stay,
    // a change adds none before the next "next", and with every line gone
    // the box is hidden.
    void problemsLoseTheLinesAChangeMends()
    {
        Session s;
        Primecal &plugin = s.host.plugin();
        // Reads the member anew on each call, so the checks below see the text as it is after the
        // latest event.
        const auto lines = [&] { return plugin.problemsText; };
        s.host.uiEvent(9, "t_engines", VL_VALUE_NUMBER, 0); // the custom engine
        // Both values are outside their ranges, so "next" finds two lines and stays on page 0. The
        // change events themselves do not check anything.
        s.host.uiEvent(3, "in_engine_cc", VL_VALUE_NUMBER, 0);
        s.host.uiEvent(3, "in_engine_cr", VL_VALUE_NUMBER, 0);
        s.host.uiEvent(1, "next");
        QCOMPARE(plugin.page, 0);
        const std::string first = lines();
        QCOMPARE(first, std::string("Custom engine: capacity value 0 outside 50 to 20000\n"
                                     "Custom engine: compression ratio value 0 outside 5 to 25"));

        // A change of the capacity takes its line; the other stays, also
        // through a change that mends nothing on the page.
        s.host.uiEvent(3, "in_engine_cc", VL_VALUE_NUMBER, 20);
        // 20 is still outside 50 to 20000, yet the line is gone: a change removes the line of its
        // field without checking the new value, which waits for the next "next".
        QCOMPARE(lines(), std::string("Custom engine: compression ratio value 0 outside 5 to 25"));
        s.host.uiEvent(3, "in_engine_cc", VL_VALUE_NUMBER, 1998);
        QCOMPARE(lines(), std::string("Custom engine: compression ratio value 0 outside 5 to 25"));
        s.host.settlePatches();
        // sentProperties is keyed by node and property number. It is looked at only after the
        // patches have settled, since the text reaches the panel through a patch.
        QCOMPARE(std::get<std::string>(plugin.sentProperties["problems#1"]), lines());
        // A change that breaks another field adds nothing before "next".
        s.host.uiEvent(3, "in_engine_cylinders", VL_VALUE_NUMBER, 0);
        QCOMPARE(lines(), std::string("Custom engine: compression ratio value 0 outside 5 to 25"));
        // A valid cylinder count and firing order are needed for the last step: with 0 cylinders
        // left in place, "next" would find a new problem and not reach page 1.
        s.host.uiEvent(3, "in_engine_cylinders", VL_VALUE_NUMBER, 4);
        s.host.uiEvent(3, "in_engine_firing", VL_VALUE_TEXT, 0, "1-3-4-2");
        s.host.uiEvent(3, "in_engine_cr", VL_VALUE_NUMBER, 10.5);
        QCOMPARE(lines(), std::string());
        s.host.settlePatches();
        QCOMPARE(std::get<bool>(plugin.sentProperties["problems#4"]), false);
        s.host.uiEvent(1, "next");
        QCOMPARE(plugin.page, 1);
    }

    void patchesInFlightFoldIntoOne()
    {
        Session s;
        std::size_t const before = s.host.patches.size();
        // The first render sends its patch at once. The next two find it still in flight and send
        // nothing, and its completion releases a single patch for the state reached by then, page
        // 3.
        s.host.plugin().page = 1;
        s.host.plugin().render();
        s.host.plugin().page = 2;
        s.host.plugin().render();
        s.host.plugin().page = 3;
        s.host.plugin().render();
        QCOMPARE(s.host.patches.size(), before + 1);
        s.host.completePatch();
        QCOMPARE(s.host.patches.size(), before + 2);
    }

    void refusedPatchRetriesOnceThroughOneJob()
    {
        Session s;
        s.host.patchCode = VL_ERROR_LIMIT;
        s.host.plugin().page = 2;
        // Counted before the refused renders, so that the one job they share shows up as jobs + 1.
        int const jobs = s.host.jobsSubmitted;
        s.host.plugin().render();
        s.host.plugin().render();
        QVERIFY(s.host.plugin().renderRetryPending);
        // The host has to accept again before the job is delivered; otherwise the retry would be
        // refused too and ask for another job.
        s.host.patchCode = VL_OK;
        s.host.deliver();
        QCOMPARE(s.host.jobsSubmitted, jobs + 1);
        QVERIFY(!s.host.plugin().renderRetryPending);
        QVERIFY(s.host.plugin().patchInFlight);
    }

    void patchFailureIsLogged()
    {
        Session s;
        s.host.plugin().page = 2;
        s.host.plugin().render();
        // Here the patch was accepted when it was sent and fails only on completion, which is a
        // different path from the refusal in refusedPatchRetriesOnceThroughOneJob.
        s.host.completePatch(VL_ERROR_LIMIT, 7);
        QVERIFY(s.host.logged("primecal patch request=7 VL_ERROR_LIMIT (4)"));
    }

    void readsRefusedForLimitShareOneRetryJob()
    {
        Session s;
        Primecal &p = s.host.plugin();
        // There is one refusal more than there are sends. Three are used up by the sends, which
        // share a job; the fourth meets the retry and calls for a second job. That makes jobs + 2,
        // with three callbacks in the end.
        s.host.readRefusals[1] = {VL_ERROR_LIMIT, VL_ERROR_LIMIT, VL_ERROR_LIMIT, VL_ERROR_LIMIT};
        int calls = 0;
        int const jobs = s.host.jobsSubmitted;
        vl_read_request request{};
        request.struct_size = sizeof request;
        request.op = 1;
        for (int i = 0; i < 3; ++i)
            p.send(p.projectService, request, [&](vl::sdk::Reply const &) { ++calls; }, {}, {});
        s.host.deliver();
        QCOMPARE(calls, 3);
        QCOMPARE(s.host.jobsSubmitted, jobs + 2);
    }

    void reviewApplyUndo()
    {
        Session s;
        Primecal &p = s.host.plugin();
        // The fields must exist before the review, which reads them from the tune. The mapping is
        // the one the plug-in picked for the project, so mappingIndex has to be valid here.
        addMappedFields(s.host.tune, p.mappings[std::size_t(p.mappingIndex)]);
        chooseEverything(*p.wizard);
        s.host.uiEvent(1, "review");
        s.host.settlePatches();
        QVERIFY2(p.step == TuneStep::Ready, p.statusText.c_str());
        // The trimming below leaves 65 cells, so the full plan needs more than that to begin with.
        QVERIFY(p.plan.cells.size() > 65);

        // Let the tune hold the primecal already, but for 65 cells.
        for (std::size_t i = 65; i < p.plan.cells.size(); ++i)
            s.host.tune.fields[p.plan.cells[i].field].values[std::size_t(p.plan.cells[i].index)] = p.plan.cells[i].after;
        // Taken after the trimming, because this is the state that undo must bring back, not the
        // zeros the fields started with.
        std::map<std::string, std::vector<double>> original;
        for (auto const &[name, field] : s.host.tune.fields)
            original[name] = field.values;
        s.host.uiEvent(1, "review");
        s.host.settlePatches();
        QCOMPARE(p.step, TuneStep::Ready);
        // Cells that already hold their new value drop out of the plan. 65 is one more than fits
        // into a proposal of 64, so apply has to send two.
        QCOMPARE(p.plan.cells.size(), 65u);
        QCOMPARE(p.statusText, std::string("65 cells change. Apply writes them as one change, and Undo primecal "
                                           "reverts all of them. Nothing is burned to the ECU until you burn."));

        // Cleared so that ops() and the request indexes below begin with the apply.
        s.host.requests.clear();
        s.host.uiEvent(1, "apply");
        s.host.settlePatches();
        QCOMPARE(s.host.ops(), (std::vector<std::uint32_t>{22, 22, 23}));
        // The first request opens the proposal and the second adds to it: it sets the flag and
        // carries the handle that the first one was given. That is how 65 cells become one change.
        QCOMPARE(s.host.requests[0].flags, 0u);
        QCOMPARE(s.host.requests[1].flags, 1u);
        QCOMPARE(s.host.requests[1].handle.slot, 1u);
        // The text is a label line followed by one line per cell, with no newline at the end, so
        // 64 cells give 64 newlines and the one left over gives 1.
        QCOMPARE(std::count(s.host.requests[0].text.begin(), s.host.requests[0].text.end(), '\n'), 64);
        QCOMPARE(std::count(s.host.requests[1].text.begin(), s.host.requests[1].text.end(), '\n'), 1);
        QVERIFY(s.host.requests[0].text.starts_with("Primecal: K20A2\n"));
        QCOMPARE(p.step, TuneStep::Applied);
        QCOMPARE(p.statusText, std::string("Applied 65 cells as one change. Undo primecal reverts all of them. "
                                           "Burn when you are ready to keep them."));

        s.host.uiEvent(1, "undo");
        s.host.settlePatches();
        QCOMPARE(s.host.ops().back(), 24u);
        QCOMPARE(p.step, TuneStep::Idle);
        QCOMPARE(p.statusText, std::string("Primecal undone. Read the tune again to review it."));
        for (auto const &[name, field] : s.host.tune.fields)
            QCOMPARE(field.values, original[name]);
    }

    void replyFromOlderProjectContextIsIgnored()
    {
        Session s;
        Primecal &p = s.host.plugin();
        addMappedFields(s.host.tune, p.mappings[std::size_t(p.mappingIndex)]);
        chooseEverything(*p.wizard);
        s.host.uiEvent(1, "review");
        s.host.settlePatches();
        QCOMPARE(p.step, TuneStep::Ready);
        // Called directly and not followed by a delivery, so the answer to the proposal is still
        // queued when the project changes.
        p.apply();
        // The project changes while the proposal is on its way.
        s.host.projectGeneration = 2;
        s.host.tune.generation = 2;
        Primecal *plugin = &p;
        // Reports the same signature under generation 2, so it is the newer generation and not
        // another firmware that makes the queued answer outdated.
        plugin->onProject([&] {
            vl::sdk::Reply reply;
            reply.generation = 2;
            reply.total = 1;
            reply.items.push_back({"iniSignature", s.host.projectSignature, {}, 0, 0, 0, 0});
            return reply;
        }());
        // Only now does the old answer arrive. It must neither move the step on nor leave a
        // proposal handle behind.
        s.host.deliver();
        s.host.settlePatches();
        QCOMPARE(p.step, TuneStep::Idle);
        QVERIFY(!hasHandle(p.proposalHandle));
    }

    void reviewWithoutProjectOrMapping()
    {
        Session s;
        Primecal &p = s.host.plugin();
        // The members are set directly to reach each refusal alone. The project check comes first,
        // and the missing mapping is reported only once a project is open.
        p.projectOpen = false;
        p.review();
        QCOMPARE(p.statusText, std::string("Open a project to build a primecal for it."));
        p.projectOpen = true;
        p.mappingIndex = -1;
        p.signature = "Other 1";
        p.review();
        QCOMPARE(p.statusText, std::string("This plugin has no primecal mapping for the project's firmware (Other 1)."));
        QCOMPARE(p.step, TuneStep::Failed);
    }

    void proposalEncoding()
    {
        std::string error;
        std::vector<PlanCell> const one{{"X", 3, 1.5, 2}};
        QCOMPARE(*encodeProposal("L", one, error), std::string("L\nX\t3\t1.5\t2"));
        // 17 significant digits are enough for a double to be read back exactly. The sign of a
        // negative zero is kept as well, unlike in the texts shown on the panel.
        QCOMPARE(proposalNumber(0.1), std::string("0.10000000000000001"));
        QCOMPARE(proposalNumber(2.5e-5), std::string("2.5000000000000001e-05"));
        QCOMPARE(proposalNumber(-0.0), std::string("-0"));
        QVERIFY(!encodeProposal(std::string(129, 'a'), one, error));
        QCOMPARE(error, std::string("Invalid proposal"));
        // The NaN is in the new value. The cell is refused as a whole, so no text is returned.
        QVERIFY(!encodeProposal("L", std::vector<PlanCell>{{"X", 0, 1, std::nan("")}}, error));
        QCOMPARE(error, std::string("Non-finite change"));
        // 129 cells split into 64 + 64 + 1, hence three proposals.
        std::vector<PlanCell> const many(129, PlanCell{"X", 0, 1, 2});
        QCOMPARE(batchProposals("L", many, error).size(), 3u);
        // The 64 cells fit one proposal by count, but at 87 bytes a line they come to 5569 bytes
        // with the label. The result is then empty as a whole, with no partial list.
        std::vector<PlanCell> const longNames(64, PlanCell{std::string(80, 'f'), 0, 1, 2});
        QVERIFY(batchProposals("L", longNames, error).empty());
        QCOMPARE(error, std::string("Proposal exceeds string limit"));
    }

    void sharedLibraryLoadsWithEveryReferenceBound()
    {
        std::string const path = std::string(VL_PRIMECAL_SO);
        // RTLD_NOW resolves the library's function references while it loads, so a missing one
        // fails here and not at its first call. RTLD_LOCAL keeps its symbols from serving other
        // libraries.
        void *library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        QVERIFY2(library, dlerror());
        auto const query = reinterpret_cast<vl_plugin_query_fn>(dlsym(library, "vl_plugin_query"));
        QVERIFY(query);
        vl_host_info const host{16, VL_ABI_VERSION, 0x78F};
        vl_plugin_table table{};
        table.struct_size = sizeof table;
        QCOMPARE(query(&host, &table), VL_OK);
        QCOMPARE(std::string(table.id, table.id_len), std::string("org.velmora.primecal"));
        // The name is the mangled one, so a change to the function's namespace, parameters or
        // visibility makes this lookup fail.
        QVERIFY(dlsym(library, "_ZN2vl8primecal4json5parseESt17basic_string_viewIcSt11char_traitsIcEE"));
        // Has to come last: the query function and the id in the table belong to the library and
        // are not valid after it is unloaded.
        dlclose(library);
    }
};

QTEST_GUILESS_MAIN(TestPrimecalPlugin)
#include "tst_primecal_plugin.moc"
