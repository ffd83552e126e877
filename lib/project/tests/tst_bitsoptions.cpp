// A bits field holds only its options: every write that would leave it
// another number is refused with the options named, before anything
// changes; a number the element holds already, or an Undo gives back, is
// left as it is.

#include "ProjectFixture.h"

#include "project/BitsOptions.h"

#include <QTest>

class BitsOptionsTest : public QObject
{
    Q_OBJECT

    ProjectFixture m_project;

    vl::project::ProjectManager &manager() { return m_project.manager(); }

    // The ECU's page with the byte at `offset` read into the project.
    void readEcuByte(int offset, char byte)
    {
        QByteArray page = manager().pageImages().value(1);
        page[offset] = byte;
        const vl::tune::Tune read = manager().codec.decodePages({{1, page}}, *manager().definition);
        manager().takeEcuValues(vl::tune::PageImages{{1, page}}, read.fields);
        manager().notifyTuneChanged();
    }

private slots:
    void init() { m_project.create(QStringLiteral("Bits"), QStringLiteral("bits-options.ini")); }

    void onlyTheOptionsAreHeld_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("stored"); // -1: refused
        QTest::newRow("an option") << "algorithm" << 3.0 << 3;
        QTest::newRow("a number rounded to an option") << "algorithm" << 1.4 << 1;
        QTest::newRow("a number its bits hold, no option") << "algorithm" << 5.0 << -1;
        QTest::newRow("past the options, rounded") << "algorithm" << 6.6 << -1;
        QTest::newRow("past its bits, held to one") << "algorithm" << 12.0 << -1;
        QTest::newRow("an INVALID label") << "sensor" << 1.0 << -1;
        QTest::newRow("past its bits, held to an option") << "sensor" << 9.0 << 3;
        QTest::newRow("no options") << "flags" << 13.0 << 13;
    }

    void onlyTheOptionsAreHeld()
    {
        QFETCH(QString, field);
        QFETCH(double, value);
        QFETCH(int, stored);
        const QByteArray before = manager().pageImages().value(1);
        const QHash<QString, QSet<qint32>> chosen = manager().tune->chosen.table();
        m_project.writes.clear();
        if (stored >= 0) {
            manager().setValue(field, 0, value);
            QCOMPARE(manager().value(field, 0), double(stored));
            return;
        }
        try {
            manager().setValue(field, 0, value);
            QFAIL("the write was taken");
        } catch (const vl::project::NotAnOption &refusal) {
            const QString text = QString::fromUtf8(refusal.what());
            QVERIFY2(text.startsWith(field + " holds only its options"), qPrintable(text));
            QVERIFY2(text.endsWith(field == "algorithm"
                                       ? R"(0 "Speed Density", 1 "Alpha-N", 2 "IMAP/EMAP", 3 "Load". Nothing was written.)"
                                       : R"(0 "None", 2 "Analog", 3 "Digital". Nothing was written.)"),
                     qPrintable(text));
        }
        QCOMPARE(manager().pageImages().value(1), before);
        QCOMPARE(manager().tune->chosen.table(), chosen);
        QVERIFY(m_project.writes.empty());
    }

    // A number past what the field's bits can hold is held to their bound
    // before it is compared: the refusal names the number the user gave and
    // the bound that held it, not only the number it was held to, which
    // the user never typed.
    void aRefusalPastTheBitsTellsTheNumberGivenAndItsBound_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("given");
        QTest::newRow("past its bits") << 12.0 << "12";
        QTest::newRow("far past its bits") << 1e9 << "1000000000";
    }

    void aRefusalPastTheBitsTellsTheNumberGivenAndItsBound()
    {
        QFETCH(double, value);
        QFETCH(QString, given);
        QString text;
        try {
            manager().setValue(QStringLiteral("algorithm"), 0, value);
        } catch (const vl::project::NotAnOption &refusal) {
            text = QString::fromUtf8(refusal.what());
        }
        QVERIFY2(text.startsWith("algorithm holds only its options"), qPrintable(text));
        QVERIFY2(text.contains(given) && text.contains("maximum 7"), qPrintable(text));
    }

    // The refusal is the write's, wherever it comes from: inside an edit
    // group (a whole import) the group's other writes stand.
    void aGroupKeepsItsOtherWrites()
    {
        manager().beginEditGroup();
        manager().setValue(QStringLiteral("reqFuel"), 0, 6.5);
        QVERIFY_THROWS_EXCEPTION(vl::project::NotAnOption,
                                 manager().setValue(QStringLiteral("algorithm"), 0, 7));
        manager().setValue(QStringLiteral("flags"), 0, 9);
        manager().endEditGroup();
        QCOMPARE(manager().value(QStringLiteral("reqFuel"), 0), 6.5);
        QCOMPARE(manager().value(QStringLiteral("algorithm"), 0), 0.0);
        QCOMPARE(manager().value(QStringLiteral("flags"), 0), 9.0);
        QCOMPARE(manager().tune->chosen.value(QStringLiteral("algorithm")), QSet<qint32>());
    }

    // A number the ECU holds that no option names stays as it is held: the
    // same number written leaves it so, another is refused, and an option
    // is taken.
    void aNumberHeldIsLeftAsItIs()
    {
        readEcuByte(0, char(6));
        QCOMPARE(manager().value(QStringLiteral("algorithm"), 0), 6.0);
        m_project.writes.clear();
        manager().setValue(QStringLiteral("algorithm"), 0, 6);
        QCOMPARE(manager().value(QStringLiteral("algorithm"), 0), 6.0);
        QVERIFY(!manager().tune->chosen.contains(QStringLiteral("algorithm")));
        QVERIFY_THROWS_EXCEPTION(vl::project::NotAnOption,
                                 manager().setValue(QStringLiteral("algorithm"), 0, 5));
        manager().setValue(QStringLiteral("algorithm"), 0, 2);
        QCOMPARE(manager().value(QStringLiteral("algorithm"), 0), 2.0);
        // An Undo gives the number back with its bytes.
        {
            const vl::project::ProjectManager::Restoring restoring(manager());
            manager().setValue(QStringLiteral("algorithm"), 0, 6);
        }
        QCOMPARE(manager().value(QStringLiteral("algorithm"), 0), 6.0);
    }

    // A long list names its first options and how many more there are.
    void aLongListIsCut()
    {
        vl::ini::IniField field = m_project.field(QStringLiteral("algorithm"));
        vl::ini::IniOptionListBuilder labels;
        for (int i = 0; i < 40; ++i)
            labels.setPositional(i, i % 2 ? QStringLiteral("INVALID") : QStringLiteral("Option %1").arg(i));
        field.BitValues = labels.build();
        const QString text = vl::project::notAnOptionText(field, 41);
        QVERIFY2(text.contains(R"(30 "Option 30" and 4 more. Nothing was written.)"), qPrintable(text));
        QVERIFY(!vl::project::holdsOption(field, 1));
        QVERIFY(vl::project::holdsOption(field, 2));
    }
};

QTEST_GUILESS_MAIN(BitsOptionsTest)
#include "tst_bitsoptions.moc"
