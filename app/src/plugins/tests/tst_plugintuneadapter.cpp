// The plug-in tune service's operations 20 to 28: request checks and
// capabilities, catalog and reads, proposals, commit, undo and redo, burn
// requests, and the RAM read-back on the simulated ECU.

#include "PluginTuneHarness.h"

#include "EditorTestSupport.h"
#include "comms/SimEcuConnection.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

namespace {

// Builds one write line of a proposal text: field, index, expected current value and new value,
// joined by tabs. For example, idleTarget, 0, 0, 900 becomes "idleTarget", "0", "0", "900" with
// three tabs between them. The expected value is passed in by hand, so a test can state a wrong
// one on purpose.
QString writeLine(const QString &field, int index, double expected, double value)
{
    return QStringLiteral("%1\t%2\t%3\t%4").arg(field).arg(index).arg(expected).arg(value);
}

// A reply without a handle yields an empty object, because toObject() on a missing value does. The
// refusal test relies on that to show that no proposal was handed out.
QJsonObject handleOf(const QJsonObject &reply)
{
    return reply.value(QLatin1String("handle")).toObject();
}

// Collects the value member of every item in reply order, so a test can compare a whole change in
// one step. An item without a numeric value would read as 0.
QList<double> itemValues(const QJsonObject &reply)
{
    QList<double> values;
    for (const QJsonValue &item : reply.value(QLatin1String("items")).toArray())
        values << item.toObject().value(QLatin1String("value")).toDouble();
    return values;
}

} // namespace

// Qt Test runs each private slot as a test of its own. The tests share no state: each builds a new
// PluginTuneHarness, and a data-driven test does so again for every row, so neither the order of
// the slots nor an earlier failure affects the others.
class PluginTuneAdapterTest : public QObject
{
    Q_OBJECT

private slots:
    // A slot whose name ends in _data is not a test. Qt Test pairs it by name with the slot
    // without the suffix and runs that slot once per row, so the two names have to change
    // together.
    void missingCapabilityRefusesEveryOperation_data();
    void missingCapabilityRefusesEveryOperation();
    void requestChecks_data();
    void requestChecks();
    void catalogPages();
    void readsTablesAndFields();
    void proposalRefusals_data();
    void proposalRefusals();
    void proposalLimitAndSchemaChange();
    void handlesMatchOnlyExactly_data();
    void handlesMatchOnlyExactly();
    void commitUndoRedo();
    void undoRestoresValuesOutsideTodaysLimits();
    void undoAndRedoGiveBackTheRecordOfChoices();
    void commitOfAnOutdatedProposal();
    void offlineCommitIsNotVerified();
    void sessionResetDropsItsWork();
    void burnRequests();
    void staleBurnConfirmationBurnsNothing_data();
    void staleBurnConfirmationBurnsNothing();
    void commitReachesTheEcuAndVerifies();
    void tamperedPageFailsTheReadback();
};

// Each operation without its capability: 3, and nothing changes. The read
// host's own dispatch refuses the same way before the handler is reached.
void PluginTuneAdapterTest::missingCapabilityRefusesEveryOperation_data()
{
    // The column types have to match the QFETCH types in the test, and Qt Test checks this at run
    // time. This is why the capability constants below are cast to quint64 instead of being
    // streamed in their own type.
    QTest::addColumn<int>("op");
    QTest::addColumn<quint64>("missing");
    QTest::newRow("20 catalog") << 20 << quint64(VL_CAP_TUNE_READ);
    QTest::newRow("21 read") << 21 << quint64(VL_CAP_TUNE_READ);
    QTest::newRow("22 propose") << 22 << quint64(VL_CAP_TUNE_PROPOSE);
    // Commit, undo and redo hang on the same capability, since all three change the tune. Discard
    // goes with the propose capability instead, because it removes a proposal and leaves the tune
    // alone.
    QTest::newRow("23 commit") << 23 << quint64(VL_CAP_TUNE_APPLY);
    QTest::newRow("24 undo") << 24 << quint64(VL_CAP_TUNE_APPLY);
    QTest::newRow("25 redo") << 25 << quint64(VL_CAP_TUNE_APPLY);
    QTest::newRow("26 status") << 26 << quint64(VL_CAP_TUNE_READ);
    QTest::newRow("27 burn") << 27 << quint64(VL_CAP_TUNE_BURN);
    QTest::newRow("28 discard") << 28 << quint64(VL_CAP_TUNE_PROPOSE);
}

// Two sessions share one harness: one lacks exactly the capability under test, the other has them
// all. The request goes in by two ways, the harness call and the host's dispatch, and both have to
// answer VL_ERROR_CAPABILITY.
void PluginTuneAdapterTest::missingCapabilityRefusesEveryOperation()
{
    QFETCH(int, op);
    QFETCH(quint64, missing);
    PluginTuneHarness harness;
    // Connected rather than offline, because a burn asked for while working offline is answered
    // with VL_ERROR_BUSY. Here the missing capability is what has to decide the burn row.
    QVERIFY(harness.openConnected());
    // A full session makes a proposal and a change for the crippled one to
    // aim at: commit, undo and redo then have something to act on.
    vl::plugins::PluginSession *crippled = harness.startSession(kAllTuneCaps & ~missing);
    // The second session gets a plug-in id of its own, so that both exist side by side in the same
    // host.
    vl::plugins::PluginSession *full = harness.startSession(kAllTuneCaps, QStringLiteral("dev.test.full"));
    const QJsonObject proposal =
        harness.propose(full, QStringLiteral("Idle"), {harness.write(QStringLiteral("idleTarget"), 0, 900)});
    QCOMPARE(PluginTuneHarness::code(proposal), int(VL_OK));
    // Taken after the proposal was made and before the refused requests, so the comparison further
    // down covers just what those requests could have changed.
    const double before = harness.project().value(QStringLiteral("idleTarget"), 0);
    // A burn that really starts shows up as a featureUsed signal, see burnRequests(). The spy
    // counts from here on.
    QSignalSpy burns(&harness.app(), &AppController::featureUsed);

    // One set of members serves all nine operations. The id has two meanings: for a read it names
    // the field, for the others it carries the definition digest, where a differing digest would
    // be answered with VL_ERROR_STALE. Everything else in the request is valid, so the capability
    // is the one reason left to refuse.
    const QJsonObject members{{QStringLiteral("count"), 4},
                              {QStringLiteral("id"), op == 21 ? QStringLiteral("idleTarget")
                                                              : harness.tune->definitionDigest()},
                              {QStringLiteral("handle"), handleOf(proposal)},
                              {QStringLiteral("text"), QStringLiteral("Idle\n") + harness.write(QStringLiteral("idleTarget"), 0, 950)}};
    const QJsonObject reply = harness.call(crippled, op, members);
    QCOMPARE(PluginTuneHarness::code(reply), int(VL_ERROR_CAPABILITY));
    // A refusal must not leak data: the catalog and read rows would otherwise return items here.
    QCOMPARE(reply.value(QLatin1String("items")).toArray().size(), 0);
    const QJsonObject dispatched = harness.host.dispatch(crippled, harness.body(op, members));
    QCOMPARE(PluginTuneHarness::code(dispatched), int(VL_ERROR_CAPABILITY));

    QCOMPARE(harness.project().value(QStringLiteral("idleTarget"), 0), before);
    // A burn passes through two stages, a request waiting for the user and the burn itself. Both
    // are checked, since a wrongly accepted request would not yet emit featureUsed.
    QVERIFY(!harness.tune->burnRequested());
    QVERIFY(burns.isEmpty());
    // The full session's proposal is still there for its own commit.
    QCOMPARE(PluginTuneHarness::code(harness.call(full, 23, {{QStringLiteral("handle"), handleOf(proposal)}})),
             int(VL_OK));
}

void PluginTuneAdapterTest::requestChecks_data()
{
    // The change column names what the test does to an otherwise valid request. An empty string
    // leaves the request as it is, so the operation number alone decides.
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("op");
    QTest::addColumn<int>("code");
    QTest::newRow("op 0, Ready session") << "" << 0 << int(VL_ERROR_CAPABILITY);
    QTest::newRow("op 40, Ready session") << "" << 40 << int(VL_ERROR_CAPABILITY);
    // Read together with the row above: the same unknown operation gives VL_ERROR_CAPABILITY on a
    // Ready session and VL_ERROR_STATE on a stopped one. The session's state is therefore judged
    // before the operation.
    QTest::newRow("op 40, stopped session") << "stopped" << 40 << int(VL_ERROR_STATE);
    QTest::newRow("stopped session") << "stopped" << 26 << int(VL_ERROR_STATE);
    QTest::newRow("no session") << "no session" << 26 << int(VL_ERROR_STATE);
    // Operation 3 exists elsewhere, so it passes as known and is then refused as unsupported here.
    // Operation 30 in the next row has no capability that could allow it and fails earlier.
    QTest::newRow("op of another service") << "" << 3 << int(VL_ERROR_UNSUPPORTED);
    QTest::newRow("op that does not exist") << "" << 30 << int(VL_ERROR_CAPABILITY);
    // The generation travels as a string. This row sends the right generation as a JSON number and
    // still expects VL_ERROR_STALE, so the type counts as well as the value.
    QTest::newRow("generation as a number") << "generation number" << 26 << int(VL_ERROR_STALE);
    QTest::newRow("old generation") << "new project context" << 26 << int(VL_ERROR_STALE);
    QTest::newRow("propose, digest differs") << "digest" << 22 << int(VL_ERROR_STALE);
    // An old schema is a conflict, whereas a wrong digest or generation is stale. A plug-in can
    // tell from the code whether the tune moved on or its whole context did.
    QTest::newRow("propose, old schema") << "schema" << 22 << int(VL_ERROR_CONFLICT);
    QTest::newRow("burn, old schema") << "schema" << 27 << int(VL_ERROR_CONFLICT);
    QTest::newRow("propose while a sync waits") << "not editable" << 22 << int(VL_ERROR_BUSY);
    // The request has an old schema and names no proposal. VL_ERROR_STALE is the answer to a
    // handle that matches nothing, so getting it instead of VL_ERROR_CONFLICT shows that the
    // schema was not what stopped the discard.
    QTest::newRow("discard needs no schema") << "schema" << 28 << int(VL_ERROR_STALE);
}

// Builds a valid request, spoils one thing named by the row, and compares the code. The reply's
// context is then checked the same way for every row.
void PluginTuneAdapterTest::requestChecks()
{
    QFETCH(QString, change);
    QFETCH(int, op);
    QFETCH(int, code);
    PluginTuneHarness harness;
    QVERIFY(harness.openOffline());
    vl::plugins::PluginSession *session = harness.startSession(kAllTuneCaps);
    // The body has to be built before the change is made. It carries the generation of this
    // moment, and the "new project context" row depends on setProject() making that generation old
    // afterwards.
    QJsonObject request = harness.body(op, {{QStringLiteral("text"), QStringLiteral("Idle\n")
                                                                         + harness.write(QStringLiteral("idleTarget"), 0, 900)}});
    if (change == QLatin1String("stopped"))
        session->setDetachedState(vl::plugins::PluginSession::Stopped);
    else if (change == QLatin1String("no session"))
        session = nullptr;
    else if (change == QLatin1String("generation number"))
        request[QStringLiteral("generation")] = double(harness.host.generation());
    else if (change == QLatin1String("new project context"))
        harness.host.setProject(QStringLiteral("other"), QStringLiteral("Other"), {}, QString());
    else if (change == QLatin1String("digest"))
        request[QStringLiteral("id")] = QString(64, QLatin1Char('0'));
    else if (change == QLatin1String("schema"))
        request[QStringLiteral("schema")] = double(harness.tune->schema() - 1);
    else if (change == QLatin1String("not editable"))
        harness.app().setWorkOffline(false);
    // Calls the adapter directly with the prepared request, because some rows alter members that
    // have to arrive unchanged and one passes a null session.
    const QJsonObject reply = harness.tune->handleRequest(session, request);
    QCOMPARE(PluginTuneHarness::code(reply), code);
    // Every reply, refusals included, carries the context a plug-in needs.
    QCOMPARE(reply.value(QLatin1String("generation")).toString(), QString::number(harness.host.generation()));
    // Likewise the current schema: a request sent with schema() - 1 is answered with schema(),
    // which is what the plug-in needs for its next try.
    QCOMPARE(reply.value(QLatin1String("schema")).toDouble(), double(harness.tune->schema()));
    QCOMPARE(reply.value(QLatin1String("text")).toString(), harness.tune->definitionDigest());
}

void PluginTuneAdapterTest::catalogPages()
{
    // The read capability alone is enough for the catalog, and no ECU is needed.
    PluginTuneHarness harness;
    QVERIFY(harness.openOffline());
    vl::plugins::PluginSession *session = harness.startSession(VL_CAP_TUNE_READ);
    // 11 fields on two pages, two tables, one curve.
    const QJsonObject first = harness.call(session, 20, {{QStringLiteral("count"), 32}});
    QCOMPARE(PluginTuneHarness::code(first), int(VL_OK));
    const QJsonArray items = first.value(QLatin1String("items")).toArray();
    QCOMPARE(first.value(QLatin1String("total")).toInt(), 14);
    QCOMPARE(items.size(), 14);
    // The order is fields, then tables, then curves: positions 0 to 10 are the 11 fields, 11 and
    // 12 the tables, 13 the curve. For a field, units holds the unit; for a table it holds the
    // name of the field with its values, as position 11 shows.
    QCOMPARE(items.at(0).toObject().value(QLatin1String("id")).toString(), QStringLiteral("idleTarget"));
    QCOMPARE(items.at(0).toObject().value(QLatin1String("units")).toString(), QStringLiteral("rpm"));
    QCOMPARE(items.at(11).toObject().value(QLatin1String("label")).toString(), QStringLiteral("table"));
    QCOMPARE(items.at(11).toObject().value(QLatin1String("units")).toString(), QStringLiteral("veTable"));
    QCOMPARE(items.at(13).toObject().value(QLatin1String("id")).toString(), QStringLiteral("trimCurve"));
    QCOMPARE(items.at(13).toObject().value(QLatin1String("label")).toString(), QStringLiteral("curve"));

    // Five entries are asked for from offset 12, but 14 - 12 leaves 2. A short last page is a
    // normal answer, and the reply repeats the offset it starts from.
    const QJsonObject page = harness.call(session, 20, {{QStringLiteral("offset"), 12}, {QStringLiteral("count"), 5}});
    QCOMPARE(page.value(QLatin1String("items")).toArray().size(), 2);
    QCOMPARE(page.value(QLatin1String("offset")).toInt(), 12);
    // An offset equal to the total is still valid and gives an empty page. A plug-in that pages
    // until nothing comes back therefore ends on VL_OK and not on an error.
    const QJsonObject past = harness.call(session, 20, {{QStringLiteral("offset"), 14}, {QStringLiteral("count"), 1}});
    QCOMPARE(PluginTuneHarness::code(past), int(VL_OK));
    QCOMPARE(past.value(QLatin1String("total")).toInt(), 14);
    QVERIFY(past.value(QLatin1String("items")).toArray().isEmpty());
    // A count has to lie between 1 and 32; 0 and 33 are the nearest values outside. The last entry
    // has a valid count, so its offset of -1 is what gets refused.
    for (const QJsonObject &members : {QJsonObject{{QStringLiteral("count"), 0}}, QJsonObject{{QStringLiteral("count"), 33}},
                                       QJsonObject{{QStringLiteral("count"), 1}, {QStringLiteral("offset"), -1}}})
        QCOMPARE(PluginTuneHarness::code(harness.call(session, 20, members)), int(VL_ERROR_LIMIT));
}

void PluginTuneAdapterTest::readsTablesAndFields()
{
    PluginTuneHarness harness;
    QVERIFY(harness.openOffline());
    // Gives one element a known value, so that the read below can show it returns the project's
    // values at the right index.
    harness.project().setValue(QStringLiteral("veTable"), 1, 77);
    vl::plugins::PluginSession *session = harness.startSession(VL_CAP_TUNE_READ);

    // The request names the table, veTbl, while the items that come back name the field behind it,
    // veTable. Writes go to the field name, so a plug-in needs both.
    const QJsonObject table = harness.call(session, 21, {{QStringLiteral("id"), QStringLiteral("veTbl")},
                                                         {QStringLiteral("offset"), 0},
                                                         {QStringLiteral("count"), 32}});
    QCOMPARE(PluginTuneHarness::code(table), int(VL_OK));
    // The total counts the elements of the whole table, 16 x 16 = 256, and not the 32 of this
    // page. A plug-in works out from it how many more reads it needs.
    QCOMPARE(table.value(QLatin1String("total")).toInt(), 256);
    const QJsonArray items = table.value(QLatin1String("items")).toArray();
    QCOMPARE(items.size(), 32);
    QCOMPARE(items.at(1).toObject().value(QLatin1String("id")).toString(), QStringLiteral("veTable"));
    QCOMPARE(items.at(1).toObject().value(QLatin1String("value")).toDouble(), 77.0);
    // The sequence is a string, not a number; for the element at index 1 it reads "1".
    QCOMPARE(items.at(1).toObject().value(QLatin1String("sequence")).toString(), QStringLiteral("1"));
    QCOMPARE(items.at(1).toObject().value(QLatin1String("flags")).toInt(), 0);
    // In a successful read the text member holds a JSON description in place of the definition
    // digest, so it has to be parsed a second time.
    const QJsonObject description =
        QJsonDocument::fromJson(table.value(QLatin1String("text")).toString().toUtf8()).object();
    QCOMPARE(description.value(QLatin1String("kind")).toString(), QStringLiteral("table"));
    QCOMPARE(description.value(QLatin1String("id")).toString(), QStringLiteral("veTbl"));
    QCOMPARE(description.value(QLatin1String("zField")).toString(), QStringLiteral("veTable"));
    QCOMPARE(description.value(QLatin1String("axisLabels")).toArray(),
             QJsonArray({QStringLiteral("RPM"), QStringLiteral("Load")}));
    QCOMPARE(description.value(QLatin1String("shape")).toArray(), QJsonArray({16, 16}));

    // A locked table's elements are read-only to plug-ins.
    const QJsonObject locked = harness.call(session, 21, {{QStringLiteral("id"), QStringLiteral("lockTbl")},
                                                          {QStringLiteral("count"), 1}});
    QCOMPARE(locked.value(QLatin1String("items")).toArray().at(0).toObject().value(QLatin1String("flags")).toInt(), 256);

    const QJsonObject curve = harness.call(session, 21, {{QStringLiteral("id"), QStringLiteral("trimCurve")},
                                                         {QStringLiteral("count"), 32}});
    QCOMPARE(QJsonDocument::fromJson(curve.value(QLatin1String("text")).toString().toUtf8())
                 .object().value(QLatin1String("kind")).toString(),
             QStringLiteral("curve"));
    // A count of 32 on a curve of 4 is not an error: the count is an upper bound, and the total
    // tells the real size.
    QCOMPARE(curve.value(QLatin1String("total")).toInt(), 4);

    const QJsonObject scalar = harness.call(session, 21, {{QStringLiteral("id"), QStringLiteral("launchMode")},
                                                          {QStringLiteral("count"), 32}});
    QCOMPARE(scalar.value(QLatin1String("total")).toInt(), 1);
    const QJsonObject info = QJsonDocument::fromJson(scalar.value(QLatin1String("text")).toString().toUtf8()).object();
    QCOMPARE(info.value(QLatin1String("type")).toInt(), 1);
    // "INVALID" labels are left out.
    QCOMPARE(info.value(QLatin1String("options")).toArray().size(), 3);
    // Reading exactly at the end, offset 1 of a one-element field, succeeds with no items, as it
    // does in the catalog. One step further, offset 2 below, is refused with VL_ERROR_LIMIT.
    const QJsonObject end = harness.call(session, 21, {{QStringLiteral("id"), QStringLiteral("launchMode")},
                                                       {QStringLiteral("offset"), 1},
                                                       {QStringLiteral("count"), 1}});
    QCOMPARE(PluginTuneHarness::code(end), int(VL_OK));
    QVERIFY(end.value(QLatin1String("items")).toArray().isEmpty());
    QCOMPARE(PluginTuneHarness::code(harness.call(session, 21, {{QStringLiteral("id"), QStringLiteral("launchMode")},
                                                                {QStringLiteral("offset"), 2},
                                                                {QStringLiteral("count"), 1}})),
             int(VL_ERROR_LIMIT));
    QCOMPARE(PluginTuneHarness::code(harness.call(session, 21, {{QStringLiteral("id"), QStringLiteral("nothing")},
                                                                {QStringLiteral("count"), 1}})),
             int(VL_ERROR_NOT_FOUND));

    // A field the definition keeps from another names what it follows; a
    // field of its own names nothing.
    const auto details = [&](const char *field) {
        // One element is enough here, because the description in text belongs to the field and not
        // to the elements read.
        const QJsonObject reply = harness.call(session, 21, {{QStringLiteral("id"), QLatin1String(field)},
                                                             {QStringLiteral("count"), 1}});
        return QJsonDocument::fromJson(reply.value(QLatin1String("text")).toString().toUtf8()).object();
    };
    QCOMPARE(details("rpmLimit").value(QLatin1String("derivedFrom")).toString(), QStringLiteral("idleTarget * 3"));
    // The key has to be absent, not empty, so a plug-in can test for its presence alone.
    QVERIFY(!details("idleTarget").contains(QLatin1String("derivedFrom")));
}

void PluginTuneAdapterTest::proposalRefusals_data()
{
    // An empty message means that the reply's text holds the definition digest as usual. The rows
    // with a message are those where the text could be parsed and a write in it was then refused
    // for a reason worth telling.
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    // A well-formed write line. The rows about the text's form reuse it, so that the label or the
    // layout around it is what is at fault.
    const QString idle = writeLine(QStringLiteral("idleTarget"), 0, 0, 900);
    // Line feeds separate lines and do not end them: a final one leaves an empty last line, and
    // that is no valid write.
    QTest::newRow("trailing line feed") << QStringLiteral("Idle\n") + idle + QLatin1Char('\n') << int(VL_ERROR_ARGUMENT) << "";
    QTest::newRow("label only") << "Idle" << int(VL_ERROR_ARGUMENT) << "";
    QTest::newRow("empty label") << QStringLiteral("\n") + idle << int(VL_ERROR_ARGUMENT) << "";
    QTest::newRow("label of 129") << QString(129, QLatin1Char('L')) + QLatin1Char('\n') + idle << int(VL_ERROR_ARGUMENT) << "";
    QTest::newRow("three parts") << "Idle\nidleTarget\t0\t900" << int(VL_ERROR_ARGUMENT) << "";
    // 4294967296 is 2 to the power of 32. Cut down to 32 bits it would become 0, a perfectly valid
    // index, and the write would land on the wrong element, so it has to be refused while parsing.
    QTest::newRow("index beyond 32 bits") << "Idle\nidleTarget\t4294967296\t0\t900" << int(VL_ERROR_ARGUMENT) << "";
    QTest::newRow("unparsable value") << "Idle\nidleTarget\t0\t0\tlots" << int(VL_ERROR_ARGUMENT) << "";
    // Repeating "line feed plus write" 65 times after the label gives 65 write lines without a
    // trailing line feed, so the row does not fail for the reason of the first one.
    QTest::newRow("65 writes") << QStringLiteral("Idle") + QString(QLatin1Char('\n') + idle).repeated(65)
                               << int(VL_ERROR_ARGUMENT) << "";
    // The expected value guards against writing over something the plug-in has not seen. A
    // mismatch is a conflict and not a bad argument: the request is well formed, but the tune
    // holds something else.
    QTest::newRow("expected value differs") << QStringLiteral("Idle\n") + writeLine(QStringLiteral("idleTarget"), 0, 5, 900)
                                            << int(VL_ERROR_CONFLICT) << "Expected value conflict";
    QTest::newRow("unknown field") << QStringLiteral("Idle\n") + writeLine(QStringLiteral("nothing"), 0, 0, 1)
                                   << int(VL_ERROR_ARGUMENT) << "Unknown or read-only field";
    // Only the value is wrong here: the same field at the same index takes 900 in other tests,
    // while 3001 is past its limit.
    QTest::newRow("outside the field's limits") << QStringLiteral("Idle\n") + writeLine(QStringLiteral("idleTarget"), 0, 0, 3001)
                                                << int(VL_ERROR_ARGUMENT) << "Outside field bounds";
    QTest::newRow("locked table") << QStringLiteral("Lock\n") + writeLine(QStringLiteral("lockTable"), 0, 0, 1)
                                  << int(VL_ERROR_ARGUMENT) << "Read-only table field";
}

void PluginTuneAdapterTest::proposalRefusals()
{
    QFETCH(QString, text);
    QFETCH(int, code);
    QFETCH(QString, message);
    PluginTuneHarness harness;
    QVERIFY(harness.openOffline());
    vl::plugins::PluginSession *session = harness.startSession(kAllTuneCaps);
    // The text is sent raw through operation 22 instead of through the harness's propose(), which
    // takes a label and a list of lines and so could not produce the malformed rows.
    const QJsonObject reply = harness.call(session, 22, {{QStringLiteral("text"), text}});
    QCOMPARE(PluginTuneHarness::code(reply), code);
    QCOMPARE(reply.value(QLatin1String("text")).toString(),
             message.isEmpty() ? harness.tune->definitionDigest() : message);
    // A refused proposal must not return a handle, or the plug-in could try to commit something
    // that was never stored.
    QCOMPARE(handleOf(reply), QJsonObject());
}

void PluginTuneAdapterTest::proposalLimitAndSchemaChange()
{
    PluginTuneHarness harness;
    QVERIFY(harness.openOffline());
    vl::plugins::PluginSession *session = harness.startSession(kAllTuneCaps);
    // The same line serves for all the proposals below. A proposal changes nothing in the tune, so
    // the expected value in the line stays right however often it is proposed.
    const QString line = harness.write(QStringLiteral("idleTarget"), 0, 900);
    QJsonObject first;
    // Eight identical proposals are stored side by side, in slots 1 to 8; they are not merged. The
    // first reply is kept, because its handle is used for appending and later as the old handle.
    for (int i = 0; i < 8; ++i) {
        const QJsonObject reply = harness.propose(session, QStringLiteral("Idle"), {line});
        QCOMPARE(PluginTuneHarness::code(reply), int(VL_OK));
        QCOMPARE(handleOf(reply).value(QLatin1String("kind")).toInt(), 7);
        QCOMPARE(handleOf(reply).value(QLatin1String("slot")).toInt(), i + 1);
        if (i == 0)
            first = reply;
    }
    // The ninth is refused, and the eight before it stay as they were: the append right after this
    // still finds the first one.
    QCOMPARE(PluginTuneHarness::code(harness.propose(session, QStringLiteral("Idle"), {line})), int(VL_ERROR_LIMIT));
    // Appending is not a new proposal; it keeps the handle and counts all
    // of the proposal's writes.
    const QJsonObject appended = harness.propose(session, QStringLiteral("Idle"),
                                                 {harness.write(QStringLiteral("rpmLimit"), 0, 7000)},
                                                 {{QStringLiteral("flags"), 1}, {QStringLiteral("handle"), handleOf(first)}});
    QCOMPARE(PluginTuneHarness::code(appended), int(VL_OK));
    QCOMPARE(handleOf(appended), handleOf(first));
    // The total covers the whole proposal, 1 + 1 = 2 writes, while the items list just the write
    // added by this request.
    QCOMPARE(appended.value(QLatin1String("total")).toInt(), 2);
    QCOMPARE(appended.value(QLatin1String("items")).toArray().size(), 1);
    // An append has to repeat the proposal's label. "Other" does not match "Idle" and is refused,
    // although handle and write are valid.
    QCOMPARE(PluginTuneHarness::code(harness.propose(session, QStringLiteral("Other"),
                                                     {harness.write(QStringLiteral("spare"), 0, 1)},
                                                     {{QStringLiteral("flags"), 1}, {QStringLiteral("handle"), handleOf(first)}})),
             int(VL_ERROR_ARGUMENT));
    // Another session has its own eight.
    vl::plugins::PluginSession *other = harness.startSession(kAllTuneCaps, QStringLiteral("dev.test.other"));
    QCOMPARE(PluginTuneHarness::code(harness.propose(other, QStringLiteral("Idle"), {line})), int(VL_OK));

    // A tune change makes the pending proposals old: the next proposal drops
    // them and finds room again; the old handle is gone.
    emit harness.app().projectChanged();
    const QJsonObject fresh = harness.propose(session, QStringLiteral("Idle"), {line});
    QCOMPARE(PluginTuneHarness::code(fresh), int(VL_OK));
    QCOMPARE(PluginTuneHarness::code(harness.call(session, 28, {{QStringLiteral("handle"), handleOf(first)}})),
             int(VL_ERROR_STALE));
    // A discard uses up the handle. The first one succeeds, and the same request again finds
    // nothing and gets VL_ERROR_STALE.
    QCOMPARE(PluginTuneHarness::code(harness.call(session, 28, {{QStringLiteral("handle"), handleOf(fresh)}})),
             int(VL_OK));
    QCOMPARE(PluginTuneHarness::code(harness.call(session, 28, {{QStringLiteral("handle"), handleOf(fresh)}})),
             int(VL_ERROR_STALE));
}

void PluginTuneAdapterTest::handlesMatchOnlyExactly_data()
{
    // Each row changes one member of a handle that is otherwise right. All of them have to count
    // as no match, even where a loose conversion would find the proposal.
    QTest::addColumn<QString>("member");
    QTest::addColumn<QJsonValue>("value");
    // The proposal sits in slot 1, so 1.5 would hit it if the number were simply cut to an
    // integer.
    QTest::newRow("slot 1.5") << "slot" << QJsonValue(1.5);
    // The "0" is just a prefix. The test puts it in front of the real session text, so the number
    // stays the same while the string differs.
    QTest::newRow("session with a leading zero") << "session" << QJsonValue(QStringLiteral("0"));
    // An additional member spoils the match too, even with the harmless value 0.
    QTest::newRow("sixth key") << "reserved" << QJsonValue(0);
    QTest::newRow("other kind") << "kind" << QJsonValue(1);
}

void PluginTuneAdapterTest::handlesMatchOnlyExactly()
{
    QFETCH(QString, member);
    QFETCH(QJsonValue, value);
    PluginTuneHarness harness;
    QVERIFY(harness.openOffline());
    vl::plugins::PluginSession *session = harness.startSession(kAllTuneCaps);
    const QJsonObject proposal =
        harness.propose(session, QStringLiteral("Idle"), {harness.write(QStringLiteral("idleTarget"), 0, 900)});
    QJsonObject handle = handleOf(proposal);
    // The session text is not known until the harness runs, so this row's final value has to be
    // put together here instead of in the data slot.
    if (member == QLatin1String("session"))
        value = QStringLiteral("0") + handle.value(member).toString();
    // Assigning replaces an existing member or adds a new one, so the same line also serves the
    // row with the sixth key.
    handle[member] = value;
    QCOMPARE(PluginTuneHarness::code(harness.call(session, 23, {{QStringLiteral("handle"), handle}})),
             int(VL_ERROR_STALE));
    // Another session's request never reaches this session's proposal.
    vl::plugins::PluginSession *other = harness.startSession(kAllTuneCaps, QStringLiteral("dev.test.other"));
    QCOMPARE(PluginTuneHarness::code(harness.call(other, 23, {{QStringLiteral("handle"), handleOf(proposal)}})),
             int(VL_ERROR_STALE));
    // The untouched handle still commits. This proves that the refused attempts did not use up the
    // proposal, and that the refusals above came from the mismatch and not from a proposal that
    // was already gone.
    QCOMPARE(PluginTuneHarness::code(harness.call(session, 23, {{QStringLiteral("handle"), handleOf(proposal)}})),
             int(VL_OK));
}

// Walks one change through its whole life: proposed, committed, undone, redone, and finally locked
// out by an edit from elsewhere. The steps build on each other, and the refusals in between show
// what is available at each point.
void PluginTuneAdapterTest::commitUndoRedo()
{
    PluginTuneHarness harness;
    QVERIFY(harness.openOffline());
    vl::plugins::PluginSession *session = harness.startSession(kAllTuneCaps);
    // Both original values are kept, since undo has to bring back exactly these.
    const double idle = harness.project().value(QStringLiteral("idleTarget"), 0);
    const double ve = harness.project().value(QStringLiteral("veTable"), 3);
    // Two writes to different fields in one proposal, so commit, undo and redo have to treat them
    // as one unit.
    const QJsonObject proposal = harness.propose(
        session, QStringLiteral("Warm-up"),
        {harness.write(QStringLiteral("idleTarget"), 0, 1100), harness.write(QStringLiteral("veTable"), 3, 60)});
    QCOMPARE(PluginTuneHarness::code(proposal), int(VL_OK));
    QCOMPARE(itemValues(proposal), (QList<double>{1100, 60}));
    // A proposal changes nothing yet.
    QCOMPARE(harness.project().value(QStringLiteral("idleTarget"), 0), idle);

    // A pending proposal is not a change: with nothing committed there is nothing to undo, and the
    // answer is VL_ERROR_STATE.
    QCOMPARE(PluginTuneHarness::code(harness.call(session, 24)), int(VL_ERROR_STATE));
    const QJsonObject commit = harness.call(session, 23, {{QStringLiteral("handle"), handleOf(proposal)}});
    QCOMPARE(PluginTuneHarness::code(commit), int(VL_OK));
    QVERIFY(PluginTuneHarness::flags(commit) & 16);
    QCOMPARE(itemValues(commit), (QList<double>{1100, 60}));
    // In a commit reply the item's timestamp member does not hold a time but the value that the
    // write replaced, here the old idleTarget.
    QCOMPARE(commit.value(QLatin1String("items")).toArray().at(0).toObject().value(QLatin1String("timestamp")).toDouble(),
             idle);
    QCOMPARE(harness.project().value(QStringLiteral("idleTarget"), 0), 1100.0);
    QCOMPARE(harness.project().value(QStringLiteral("veTable"), 3), 60.0);
    // A commit takes the proposal out of the store, so the same handle cannot apply it twice.
    QCOMPARE(PluginTuneHarness::code(harness.call(session, 23, {{QStringLiteral("handle"), handleOf(proposal)}})),
             int(VL_ERROR_STALE));
    // Redo needs an undo before it; right after a commit there is none.
    QCOMPARE(PluginTuneHarness::code(harness.call(session, 25)), int(VL_ERROR_STATE));

    const QJsonObject undo = harness.call(session, 24);
    QCOMPARE(PluginTuneHarness::code(undo), int(VL_OK));
    QVERIFY(PluginTuneHarness::flags(undo) & 16);
    // The undo reply lists the values now in the tune, so the old ones, in the order of the
    // original writes.
    QCOMPARE(itemValues(undo), (QList<double>{idle, ve}));
    QCOMPARE(harness.project().value(QStringLiteral("idleTarget"), 0), idle);
    QCOMPARE(harness.project().value(QStringLiteral("veTable"), 3), ve);
    // The session made one change, and it is undone already. A further undo is refused and does
    // not reach for edits that others made.
    QCOMPARE(PluginTuneHarness::code(harness.call(session, 24)), int(VL_ERROR_STATE));

    const QJsonObject redo = harness.call(session, 25);
    QCOMPARE(PluginTuneHarness::code(redo), int(VL_OK));
    QVERIFY(PluginTuneHarness::flags(redo) & 16);
    QCOMPARE(harness.project().value(QStringLiteral("idleTarget"), 0), 1100.0);
    // The one undone change is back in place, so nothing is left to redo.
    QCOMPARE(PluginTuneHarness::code(harness.call(session, 25)), int(VL_ERROR_STATE));

    // Someone else edits the tune: the change is out of date for undo.
    harness.project().setValue(QStringLiteral("rpmLimit"), 0, 6000);
    // The edit was to rpmLimit, a field this change never wrote, and undo is still refused. What
    // counts is that the tune has moved on since, not whether the same elements are involved.
    QCOMPARE(PluginTuneHarness::code(harness.call(session, 24)), int(VL_ERROR_CONFLICT));
    // A refused undo leaves the change fully in place.
    QCOMPARE(harness.project().value(QStringLiteral("idleTarget"), 0), 1100.0);
}

// Undo puts back what the change replaced even when that value lies outside
// the field's limits by now; a commit of such a value is refused.
void PluginTuneAdapterTest::undoRestoresValuesOutsideTodaysLimits()
{
    PluginTuneHarness harness;
    QVERIFY(harness.openOffline());
    vl::project::ProjectManager &project = harness.project();
    // With the limits enforced, 9500 is a value that a proposal may not write, as the end of this
    // test shows. They are switched off for this one edit and on again before the session starts,
    // so the plug-in works under normal rules.
    project.enforceLimits = false;
    project.setValue(QStringLiteral("rpmLimit"), 0, 9500);
    project.enforceLimits = true;
    QCOMPARE(project.value(QStringLiteral("rpmLimit"), 0), 9500.0);
    vl::plugins::PluginSession *session = harness.startSession(kAllTuneCaps);

    // The value being replaced lies outside the limits, and that does not hinder the proposal: the
    // new value, 7000, is the one that has to fit.
    const QJsonObject proposal =
        harness.propose(session, QStringLiteral("Limit"), {harness.write(QStringLiteral("rpmLimit"), 0, 7000)});
    QCOMPARE(PluginTuneHarness::code(harness.call(session, 23, {{QStringLiteral("handle"), handleOf(proposal)}})),
             int(VL_OK));
    QCOMPARE(project.value(QStringLiteral("rpmLimit"), 0), 7000.0);
    // This undo would fail if it went through the same limit check as a proposal, since it has to
    // write 9500.
    QCOMPARE(PluginTuneHarness::code(harness.call(session, 24)), int(VL_OK));
    QCOMPARE(project.value(QStringLiteral("rpmLimit"), 0), 9500.0);
    QCOMPARE(PluginTuneHarness::code(harness.call(session, 25)), int(VL_OK));
    QCOMPARE(project.value(QStringLiteral("rpmLimit"), 0), 7000.0);
    // The counterpart: the value that undo has just restored is refused when a plug-in proposes it
    // itself.
    const QJsonObject over =
        harness.propose(session, QStringLiteral("Limit"), {harness.write(QStringLiteral("rpmLimit"), 0, 9500)});
    QCOMPARE(PluginTuneHarness::code(over), int(VL_ERROR_ARGUMENT));
    QCOMPARE(over.value(QLatin1String("text")).toString(), QStringLiteral("Outside field bounds"));
}

// On a project that never read an ECU, a plug-in's undo gives back the
// record of what the user chose as the change found it, and its redo the
// record as the change left it, as every other Undo does.
void PluginTuneAdapterTest::undoAndRedoGiveBackTheRecordOfChoices()
{
    using Choices = QHash<QString, QSet<qint32>>;
    PluginTuneHarness harness;
    QVERIFY(harness.openOffline());
    vl::project::ProjectManager &project = harness.project();
    // The record of choices matters on a project without an ECU record, so the test makes sure
    // that it starts from one.
    QVERIFY(!project.ecuRecord());
    // A user's edit from before the plug-in acts. It puts element 5 of veTable on record, and this
    // entry has to survive everything that follows.
    project.setValue(QStringLiteral("veTable"), 5, project.value(QStringLiteral("veTable"), 5) + 4);
    // A copy, not a reference, so the commit, undo and redo below cannot alter what they are
    // compared with.
    const Choices before = project.tune->chosen.table();
    QCOMPARE(before, (Choices{{QStringLiteral("veTable"), {5}}}));
    vl::plugins::PluginSession *session = harness.startSession(kAllTuneCaps);
    const QJsonObject proposal = harness.propose(
        session, QStringLiteral("Warm-up"),
        {harness.write(QStringLiteral("idleTarget"), 0, 1100), harness.write(QStringLiteral("veTable"), 3, 60)});
    QCOMPARE(PluginTuneHarness::code(harness.call(session, 23, {{QStringLiteral("handle"), handleOf(proposal)}})),
             int(VL_OK));
    const Choices after = project.tune->chosen.table();
    // The commit adds to the record and does not replace it: idleTarget gains element 0, and
    // veTable goes from {5} to {3, 5}.
    QCOMPARE(after, (Choices{{QStringLiteral("idleTarget"), {0}}, {QStringLiteral("veTable"), {3, 5}}}));

    QCOMPARE(PluginTuneHarness::code(harness.call(session, 24)), int(VL_OK));
    QCOMPARE(project.tune->chosen.table(), before);
    QCOMPARE(PluginTuneHarness::code(harness.call(session, 25)), int(VL_OK));
    QCOMPARE(project.tune->chosen.table(), after);
    // The second undo shows that the round trip can be repeated: the redo in between must not have
    // spoiled the record that undo goes back to.
    QCOMPARE(PluginTuneHarness::code(harness.call(session, 24)), int(VL_OK));
    QCOMPARE(project.tune->chosen.table(), before);
}

void PluginTuneAdapterTest::commitOfAnOutdatedProposal()
{
    PluginTuneHarness harness;
    QVERIFY(harness.openOffline());
    vl::plugins::PluginSession *session = harness.startSession(kAllTuneCaps);
    const QJsonObject proposal =
        harness.propose(session, QStringLiteral("Idle"), {harness.write(QStringLiteral("idleTarget"), 0, 900)});
    // Has to be read before the signal, which moves the schema on. Requests made without a schema
    // member, like the last two here, carry the current one.
    const quint32 oldSchema = harness.tune->schema();
    emit harness.app().projectChanged();
    // With the old schema the request itself is refused; the proposal stays.
    QCOMPARE(PluginTuneHarness::code(harness.call(session, 23, {{QStringLiteral("handle"), handleOf(proposal)},
                                                                {QStringLiteral("schema"), double(oldSchema)}})),
             int(VL_ERROR_CONFLICT));
    // With the current one the proposal is found, taken and refused.
    QCOMPARE(PluginTuneHarness::code(harness.call(session, 23, {{QStringLiteral("handle"), handleOf(proposal)}})),
             int(VL_ERROR_CONFLICT));
    // The attempt before this one took the proposal out of the store although it was refused, so
    // the handle now matches nothing. VL_ERROR_CONFLICT turns into VL_ERROR_STALE, and the plug-in
    // has to propose anew.
    QCOMPARE(PluginTuneHarness::code(harness.call(session, 23, {{QStringLiteral("handle"), handleOf(proposal)}})),
             int(VL_ERROR_STALE));
    // None of the three attempts may have written the proposed value.
    QVERIFY(harness.project().value(QStringLiteral("idleTarget"), 0) != 900.0);
}

void PluginTuneAdapterTest::offlineCommitIsNotVerified()
{
    PluginTuneHarness harness;
    QVERIFY(harness.openOffline());
    vl::plugins::PluginSession *session = harness.startSession(kAllTuneCaps);
    const QJsonObject proposal =
        harness.propose(session, QStringLiteral("Idle"), {harness.write(QStringLiteral("idleTarget"), 0, 900)});
    // Offline, a commit still succeeds: it is accepted into the local tune, and whether the ECU
    // has it is a separate question that the status answers.
    QCOMPARE(PluginTuneHarness::code(harness.call(session, 23, {{QStringLiteral("handle"), handleOf(proposal)}})),
             int(VL_OK));
    const QJsonObject status = harness.call(session, 26);
    QCOMPARE(PluginTuneHarness::code(status), int(VL_OK));
    QCOMPARE(status.value(QLatin1String("text")).toString(), QStringLiteral("Local acceptance offline; ECU RAM not verified"));
    // Compared as a whole and not through a mask, 32 + 64 + 128 + 2048 = 2272. So neither 512 nor
    // 1024 may be set, the flags for a read-back that matched or failed.
    QCOMPARE(PluginTuneHarness::flags(status), 32u + 64u + 128u + 2048u);
    // Working offline, a burn cannot be asked for.
    QCOMPARE(PluginTuneHarness::code(harness.call(session, 27)), int(VL_ERROR_BUSY));
}

// A session that stops loses its proposals and changes; after a restart its
// old handles and undo are gone.
void PluginTuneAdapterTest::sessionResetDropsItsWork()
{
    PluginTuneHarness harness;
    QVERIFY(harness.openOffline());
    vl::plugins::PluginSession *session = harness.startSession(kAllTuneCaps);
    // One change is committed and one proposal left pending, because a reset has to drop both
    // kinds of work.
    const QJsonObject applied =
        harness.propose(session, QStringLiteral("Idle"), {harness.write(QStringLiteral("idleTarget"), 0, 900)});
    QCOMPARE(PluginTuneHarness::code(harness.call(session, 23, {{QStringLiteral("handle"), handleOf(applied)}})),
             int(VL_OK));
    // Proposed after the commit on purpose of the order: a tune change makes older proposals
    // outdated, so one made earlier would be refused for that reason and not because of the reset.
    const QJsonObject pending =
        harness.propose(session, QStringLiteral("Limit"), {harness.write(QStringLiteral("rpmLimit"), 0, 7000)});
    // Leaving Ready is what drops the work. Going back to Ready stands for the restart and lets
    // the requests below pass the state check, so their answers speak about the lost work itself.
    session->setDetachedState(vl::plugins::PluginSession::Starting);
    session->setDetachedState(vl::plugins::PluginSession::Ready);
    QCOMPARE(PluginTuneHarness::code(harness.call(session, 24)), int(VL_ERROR_STATE));
    // VL_ERROR_STALE means that the proposal is gone. Had it merely become outdated, the answer
    // would be VL_ERROR_CONFLICT, as in commitOfAnOutdatedProposal().
    QCOMPARE(PluginTuneHarness::code(harness.call(session, 23, {{QStringLiteral("handle"), handleOf(pending)}})),
             int(VL_ERROR_STALE));
    // The reset takes away the session's ability to undo, not the edit: the committed value stays
    // in the project.
    QCOMPARE(harness.project().value(QStringLiteral("idleTarget"), 0), 900.0);
}

void PluginTuneAdapterTest::burnRequests()
{
    PluginTuneHarness harness;
    QVERIFY(harness.openConnected());
    vl::plugins::PluginSession *session = harness.startSession(kAllTuneCaps);
    // The changed signal tells the outside that a request is waiting, so it has to come with the
    // request and not just with the burn.
    QSignalSpy changed(harness.tune.get(), &PluginTuneAdapter::changed);
    QSignalSpy features(&harness.app(), &AppController::featureUsed);
    QCOMPARE(PluginTuneHarness::code(harness.call(session, 27)), int(VL_OK));
    QVERIFY(harness.tune->burnRequested());
    QVERIFY(!changed.isEmpty());
    // The burn waits for the user: nothing is burned yet, and a second
    // request is refused.
    QVERIFY(features.isEmpty());
    // A single request can wait at a time. The refusal leaves the first one in place, and the
    // confirmation below still acts on it.
    QCOMPARE(PluginTuneHarness::code(harness.call(session, 27)), int(VL_ERROR_BUSY));
    // The user's yes ends the request and starts the burn, which shows as one featureUsed signal
    // whose first argument is "burn".
    harness.tune->confirmBurn(true);
    QVERIFY(!harness.tune->burnRequested());
    QCOMPARE(features.size(), 1);
    QCOMPARE(features.at(0).at(0).toString(), QStringLiteral("burn"));
    // Declined: nothing.
    QCOMPARE(PluginTuneHarness::code(harness.call(session, 27)), int(VL_OK));
    // A no also clears the request, so a later request is possible again. The signal count stays
    // at 1, the burn from before.
    harness.tune->confirmBurn(false);
    QVERIFY(!harness.tune->burnRequested());
    QCOMPARE(features.size(), 1);
}

void PluginTuneAdapterTest::staleBurnConfirmationBurnsNothing_data()
{
    // Each row names something that happens between the request and the user's answer. The text is
    // also printed on failure.
    QTest::addColumn<QString>("change");
    QTest::newRow("session stopped") << "stopped";
    QTest::newRow("session deleted") << "deleted";
    QTest::newRow("tune changed") << "projectChanged";
    QTest::newRow("project context replaced") << "generation";
    QTest::newRow("connection changed") << "connection";
    QTest::newRow("now working offline") << "offline";
    QTest::newRow("confirmed twice") << "twice";
}

// A confirmation is bound to the circumstances of its request. After any of these changes the
// user's yes refers to something that no longer holds, so it must burn nothing and still leave no
// request waiting.
void PluginTuneAdapterTest::staleBurnConfirmationBurnsNothing()
{
    QFETCH(QString, change);
    PluginTuneHarness harness;
    QVERIFY(harness.openConnected());
    vl::plugins::PluginSession *session = harness.startSession(kAllTuneCaps);
    QSignalSpy features(&harness.app(), &AppController::featureUsed);
    QCOMPARE(PluginTuneHarness::code(harness.call(session, 27)), int(VL_OK));
    if (change == QLatin1String("stopped")) {
        session->setDetachedState(vl::plugins::PluginSession::Stopped);
    } else if (change == QLatin1String("deleted")) {
        // Removes the session itself, so the session pointer must not be used from here on. The
        // adapter, too, has to cope with a confirmation whose requester is gone.
        harness.sessions.clear();
    } else if (change == QLatin1String("projectChanged")) {
        emit harness.app().projectChanged();
    } else if (change == QLatin1String("generation")) {
        harness.host.setProject(QStringLiteral("other"), QStringLiteral("Other"), {}, QString());
    } else if (change == QLatin1String("connection")) {
        // Just the signal is sent; the simulated connection stays up. A burn that failed to start
        // for lack of a connection would prove nothing here.
        emit harness.app().connectionChanged();
    } else if (change == QLatin1String("offline")) {
        // A burn confirmed while the tune is not editable is not started.
        harness.app().setWorkOffline(true);
    } else if (change == QLatin1String("twice")) {
        // In this row the first confirmation is a valid one and burns once. The spy is then
        // cleared, so the shared checks below count the second confirmation alone.
        harness.tune->confirmBurn(true);
        QCOMPARE(features.size(), 1);
        features.clear();
    }
    // The late yes, the same for all rows.
    harness.tune->confirmBurn(true);
    QVERIFY(!harness.tune->burnRequested());
    QVERIFY2(features.isEmpty(), qPrintable(change));
}

// A commit on the simulated ECU: the writes leave as chunk writes, the
// read-back follows and the status flags show 512.
void PluginTuneAdapterTest::commitReachesTheEcuAndVerifies()
{
    // Locals are destroyed in reverse order, so the mirror and the recorder, declared first,
    // outlive the harness they are installed into.
    EcuPageMirror ecu;
    FieldWriteRecorder recorder;
    PluginTuneHarness harness;
    QVERIFY(harness.openConnected());
    // The mirror starts from the project's own image of page 2, the page that the veTable write
    // changes. From then on it differs from the project until the write has arrived.
    ecu.install(harness.app().commsController(), 2, harness.project().pageImages().value(2));
    recorder.install(harness.project());
    vl::plugins::PluginSession *session = harness.startSession(kAllTuneCaps);
    const QJsonObject proposal =
        harness.propose(session, QStringLiteral("VE"), {harness.write(QStringLiteral("veTable"), 17, 91)});
    const QJsonObject commit = harness.call(session, 23, {{QStringLiteral("handle"), handleOf(proposal)}});
    QCOMPARE(PluginTuneHarness::code(commit), int(VL_OK));
    // The mask picks the three verification flags. Right after the commit just 32 is set, for a
    // check still pending; 512 for a match and 1024 for a failure have to be clear.
    QCOMPARE(PluginTuneHarness::flags(commit) & (32u | 512u | 1024u), 32u);
    // The commit goes through the project as one write under the name "Plugin edit", not under the
    // name of the field.
    QCOMPARE(recorder.writes.size(), 1);
    QCOMPARE(recorder.writes.at(0).field, QStringLiteral("Plugin edit"));
    // The transfer runs outside this thread, so the comparison is repeated, with events processed
    // in between, until the pages agree or the time is up.
    QTRY_COMPARE_WITH_TIMEOUT(ecu.current(), harness.project().pageImages().value(2), kSessionTimeoutMs);
    // Each try sends a new status request, because the flags are a snapshot in a reply and do not
    // change afterwards.
    QTRY_COMPARE_WITH_TIMEOUT(PluginTuneHarness::flags(harness.call(session, 26)) & (32u | 512u | 1024u), 512u,
                              kSessionTimeoutMs);
    QCOMPARE(harness.call(session, 26).value(QLatin1String("text")).toString(), QStringLiteral("ECU RAM readback matches"));
    QVERIFY(PluginTuneHarness::flags(harness.call(session, 26)) & 2048u);
    // Any later tune change shows the verification as pending again.
    emit harness.app().projectChanged();
    // Back from 512 to 32: a match holds for the tune it was made with, and one signal is enough
    // to void it, even though no value changed.
    QCOMPARE(PluginTuneHarness::flags(harness.call(session, 26)) & (32u | 512u | 1024u), 32u);
}

// The counterpart to the test above: the same write to veTable, but the ECU's page differs
// elsewhere. The read-back has to notice this, so it cannot compare just the bytes it has written.
void PluginTuneAdapterTest::tamperedPageFailsTheReadback()
{
    PluginTuneHarness harness;
    QVERIFY(harness.openConnected());
    CommsController *comms = harness.app().commsController();
    // The ECU's copy of a byte the change does not touch drifts away.
    QMetaObject::invokeMethod(
        comms,
        [comms] {
            // Runs in the thread of the comms controller, which works with the simulated ECU. The
            // blocking connection makes the test wait until the byte is changed, so the commit
            // below cannot overtake it.
            vl::comms::SimEcuConnection *sim = comms->simulatedEcu();
            QVERIFY(sim);
            QByteArray &page = sim->pages[2];
            // An XOR with a value other than zero always changes the byte, whatever it held, so
            // the page is certain to differ. The page is taken by reference; on a copy the change
            // would be lost.
            page[319] = char(page[319] ^ 0x5a);
        },
        Qt::BlockingQueuedConnection);
    vl::plugins::PluginSession *session = harness.startSession(kAllTuneCaps);
    const QJsonObject proposal =
        harness.propose(session, QStringLiteral("VE"), {harness.write(QStringLiteral("veTable"), 17, 91)});
    // The commit itself succeeds. The difference on the ECU is not known at this point and shows
    // up later in the status.
    QCOMPARE(PluginTuneHarness::code(harness.call(session, 23, {{QStringLiteral("handle"), handleOf(proposal)}})),
             int(VL_OK));
    // Waits for 1024 with 32 and 512 clear: the check is finished and has failed, and is not still
    // pending.
    QTRY_COMPARE_WITH_TIMEOUT(PluginTuneHarness::flags(harness.call(session, 26)) & (32u | 512u | 1024u), 1024u,
                              kSessionTimeoutMs);
    QCOMPARE(harness.call(session, 26).value(QLatin1String("text")).toString(),
             QStringLiteral("ECU RAM differs or read failed; use normal tune synchronization"));
}

// Creates the application object, which the signals, timers and waiting above need, and runs the
// slots. The moc file is included below because a class with Q_OBJECT is defined in this source
// file and not in a header.
QTEST_MAIN(PluginTuneAdapterTest)
#include "tst_plugintuneadapter.moc"
