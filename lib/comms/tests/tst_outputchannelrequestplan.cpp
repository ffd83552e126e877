/*
 * Checks how the live data service decides which byte ranges of the ECU output block to read, and
 * which bytes it sends for each read. Most tests build a small definition, pass it to configure(),
 * let buildRequestPlan() work on a list of channel names, and compare the resulting offset and
 * size pairs. Those run without a connection, since planning needs only the definition. The last
 * test adds a simulated ECU and a hand-driven clock to show how poll() replaces the plan as
 * channels are asked for or expire.
 */
#include "FakeClock.h"
#include "LiveTestDefinition.h"

#include "comms/EcuCommandService.h"
#include "comms/LiveDataService.h"
#include "comms/SimEcuConnection.h"

#include <QTest>

using namespace vl::comms;

namespace {

using Plan = QList<QPair<int, int>>; // offset, size of each request

// Reduces the requests to offset and size, so that the expected plans stay readable; the framed
// bytes are compared separately.
Plan planOf(const LiveDataService &service)
{
    Plan plan;
    for (const LiveDataService::BlockRequest &request : service.requests())
        plan.append({request.offset, request.size});
    return plan;
}

// The channel positions are chosen for their gaps, and many expected plans depend on them. a
// covers bytes 10 to 11 and b starts at 40, leaving 28 unused bytes; f ends at 4, which is 2 bytes
// before six and 4 before eight. Moving one means reworking the rows below.
vl::ini::IniFile planDefinition(int blockSize, int mergeGap, int blockingFactor = 3000)
{
    vl::ini::IniFile definition;
    definition.OchGetCommand = QStringLiteral("O%2o%2c");
    definition.OchBlockSize = blockSize;
    definition.MaxUnusedRuntimeRange = mergeGap;
    definition.BlockingFactor = blockingFactor;
    addChannel(definition, liveChannel(QStringLiteral("a"), QStringLiteral("U16"), 10));
    addChannel(definition, liveChannel(QStringLiteral("b"), QStringLiteral("U16"), 40));
    addChannel(definition, liveChannel(QStringLiteral("f"), QStringLiteral("F32"), 0));
    addChannel(definition, liveChannel(QStringLiteral("six"), QStringLiteral("U08"), 6));
    addChannel(definition, liveChannel(QStringLiteral("eight"), QStringLiteral("U08"), 8));
    addChannel(definition, liveChannel(QStringLiteral("wide"), QStringLiteral("S64"), 60));
    // Lies beyond every block size used here, so it can never be read.
    addChannel(definition, liveChannel(QStringLiteral("outside"), QStringLiteral("U08"), 5000));
    // The expression names itself and an unknown channel, so resolving what it needs has to stop
    // at the cycle and skip the unknown name.
    addComputed(definition, QStringLiteral("sum"), QStringLiteral("{a + b + sum + nothing}"));
    return definition;
}

} // namespace

class TstOutputChannelRequestPlan : public QObject
{
    Q_OBJECT

private slots:
    void mergingAndChunking_data()
    {
        QTest::addColumn<int>("blockSize");
        QTest::addColumn<int>("mergeGap");
        QTest::addColumn<int>("blockingFactor");
        QTest::addColumn<QStringList>("needed");
        QTest::addColumn<Plan>("plan");
        // Bytes 10 to 41 are read in one go: 40 + 2 - 10 = 32.
        QTest::newRow("close channels share a request")
            << 100 << 50 << 3000 << QStringList{"a", "b"} << Plan{{10, 32}};
        QTest::newRow("a smaller gap splits them") << 100 << 20 << 3000 << QStringList{"a", "b"}
                                                   << Plan{{10, 2}, {40, 2}};
        // The gap between a and b is exactly 28, so merging needs a gap strictly below the limit.
        QTest::newRow("a gap equal to the limit splits")
            << 100 << 28 << 3000 << QStringList{"a", "b"} << Plan{{10, 2}, {40, 2}};
        QTest::newRow("a computed channel reads what it uses")
            << 100 << 20 << 3000 << QStringList{"sum"} << Plan{{10, 2}, {40, 2}};
        // The channel would end at 60 + 8 = 68, but the block ends at 64, which leaves 4 bytes.
        QTest::newRow("64-bit types take 8 bytes, cut at the block end")
            << 64 << 50 << 3000 << QStringList{"wide"} << Plan{{60, 4}};
        // When no requested name can be placed inside the block, the plan falls back to everything
        // instead of becoming empty.
        QTest::newRow("unknown and outside names read the whole block")
            << 100 << 50 << 3000 << QStringList{"outside", "nobody"} << Plan{{0, 100}};
        // The last chunk carries the remainder: 700 - 2 * 256 = 188.
        QTest::newRow("no names read the whole block in chunks")
            << 700 << 50 << 256 << QStringList() << Plan{{0, 256}, {256, 256}, {512, 188}};
        // Merging comes first and the size limit second: the 32 merged bytes become two requests
        // of 16.
        QTest::newRow("a merged range is chunked too")
            << 100 << 50 << 16 << QStringList{"a", "b"} << Plan{{10, 16}, {26, 16}};
    }
    void mergingAndChunking()
    {
        QFETCH(int, blockSize);
        QFETCH(int, mergeGap);
        QFETCH(int, blockingFactor);
        QFETCH(QStringList, needed);
        QFETCH(Plan, plan);
        const vl::ini::IniFile definition = planDefinition(blockSize, mergeGap, blockingFactor);
        LiveDataService service(nullptr);
        service.configure(&definition, nullptr);
        service.buildRequestPlan(needed);
        QCOMPARE(planOf(service), plan);
        for (const LiveDataService::BlockRequest &request : service.requests()) {
            const QByteArray payload = LiveDataService::expandOutputChannelCommand(definition.OchGetCommand,
                                                                                   request.offset, request.size,
                                                                                   false);
            // Each request carries its complete framed command, so it must match the template
            // expanded with that request's own offset and size, here in little-endian order.
            QCOMPARE(request.request, EcuCommandService::frameCommand(payload));
        }
    }

    void requestsWithoutOffsets()
    {
        vl::ini::IniFile definition = planDefinition(100, 50, 40);
        definition.OchGetCommand.clear();
        LiveDataService service(nullptr);
        service.configure(&definition, nullptr);
        service.buildRequestPlan({QStringLiteral("a")});
        // With an empty template the plan is a single request limited by the blocking factor, sent
        // as a plain "A", and nothing is offered for streaming. The extra parentheses keep the
        // commas of the braces from splitting the macro arguments.
        QCOMPARE(planOf(service), (Plan{{0, 40}}));
        QCOMPARE(service.requests().front().request, EcuCommandService::frameCommand("A"));
        QVERIFY(service.streamRanges().isEmpty());

        definition.OchGetCommand = QStringLiteral("A");
        service.configure(&definition, nullptr);
        service.buildRequestPlan({QStringLiteral("a")});
        // A template without placeholders still covers the whole block of 100 in chunks, even
        // though only a was requested.
        QCOMPARE(planOf(service), (Plan{{0, 40}, {40, 40}, {80, 20}}));
    }

    void expandCommand_data()
    {
        QTest::addColumn<QString>("commandTemplate");
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("bigEndian");
        QTest::addColumn<QByteArray>("bytes");
        // 258 is 0x0102, so the low byte 02 goes first. The explicit length is needed because the
        // expected bytes contain zeros, at which a plain string constructor would stop.
        QTest::newRow("little-endian") << "O%2o%2c" << 258 << 16 << false << QByteArray("\x4F\x02\x01\x10\x00", 5);
        QTest::newRow("big-endian") << "O%2o%2c" << 258 << 16 << true << QByteArray("\x4F\x01\x02\x00\x10", 5);
        QTest::newRow("escapes") << "\\x72\\x00%2o" << 5 << 0 << true << QByteArray("\x72\x00\x00\x05", 4);
        // The identifier is accepted with and without a leading backslash; the backslash itself
        // does not reach the output.
        QTest::newRow("can id") << "r$tsCanId\\$tsCanId" << 0 << 0 << false << QByteArray("r\x00\x00", 3);
        QTest::newRow("bad escape keeps the backslash") << "\\xZZ" << 0 << 0 << false << QByteArray("\\xZZ");
        QTest::newRow("other placeholders are text") << "%2i%1o%" << 0 << 0 << false << QByteArray("%2i%1o%");
        QTest::newRow("empty") << "" << 1 << 1 << false << QByteArray();
    }
    void expandCommand()
    {
        QFETCH(QString, commandTemplate);
        QFETCH(int, offset);
        QFETCH(int, count);
        QFETCH(bool, bigEndian);
        QFETCH(QByteArray, bytes);
        QCOMPARE(LiveDataService::expandOutputChannelCommand(commandTemplate, offset, count, bigEndian), bytes);
    }

    void wholeBlockFirmware_data()
    {
        QTest::addColumn<QString>("signature");
        QTest::addColumn<bool>("interWriteDelay");
        QTest::addColumn<bool>("rebrand");
        QTest::addColumn<bool>("whole");
        // Leading blanks and letter case do not matter, but the next row shows that a blank must
        // follow the name.
        QTest::newRow("dralvex") << " dralvex 1.2" << false << false << true;
        QTest::newRow("dralvex without blank") << "Dralvex1.2" << false << false << false;
        QTest::newRow("rebranded field") << "Other" << false << true << true;
        // The cut-off day itself counts, while the day before it does not.
        QTest::newRow("date reached") << "RUSEFI master.2026.01.23.f407" << false << false << true;
        QTest::newRow("later date") << "rusEFI x 2027.12.01" << false << false << true;
        QTest::newRow("date before") << "rusEFI master.2026.01.22.f407" << false << false << false;
        // A date that is not in the calendar is treated like no date at all.
        QTest::newRow("no such date") << "rusEFI master.2026.02.30" << false << false << false;
        QTest::newRow("no date") << "rusEFI master" << false << false << false;
        // The date alone would qualify, but a configured delay between writes rules it out.
        QTest::newRow("write delay") << "rusEFI 2026.05.01" << true << false << false;
    }
    void wholeBlockFirmware()
    {
        QFETCH(QString, signature);
        QFETCH(bool, interWriteDelay);
        QFETCH(bool, rebrand);
        QFETCH(bool, whole);
        vl::ini::IniFile definition = planDefinition(700, 80, 256);
        definition.Signature = signature;
        if (interWriteDelay)
            definition.InterWriteDelay = 5;
        if (rebrand)
            definition.Pages[1].Fields.push_back(liveChannel(QStringLiteral("rebrandToDralvex"), "U08", 0));
        QCOMPARE(LiveDataService::isDralvexFirmware(definition), whole);
        LiveDataService service(nullptr);
        service.configure(&definition, nullptr);
        // Such firmware may be asked for the full block of 700 at once; otherwise the blocking
        // factor of 256 is the limit.
        QCOMPARE(service.maxRequestBytes(), whole ? 700 : 256);
        QCOMPARE(service.mergeGap(), whole ? 80 : 80);
        // buildRequestPlan() is not called here: configure() already leaves a plan for the whole
        // block.
        if (whole)
            QCOMPARE(planOf(service), (Plan{{0, 700}}));
    }

    void dralvexMergeGapIsCapped()
    {
        vl::ini::IniFile definition = planDefinition(700, 500);
        definition.Signature = QStringLiteral("Dralvex 2");
        LiveDataService service(nullptr);
        service.configure(&definition, nullptr);
        // The definition asks for 500, so the cap wins over the configured gap.
        QCOMPARE(service.mergeGap(), 136);
    }

    void streamRanges_data()
    {
        QTest::addColumn<QStringList>("needed");
        QTest::addColumn<Plan>("ranges");
        // Stream ranges join by a much tighter rule than requests: the 2 bytes between f and six
        // are included, giving 0 to 6, while a gap of 4 splits despite the merge gap of 50.
        QTest::newRow("joined") << QStringList{"f", "six"} << Plan{{0, 7}};
        QTest::newRow("gap of four") << QStringList{"f", "eight"} << Plan{{0, 4}, {8, 1}};
        QTest::newRow("none") << QStringList() << Plan();
    }
    void streamRanges()
    {
        QFETCH(QStringList, needed);
        QFETCH(Plan, ranges);
        const vl::ini::IniFile definition = planDefinition(100, 50);
        LiveDataService service(nullptr);
        service.configure(&definition, nullptr);
        service.buildRequestPlan(needed);
        Plan actual;
        int bytes = 0;
        for (const LiveDataService::StreamRange &range : service.streamRanges()) {
            actual.append({range.offset, range.length});
            bytes += range.length;
        }
        QCOMPARE(actual, ranges);
        // The total counts only the streamed bytes, not the gaps: 4 + 1 = 5 for the split row.
        QCOMPARE(service.streamBytes(), bytes);
    }

    // The clock moves only when the test advances it, so each step fixes exactly how old a request
    // for a value is.
    void askedChannelsExpireAndDemandReadsEverything()
    {
        FakeClock clock;
        vl::ini::IniFile definition = liveDefinition();
        SimEcuConnection sim(&definition, {});
        sim.open();
        EcuCommandService commands(&sim, &clock);
        LiveDataService service(&commands, &clock);
        service.configure(&definition, nullptr);
        QCOMPARE(planOf(service), (Plan{{0, 64}}));

        // Reading a value also marks its channel as wanted, and the next poll plans for it.
        service.value(QStringLiteral("map"));
        QCOMPARE(service.poll(&sim), 1);
        // map (4..6) and the critical-error flag (12) in one merged request.
        QCOMPARE(planOf(service), (Plan{{4, 9}}));
        // The 6 unused bytes between the two channels are merged for a request but not for
        // streaming.
        QCOMPARE(service.streamRanges().size(), 2);

        service.setDemand(LiveDataService::DemandRecording, true);
        service.poll(&sim);
        QCOMPARE(planOf(service), (Plan{{0, 64}}));
        QVERIFY(service.streamRanges().isEmpty());
        service.setDemand(LiveDataService::DemandRecording, false);
        service.poll(&sim);
        // Dropping the demand returns to the partial plan, because the clock has not moved and map
        // still counts as asked for.
        QCOMPARE(planOf(service), (Plan{{4, 9}}));

        // Still asked for within three seconds...
        clock.now += 2900;
        service.poll(&sim);
        QCOMPARE(planOf(service), (Plan{{4, 9}}));
        // ...gone after them, at the next rebuild.
        clock.now += 200;
        service.poll(&sim);
        // At 3100 ms the request has expired, yet the old plan stays in use until a rebuild is
        // due.
        QCOMPARE(planOf(service), (Plan{{4, 9}}));
        clock.now += 1000;
        service.poll(&sim);
        // With no channel asked for any more, the whole block is read again.
        QCOMPARE(planOf(service), (Plan{{0, 64}}));
        // The values of a partial plan stay exact for what it reads.
        service.value(QStringLiteral("rpm"));
        QCOMPARE(service.poll(&sim), 1);
        // The clock has not moved since the last rebuild, so a newly asked channel changes the
        // plan at once. The range runs through byte 12 to include the critical-error flag.
        QCOMPARE(planOf(service), (Plan{{0, 13}}));
    }
};

QTEST_APPLESS_MAIN(TstOutputChannelRequestPlan)
#include "tst_outputchannelrequestplan.moc"
