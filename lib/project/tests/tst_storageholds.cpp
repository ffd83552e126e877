// A number the field's own limits let through, or that they give no number
// for, is still held by its storage: the range of its storage type after
// scale and translate, the width of its bits. Such a hold is told in the
// words of a limit's; rounding to the nearest step the field can hold is not
// a hold and is not told.

#include "ProjectFixture.h"

#include <QTest>


using namespace vl::project;

class StorageHoldsTest : public QObject
{
    Q_OBJECT

    ProjectFixture m_project;

    ProjectManager &manager() { return m_project.manager(); }
    void createProject() { m_project.create("Holds", "storage-holds.ini"); }

private slots:
    // One write through the road of every editor: the value and the bytes
    // stored, and what the write tells.
    void aHeldNumberIsTold_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("index");
        QTest::addColumn<double>("typed");
        QTest::addColumn<double>("stored");
        QTest::addColumn<int>("offset");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("note");
        QTest::newRow("byte inside its limit of 1000")
            << "wideByte" << 0 << 300.0 << 255.0 << 0 << QByteArray("ff")
            << "Wide byte: 300 is above its storage maximum 255; 255 kept.";
        QTest::newRow("byte past its limit of 1000")
            << "wideByte" << 0 << 2000.0 << 255.0 << 0 << QByteArray("ff")
            << "Wide byte: 2000 is above its storage maximum 255; 255 kept.";
        QTest::newRow("byte below its own minimum")
            << "wideByte" << 0 << -5.0 << 0.0 << 0 << QByteArray("00") << "Wide byte: -5 is below its minimum 0; 0 kept.";
        QTest::newRow("byte rounded to its last step")
            << "wideByte" << 0 << 254.6 << 255.0 << 0 << QByteArray("ff") << "";
        QTest::newRow("byte half a step past its last")
            << "wideByte" << 0 << 255.5 << 255.0 << 0 << QByteArray("ff")
            << "Wide byte: 255.5 is above its storage maximum 255; 255 kept.";
        QTest::newRow("steps of 2, at the limit half-way past the last")
            << "evenSteps" << 0 << 511.0 << 510.0 << 23 << QByteArray("ff")
            << "evenSteps: 511 is above its storage maximum 510; 510 kept.";
        QTest::newRow("steps of 2, rounded to even") << "evenSteps" << 0 << 509.0 << 508.0 << 23 << QByteArray("fe") << "";
        QTest::newRow("steps of 2, past the limit")
            << "evenSteps" << 0 << 600.0 << 510.0 << 23 << QByteArray("ff")
            << "evenSteps: 600 is above its storage maximum 510; 510 kept.";
        QTest::newRow("scaled and translated, above")
            << "scaledByte" << 0 << 200.0 << 117.5 << 1 << QByteArray("ff")
            << "scaledByte: 200 is above its storage maximum 117.5; 117.5 kept.";
        QTest::newRow("scaled and translated, below")
            << "scaledByte" << 0 << -50.0 << -10.0 << 1 << QByteArray("00")
            << "scaledByte: -50 is below its storage minimum -10.0; -10.0 kept.";
        QTest::newRow("scaled and translated, inside") << "scaledByte" << 0 << 40.0 << 40.0 << 1 << QByteArray("64") << "";
        QTest::newRow("signed word, above")
            << "wideWord" << 0 << 40000.0 << 32767.0 << 2 << QByteArray("ff7f")
            << "wideWord: 40000 is above its storage maximum 32767; 32767 kept.";
        QTest::newRow("signed word, below")
            << "wideWord" << 0 << -40000.0 << -32768.0 << 2 << QByteArray("0080")
            << "wideWord: -40000 is below its storage minimum -32768; -32768 kept.";
        QTest::newRow("three bits, above")
            << "threeBits" << 0 << 9.0 << 7.0 << 4 << QByteArray("1c")
            << "threeBits: 9 is above its storage maximum 7; 7 kept.";
        QTest::newRow("three bits, below")
            << "threeBits" << 0 << -3.0 << 0.0 << 4 << QByteArray("00")
            << "threeBits: -3 is below its storage minimum 0; 0 kept.";
        QTest::newRow("three bits, rounded") << "threeBits" << 0 << 6.6 << 7.0 << 4 << QByteArray("1c") << "";
        QTest::newRow("table cell")
            << "wideCells" << 2 << 300.0 << 255.0 << 7 << QByteArray("ff")
            << "Wide Cells, row 2 from the top, column 1 at cellBins 0 rpm, cellBins 0 rpm: 300 is above its storage "
               "maximum 255; 255 kept.";
        QTest::newRow("limit that gives no number")
            << "unknownLimit" << 0 << 300.0 << 255.0 << 9 << QByteArray("ff")
            << "unknownLimit: its maximum gives no number, so it holds nothing; 300 is above its storage maximum 255; "
               "255 kept.";
        QTest::newRow("negative scale, above")
            << "flipped" << 0 << 200.0 << 128.0 << 10 << QByteArray("80")
            << "flipped: 200 is above its storage maximum 128; 128 kept.";
        QTest::newRow("negative scale, below")
            << "flipped" << 0 << -200.0 << -127.0 << 10 << QByteArray("7f")
            << "flipped: -200 is below its storage minimum -127; -127 kept.";
        QTest::newRow("own limit inside the storage")
            << "tightByte" << 0 << 300.0 << 200.0 << 11 << QByteArray("c8")
            << "tightByte: 300 is above its maximum 200; 200 kept.";
        QTest::newRow("tenths rounded") << "tenths" << 0 << 12.34 << 12.3 << 12 << QByteArray("7b") << "";
        QTest::newRow("tenths rounded to the last step") << "tenths" << 0 << 25.54 << 25.5 << 12 << QByteArray("ff") << "";
        QTest::newRow("tenths past the last step")
            << "tenths" << 0 << 25.56 << 25.5 << 12 << QByteArray("ff")
            << "tenths: 25.56 is above its storage maximum 25.5; 25.5 kept.";
        QTest::newRow("single past the float range")
            << "single" << 0 << 1e39 << 0.0 << 13 << QByteArray("00000000")
            << "single: 1E+39 is above its storage maximum 3.4028234663852886E+38; 0 kept.";
    }

    void aHeldNumberIsTold()
    {
        QFETCH(QString, field);
        QFETCH(int, index);
        QFETCH(double, typed);
        QFETCH(double, stored);
        QFETCH(int, offset);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, note);
        createProject();
        manager().setValue("scaledByte", 0, 0); // off the byte it starts as
        m_project.writes.clear();
        manager().setValue(field, index, typed);
        QCOMPARE(manager().value(field, index), stored);
        QCOMPARE(manager().limitNote(), note);
        const QByteArray expected = QByteArray::fromHex(bytes);
        QCOMPARE(m_project.pageBytes(offset, int(expected.size())).toHex(), bytes);
        QCOMPARE(m_project.writes.size(), size_t(1));
        QCOMPARE(m_project.writes.front().offset, offset);
        QCOMPARE(m_project.writes.front().bytes.toHex(), bytes);
    }

    // A math operation on a selection, a paste: one edit group, told once
    // at its end.
    void aGroupTellsItsHolds_data()
    {
        QTest::addColumn<QList<double>>("typed");
        QTest::addColumn<QString>("note");
        QTest::newRow("one number in two cells")
            << QList<double>{300, 300, 10, 20} << "Wide Cells: 300 is above its storage maximum 255; 255 kept in 2 cells.";
        QTest::newRow("three numbers")
            << QList<double>{300, 400, 100, 500} << "Wide Cells: 3 values are above its storage maximum 255; 255 kept.";
        QTest::newRow("the own limit and the storage")
            << QList<double>{2000, 300, -4, 20}
            << "Wide Cells: -4 is below its minimum 0; 0 kept; 2 values are above its storage maximum 255; 255 kept.";
        QTest::newRow("none held") << QList<double>{255, 0, 254.6, 20} << "";
    }

    void aGroupTellsItsHolds()
    {
        QFETCH(QList<double>, typed);
        QFETCH(QString, note);
        createProject();
        manager().beginEditGroup();
        for (qsizetype i = 0; i < typed.size(); ++i)
            manager().setValue("wideCells", int(i), typed[i]);
        manager().endEditGroup();
        QCOMPARE(manager().limitNote(), note);
        for (qsizetype i = 0; i < typed.size(); ++i)
            QCOMPARE(manager().value("wideCells", int(i)), std::clamp(std::nearbyint(typed[i]), 0.0, 255.0));
    }

    // A group that held more fields than a status line can name (an import
    // of a file whose every number is past its storage) names the first
    // five in the order they were held and counts the rest; a field held
    // above and below tells both in one sentence.
    void aLongGroupNamesFiveFields()
    {
        createProject();
        manager().enforceLimits = false;
        manager().beginEditGroup();
        manager().setValue("wideByte", 0, 300);
        manager().setValue("wideCells", 0, 400);
        manager().setValue("wideCells", 1, -5);
        manager().setValue("tightByte", 0, 256);
        manager().setValue("wideByte", 0, 500);
        manager().setValue("flipped", 0, 500);
        manager().setValue("tenths", 0, 30);
        manager().setValue("evenSteps", 0, 600);
        manager().setValue("wideWord", 0, 40000);
        // A field counted and a field named, held again after others.
        manager().setValue("evenSteps", 0, 700);
        manager().setValue("wideCells", 2, 300);
        manager().endEditGroup();
        QCOMPARE(manager().limitNote(),
                 QStringLiteral("Wide byte: 2 values are above its storage maximum 255; 255 kept. "
                                "Wide Cells: 2 values are above its storage maximum 255; 255 kept; -5 is below its "
                                "storage minimum 0; 0 kept. "
                                "tightByte: 256 is above its storage maximum 255; 255 kept. "
                                "flipped: 500 is above its storage maximum 128; 128 kept. "
                                "tenths: 30 is above its storage maximum 25.5; 25.5 kept. "
                                "2 more field(s) held the same way."));
    }

    // With the field's limits off (a tune file written as it stands), the
    // storage still holds the number, and says so.
    void theStorageHoldsWithLimitsOff()
    {
        createProject();
        manager().enforceLimits = false;
        manager().setValue("tightByte", 0, 300);
        QCOMPARE(manager().value("tightByte", 0), 255.0);
        QCOMPARE(manager().limitNote(), QStringLiteral("tightByte: 300 is above its storage maximum 255; 255 kept."));
        manager().setValue("tightByte", 0, 220);
        QCOMPARE(manager().value("tightByte", 0), 220.0);
        QCOMPARE(manager().limitNote(), QString());
    }

    // A checked batch (a plug-in's edits) gives the stored number in its
    // rows, and once applied the manager tells the hold like any write.
    void aBatchTellsItsHolds()
    {
        createProject();
        std::vector<FieldEdit> rows;
        const QString refused = manager().applyFieldEdits({FieldEdit{"wideByte", 0, 0, 300}}, true, &rows, false);
        QCOMPARE(refused, QString());
        QCOMPARE(rows.size(), size_t(1));
        QCOMPARE(rows.front().value, 255.0);
        QCOMPARE(manager().value("wideByte", 0), 255.0);
        QCOMPARE(manager().limitNote(), QStringLiteral("Wide byte: 300 is above its storage maximum 255; 255 kept."));
        // A batch that is only tried tells nothing.
        manager().setValue("wideByte", 0, 10);
        QVERIFY(manager().applyFieldEdits({FieldEdit{"wideByte", 0, 10, 400}}, false, &rows, false).isEmpty());
        QCOMPARE(manager().limitNote(), QString());
    }
};

QTEST_APPLESS_MAIN(StorageHoldsTest)
#include "tst_storageholds.moc"
