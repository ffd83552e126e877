/*
 * Drives ProjectManager::applyFieldEdits, which takes a batch of edits, each with the number
 * expected in an element and the one to put there, and returns an empty text or the reason for a
 * refusal. The arguments after the edits say whether to commit, where the results go and whether
 * numbers outside the limits may pass. init opens a new project with no burn pending and then
 * attaches a Recorder, so events hold what the test itself caused. Refused batches must leave
 * values, results and callbacks untouched; committed ones are checked down to the bytes sent and
 * the marks a burn clears.
 */
#include "project/ProjectManager.h"

#include <QTemporaryDir>
#include <QTest>

#include <limits>

using namespace vl::project;

namespace {

struct Recorder {
    QStringList events;
    std::vector<ProjectManager::FieldWrite> writes;

    // The callbacks hold a pointer to this recorder, so it must stay at its address while the
    // manager may call them. Assigning a new Recorder to the same member, as init does, keeps that
    // address.
    void attach(ProjectManager &manager)
    {
        manager.tuneModified = [this] { events << "tuneModified"; };
        manager.unitPreferenceChanged = [this] { events << "unitPreferenceChanged"; };
        manager.burnPendingChanged = [this](bool on) { events << QStringLiteral("burnPending %1").arg(on); };
        manager.fieldWritten = [this](const ProjectManager::FieldWrite &write) {
            events << "fieldWritten";
            writes.push_back(write);
        };
    }
};

} // namespace

class FieldEditsTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir; // a new folder for every test
    std::unique_ptr<ProjectManager> m_manager;
    Recorder m_recorder;

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_manager = std::make_unique<ProjectManager>();
        m_manager->clock = [] { return QStringLiteral("2025-01-01T00:00:00.000Z"); };
        m_manager->createProject("Batch", VL_FIXTURE_DIR "/overlapping-storage.ini", m_dir->path(), IniSettings());
        // Turned on before the recorder is attached. The event lists below still hold
        // unitPreferenceChanged, though their batches do not touch this field.
        m_manager->setValue("useMetricOnInterface", 0, 1);
        // The set above made a burn due. With the flag cleared, the batch under test can raise it
        // again and burnPending 1 is told.
        m_manager->clearBurnPending();
        m_recorder = Recorder();
        m_recorder.attach(*m_manager);
    }

    void refusals_data()
    {
        const double nan = std::numeric_limits<double>::quiet_NaN();
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("index");
        QTest::addColumn<double>("expected");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("message");
        QTest::newRow("unknown") << "nosuch" << 0 << 0.0 << 1.0 << "Unknown or read-only field";
        QTest::newRow("string") << "label" << 0 << 0.0 << 1.0 << "Unknown or read-only field";
        QTest::newRow("scalar index 1") << "limit" << 1 << 0.0 << 1.0 << "Invalid element";
        QTest::newRow("array index -1") << "ve" << -1 << 0.0 << 1.0 << "Invalid element";
        QTest::newRow("array index past end") << "ve" << 12 << 0.0 << 1.0 << "Invalid element";
        QTest::newRow("NaN expected") << "limit" << 0 << nan << 1.0 << "Non-finite value";
        QTest::newRow("infinite value") << "limit" << 0 << 0.0 << std::numeric_limits<double>::infinity() << "Non-finite value";
        // limit holds 0 and this is the smallest double above 0, so the expected number is
        // compared exactly, without a tolerance.
        QTest::newRow("last bit off") << "limit" << 0 << 4.9406564584124654e-324 << 1.0 << "Expected value conflict";
        QTest::newRow("above limit") << "reqFuel" << 0 << 0.0 << 21.0 << "Outside field bounds";
        QTest::newRow("below limit") << "trim" << 0 << 0.0 << -40001.0 << "Outside field bounds";
    }

    void refusals()
    {
        QFETCH(QString, field);
        QFETCH(int, index);
        QFETCH(double, expected);
        QFETCH(double, value);
        const auto before = m_manager->tune->fields;
        // A row put in beforehand shows whether a refused batch touches the caller's results.
        std::vector<FieldEdit> results = {{"untouched", 0, 0, 0}};
        QTEST(m_manager->applyFieldEdits({{field, index, expected, value}}, true, &results, false), "message");
        QVERIFY(m_manager->tune->fields == before);
        QCOMPARE(results.size(), size_t(1));
        QVERIFY(m_recorder.events.isEmpty());
        QVERIFY(!m_manager->isBurnPending());
    }

    // An empty message means the edit is taken. A locked table refuses its axis as well as its
    // values, while a read-only axis does not close the values beside it.
    void tableAndCurveLocks_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("message");
        QTest::newRow("read-only table axis") << "rpmBins" << "Read-only table field";
        QTest::newRow("read-only table axis, other case") << "RPMBINS" << "Read-only table field";
        QTest::newRow("table axis not read-only") << "mapBins" << "";
        QTest::newRow("values of an open table") << "veTable" << "";
        QTest::newRow("values of a locked table") << "ignTable" << "Read-only table field";
        QTest::newRow("values of a locked table, other case") << "IgnTable" << "Read-only table field";
        QTest::newRow("axis of a locked table") << "ignMap" << "Read-only table field";
        QTest::newRow("read-only curve axis") << "wueBins" << "Read-only curve axis";
        QTest::newRow("read-only curve axis, other case") << "wuebins" << "Read-only curve axis";
        QTest::newRow("curve values") << "wueRates" << "";
        QTest::newRow("curve axis not read-only") << "iatBins" << "";
    }

    void tableAndCurveLocks()
    {
        QFETCH(QString, field);
        QTemporaryDir dir;
        ProjectManager manager;
        manager.clock = [] { return QStringLiteral("2025-01-01T00:00:00.000Z"); };
        manager.createProject("Locks", VL_FIXTURE_DIR "/locked-tables.ini", dir.path(), IniSettings());
        QTEST(manager.applyFieldEdits({{field, 1, 0, 3}}, true, nullptr, false), "message");
    }

    void batchSizes()
    {
        QCOMPARE(m_manager->applyFieldEdits({}, true, nullptr, false), QString("Expected 1..4096 edits"));
        // The field does not exist, yet the size is what gets reported: the count is checked
        // before the names are looked up.
        const std::vector<FieldEdit> many(4097, FieldEdit{"nosuch", 0, 0, 0});
        QCOMPARE(m_manager->applyFieldEdits(many, true, nullptr, false), QString("Expected 1..4096 edits"));
        // An open edit group blocks a batch that would otherwise pass, with the same text a
        // manager without a project gives.
        m_manager->beginEditGroup();
        QCOMPARE(m_manager->applyFieldEdits({{"limit", 0, 0, 1}}, true, nullptr, false),
                 QString("Project unavailable or edit in progress"));
        m_manager->endEditGroup();
        ProjectManager empty;
        QCOMPARE(empty.applyFieldEdits({{"limit", 0, 0, 1}}, true, nullptr, false),
                 QString("Project unavailable or edit in progress"));
    }

    void duplicates()
    {
        QCOMPARE(m_manager->applyFieldEdits({{"ve", 2, 0, 1}, {"ve", 2, 0, 2}}, false, nullptr, false),
                 QString("Duplicate element"));
        // Names that differ in case pass the duplicate test; the element then
        // does not hold the first value.
        QCOMPARE(m_manager->applyFieldEdits({{"ve", 2, 0, 1}, {"VE", 2, 0, 2}}, false, nullptr, false),
                 QString("Batch changes scaling or overlapping storage; split and refresh"));
    }

    void roundTripFailures()
    {
        // shared is written after gap2 and overlaps it. Its bytes are 02 and 03, so gap2 no longer
        // reads back the 1 it was given, and the whole batch is refused.
        QCOMPARE(m_manager->applyFieldEdits({{"gap2", 0, 0, 1}, {"shared", 0, 0, 0x0203}}, true, nullptr, false),
                 QString("Batch changes scaling or overlapping storage; split and refresh"));
        QCOMPARE(m_manager->value("gap2", 0), 0.0);
        QVERIFY(m_recorder.events.isEmpty());
    }

    void outOfBoundsAllowed()
    {
        std::vector<FieldEdit> results;
        // 22.04 is nearest to 220 steps of 0.1. With the last argument false, 21 is already
        // refused in this field.
        QCOMPARE(m_manager->applyFieldEdits({{"reqFuel", 0, 0, 22.04}}, true, &results, true), QString());
        QCOMPARE(results[0].value, 22.0); // quantized, not clamped
        QCOMPARE(m_manager->value("reqFuel", 0), 22.0);
    }

    void validationOnlyChangesNothing()
    {
        const auto before = m_manager->tune->fields;
        QCOMPARE(m_manager->applyFieldEdits({{"limit", 0, 0, 9}}, false, nullptr, false), QString());
        QVERIFY(m_manager->tune->fields == before);
        QVERIFY(m_recorder.events.isEmpty());
    }

    void committedBatchReportsChangedRuns()
    {
        std::vector<FieldEdit> results;
        const QString error = m_manager->applyFieldEdits(
            {{"limit", 0, 0, 5}, {"half", 0, 0, 2.5}, {"reqFuel", 0, 0, 1.26}, {"trim", 0, 0, 300}}, true, &results,
            false);
        QCOMPARE(error, QString());
        QCOMPARE(results.size(), size_t(4));
        // expected is the number held before and value the one now stored, so 1.26 comes back as
        // 1.3, which is 13 steps of 0.1.
        QCOMPARE(results[2], (FieldEdit{"reqFuel", 0, 0, 1.3}));
        // fieldWritten comes once for each run of changed bytes, not for each of the four edits,
        // and after the other callbacks.
        QCOMPARE(m_recorder.events,
                 QStringList({"burnPending 1", "tuneModified", "unitPreferenceChanged", "fieldWritten", "fieldWritten"}));
        QCOMPARE(m_recorder.writes[0].offset, 0);
        // limit 5 is 05, half 2.5 in steps of 0.5 is 05, and reqFuel 1.3 is 0d, side by side at
        // offsets 0 to 2. Offset 3 does not change, so trim starts a second run.
        QCOMPARE(m_recorder.writes[0].bytes, QByteArray::fromHex("05050d"));
        QCOMPARE(m_recorder.writes[0].field, QString("Plugin edit"));
        QCOMPARE(m_recorder.writes[1].offset, 4);
        // 300 is 0x012c, stored low byte first.
        QCOMPARE(m_recorder.writes[1].bytes, QByteArray::fromHex("2c01"));
        QCOMPARE(m_manager->value("trim", 0), 300.0);

        // The recorded inverse restores the tune.
        std::vector<FieldEdit> inverse;
        // value and expected change places. Since expected is compared exactly, it has to be the
        // stored 1.3; the 1.26 first asked for would be a conflict.
        for (const FieldEdit &row : results)
            inverse.push_back({row.field, row.index, row.value, row.expected});
        QCOMPARE(m_manager->applyFieldEdits(inverse, true, nullptr, true), QString());
        QCOMPARE(m_manager->value("limit", 0), 0.0);
    }

    void unchangedValueStillNotifies()
    {
        // 0 over 0 changes no byte, so no fieldWritten follows, but the committed batch still
        // makes a burn due.
        QCOMPARE(m_manager->applyFieldEdits({{"limit", 0, 0, 0}}, true, nullptr, false), QString());
        QCOMPARE(m_recorder.events, QStringList({"burnPending 1", "tuneModified", "unitPreferenceChanged"}));
    }

    // A batch that changes an element the ECU took into its working memory
    // and has not burned: a burn acknowledged before its bytes are taken
    // again burns what was sent, so the choice stays, for the next burn.
    // A batch that leaves it as sent changes nothing of that.
    void batchOverSentElement_data()
    {
        QTest::addColumn<double>("batch");
        QTest::addColumn<bool>("chosenAfterBurn");
        QTest::newRow("changed") << 6.0 << true;
        QTest::newRow("as sent") << 5.0 << false;
    }
    void batchOverSentElement()
    {
        QFETCH(double, batch);
        m_manager->setValue("limit", 0, 5);
        const int page = m_manager->findField("limit").page;
        // limit is the single byte at offset 0 of its page. Handing that byte back as what the ECU
        // holds marks the element as sent.
        m_manager->holdEcuBytes(page, 0, m_manager->pageImages().value(page).left(1));
        QVERIFY(m_manager->tune->chosen.isSent(QStringLiteral("limit"), 0));
        QCOMPARE(m_manager->applyFieldEdits({{"limit", 0, 5, batch}}, true, nullptr, false), QString());
        QVERIFY(m_manager->tune->chosen.isSent(QStringLiteral("limit"), 0));
        m_manager->ecuBurned();
        // The burn stored the 5 that was sent. After a batch of 6 the tune differs from it and the
        // element stays chosen; after a batch of 5 they agree and the choice ends.
        QTEST(m_manager->tune->chosen.isChosen(QStringLiteral("limit"), 0), "chosenAfterBurn");
        QVERIFY(!m_manager->holdsSentNotBurned());
    }
};

QTEST_GUILESS_MAIN(FieldEditsTest)
#include "tst_fieldedits.moc"
