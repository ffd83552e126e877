/*
 * Exercises a live-data service from end to end: it is configured with a test definition, polled
 * against a simulated or scripted ECU link, and its published table is compared with values worked
 * out apart from it. A poll's data runs from the link through the command layer into the service,
 * which decodes the raw channels, has the expression evaluator work out the computed ones and then
 * publishes the table. Most tests drive time by a fake clock, so waits and time limits pass
 * without real delay. Definition, host, clock and link are handed on by address, so they are built
 * before the objects that use them, and a changed definition takes effect only through another
 * call to configure.
 */
#include "FakeClock.h"
#include "LiveTestDefinition.h"

#include "comms/CommandTemplate.h"
#include "comms/EcuCommandService.h"
#include "comms/LiveDataService.h"
#include "comms/ScriptedEcuConnection.h"
#include "comms/SimEcuConnection.h"

#include "expr/EvaluationState.h"
#include "expr/ExpressionEvaluator.h"
#include "expr/ExpressionHost.h"
#include "tune/OutputChannelDecoder.h"

#include <QDeadlineTimer>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <memory>
#include <cmath>

using namespace vl::comms;

namespace {

// Answers 0 for a name the evaluator asks it about and offers no definition. With it the evaluator
// has no formulas to look up by name, which the hosts derived from it change where a test needs
// that.
class NoHost : public vl::expr::ExpressionHost
{
public:
    double value(const QString &) const override { return 0; }
    const vl::ini::IniFile *definition() const override { return nullptr; }
    bool isOnline() const override { return true; }
};

// A scripted link whose status turns to Error with its first write.
class FailingLink : public ScriptedEcuConnection
{
public:
    ConnectionStatus status() const override
    {
        // The status follows the recorded writes, so the link opens and accepts a request as usual
        // and reports Error from then on. That places the break in the middle of the first poll,
        // not before it.
        return writes.isEmpty() ? ScriptedEcuConnection::status() : ConnectionStatus::Error;
    }
};

// Builds a complete framed write for the simulated ECU. The identifier bytes are fixed, so these
// writes land in the simulator's page entry 1 whatever page number a test passes to
// queueChunkWrite; that number is the service's own bookkeeping.
QByteArray chunkWrite(int offset, const QByteArray &data)
{
    // The count is taken from the data itself, so offset, length and bytes agree: for "abc" at
    // offset 10 the template receives 10, 3 and the three bytes.
    const QByteArray payload = expandCommandTemplate(QStringLiteral("C%2i%2o%2c%v"), QStringLiteral("\\x00\\x01"),
                                                     offset, int(data.size()), data, QStringLiteral("little"));
    return EcuCommandService::frameCommand(payload);
}

// A simulated ECU behind a command layer and a live-data service, all on one
// fake clock.
struct LiveRig {
    explicit LiveRig(const QString &endianness = QStringLiteral("little"))
        : definition(liveDefinition(endianness)), sim(&definition, {}), commands(&sim, &clock),
          evaluator(&host), service(&commands, &clock)
    {
        // Puts the simulation on the same clock as the command layer and the service, so that
        // moving the clock by hand moves all three together.
        sim.setClock(&clock);
        sim.open();
        service.configure(&definition, &evaluator);
    }

    // Decodes a channel straight from the simulator's current block, past the service, to give an
    // independent value to compare with. It reads the block as it is at the call, so compare right
    // after a poll. The name has to be a channel of the definition, because the result of find is
    // dereferenced.
    double expected(const QString &name) const
    {
        // The comparison ignores case, so the "BIG" row of the first test decodes as big-endian
        // too.
        return decodeOutputChannelValue(sim.outputBlock(), *definition.OutputChannels.find(name),
                                        definition.Endianness.compare(QStringLiteral("big"), Qt::CaseInsensitive) == 0);
    }

    // The order of these members is the order of construction. The simulation is given the
    // definition's address, the evaluator the host's, and the service those of the command layer
    // and the clock, so the users come after what they use and are destroyed before it.
    FakeClock clock;
    vl::ini::IniFile definition;
    SimEcuConnection sim;
    EcuCommandService commands;
    NoHost host;
    vl::expr::ExpressionEvaluator evaluator;
    LiveDataService service;
};

// A live-data service over the test definition with the named formulas
// given added as computed channels, its evaluator reading them by name.
struct FormulaRig {
    // Gives the evaluator a definition in which to look up formulas by name. The pointer stays
    // null until the rig's constructor body sets it.
    struct DefinitionHost : NoHost {
        const vl::ini::IniFile *definition() const override { return known; }
        const vl::ini::IniFile *known = nullptr;
    };

    explicit FormulaRig(const QList<std::pair<QString, QString>> &formulas)
        : definition(withFormulas(formulas)), sim(&definition, {}), commands(&sim, &clock), evaluator(&host),
          service(&commands, &clock)
    {
        // Has to precede the first poll, or the evaluator would find no definition behind the host
        // and treat the names of formulas as plain names.
        host.known = &definition;
        sim.open();
        service.configure(&definition, &evaluator);
    }

    // Enters each formula twice: in braces as an output channel, which the service publishes, and
    // bare under its name, which the evaluator looks up. The pair ("r0", "r1 + 1") gives the
    // channel "{ r1 + 1 }" and the named formula "r1 + 1". The order of the list is the order in
    // which the channels are added.
    static vl::ini::IniFile withFormulas(const QList<std::pair<QString, QString>> &formulas)
    {
        vl::ini::IniFile definition = liveDefinition();
        for (const auto &[name, text] : formulas) {
            addComputed(definition, name, "{ " + text + " }");
            definition.ExpressionDefinitions.insertOrAssign(name, text);
        }
        return definition;
    }

    // The formula given another text, as a definition read again or a
    // math channel edited gives it, and the service configured with it.
    void edit(const QString &name, const QString &text)
    {
        // Both copies of the text change together; with only one changed, the published channel
        // and a formula reading it by name would follow different texts. The name must already be
        // a channel of the definition.
        definition.OutputChannels.find(name)->Expression = "{ " + text + " }";
        definition.ExpressionDefinitions.insertOrAssign(name, text);
        service.configure(&definition, &evaluator);
    }

    vl::ini::IniFile definition;
    DefinitionHost host;
    FakeClock clock;
    SimEcuConnection sim;
    EcuCommandService commands;
    vl::expr::ExpressionEvaluator evaluator;
    LiveDataService service;
};

} // namespace

// Qt Test runs the private slots as tests and feeds a slot from the rows of the one with the same
// name and "_data" after it. The tests build their own rig or objects as locals, so none depends
// on what an earlier one left behind.
class TstLiveDataService : public QObject
{
    Q_OBJECT

private slots:
    void pollsTheSimulatedEcu_data()
    {
        QTest::addColumn<QString>("endianness");
        QTest::newRow("little-endian") << QStringLiteral("little");
        // Written in capitals so that the row also covers a definition that spells its byte order
        // in another case.
        QTest::newRow("big-endian") << QStringLiteral("BIG");
    }
    void pollsTheSimulatedEcu()
    {
        QFETCH(QString, endianness);
        LiveRig rig(endianness);
        int updates = 0;
        rig.service.onValuesUpdated = [&] { ++updates; };
        // With no interval between notifications each poll reports, which is what lets the count
        // at the end equal the 200 polls.
        rig.service.notifyIntervalMs = 0;
        QCOMPARE(rig.service.snapshot().size(), 0);
        QList<double> rpms;
        for (int i = 0; i < 200; ++i) {
            // Poll once, then compare at once: the simulator's block still holds what this poll
            // read, so the decoded values can be compared for equality without a tolerance.
            QCOMPARE(rig.service.poll(&rig.sim), int(LiveDataService::PollNewData));
            const LiveDataService::ValueTable values = rig.service.snapshot();
            for (const QString &name : {QStringLiteral("rpm"), QStringLiteral("clt"), QStringLiteral("map"),
                                       QStringLiteral("seconds"), QStringLiteral("lambda"), QStringLiteral("mystery")})
                QCOMPARE(values.value(name), rig.expected(name));
            // Both sides come from one snapshot. The second check reads a computed channel built
            // on another computed channel, so it fails if that one were left over from the poll
            // before.
            QCOMPARE(values.value(QStringLiteral("rpmTwice")), 2 * values.value(QStringLiteral("rpm")));
            QCOMPARE(values.value(QStringLiteral("rpmTwicePlusClt")),
                     values.value(QStringLiteral("rpmTwice")) + values.value(QStringLiteral("clt")));
            rpms << values.value(QStringLiteral("rpm"));
        }
        QCOMPARE(updates, 200);
        // Values move, and they are the simulated ones.
        QVERIFY(rpms.first() != rpms.last());
        // One step of the simulation is 0.002 seconds. After 500 steps t is 1, so clt should lie
        // near 10 * sin(0.1) + 85 = 85.998 and seconds near 2. The tolerances allow for small
        // differences between the formula and the stored channel.
        const double t = double(rig.sim.stepCount()) * 0.002;
        QVERIFY(std::abs(rig.service.value(QStringLiteral("clt")) - (std::sin(0.1 * t) * 10 + 85)) < 0.06);
        QVERIFY(std::abs(rig.service.value(QStringLiteral("seconds")) - (t + 1)) < 0.0011);
        QCOMPARE(rig.service.value(QStringLiteral("hasCriticalError")), 0.0);
    }

    void computedChannelsReadTheSamePoll()
    {
        vl::ini::IniFile definition = liveDefinition();
        // A channel that reads one the definition gives later reads it as
        // this poll gives it; one that reads itself counts its polls, as
        // nothing tells the evaluator it is a formula.
        addComputed(definition, QStringLiteral("early"), QStringLiteral("{late + 1}"));
        // Added after the channel that reads it, so evaluating in the order of the definition
        // would give "early" an old or absent value. The service has to order by dependency.
        addComputed(definition, QStringLiteral("late"), QStringLiteral("{rpm}"));
        // Reads its own value from the table before: 0 + 1 = 1 at the first poll and 1 + 1 = 2 at
        // the second. This holds because the host has no definition; where the evaluator knows the
        // formula, a channel reading itself has no number, as the ring tests below show.
        addComputed(definition, QStringLiteral("self"), QStringLiteral("{self + 1}"));
        FakeClock clock;
        SimEcuConnection sim(&definition, {});
        sim.open();
        EcuCommandService commands(&sim, &clock);
        NoHost host;
        vl::expr::ExpressionEvaluator evaluator(&host);
        LiveDataService service(&commands, &clock);
        service.configure(&definition, &evaluator);
        // The lists hold direct dependencies only, so "early" names "late" but not the rpm behind
        // it, and a channel's reference to itself is left out.
        QCOMPARE(service.dependencies().value(QStringLiteral("rpmTwice")), QStringList{QStringLiteral("rpm")});
        QCOMPARE(service.dependencies().value(QStringLiteral("self")), QStringList());
        QCOMPARE(service.dependencies().value(QStringLiteral("early")), QStringList{QStringLiteral("late")});
        for (int poll = 1; poll <= 2; ++poll) {
            QCOMPARE(service.poll(&sim), 1);
            QCOMPARE(service.snapshot().value(QStringLiteral("early")), service.snapshot().value(QStringLiteral("rpm")) + 1);
            QCOMPARE(service.snapshot().value(QStringLiteral("self")), double(poll));
        }
    }

    // A computed channel whose formula changes, in the definition the
    // service is configured with again, reads by the new formula: the form
    // compiled for the old text is never used for the new one, whether the
    // change is in a plain formula, a branch of a conditional or beside a
    // call, and whether the texts have the same length or not.
    void aChangedFormulaIsReadAnew_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        // The factors say what multiple of rpm the channel must read under each text, so one check
        // serves all the rows.
        QTest::addColumn<double>("factorBefore");
        QTest::addColumn<double>("factorAfter");
        // These two texts have the same length and differ in one character, so a form kept by name
        // or by length alone would be taken for the wrong text.
        QTest::newRow("plain") << "{ rpm * 2 }" << "{ rpm * 3 }" << 2.0 << 3.0;
        QTest::newRow("plain, longer") << "{ rpm * 2 }" << "{ rpm * 2 * 2 }" << 2.0 << 4.0;
        QTest::newRow("a branch") << "{ rpm > -1 ? rpm * 2 : 0 }" << "{ rpm > -1 ? rpm * 5 : 0 }" << 2.0 << 5.0;
        // Only the comparison changes. With rpm above -1 the first text takes the branch rpm * 2
        // and the second falls to plain rpm, hence the factors 2 and 1.
        QTest::newRow("the condition") << "{ rpm > -1 ? rpm * 2 : rpm }" << "{ rpm < -1 ? rpm * 2 : rpm }" << 2.0
                                       << 1.0;
        // The limit of 1e9 lies far above rpm, so min hands rpm through and the factor stands
        // outside the call.
        QTest::newRow("beside a call") << "{ min(rpm, 1e9) * 2 }" << "{ min(rpm, 1e9) * 7 }" << 2.0 << 7.0;
    }

    void aChangedFormulaIsReadAnew()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(double, factorBefore);
        QFETCH(double, factorAfter);
        vl::ini::IniFile definition = liveDefinition();
        addComputed(definition, QStringLiteral("changing"), before);
        FakeClock clock;
        SimEcuConnection sim(&definition, {});
        sim.open();
        EcuCommandService commands(&sim, &clock);
        NoHost host;
        vl::expr::ExpressionEvaluator evaluator(&host);
        LiveDataService service(&commands, &clock);
        // Polls twice, so the text is checked when it is first evaluated after a change and again
        // when it is reused. The last line demands an rpm other than 0, because at 0 the old and
        // the new factor would give the same product and the check would prove nothing.
        const auto readsBy = [&](double factor) {
            for (int poll = 0; poll < 2; ++poll) {
                if (service.poll(&sim) != 1)
                    return false;
                const LiveDataService::ValueTable values = service.snapshot();
                if (values.value(QStringLiteral("changing")) != factor * values.value(QStringLiteral("rpm")))
                    return false;
            }
            return service.snapshot().value(QStringLiteral("rpm")) != 0;
        };
        service.configure(&definition, &evaluator);
        QVERIFY(readsBy(factorBefore));
        // Only the channel's text is replaced, while service and evaluator stay the same objects.
        // Whatever the evaluator kept for the first text is therefore still there when the second
        // one is read.
        definition.OutputChannels.find(QStringLiteral("changing"))->Expression = after;
        service.configure(&definition, &evaluator);
        QVERIFY(readsBy(factorAfter));
        // And back: the first text's form serves it again.
        definition.OutputChannels.find(QStringLiteral("changing"))->Expression = before;
        service.configure(&definition, &evaluator);
        QVERIFY(readsBy(factorBefore));
    }

    // A chain of computed channels, each reading the one before, reads
    // right at every length, in whatever order the definition gives them,
    // with the definition's formulas known to the evaluator or not; a ring
    // of channels reading each other has no number.
    void chainsOfComputedChannels_data()
    {
        QTest::addColumn<bool>("reversed");
        // When this is false the host returns no definition, so the channels must come out right
        // from the service's ordering alone.
        QTest::addColumn<bool>("formulasKnown");
        QTest::newRow("in order") << false << true;
        QTest::newRow("reversed") << true << true;
        QTest::newRow("reversed, formulas unknown") << true << false;
    }

    void chainsOfComputedChannels()
    {
        QFETCH(bool, reversed);
        QFETCH(bool, formulasKnown);
        vl::ini::IniFile definition = liveDefinition();
        for (int k = 0; k < 120; ++k) {
            // In the reversed rows k = 0 gives i = 119, so the first channel added reads one added
            // after it and the base of the chain comes last.
            const int i = reversed ? 119 - k : k;
            // The base reads 5 from the host and each link adds 1, so channel i must read 5 + i,
            // up to 124 at i = 119.
            const QString text = i == 0 ? QStringLiteral("{ reqFuel * 1 }") : QStringLiteral("{ xoc%1 + 1 }").arg(i - 1);
            addComputed(definition, QStringLiteral("xoc%1").arg(i), text);
            // Cuts off the outer braces, as the named formula is stored bare; the spaces inside
            // them remain and do no harm.
            definition.ExpressionDefinitions.insertOrAssign(QStringLiteral("xoc%1").arg(i), text.mid(1, text.size() - 2));
        }
        addComputed(definition, QStringLiteral("ringA"), QStringLiteral("{ ringB + 1 }"));
        addComputed(definition, QStringLiteral("ringB"), QStringLiteral("{ ringA + 1 }"));
        definition.ExpressionDefinitions.insertOrAssign(QStringLiteral("ringA"), QStringLiteral("ringB + 1"));
        definition.ExpressionDefinitions.insertOrAssign(QStringLiteral("ringB"), QStringLiteral("ringA + 1"));
        // Supplies the constant that the base of the chain reads. As the definition's address goes
        // in afterwards, one host serves both the rows with known formulas and the one without.
        struct ConstantsHost : NoHost {
            double value(const QString &name) const override { return name == u"reqFuel" ? 5.0 : 0.0; }
            const vl::ini::IniFile *definition() const override { return known; }
            const vl::ini::IniFile *known = nullptr;
        } host;
        host.known = formulasKnown ? &definition : nullptr;
        FakeClock clock;
        SimEcuConnection sim(&definition, {});
        sim.open();
        EcuCommandService commands(&sim, &clock);
        vl::expr::ExpressionEvaluator evaluator(&host);
        LiveDataService service(&commands, &clock);
        service.configure(&definition, &evaluator);
        for (int poll = 0; poll < 3; ++poll) {
            QCOMPARE(service.poll(&sim), 1);
            const LiveDataService::ValueTable values = service.snapshot();
            for (int i = 0; i < 120; ++i)
                QCOMPARE(values.value(QStringLiteral("xoc%1").arg(i)), 5.0 + i);
            // The ring is checked only when the evaluator can look the formulas up. Without them
            // its members are plain names to it, as with the channel "self" in an earlier test,
            // and the test claims nothing about their values.
            if (formulasKnown) {
                QVERIFY(std::isnan(values.value(QStringLiteral("ringA"))));
                QVERIFY(std::isnan(values.value(QStringLiteral("ringB"))));
            }
        }
    }

    // A ring of computed channels has no number at any length, poll after
    // poll, and neither has a channel that reads it; a channel beside it
    // reads right.
    void ringsOfComputedChannels_data()
    {
        QTest::addColumn<int>("length");
        // The lengths 63, 64 and 65 stand around the nesting bound of 64 levels that a later test
        // meets, so a ring must be told as such below, at and beyond it. A length of 1 is a
        // formula that reads itself directly.
        for (const int length : {1, 2, 63, 64, 65, 200})
            QTest::addRow("ring of %d", length) << length;
    }

    void ringsOfComputedChannels()
    {
        QFETCH(int, length);
        vl::ini::IniFile definition = liveDefinition();
        const auto add = [&definition](const QString &name, const QString &text) {
            addComputed(definition, name, "{ " + text + " }");
            definition.ExpressionDefinitions.insertOrAssign(name, text);
        };
        // Added ahead of the ring, so a channel outside it is met before any of its members.
        add(QStringLiteral("reader"), QStringLiteral("r0 + 0"));
        // Closes the ring: with length 3, r0 reads r2, r1 reads r0 and r2 reads r1. With length 1
        // the text is "r0 + 1" and the loop below adds nothing.
        add(QStringLiteral("r0"), QStringLiteral("r%1 + 1").arg(length - 1));
        for (int i = 1; i < length; ++i)
            add(QStringLiteral("r%1").arg(i), QStringLiteral("r%1 + 1").arg(i - 1));
        // Shares no name with the ring, which shows that a failed group does not take the channels
        // next to it along.
        add(QStringLiteral("beside"), QStringLiteral("rpm + 1"));
        struct DefinitionHost : NoHost {
            const vl::ini::IniFile *definition() const override { return known; }
            const vl::ini::IniFile *known = nullptr;
        } host;
        host.known = &definition;
        FakeClock clock;
        SimEcuConnection sim(&definition, {});
        sim.open();
        EcuCommandService commands(&sim, &clock);
        vl::expr::ExpressionEvaluator evaluator(&host);
        LiveDataService service(&commands, &clock);
        service.configure(&definition, &evaluator);
        for (int poll = 0; poll < 3; ++poll) {
            QCOMPARE(service.poll(&sim), 1);
            const LiveDataService::ValueTable values = service.snapshot();
            QVERIFY2(std::isnan(values.value(QStringLiteral("reader"))),
                     qPrintable(QString::number(values.value(QStringLiteral("reader")))));
            for (int i = 0; i < length; ++i)
                QVERIFY2(std::isnan(values.value(QStringLiteral("r%1").arg(i))), qPrintable(QString::number(i)));
            QCOMPARE(values.value(QStringLiteral("beside")), values.value(QStringLiteral("rpm")) + 1);
        }
    }

    // Computed channels that read one another are worked out once a poll,
    // at a cost that grows with how many there are: a ring's members find
    // the ring once between them, and a chain standing on a ring reads its
    // members as they were found.
    void aGroupOfFormulasCostsItsLength_data()
    {
        QTest::addColumn<QString>("shape");
        QTest::addColumn<int>("length");
        for (const int length : {50, 300}) {
            for (const char *shape : {"ring", "chain", "chain on a ring", "ring read by a chain"})
                QTest::addRow("%s of %d", shape, length) << QString::fromLatin1(shape) << length;
        }
    }

    void aGroupOfFormulasCostsItsLength()
    {
        QFETCH(QString, shape);
        QFETCH(int, length);
        vl::ini::IniFile definition = liveDefinition();
        const auto add = [&definition](const QString &name, const QString &text) {
            addComputed(definition, name, "{ " + text + " }");
            definition.ExpressionDefinitions.insertOrAssign(name, text);
        };
        // True for "ring" and for "ring read by a chain", whose m channels both form the ring, and
        // false for "chain on a ring", whose m channels are a chain over the separate pair ringA
        // and ringB.
        const bool ring = shape.startsWith(u"ring");
        const bool onRing = shape == u"chain on a ring";
        const bool readByChain = shape == u"ring read by a chain";
        if (onRing) {
            add(QStringLiteral("ringA"), QStringLiteral("ringB + 1"));
            add(QStringLiteral("ringB"), QStringLiteral("ringA + 1"));
        }
        for (int i = 0; i < length; ++i) {
            // In a ring member i reads the next one and the last wraps to the first: with 50
            // members m49 reads m0. In a chain m0 reads the base, which is rpm or ringA, and the
            // others read the member before them.
            const QString read = ring     ? QStringLiteral("m%1").arg((i + 1) % length)
                                 : i == 0 ? (onRing ? QStringLiteral("ringA") : QStringLiteral("rpm"))
                                          : QStringLiteral("m%1").arg(i - 1);
            add(QStringLiteral("m%1").arg(i), read + QStringLiteral(" + 1"));
        }
        if (readByChain) {
            // The second chain starts from m0, a member of the ring, so none of its channels has a
            // number although none of them stands in the ring.
            for (int i = 0; i < length; ++i)
                add(QStringLiteral("c%1").arg(i), (i == 0 ? QStringLiteral("m0") : QStringLiteral("c%1").arg(i - 1)) + " * 2");
        }
        struct DefinitionHost : NoHost {
            const vl::ini::IniFile *definition() const override { return known; }
            const vl::ini::IniFile *known = nullptr;
        } host;
        host.known = &definition;
        FakeClock clock;
        SimEcuConnection sim(&definition, {});
        sim.open();
        EcuCommandService commands(&sim, &clock);
        vl::expr::ExpressionEvaluator evaluator(&host);
        LiveDataService service(&commands, &clock);
        service.configure(&definition, &evaluator);
        // The number of texts a poll has to work out. It sets the scale for the limit below, so it
        // has to grow along with the formulas a shape adds.
        const qint64 formulas = qint64(definition.ExpressionDefinitions.size()) + 2; // the two of the test definition
        for (int poll = 0; poll < 3; ++poll) {
            // The evaluator's counter is a running total, so the cost of one poll is the
            // difference across it.
            const qint64 before = evaluator.formulasRun();
            QCOMPARE(service.poll(&sim), 1);
            const qint64 run = evaluator.formulasRun() - before;
            // Two runs for each formula is a limit that grows in line with their number. For a
            // ring of 300 with 302 formulas that is 604 runs, while searching the whole ring anew
            // from every member would take about 300 * 300 = 90000.
            QVERIFY2(run <= 2 * formulas, qPrintable(QStringLiteral("%1 texts run for %2 formulas").arg(run).arg(formulas)));
            const LiveDataService::ValueTable values = service.snapshot();
            for (int i = 0; i < length; ++i) {
                // Where the chain stands on rpm, m0 is rpm + 1 and each link adds 1, so member i
                // reads rpm + i + 1.
                const double value = values.value(QStringLiteral("m%1").arg(i));
                if (ring || onRing)
                    QVERIFY2(std::isnan(value), qPrintable(QString::number(i)));
                else
                    QCOMPARE(value, values.value(QStringLiteral("rpm")) + i + 1);
            }
            // The last channel of the chain is enough here, since it can only lack a number if
            // that came to it through all the links before it.
            if (readByChain)
                QVERIFY(std::isnan(values.value(QStringLiteral("c%1").arg(length - 1))));
            // Each that has no number says why; one that reads its number
            // says nothing.
            const QHash<QString, QString> refusals = service.refusals();
            for (int i = 0; i < length; ++i) {
                const QString why = service.refusal(QStringLiteral("m%1").arg(i));
                if (ring || onRing)
                    QVERIFY2(why.contains(u"reads itself"), qPrintable(why));
                else
                    QVERIFY2(why.isEmpty(), qPrintable(why));
            }
            // The reason travels along with the missing number: this channel is not in the ring
            // itself, yet it gives the sentence about the ring it reads from.
            if (readByChain)
                QVERIFY(refusals.value(QStringLiteral("c%1").arg(length - 1)).contains(u"reads itself"));
            QVERIFY(!refusals.contains(QStringLiteral("rpmTwice")));
        }
    }

    // Which formulas stand in a ring follows from their texts, so a poll
    // after the first runs no more texts for a ring (or a chain standing on
    // one, or a chain reading one) than for a chain of as many formulas that
    // all read their numbers: the ring is not found again at every poll.
    void aRingRunsNoMoreTextsAPollThanAChain_data()
    {
        QTest::addColumn<QString>("shape");
        QTest::addColumn<int>("length");
        for (const int length : {2, 40, 300}) {
            for (const char *shape : {"ring", "chain on a ring of 2", "ring read by a chain"})
                QTest::addRow("%s, %d formulas", shape, length) << QString::fromLatin1(shape) << length;
        }
    }

    void aRingRunsNoMoreTextsAPollThanAChain()
    {
        QFETCH(QString, shape);
        QFETCH(int, length);
        // The formulas as (name, text), in the order the definition gives them.
        QList<std::pair<QString, QString>> group;
        const auto member = [](int i) { return QStringLiteral("m%1").arg(i); };
        // All three shapes come to exactly "length" formulas, so their costs can be set against
        // one plain chain of the same length.
        if (shape == u"ring") {
            for (int i = 0; i < length; ++i)
                group.append({member(i), member((i + 1) % length) + " + 1"});
        } else if (shape == u"chain on a ring of 2") {
            group.append({QStringLiteral("ringA"), QStringLiteral("ringB + 1")});
            group.append({QStringLiteral("ringB"), QStringLiteral("ringA * 2")});
            // Two of the formulas are the ring itself, so the chain gets length - 2. For a length
            // of 2 the loop adds nothing and the group is the bare ring.
            for (int i = 0; i + 2 < length; ++i)
                group.append({member(i), (i == 0 ? QStringLiteral("ringA") : member(i - 1)) + " + 1"});
        } else {
            // Half of the formulas form the ring and the rest a chain on its last member: 40 gives
            // the ring m0 to m19 with m20 to m39 behind it, and 2 gives m0 reading itself with m1
            // behind it.
            const int ring = std::max(1, length / 2);
            for (int i = 0; i < ring; ++i)
                group.append({member(i), member((i + 1) % ring) + " - 1"});
            for (int i = ring; i < length; ++i)
                group.append({member(i), member(i - 1) + " * 2"});
        }
        // The yardstick: as many formulas in a chain from rpm, which all read numbers. Comparing
        // with a measured chain keeps the test free of a fixed count of runs.
        QList<std::pair<QString, QString>> chain;
        for (int i = 0; i < length; ++i)
            chain.append({member(i), (i == 0 ? QStringLiteral("rpm") : member(i - 1)) + " + 1"});

        // The most texts a poll after the first runs, and how many times
        // those polls found a ring; -1 where a formula read otherwise.
        const auto textsRunAPoll = [](const QList<std::pair<QString, QString>> &formulas, bool allRead) {
            // A new rig for each measurement, so that neither the counters nor what the evaluator
            // keeps from the one group can affect the other.
            FormulaRig rig(formulas);
            qint64 most = 0;
            qint64 ringsFoundAgain = 0;
            for (int poll = 0; poll < 4; ++poll) {
                const qint64 before = rig.evaluator.formulasRun();
                const qint64 ringsBefore = rig.evaluator.ringsFound();
                if (rig.service.poll(&rig.sim) != 1)
                    return std::pair<qint64, qint64>(-1, -1);
                // The first poll is left out because it is where the texts are met and a ring is
                // found for the first time. The limit concerns the three polls after it.
                if (poll > 0) {
                    most = std::max(most, rig.evaluator.formulasRun() - before);
                    ringsFoundAgain += rig.evaluator.ringsFound() - ringsBefore;
                }
                for (const auto &[name, text] : formulas) {
                    // One comparison covers both cases: with allRead a value that is not a number
                    // is wrong, and without it any number is wrong.
                    if (std::isnan(rig.service.snapshot().value(name)) == allRead)
                        return std::pair<qint64, qint64>(-1, -1);
                    if (!allRead && !rig.service.refusal(name).contains(u"reads itself"))
                        return std::pair<qint64, qint64>(-1, -1);
                }
            }
            return std::pair<qint64, qint64>(most, ringsFoundAgain);
        };
        const auto [ofChain, chainRings] = textsRunAPoll(chain, true);
        const auto [ofGroup, groupRings] = textsRunAPoll(group, false);
        // Rejects the -1 that marks a wrong reading and also a count of 0, against which the
        // comparison below would say nothing useful.
        QVERIFY(ofChain > 0);
        QCOMPARE(chainRings, 0);
        QVERIFY2(ofGroup >= 0, "a formula of the group read a number, or had no sentence saying why not");
        QVERIFY2(ofGroup <= ofChain,
                 qPrintable(QStringLiteral("%1 texts run a poll, a chain of as many runs %2").arg(ofGroup).arg(ofChain)));
        QVERIFY2(groupRings == 0, qPrintable(QStringLiteral("the ring found again %1 times in 3 polls").arg(groupRings)));
    }

    // A formula edited so that it leaves a ring reads its number from the
    // next poll on, and the others of the ring with it; edited back, the
    // ring has no number again. The same holds for each way of leaving it.
    void aRingEditedOpenOrClosedIsReadAtTheNextPoll_data()
    {
        // The new text for r1, followed by what r1 must then read beyond rpm.
        QTest::addColumn<QString>("opened");
        QTest::addColumn<double>("r1MinusRpm");
        QTest::newRow("reads a channel") << "rpm + 1" << 1.0;
        // This row has no rpm in it, so the test takes rpm as 0 and the second column is the whole
        // value.
        QTest::newRow("reads a number") << "4" << 4.0;
        // The text still names r2, which leads back to r1, but rpm > -1 holds and that branch is
        // not taken. The members must read numbers all the same, so a ring cannot be judged by the
        // names in a text alone.
        QTest::newRow("through a conditional") << "rpm > -1 ? rpm + 2 : r2 + 1" << 2.0;
        QTest::newRow("through a call") << "max(rpm, -1) + 3" << 3.0;
        // The name rpmTwice is itself a computed channel. At an rpm of 1000 the formula gives 2000
        // - 1000 = 1000, which is rpm with nothing added.
        QTest::newRow("reads itself no more, a name beside") << "rpmTwice - rpm" << 0.0;
    }

    void aRingEditedOpenOrClosedIsReadAtTheNextPoll()
    {
        QFETCH(QString, opened);
        QFETCH(double, r1MinusRpm);
        // r0 reads r1, r1 reads r2, r2 reads r0; "after" reads r0.
        const QList<std::pair<QString, QString>> ring = {{QStringLiteral("r0"), QStringLiteral("r1 + 1")},
                                                         {QStringLiteral("r1"), QStringLiteral("r2 + 1")},
                                                         {QStringLiteral("r2"), QStringLiteral("r0 + 1")},
                                                         {QStringLiteral("after"), QStringLiteral("r0 * 1")}};
        FormulaRig rig(ring);
        // Demands for two polls that neither the ring nor its reader has a number and that each
        // says why.
        const auto pollsAsRing = [&rig] {
            for (int poll = 0; poll < 2; ++poll) {
                QCOMPARE(rig.service.poll(&rig.sim), 1);
                for (const char *name : {"r0", "r1", "r2", "after"}) {
                    QVERIFY2(std::isnan(rig.service.snapshot().value(QString::fromLatin1(name))), name);
                    QVERIFY2(rig.service.refusal(QString::fromLatin1(name)).contains(u"reads itself"), name);
                }
            }
        };
        pollsAsRing();
        // A failed check inside the lambda returns from the lambda only, so the test has to ask
        // for the result and stop here itself.
        if (QTest::currentTestFailed())
            return;
        rig.edit(QStringLiteral("r1"), opened);
        for (int poll = 0; poll < 2; ++poll) {
            QCOMPARE(rig.service.poll(&rig.sim), 1);
            const LiveDataService::ValueTable values = rig.service.snapshot();
            // Only the row with the constant does without rpm; the others are measured from the
            // rpm of this same snapshot.
            const double rpm = opened == u"4" ? 0.0 : values.value(QStringLiteral("rpm"));
            // With "rpm + 1" at an rpm of 1000, r1 reads 1001, r0 one more at 1002, r2 one more
            // again at 1003, and "after" repeats r0 at 1002.
            QCOMPARE(values.value(QStringLiteral("r1")), rpm + r1MinusRpm);
            QCOMPARE(values.value(QStringLiteral("r0")), rpm + r1MinusRpm + 1);
            QCOMPARE(values.value(QStringLiteral("r2")), rpm + r1MinusRpm + 2);
            QCOMPARE(values.value(QStringLiteral("after")), rpm + r1MinusRpm + 1);
            // The sentences from the ring's time must be gone too, not just the missing numbers.
            QVERIFY(rig.service.refusals().isEmpty());
        }
        // Closed again, the ring is found again at most once (its texts
        // are again those it was found from), not at every poll.
        const qint64 ringsBefore = rig.evaluator.ringsFound();
        rig.edit(QStringLiteral("r1"), QStringLiteral("r2 + 1"));
        pollsAsRing();
        // Two polls ran since the ring was closed, so finding it at each of them would count 2 and
        // fail.
        QVERIFY2(rig.evaluator.ringsFound() - ringsBefore <= 1,
                 qPrintable(QString::number(rig.evaluator.ringsFound() - ringsBefore)));
    }

    // A named formula that keeps a history, read by another twice and
    // published itself, advances that history once a poll, whichever of the
    // two comes first.
    void aHistoryAdvancesOncePerPoll_data()
    {
        QTest::addColumn<bool>("readerFirst");
        QTest::newRow("formula first") << false;
        QTest::newRow("reader first") << true;
    }

    void aHistoryAdvancesOncePerPoll()
    {
        QFETCH(bool, readerFirst);
        vl::ini::IniFile definition = liveDefinition();
        const auto add = [&definition](const QString &name, const QString &text) {
            addComputed(definition, name, "{ " + text + " }");
            definition.ExpressionDefinitions.insertOrAssign(name, text);
        };
        // The channels are added in either order, because the reader may be evaluated before or
        // after the formula with the history is published.
        if (readerFirst)
            add(QStringLiteral("twice"), QStringLiteral("relayC + relayC"));
        // Adds 1000 each time it is run. The channel itself and the two reads in "twice" ask for
        // it three times a poll, which would add 3000 if each ran it anew.
        add(QStringLiteral("relayC"), QStringLiteral("accumulate(1000)"));
        if (!readerFirst)
            add(QStringLiteral("twice"), QStringLiteral("relayC + relayC"));
        struct DefinitionHost : NoHost {
            const vl::ini::IniFile *definition() const override { return known; }
            const vl::ini::IniFile *known = nullptr;
        } host;
        host.known = &definition;
        FakeClock clock;
        SimEcuConnection sim(&definition, {});
        sim.open();
        EcuCommandService commands(&sim, &clock);
        vl::expr::EvaluationState history;
        vl::expr::ExpressionEvaluator evaluator(&host);
        // The history lives outside the evaluator, which is given only its address. It is declared
        // first so that it outlives the evaluator, and one object serves all the polls, as the
        // sums have to carry over.
        evaluator.state = &history;
        LiveDataService service(&commands, &clock);
        service.configure(&definition, &evaluator);
        for (int poll = 1; poll <= 4; ++poll) {
            QCOMPARE(service.poll(&sim), 1);
            const LiveDataService::ValueTable values = service.snapshot();
            // One advance a poll gives 1000, 2000, 3000 and 4000, and the reader sees the same
            // amount in both of its terms, so it is twice that at each poll.
            QCOMPARE(values.value(QStringLiteral("relayC")), 1000.0 * poll);
            QCOMPARE(values.value(QStringLiteral("twice")), 2000.0 * poll);
        }
    }

    // A chain of named formulas that keep a history, each read through a
    // conditional, meets the one bound of nesting the offline values meet:
    // two levels for each, so a chain of 30 reads its number and one of 31
    // or more has none, told with the sentence every path gives, whether
    // the chain is given deepest first (each reads the one published
    // before it) or last.
    void aHistoryChainMeetsTheNestingBound_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("deepestFirst");
        QTest::addColumn<bool>("throughConditional");
        // The values 29, 30 and 31 stand on both sides of the limit, and the long chains show that
        // nothing changes further beyond it.
        for (const int length : {29, 30, 31, 64, 100}) {
            QTest::addRow("%d, deepest first", length) << length << true << true;
            QTest::addRow("%d, deepest last", length) << length << false << true;
        }
        // Read without a conditional, each is worked out before the one
        // that reads it: a chain of any length reads its number.
        QTest::newRow("100 without conditionals") << 100 << true << false;
    }

    void aHistoryChainMeetsTheNestingBound()
    {
        QFETCH(int, length);
        QFETCH(bool, deepestFirst);
        QFETCH(bool, throughConditional);
        vl::ini::IniFile definition = liveDefinition();
        // The formula with the history is h0 and is not counted in the length: a chain of 30
        // consists of h0 and the readers h1 to h30.
        QList<std::pair<QString, QString>> chain{{QStringLiteral("h0"), QStringLiteral("accumulate(1)")}};
        // Both forms hand the value on unchanged, the first as long as rpm is not negative. They
        // differ only in whether the read stands inside a conditional, which is what takes up
        // levels.
        for (int i = 1; i <= length; ++i)
            chain.append({QStringLiteral("h%1").arg(i),
                          (throughConditional ? QStringLiteral("rpm >= 0 ? h%1 : 0") : QStringLiteral("h%1 + 0")).arg(i - 1)});
        if (!deepestFirst)
            std::reverse(chain.begin(), chain.end());
        // The const view keeps the range loop from detaching the list, which a loop over a
        // non-const Qt container may do.
        for (const auto &[name, text] : std::as_const(chain)) {
            addComputed(definition, name, "{ " + text + " }");
            definition.ExpressionDefinitions.insertOrAssign(name, text);
        }
        struct DefinitionHost : NoHost {
            const vl::ini::IniFile *definition() const override { return known; }
            const vl::ini::IniFile *known = nullptr;
        } host;
        host.known = &definition;
        FakeClock clock;
        SimEcuConnection sim(&definition, {});
        sim.open();
        EcuCommandService commands(&sim, &clock);
        vl::expr::EvaluationState history;
        vl::expr::ExpressionEvaluator evaluator(&host);
        evaluator.state = &history;
        LiveDataService service(&commands, &clock);
        service.configure(&definition, &evaluator);
        // Compared word for word, so a change to the evaluator's sentence has to be made here as
        // well.
        const QString sentence = QStringLiteral("The formula nests deeper than 64 levels (conditionals, function "
                                                "arguments, and named formulas read through a conditional, each of "
                                                "those two levels): it has no value.");
        for (int poll = 1; poll <= 2; ++poll) {
            QCOMPARE(service.poll(&sim), 1);
            const LiveDataService::ValueTable values = service.snapshot();
            const QHash<QString, QString> refusals = service.refusals();
            for (int i = 1; i <= length; ++i) {
                const QString name = QStringLiteral("h%1").arg(i);
                // The limit depends on a formula's own depth, not on the length of the whole
                // chain: in a chain of 100, h30 and those below it still read their numbers while
                // h31 and up have none. What they read is the poll's number, since accumulate(1)
                // adds 1 a poll.
                if (i <= 30 || !throughConditional) {
                    QCOMPARE(values.value(name), double(poll));
                    QVERIFY2(!refusals.contains(name), qPrintable(name));
                } else {
                    QVERIFY2(std::isnan(values.value(name)), qPrintable(QStringLiteral("%1 reads %2 at poll %3").arg(name).arg(values.value(name)).arg(poll)));
                    QCOMPARE(refusals.value(name), sentence);
                }
            }
        }
    }

    // While the computed channels of a poll are evaluated, a reader gets
    // the last poll's whole table at once; the new one appears whole.
    void readersNeverWaitOnTheComputedChannels()
    {
        vl::ini::IniFile definition = liveDefinition();
        // The name "probe" is no channel, so evaluating this formula calls the host, and that
        // gives the test a foothold in the middle of a poll.
        addComputed(definition, QStringLiteral("probed"), QStringLiteral("{rpm + probe}"));
        FakeClock clock;
        SimEcuConnection sim(&definition, {});
        sim.open();
        EcuCommandService commands(&sim, &clock);
        LiveDataService service(&commands, &clock);
        // The evaluation asks the host for "probe"; the host reads the
        // service from another thread meanwhile.
        struct ReadingHost : NoHost {
            double value(const QString &) const override
            {
                // Takes the snapshot on a second thread while this one is still inside the
                // evaluation. If the service held readers back until the poll was done, the two
                // would wait for each other.
                reader.reset(QThread::create([this] { seen = service->snapshot(); }));
                reader->start();
                // The wait ends after 30 seconds, so a blocked reader shows up as "answered" being
                // false and the test does not hang.
                answered = reader->wait(QDeadlineTimer(30000));
                return 0;
            }
            LiveDataService *service = nullptr;
            // These are mutable because the evaluator calls value() on a const host, and this host
            // has to record what the reader saw.
            mutable std::unique_ptr<QThread> reader;
            mutable bool answered = false;
            mutable LiveDataService::ValueTable seen;
        } host;
        // Set by hand after construction, because the service is built before the host. It has to
        // happen before the first poll, as value() goes through this pointer.
        host.service = &service;
        vl::expr::ExpressionEvaluator evaluator(&host);
        service.configure(&definition, &evaluator);

        QCOMPARE(service.poll(&sim), 1);
        // The thread must have ended before the next poll, whose call to reset() deletes it; a
        // QThread must not be destroyed while it runs.
        host.reader->wait();
        QVERIFY(host.answered);
        // No poll had finished yet, so the reader finds an empty table and not a half-filled one.
        QVERIFY(host.seen.isEmpty());
        const LiveDataService::ValueTable first = service.snapshot();
        // The host answers 0 for "probe", so the sum is rpm itself.
        QCOMPARE(first.value(QStringLiteral("probed")), first.value(QStringLiteral("rpm")));
        QCOMPARE(service.poll(&sim), 1);
        host.reader->wait();
        QVERIFY(host.answered);
        // During the second poll the reader got exactly the table of the first, with nothing of
        // the new one mixed in.
        QCOMPARE(host.seen, first);
    }

    void queuedWritesReachThePagesBetweenPolls()
    {
        LiveRig rig;
        QList<std::tuple<int, int, QByteArray>> acknowledged;
        rig.service.onChunkWritten = [&](int page, int offset, const QByteArray &data) {
            acknowledged.append({page, offset, data});
        };
        // Offset 1 is written twice, first with 02 and then with 09, so the content checked below
        // also proves that the writes go out in the order of queueing.
        rig.service.queueChunkWrite(chunkWrite(0, "\x01\x02"), 0, 0, "\x01\x02");
        rig.service.queueChunkWrite(chunkWrite(1, "\x09"), 0, 1, "\x09");
        rig.service.queueChunkWrite(chunkWrite(10, "abc"), -1, 10, "abc");
        // A single poll empties the whole queue, here three writes, and still brings in new data.
        QCOMPARE(rig.service.poll(&rig.sim), 1);
        QCOMPARE(rig.service.pendingWriteCount(), 0);
        QCOMPARE(rig.sim.pages.value(1).left(2), QByteArray("\x01\x09"));
        QCOMPARE(rig.sim.pages.value(1).mid(10, 3), QByteArray("abc"));
        // The write with no page is sent but not reported.
        QCOMPARE(acknowledged.size(), 2);
        QCOMPARE(std::get<2>(acknowledged.at(0)), QByteArray("\x01\x02"));
        QCOMPARE(std::get<1>(acknowledged.at(1)), 1);
    }

    void failedWritesStayQueuedAndAreReported()
    {
        LiveRig rig;
        QStringList failures;
        int written = 0;
        // Puts offset, failure count and message into one string, so that a single comparison
        // shows which write failed and how often.
        rig.service.onChunkWriteFailed = [&](const LiveDataService::ChunkWrite &write, const QString &message) {
            failures << QStringLiteral("%1:%2:%3").arg(write.offset).arg(write.failures).arg(message);
        };
        rig.service.onChunkWritten = [&](int, int, const QByteArray &) { ++written; };
        rig.service.queueChunkWrite(chunkWrite(4, "x"), 0, 4, "x");
        rig.service.queueChunkWrite(chunkWrite(5, "y"), 0, 5, "y");
        // Closed after queueing, so the writes exist already when they turn out not to be
        // deliverable.
        rig.sim.close();
        QVERIFY(!rig.service.flushAllWrites());
        QVERIFY(!rig.service.flushAllWrites());
        QCOMPARE(rig.service.pendingWriteCount(), 2);
        // Sending stops at the first failure: the write at offset 4 is tried at both flushes and
        // counts 1 and then 2, while the one at offset 5 is not tried and has no entry. Going on
        // past a failure would break the order of the writes.
        QCOMPARE(failures, (QStringList{QStringLiteral("4:1:Not connected"), QStringLiteral("4:2:Not connected")}));
        QCOMPARE(written, 0);

        // A command the ECU does not know is not a write either.
        rig.sim.open();
        rig.service.queueChunkWrite(EcuCommandService::frameCommand("?unknown"), 0, 9, "z");
        QVERIFY(!rig.service.flushAllWrites());
        // The two older writes go out first now that the link is open, and only the unknown
        // command behind them fails and stays.
        QCOMPARE(written, 2);
        QCOMPARE(rig.sim.pages.value(1).mid(4, 2), QByteArray("xy"));
        QCOMPARE(rig.service.pendingWriteCount(), 1);
        // The count belongs to the single write, so this one starts at 1 in spite of the earlier
        // failures.
        QVERIFY(failures.last().startsWith(QStringLiteral("9:1:")));

        // A disconnect hands the queued writes back.
        const QList<LiveDataService::ChunkWrite> kept = rig.service.clearQueues();
        QCOMPARE(kept.size(), 1);
        QCOMPARE(kept.first().offset, 9);
        // Emptying the queues also takes the configuration away, so the next poll returns 0
        // although the simulated link is open. The service needs configure before it reads again.
        QVERIFY(!rig.service.isConfigured());
        QCOMPARE(rig.service.poll(&rig.sim), 0);
    }

    // Taking one page's writes keeps the order of both the taken and the
    // remaining ones; taking all leaves the service configured.
    void writesAreTakenByPage()
    {
        LiveRig rig;
        // The letters stand at offsets 0 to 4 in the order of queueing, so the bytes in the
        // simulator later tell exactly which of them were sent.
        rig.service.queueChunkWrite(chunkWrite(0, "a"), 1, 0, "a");
        rig.service.queueChunkWrite(chunkWrite(1, "b"), 0, 1, "b");
        rig.service.queueChunkWrite(chunkWrite(2, "c"), 1, 2, "c");
        rig.service.queueChunkWrite(chunkWrite(3, "d"), -1, 3, "d");
        rig.service.queueChunkWrite(chunkWrite(4, "e"), 0, 4, "e");
        QVERIFY(rig.service.hasQueuedWrite(1));
        QVERIFY(!rig.service.hasQueuedWrite(2));

        // Takes "a" and "c" out of the queue and leaves "b", "d" and "e" in their order, the one
        // without a page among them.
        const QList<LiveDataService::ChunkWrite> taken = rig.service.takeChunkWrites(1);
        QCOMPARE(taken.size(), 2);
        QCOMPARE(taken.at(0).data, QByteArray("a"));
        QCOMPARE(taken.at(1).data, QByteArray("c"));
        QVERIFY(!rig.service.hasQueuedWrite(1));
        QCOMPARE(rig.service.pendingWriteCount(), 3);

        QStringList sent;
        rig.service.onChunkWritten = [&](int, int, const QByteArray &data) { sent << QString::fromLatin1(data); };
        // Kept to show that the bytes at offsets 0 and 2, whose writes were taken away, are the
        // same after the flush.
        const QByteArray before = rig.sim.pages.value(1);
        QVERIFY(rig.service.flushAllWrites());
        // Three writes are sent but two reported, as "d" has no page. Its arrival is checked
        // through the page's bytes below.
        QCOMPARE(sent, QStringList({QStringLiteral("b"), QStringLiteral("e")}));
        const QByteArray after = rig.sim.pages.value(1);
        QCOMPARE(after.at(0), before.at(0));
        QCOMPARE(after.at(2), before.at(2));
        QCOMPARE(after.mid(3, 2), QByteArray("de"));
        // Without a page number the call takes whatever is queued, which is nothing after a full
        // flush and the one new write further down. Unlike clearQueues it keeps the configuration.
        QCOMPARE(rig.service.takeChunkWrites().size(), 0);
        rig.service.queueChunkWrite(chunkWrite(5, "f"), 0, 5, "f");
        QCOMPARE(rig.service.takeChunkWrites().size(), 1);
        QCOMPARE(rig.service.pendingWriteCount(), 0);
        QVERIFY(rig.service.isConfigured());
    }

    void consoleCommandsAndText()
    {
        LiveRig rig;
        QStringList texts;
        rig.service.onConsoleText = [&](const QString &text) { texts << text; };
        rig.service.queueTextCommand(QStringLiteral("help"));
        rig.service.setConsolePolling(true);
        // The first poll with console polling on both sends the command and fetches its answer,
        // with no waiting time before it.
        QCOMPARE(rig.service.poll(&rig.sim), 1);
        QCOMPARE(texts, QStringList{QStringLiteral("ok: help")});
        // The next request waits 200 ms.
        rig.service.queueTextCommand(QStringLiteral("again"));
        // The clock has not been moved on by hand since the last request, so this poll brings no
        // text.
        rig.service.poll(&rig.sim);
        QCOMPARE(texts.size(), 1);
        rig.clock.now += 200;
        rig.service.poll(&rig.sim);
        QCOMPARE(texts, (QStringList{QStringLiteral("ok: help"), QStringLiteral("ok: again")}));
        rig.service.setConsolePolling(false);
        rig.service.queueTextCommand(QStringLiteral("quiet"));
        // Far more than the 200 ms are let pass, so it is the switched-off console polling and not
        // the interval that keeps the text away.
        rig.clock.now += 1000;
        rig.service.poll(&rig.sim);
        QCOMPARE(texts.size(), 2);
    }

    void consoleTextFilter_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");
        // The text is split at the backquote and at line ends into "msg", "RPM 1200",
        // "wave_chart,1,2" and "ok", with empty parts between. The marker, the chart line and the
        // empty parts drop out, and the rest arrives in one call, joined by a line feed.
        QTest::newRow("parts") << QStringLiteral("msg`RPM 1200\r\nwave_chart,1,2\n\rok")
                               << QStringList{QStringLiteral("RPM 1200\nok")};
        // The marker is recognised with spaces around it and in either case. As nothing else
        // remains, there is no call at all, not one with an empty text.
        QTest::newRow("only msg") << QStringLiteral("  MSG \n") << QStringList();
        // Spaces are ignored only when judging a part; a part that is kept is passed on with its
        // own.
        QTest::newRow("untrimmed parts kept") << QStringLiteral(" a \r\rb") << QStringList{QStringLiteral(" a \nb")};
        QTest::newRow("blank") << QStringLiteral("\n\n`") << QStringList();
    }
    void consoleTextFilter()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        // The filter works on the text alone, so the service needs no command layer here.
        LiveDataService service(nullptr);
        QStringList texts;
        service.onConsoleText = [&](const QString &t) { texts << t; };
        service.processConsoleText(text);
        QCOMPARE(texts, expected);
    }

    void missesResynchronizeAndLoseTheLinkAfterTenSeconds()
    {
        FakeClock clock;
        vl::ini::IniFile definition = liveDefinition();
        ScriptedEcuConnection link; // never answers
        link.open();
        EcuCommandService commands(&link, &clock);
        LiveDataService service(&commands, &clock);
        // No evaluator is given, since this test looks at the link and not at computed channels.
        service.configure(&definition, nullptr);
        QCOMPARE(service.poll(&link), 0);
        QCOMPARE(service.missCount(), 1);
        QCOMPARE(service.poll(&link), 0);
        QCOMPARE(service.missCount(), 2);
        // Marks the number of writes so that the third poll can be seen to send more than its one
        // request.
        const int writesBefore = int(link.writes.size());
        QCOMPARE(service.poll(&link), 0); // third miss: one resynchronization, still young
        QCOMPARE(service.missCount(), 0);
        // More than one further write means that the miss brought extra traffic for
        // resynchronizing on top of the request itself.
        QVERIFY(link.writes.size() > writesBefore + 1);
        // The fake clock moves while the command layer waits for answers, and here it must still
        // be short of the ten seconds, or the third miss would already have reported the loss.
        QVERIFY(clock.now < 10000);
        int result = 0;
        int polls = 0;
        // The upper limit of 100 polls ends the loop if the loss is never reported, and the
        // comparison after it then fails.
        while (result == 0 && polls < 100) {
            const qint64 before = clock.now;
            result = service.poll(&link);
            ++polls;
            if (result == 0)
                continue;
            QCOMPARE(result, int(LiveDataService::PollLinkLost));
            QVERIFY(clock.now >= 10000);
            QVERIFY(before < 10000 || service.missCount() == 0);
        }
        QCOMPARE(result, int(LiveDataService::PollLinkLost));
        // Only every third miss resynchronizes and may report the loss.
        QCOMPARE(polls % 3, 0);
    }

    void twoMissesThenGoodDataDoNotResynchronize()
    {
        FakeClock clock;
        vl::ini::IniFile definition = liveDefinition();
        definition.OchBlockSize = 4;
        ScriptedEcuConnection link;
        link.open();
        EcuCommandService commands(&link, &clock);
        LiveDataService service(&commands, &clock);
        service.configure(&definition, nullptr);
        // Two empty replies make two misses, one short of a resynchronization. The third reply
        // carries five bytes for a block of four, so one byte comes with it besides the block.
        link.replies << QByteArray() << QByteArray() << EcuCommandService::frameCommand(QByteArray(5, '\0'));
        QCOMPARE(service.poll(&link), 0);
        QCOMPARE(service.poll(&link), 0);
        QCOMPARE(service.poll(&link), 1);
        QCOMPARE(service.missCount(), 0);
        // One write for each poll: the two misses caused no extra traffic, and the good reply put
        // the count back to 0 before a third could.
        QCOMPARE(link.writes.size(), 3);
    }

    void aBrokenLinkIsLostAtOnce()
    {
        FakeClock clock;
        vl::ini::IniFile definition = liveDefinition();
        FailingLink link;
        link.open();
        EcuCommandService commands(&link, &clock);
        LiveDataService service(&commands, &clock);
        service.configure(&definition, nullptr);
        // The first poll already reports the loss. A link whose status is Error does not get the
        // three misses and ten seconds that a merely silent one is given.
        QCOMPARE(service.poll(&link), int(LiveDataService::PollLinkLost));
    }

    void unconfiguredOrUnconnectedSendsNothing()
    {
        FakeClock clock;
        vl::ini::IniFile definition = liveDefinition();
        definition.OchBlockSize = 0;
        ScriptedEcuConnection link;
        EcuCommandService commands(&link, &clock);
        LiveDataService service(&commands, &clock);
        // Polled before configure and on a link that was not opened; the poll further down comes
        // after configure but still without an open link. Neither may write anything.
        QCOMPARE(service.poll(&link), 0);
        service.configure(&definition, nullptr);
        // The definition gives a block size of 0, and the service falls back to 100 here instead
        // of working with an empty block.
        QCOMPARE(service.blockSize(), 100);
        QCOMPARE(service.poll(&link), 0);
        QVERIFY(link.writes.isEmpty());
        // An unknown name reads 0 and is not an error.
        QCOMPARE(service.value(QStringLiteral("nothing")), 0.0);
    }

    void criticalErrorAndRate()
    {
        FakeClock clock;
        vl::ini::IniFile definition = liveDefinition();
        ScriptedEcuConnection link;
        link.open();
        EcuCommandService commands(&link, &clock);
        LiveDataService service(&commands, &clock);
        service.configure(&definition, nullptr);
        QList<bool> states;
        service.onCriticalErrorChanged = [&](bool on) { states << on; };
        // The flag goes on, stays on and goes off. The callback reports changes only, so three
        // frames bring two calls.
        for (const char flag : {1, 1, 0}) {
            QByteArray block(64, '\0');
            // Byte 12 of the block carries the critical-error flag in the test definition; the
            // other bytes stay 0.
            block[12] = flag;
            service.applyStreamFrame(block, 1);
        }
        QCOMPARE(states, (QList<bool>{true, false}));
        // Still 0 after three frames because the clock has not moved, so there is no stretch of
        // time to divide by.
        QCOMPARE(service.updatesPerSecond(), 0.0);
        clock.now += 1000;
        service.applyStreamFrame(QByteArray(64, '\0'), 5);
        QCOMPARE(service.updatesPerSecond(), 8.0); // 3 + 5 frames in 1000 ms
    }

    // Pages refresh when their condition turns true; a page with two entries
    // is active while either holds; a timed refresh or an unknown name never
    // fires.
    void pageRefreshTriggersFireOnRisingConditions()
    {
        FakeClock clock;
        vl::ini::IniFile definition = liveDefinition();
        // Each entry pairs a page with its condition. Page 2 has two, and they count together as
        // one state.
        definition.TriggeredPageRefreshes = {{2, QStringLiteral("tps")},
                                             {2, QStringLiteral("afr")},
                                             {3, QStringLiteral("rpmTwice")},
                                             {4, QStringLiteral("timer:100")},
                                             {5, QStringLiteral("notAChannel")}};
        ScriptedEcuConnection link;
        link.open();
        EcuCommandService commands(&link, &clock);
        NoHost host;
        vl::expr::ExpressionEvaluator evaluator(&host);
        LiveDataService service(&commands, &clock);
        service.configure(&definition, &evaluator);
        QList<int> pages;
        service.onPageRefreshTriggered = [&](int page) { pages << page; };
        // Builds a block with rpm in byte 0, tps in byte 6 and afr in byte 7, and applies it as
        // one frame. The computed rpmTwice follows from rpm, so that argument drives page 3.
        const auto frame = [&](char tps, char afr, char rpm) {
            QByteArray block(64, '\0');
            block[0] = rpm;
            block[6] = tps;
            block[7] = afr;
            service.applyStreamFrame(block, 1);
        };
        frame(0, 0, 0);
        QCOMPARE(pages, QList<int>{});
        frame(1, 0, 1); // tps rises: page 2; the computed rpmTwice rises: page 3
        QCOMPARE(pages, (QList<int>{2, 3}));
        frame(1, 0, 1); // still true, although afr is not: nothing
        frame(1, 5, 1); // afr joins while page 2 is active: nothing
        frame(0, 5, 1); // tps drops, afr still holds page 2: nothing
        QCOMPARE(pages, (QList<int>{2, 3}));
        // Lets all the conditions fall; without such a frame in between, the next one could not
        // count as a rise.
        frame(0, 0, 0);
        frame(0, 5, 2); // afr alone: page 2 again, rpmTwice: page 3 again
        QCOMPARE(pages, (QList<int>{2, 3, 2, 3}));

        // a new configuration forgets the states
        service.configure(&definition, &evaluator);
        pages.clear();
        // The same frame as the last one before configure. Had the states been kept, the
        // conditions would already count as true and nothing would fire.
        frame(0, 5, 2);
        QCOMPARE(pages, (QList<int>{2, 3}));
    }

    // The refresh conditions' channels are read even when nobody asked for them.
    void pageRefreshConditionsJoinTheRequestPlan()
    {
        FakeClock clock;
        vl::ini::IniFile definition = liveDefinition();
        ScriptedEcuConnection link;
        link.open();
        EcuCommandService commands(&link, &clock);
        LiveDataService service(&commands, &clock);
        service.configure(&definition, nullptr);
        service.buildRequestPlan({QStringLiteral("tps")});
        // Only tps at byte 6 was asked for; the critical-error flag at byte 12 joins the plan
        // without being named.
        QCOMPARE(service.streamRanges(), (QList<LiveDataService::StreamRange>{{6, 1}, {12, 1}}));

        definition.TriggeredPageRefreshes = {{1, QStringLiteral("mystery")},
                                             {2, QStringLiteral("rpmTwice")},
                                             {3, QStringLiteral("timer:250")}};
        // The conditions are taken in by configure and the ranges by buildRequestPlan, so both are
        // called again after the definition has changed.
        service.configure(&definition, nullptr);
        service.buildRequestPlan({QStringLiteral("tps")});
        // The channel "mystery" adds the four bytes from 20 on, rpmTwice adds the two bytes of the
        // rpm it is computed from, and the timed entry adds nothing.
        QCOMPARE(service.streamRanges(),
                 (QList<LiveDataService::StreamRange>{{0, 2}, {6, 1}, {12, 1}, {20, 4}}));
    }

    void overridesReplaceTheValues()
    {
        LiveRig rig;
        rig.service.poll(&rig.sim);
        int updates = 0;
        rig.service.onValuesUpdated = [&] { ++updates; };
        // An empty set of overrides is not the same as none: the snapshot becomes empty, and the
        // listeners are told once.
        rig.service.setValueOverrides({});
        QCOMPARE(updates, 1);
        QCOMPARE(rig.service.snapshot().size(), 0);
        rig.service.setValueOverrides({{QStringLiteral("rpm"), 1234.0}});
        QCOMPARE(rig.service.value(QStringLiteral("rpm")), 1234.0);
        // A name that has no override still reads its polled value through value().
        QCOMPARE(rig.service.value(QStringLiteral("clt")), rig.expected(QStringLiteral("clt")));
        // The polled values were kept underneath, so they are back without another poll.
        rig.service.clearValueOverrides();
        QCOMPARE(rig.service.value(QStringLiteral("rpm")), rig.expected(QStringLiteral("rpm")));
    }

    void snapshotsNeverChangeAndNeverTear()
    {
        vl::ini::IniFile definition = liveDefinition();
        SimEcuConnection sim(&definition, {});
        sim.open();
        EcuCommandService commands(&sim);
        NoHost host;
        vl::expr::ExpressionEvaluator evaluator(&host);
        LiveDataService service(&commands);
        service.configure(&definition, &evaluator);
        QCOMPARE(service.poll(&sim), 1);

        // Shared with the reader thread, hence atomic: one flag to end it and two counts for the
        // result. Torn reads are only counted there and judged on the main thread after the reader
        // has ended.
        std::atomic<bool> stop{false};
        std::atomic<int> torn{0};
        std::atomic<int> reads{0};
        QThread *reader = QThread::create([&] {
            while (!stop.load()) {
                const LiveDataService::ValueTable first = service.snapshot();
                const LiveDataService::ValueTable copy = first;
                const double rpm = first.value(QStringLiteral("rpm"));
                // Both values come from one snapshot, so a table mixed from two polls would show
                // up here as an rpmTwice that does not fit its rpm.
                if (first.value(QStringLiteral("rpmTwice")) != 2 * rpm)
                    ++torn;
                // The result is not used. This call and the switching of the demand just put more
                // of the service's interface in competition with the polls.
                service.value(QStringLiteral("map"));
                service.setDemand(LiveDataService::DemandPlugins, reads % 2 == 0);
                if (first != copy)
                    ++torn;
                ++reads;
            }
        });
        reader->start();
        // The polls race the reader only once it is reading: on a busy
        // machine it may not run before all of them are done.
        QDeadlineTimer started(10000);
        // Gives up after ten seconds, so a reader that does not get to run leads to a failed check
        // on the number of reads and not to an endless wait.
        while (reads.load() == 0 && !started.hasExpired())
            QThread::yieldCurrentThread();
        for (int i = 0; i < 2000; ++i) {
            const LiveDataService::ValueTable held = service.snapshot();
            const LiveDataService::ValueTable before = held;
            QCOMPARE(service.poll(&sim), 1);
            QCOMPARE(held, before); // a copy handed out never changes
            // Leaves a write for the next poll to send, so that the queue is in use during the
            // race as well.
            service.queueChunkWrite(chunkWrite(0, "\x01"), 0, 0, "\x01");
        }
        // The order matters: the flag ends the loop, wait() lets the thread finish with the locals
        // it refers to, and only then may the thread object be deleted.
        stop = true;
        reader->wait();
        delete reader;
        QCOMPARE(torn.load(), 0);
        QVERIFY(reads.load() > 0);
    }
};

// Supplies a main function with a core application and no GUI. The generated moc file has to be
// included after it because the class with Q_OBJECT is declared in a source file and not in a
// header.
QTEST_GUILESS_MAIN(TstLiveDataService)
#include "tst_livedataservice.moc"
