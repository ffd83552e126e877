/*
 * Checks how ProjectManager turns numbers, texts and raw bytes into stored bytes, and which
 * callbacks follow. setValue quantizes the number, makes a burn due, then tells the tune change
 * and the bytes written; within an edit group those last two wait for endEditGroup, which joins
 * neighbouring writes. init makes a new project on the one shared manager, resets its flags and
 * empties the recorder, so the events begin with the test's own calls. Other tests cover refused
 * indexes and ranges, PC variables, labels, unit changes and a manager with no project.
 */
#include "project/ProjectManager.h"

#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <limits>
#include <memory>

using namespace vl::project;
using FieldWrite = ProjectManager::FieldWrite;

namespace {

// Records every callback of a manager in order.
struct Recorder {
    QStringList events;
    std::vector<FieldWrite> writes;

    // The lambdas keep a pointer to this recorder, so it must not move or go away while the
    // manager can still call them. Attaching again replaces the earlier callbacks.
    void attach(ProjectManager &manager)
    {
        manager.tuneModified = [this] { events << "tuneModified"; };
        manager.unitPreferenceChanged = [this] { events << "unitPreferenceChanged"; };
        manager.fieldWritten = [this](const FieldWrite &write) {
            events << "fieldWritten";
            writes.push_back(write);
        };
        manager.burnPendingChanged = [this](bool on) { events << QStringLiteral("burnPending %1").arg(on); };
        manager.powerCycleRequiredChanged = [this](bool on) { events << QStringLiteral("powerCycle %1").arg(on); };
    }
    // Empties the lists and leaves the callbacks attached, so a test can drop the events of its
    // first steps and go on recording.
    void clear()
    {
        events.clear();
        writes.clear();
    }
};

// The name must be one the loaded definition has, since the pointer found is followed without a
// test for null. The reference belongs to that definition and should not be kept past the next
// createProject.
const vl::ini::IniField &fieldNamed(ProjectManager &manager, const QString &name)
{
    return *manager.findField(name).field;
}

} // namespace

class FieldWritesTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir; // a new folder for every test
    // One manager serves all the tests, so flags and callbacks carry over from one to the next
    // unless init sets them again.
    ProjectManager m_manager;
    Recorder m_recorder;

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_manager.clock = [] { return QStringLiteral("2025-01-01T00:00:00.000Z"); };
        // quantize turns this off in some rows, so it is set again for each test.
        m_manager.enforceLimits = true;
        m_manager.createProject("Writes", VL_FIXTURE_DIR "/small-ecu.ini", m_dir->path(), IniSettings());
        // Both flags are told when they change. Lowered here, the next write can raise them and be
        // seen to do so.
        m_manager.clearBurnPending();
        m_manager.dismissPowerCycleWarning();
        // From the second test on, the callbacks are already attached and the calls above may have
        // been recorded, so the lists are emptied after them.
        m_recorder.clear();
        m_recorder.attach(m_manager);
    }

    void quantize_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<bool>("limits");
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("expected");
        // 12.34 is 123.4 steps of 0.1, which rounds to 123 and reads 12.3.
        QTest::newRow("U08 0.1 rounds") << "reqFuel" << true << 12.34 << 12.3;
        QTest::newRow("U08 clamps to limit") << "reqFuel" << true << 30.0 << 20.0;
        // Without the limits the storage still bounds the number: 255 steps of 0.1 are 25.5.
        QTest::newRow("U08 clamps to storage") << "reqFuel" << false << 30.0 << 25.5;
        // Halves go to the even neighbour, so 2.5 falls to 2 while 3.5 rises to 4.
        QTest::newRow("S16 tie to even down") << "trim" << true << 2.5 << 2.0;
        QTest::newRow("S16 tie to even up") << "trim" << true << 3.5 << 4.0;
        QTest::newRow("S16 storage floor") << "trim" << true << -40000.0 << -32768.0;
        QTest::newRow("F32 nearest single") << "flow" << true << 0.1 << 0.10000000149011612;
        // A number too large for a single becomes 0; it is not held to the largest single.
        QTest::newRow("F32 beyond single range") << "flow" << false << 1e300 << 0.0;
        // Bits 2 to 4 are three bits, which hold 0 to 7.
        QTest::newRow("bits 2..4 top") << "mode" << true << 9.0 << 7.0;
        QTest::newRow("bits negative") << "mode" << true << -3.0 << 0.0;
        // The top is the largest signed 32-bit number, although 32 bits unsigned would reach
        // 4294967295.
        QTest::newRow("bits 0..31 top") << "wide" << true << 1e12 << 2147483647.0;
        QTest::newRow("NaN") << "trim" << true << std::numeric_limits<double>::quiet_NaN() << 0.0;
        // Infinity is not clamped to the top of the storage as a large finite number would be;
        // like NaN it gives 0.
        QTest::newRow("infinity") << "trim" << true << std::numeric_limits<double>::infinity() << 0.0;
    }

    void quantize()
    {
        QFETCH(QString, field);
        QFETCH(bool, limits);
        QFETCH(double, value);
        m_manager.enforceLimits = limits;
        QTEST(m_manager.quantize(fieldNamed(m_manager, field), value), "expected");
    }

    void singleWriteReportsBytes()
    {
        m_manager.setValue("reqFuel", 0, 12.34);
        QCOMPARE(m_manager.value("reqFuel", 0), 12.3);
        // The order is part of what is checked: the burn flag comes before the tune change, and
        // the power cycle notice after the bytes are told.
        QCOMPARE(m_recorder.events, QStringList({"burnPending 1", "tuneModified", "fieldWritten", "powerCycle 1"}));
        // The write carries page 0, while the raw byte calls below refuse page 0 as no tune page,
        // so the two count pages differently.
        QCOMPARE(m_recorder.writes[0].page, 0);
        QCOMPARE(m_recorder.writes[0].offset, 2);
        QCOMPARE(m_recorder.writes[0].bytes, QByteArray(1, char(123)));
        QCOMPARE(m_recorder.writes[0].field, QString("reqFuel"));
    }

    // A PC variable holding a number its storage type could not hold (a
    // U08 load maximum of 511): given back, it keeps that number and tells
    // no hold; another number is not held to the storage either, since a
    // PC variable has no bytes in the ECU.
    void pcVariableGivenBackKeepsItsNumber()
    {
        QTemporaryDir dir;
        ProjectManager manager;
        manager.createProject("Pc", VL_FIXTURE_DIR "/pc-variable-beyond-storage.ini", dir.path(), IniSettings());
        // The 511 is there as soon as the project is created, before any set.
        QCOMPARE(manager.value("loadMax", 0), 511.0);
        manager.setValue("loadMax", 0, 511);
        QCOMPARE(manager.value("loadMax", 0), 511.0);
        QCOMPARE(manager.limitNote(), QString());
        manager.setValue("loadMax", 0, 400);
        QCOMPARE(manager.value("loadMax", 0), 400.0);
        QCOMPARE(manager.limitNote(), QString());
    }

    // A PC variable has no bytes: nothing goes to the ECU and no burn falls
    // due, but the change is told, so that what reads it follows.
    void pcVariableWriteIsToldWithoutBytes()
    {
        QTemporaryDir dir;
        ProjectManager manager;
        manager.createProject("Pc", VL_FIXTURE_DIR "/pc-variable-defaults.ini", dir.path(), IniSettings());
        // Attached after createProject, so the events hold the one set that follows and nothing of
        // the project's creation.
        Recorder recorder;
        recorder.attach(manager);
        manager.setValue("rpmhigh", 0, 7000);
        QCOMPARE(manager.value("rpmhigh", 0), 7000.0);
        QCOMPARE(recorder.events, QStringList({"tuneModified"}));
        QVERIFY(!manager.isBurnPending());
    }

    void editGroupMergesWrites()
    {
        m_manager.beginEditGroup();
        m_manager.setValue("ve", 0, 1);
        m_manager.setValue("ve", 1, 2);
        m_manager.setValue("ve", 2, 0x0304);
        m_manager.setValue("ve", 10, 5);
        // The burn flag is told at once by the first set and not repeated by the other three; the
        // rest waits for the end of the group.
        QCOMPARE(m_recorder.events, QStringList({"burnPending 1"}));
        m_manager.endEditGroup();
        QCOMPARE(m_recorder.events, QStringList({"burnPending 1", "tuneModified", "fieldWritten", "fieldWritten"}));
        QCOMPARE(m_recorder.writes[0].page, 2);
        QCOMPARE(m_recorder.writes[0].offset, 100);
        // Each element takes two bytes, low byte first: 1 is 0100, 2 is 0200 and 0x0304 is 0403.
        // They lie side by side, so one write carries all six bytes.
        QCOMPARE(m_recorder.writes[0].bytes, QByteArray::fromHex("010002000403"));
        // The joined write names its field once for each write that went into it.
        QCOMPARE(m_recorder.writes[0].field, QString("ve+ve+ve"));
        // Element 10 lies at 100 + 10 × 2 = 120. Elements 3 to 9 were not set, so the gap keeps
        // this write apart.
        QCOMPARE(m_recorder.writes[1].offset, 120);
        QCOMPARE(m_recorder.writes[1].bytes, QByteArray::fromHex("0500"));
        QCOMPARE(m_recorder.writes[1].field, QString("ve"));
    }

    void emptyEditGroupIsSilent()
    {
        m_manager.beginEditGroup();
        m_manager.endEditGroup();
        QVERIFY(m_recorder.events.isEmpty());
    }

    void outOfRangeIndexIsRefused_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("index");
        QTest::newRow("array count") << "ve" << 12;
        QTest::newRow("array negative") << "ve" << -1;
        QTest::newRow("scalar index 1") << "limit" << 1;
        QTest::newRow("bits index 2") << "mode" << 2;
    }

    void outOfRangeIndexIsRefused()
    {
        QFETCH(QString, field);
        QFETCH(int, index);
        const auto before = m_manager.tune->fields;
        // setValue returns nothing, so a refused index shows in the silent callbacks and the
        // unchanged fields.
        m_manager.setValue(field, index, 7);
        QVERIFY(m_recorder.events.isEmpty());
        QVERIFY(m_manager.tune->fields == before);
    }

    void powerCycleMatchesAnyCase()
    {
        m_manager.setValue("REQFUEL", 0, 5);
        QVERIFY(m_manager.isPowerCycleRequired());
        QVERIFY(m_recorder.events.contains("powerCycle 1"));
        m_recorder.clear();
        m_manager.setValue("reqFuel", 0, 6);
        // The warning is already up from the first write, so a second one does not tell it again.
        QVERIFY(!m_recorder.events.contains("powerCycle 1"));
        m_manager.dismissPowerCycleWarning();
        QVERIFY(m_recorder.events.contains("powerCycle 0"));
    }

    void unitPreferenceKeepsBytes()
    {
        m_manager.setValue("coolant", 0, 100); // scale 2 while the preference is off: raw 50
        const QByteArray before = m_manager.pageImages()[1].mid(14, 1);
        QCOMPARE(before, QByteArray(1, char(50)));
        m_recorder.clear();
        m_manager.setValue("useMetricOnInterface", 0, 1);
        // 100 at scale 2 is raw 50. With the preference on the scale is 1, so the same byte now
        // reads 50: the reading changes and the byte must not.
        QCOMPARE(m_manager.pageImages()[1].mid(14, 1), before);
        QCOMPARE(m_manager.value("coolant", 0), 50.0);
        QCOMPARE(m_recorder.events.last(), QString("unitPreferenceChanged"));

        m_recorder.clear();
        m_manager.beginEditGroup();
        m_manager.setValue("useMetricOnInterface", 0, 0);
        m_manager.endEditGroup();
        // Switched back off inside a group, the preference is not told through this callback, not
        // even when the group ends.
        QVERIFY(!m_recorder.events.contains("unitPreferenceChanged"));
    }

    void textWrites()
    {
        // Spaces around the text and its case are ignored, and the label kept is the option's own
        // spelling, ON.
        m_manager.setValueText("mode", " on ", 0);
        QCOMPARE(m_manager.value("mode", 0), 1.0);
        QCOMPARE(*m_manager.tune->fields.find("mode")->enumValue, QString("ON"));
        try {
            m_manager.setValueText("mode", "maybe", 0);
            QFAIL("no exception");
        } catch (const std::runtime_error &error) {
            QCOMPARE(QString::fromUtf8(error.what()), QString("'maybe' is not an option of mode"));
        }

        // The mode write left a burn pending. Without this the label write would not tell
        // burnPending 1 again.
        m_manager.clearBurnPending();
        m_recorder.clear();
        m_manager.setValueText("label", "abc", 0);
        QCOMPARE(*m_manager.tune->fields.find("label")->stringValue, QString("abc"));
        // A text write is an ECU write too: a burn becomes due.
        QCOMPARE(m_recorder.events, QStringList({"burnPending 1", "tuneModified", "fieldWritten"}));
        QCOMPARE(m_recorder.writes[0].page, 2);
        QCOMPARE(m_recorder.writes[0].offset, 200);
        QCOMPARE(m_recorder.writes[0].bytes.left(3), QByteArray("abc"));
    }

    // A bits field's label is always the one of the number it now holds:
    // a number no option names leaves it without one, not with the last.
    void bitsLabelFollowsTheNumber_data()
    {
        QTest::addColumn<QList<double>>("numbers");
        QTest::addColumn<QString>("label");
        QTest::newRow("named") << QList<double>{2} << QString("Auto");
        QTest::newRow("named, then unnamed") << QList<double>{2, 5} << QString();
        QTest::newRow("unnamed, then named") << QList<double>{5, 1} << QString("ON");
        QTest::newRow("unnamed, then unnamed") << QList<double>{6, 7} << QString();
    }

    void bitsLabelFollowsTheNumber()
    {
        QFETCH(QList<double>, numbers);
        QFETCH(QString, label);
        // A number no option names only as an Undo gives it back, as the
        // ECU may hold it: a step is refused one (tst_bitsoptions).
        const vl::project::ProjectManager::Restoring restoring(m_manager);
        for (const double number : numbers)
            m_manager.setValue("mode", 0, number);
        QCOMPARE(m_manager.value("mode", 0), numbers.constLast());
        const vl::tune::TuneValue *entry = m_manager.tune->fields.find("mode");
        QVERIFY(entry);
        // An entry without a label becomes a null string here, which is what the rows ending on an
        // unnamed number expect.
        QCOMPARE(entry->enumValue.value_or(QString()), label);
    }

    void rawByteMessages_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("offset");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");
        QTest::newRow("page 0") << 0 << 0 << QByteArray(1, 'x') << "Page 0 is not a tune page.";
        QTest::newRow("page 9") << 9 << 0 << QByteArray(1, 'x') << "Page 9 is not a tune page.";
        // Four bytes from 254 end at 257, which is 0x101, while the page ends at 0xFF.
        QTest::newRow("past end") << 3 << 254 << QByteArray(4, 'x') << "Bytes 0xFE to 0x101 are outside page 3 (256 bytes).";
        QTest::newRow("empty") << 3 << 0 << QByteArray() << "Bytes 0x0 to 0x0 are outside page 3 (256 bytes).";
        // The start of -2 is shown as 0x0: the message does not print numbers below zero, and the
        // empty row shows its end in the same way.
        QTest::newRow("negative") << 3 << -2 << QByteArray(1, 'x') << "Bytes 0x0 to 0x0 are outside page 3 (256 bytes).";
    }

    void rawByteMessages()
    {
        QFETCH(int, page);
        QFETCH(int, offset);
        QFETCH(QByteArray, bytes);
        QTEST(m_manager.previewRawBytes(page, offset, bytes, nullptr), "message");
        QTEST(m_manager.overwriteRawBytes(page, offset, bytes, nullptr), "message");
        QVERIFY(m_recorder.events.isEmpty());
        ProjectManager empty;
        // Rows with a bad page give this text too, so a missing tune is reported before the page
        // is looked at.
        QCOMPARE(empty.previewRawBytes(page, offset, bytes, nullptr), QString("No tune is open."));
    }

    void rawOverwrite()
    {
        std::vector<RawByteChange> changes;
        QCOMPARE(m_manager.previewRawBytes(1, 0, QByteArray::fromHex("0a14"), &changes), QString());
        // One change for each field the bytes touch: 0a is limit at 10, and 14 is 20 raw steps of
        // half.
        QCOMPARE(changes.size(), size_t(2));
        QCOMPARE(changes[0].field, QString("limit"));
        QCOMPARE(*changes[0].after.scalarValue, 10.0);
        QCOMPARE(*changes[1].after.scalarValue, 10.0); // half: 20 × 0.5
        QCOMPARE(m_manager.value("limit", 0), 0.0);     // a preview changes nothing

        QByteArray written;
        QCOMPARE(m_manager.overwriteRawBytes(1, 0, QByteArray::fromHex("0a14"), &written), QString());
        QCOMPARE(written, QByteArray::fromHex("0a14"));
        QCOMPARE(m_manager.value("half", 0), 10.0);
        QCOMPARE(m_recorder.events, QStringList({"burnPending 1", "tuneModified", "fieldWritten"}));
        // One write covers both bytes and carries the name of the first field alone, unlike the
        // joined names of an edit group.
        QCOMPARE(m_recorder.writes[0].field, QString("limit"));
    }

    void rawOverwriteOfGap()
    {
        QByteArray written;
        QCOMPARE(m_manager.overwriteRawBytes(2, 1, QByteArray::fromHex("ffff"), &written), QString());
        // Held as written, and sent like any other raw write.
        QCOMPARE(written.toHex(), QByteArrayLiteral("ffff"));
        // The events are looked for without regard to their order or number.
        QVERIFY(m_recorder.events.contains("tuneModified"));
        QVERIFY(m_recorder.events.contains("fieldWritten"));
    }

    void mergeRanges()
    {
        std::vector<FieldWrite> writes = {{1, 10, QByteArray(2, 0), "b"}, {1, 4, QByteArray(4, 0), "a"},
                                          {0, 50, QByteArray(1, 0), "z"}, {1, 8, QByteArray(1, 0), "c"},
                                          {1, 12, QByteArray(1, 0), "d"}};
        // Sorted by page and offset, a covers 4 to 7 and c is 8, so they join into 5 bytes; 9 is
        // missing, and b at 10 to 11 joins d at 12 into 3. z is on another page and comes first.
        // Names follow the offsets, not the order given.
        const auto merged = ProjectManager::mergeWriteRanges(std::move(writes));
        QCOMPARE(merged.size(), size_t(3));
        QCOMPARE(merged[0].field, QString("z"));
        QCOMPARE(merged[1].field, QString("a+c"));
        QCOMPARE(merged[1].bytes.size(), 5);
        QCOMPARE(merged[2].field, QString("b+d"));
        QCOMPARE(merged[2].offset, 10);
        QCOMPARE(merged[2].bytes.size(), 3);
    }

    void readsWithoutProject()
    {
        // With no project, reads return zero, an empty text or the text as given, so callers need
        // not ask first whether one is open.
        ProjectManager empty;
        QCOMPARE(empty.value("limit", 0), 0.0);
        QCOMPARE(empty.valueText("limit", 0), QString());
        QCOMPARE(empty.evaluateText("{x}"), QString("{x}"));
        QVERIFY(empty.pageImages().isEmpty());
        empty.setValue("limit", 0, 3); // nothing happens
    }
};

QTEST_GUILESS_MAIN(FieldWritesTest)
#include "tst_fieldwrites.moc"
