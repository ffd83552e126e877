// A choice is of bytes: the ECU's pages with what the user chose made on
// them hold the project's bytes under every chosen element, whichever of
// the fields over those bytes the step went through, and the ECU's bytes
// everywhere else. An Undo gives back the bytes and the record.

#include "ProjectFixture.h"

#include "project/ChoiceRecord.h"

#include <QTest>

#include <algorithm>

using namespace vl::project;

namespace {

// The ECU's page: a trim of 5 and the table's twelve bytes 48 … 59.
vl::tune::PageImages ecuPages()
{
    QByteArray page(64, '\0');
    page[4] = char(5);
    for (int i = 8; i < 20; ++i)
        page[i] = char(40 + i);
    return {{1, page}};
}

// The ECU's page of the table read cell by cell and as words: as last read
// (the table's bytes 48 … 59), and after another tool changed some of them.
vl::tune::PageImages ecuChangedSince()
{
    vl::tune::PageImages pages = ecuPages();
    pages[1][10] = char(200);
    pages[1][11] = char(202);
    pages[1][12] = char(201);
    pages[1][17] = char(203);
    return pages;
}

// A word's number from its low and high bytes.
QString word(int low, int high)
{
    return QString::number(low + 256 * high);
}

} // namespace

class ChosenBytesTest : public QObject
{
    Q_OBJECT

    ProjectFixture m_project;

private slots:
    void theChosenBytesAreTheProjectsWhateverFieldReadsThem_data()
    {
        QTest::addColumn<QStringList>("steps");  // "field index value", or "undo" of the step before
        QTest::addColumn<QList<int>>("chosen");  // offset, byte the ECU's page holds with the choices
        // The offsets the elements of Tune::chosen lie over after the
        // steps: a choice is of bytes, whichever field's entry holds it.
        QTest::addColumn<QList<int>>("record");
        QTest::newRow("the first table") << QStringList{"veTable 5 77"} << QList<int>{13, 77}
                                         << QList<int>{13};
        QTest::newRow("the second table") << QStringList{"veHalf 5 30"} << QList<int>{13, 60}
                                          << QList<int>{13};
        QTest::newRow("a row over part of the table") << QStringList{"lastRow 1 88"} << QList<int>{17, 88}
                                                      << QList<int>{17};
        QTest::newRow("the table under the row") << QStringList{"veHalf 9 33"} << QList<int>{17, 66}
                                                 << QList<int>{17};
        QTest::newRow("both tables, the later step's bytes")
            << QStringList{"veTable 5 77", "veHalf 5 30"} << QList<int>{13, 60}
            << QList<int>{13};
        QTest::newRow("both tables the other way")
            << QStringList{"veHalf 5 30", "veTable 5 77"} << QList<int>{13, 77}
            << QList<int>{13};
        QTest::newRow("the second step gives the ECU's number back")
            << QStringList{"veTable 5 77", "veHalf 5 26.5"} << QList<int>{} << QList<int>{};
        QTest::newRow("an Undo") << QStringList{"veHalf 5 30", "undo"} << QList<int>{} << QList<int>{};
        QTest::newRow("an Undo of the later of two steps")
            << QStringList{"veTable 5 77", "veHalf 5 30", "undo"} << QList<int>{13, 77} << QList<int>{13};
        QTest::newRow("an Undo of a row's step") << QStringList{"veTable 9 70", "lastRow 1 88", "undo"}
                                                 << QList<int>{17, 70} << QList<int>{17};
    }

    void theChosenBytesAreTheProjectsWhateverFieldReadsThem()
    {
        QFETCH(QStringList, steps);
        QFETCH(QList<int>, chosen);
        QFETCH(QList<int>, record);
        m_project.create(QStringLiteral("Aliased"), QStringLiteral("aliased-tables.ini"));
        ProjectManager &manager = m_project.manager();
        manager.takeEcuTune(manager.codec.decodePages(ecuPages(), *manager.definition));
        QVERIFY(manager.ecuRecord());
        struct Done {
            QString field;
            int index;
            double before;
            QHash<QString, QSet<qint32>> chosen;
        };
        std::vector<Done> history;
        for (const QString &step : steps) {
            if (step == QLatin1String("undo")) {
                const Done done = history.back();
                history.pop_back();
                {
                    const ProjectManager::Restoring restoring(manager);
                    manager.setValue(done.field, done.index, done.before);
                }
                manager.giveBackChoices({done.field}, {done.chosen});
                continue;
            }
            const QStringList words = step.split(u' ');
            const double before = manager.tune->fields.find(words[0])->arrayValues->at(words[1].toInt());
            history.push_back({words[0], words[1].toInt(), before, manager.tune->chosen.table()});
            manager.setValue(words[0], words[1].toInt(), words[2].toDouble());
        }
        vl::tune::PageImages expected = ecuPages();
        for (qsizetype i = 0; i + 1 < chosen.size(); i += 2)
            expected[1][chosen[i]] = char(chosen[i + 1]);
        const vl::tune::PageImages over =
            chosenBytesOver(*manager.tune, manager.pageImages(), ecuPages(), *manager.definition);
        QCOMPARE(over.value(1).toHex(' '), expected.value(1).toHex(' '));
        // An Undo gives back the project's bytes too.
        if (steps.endsWith(QStringLiteral("undo")))
            QCOMPARE(manager.pageImages().value(1).mid(8, 12).toHex(' '),
                     over.value(1).mid(8, 12).toHex(' '));
        QList<int> held;
        const auto recordTable = manager.tune->chosen.table();
        for (auto it = recordTable.cbegin(); it != recordTable.cend(); ++it) {
            const vl::ini::IniField &field = m_project.field(it.key());
            for (const qint32 index : it.value()) {
                if (!held.contains(field.Offset + index))
                    held.append(field.Offset + index);
            }
        }
        std::sort(held.begin(), held.end());
        QCOMPARE(held, record);
    }

    // A choice is of one element and lasts while any of its bytes holds
    // what the user chose, whichever field of whichever size the steps over
    // them went through: a cell, a word over two cells, a word across two
    // words. The ECU's pages as another tool changed them since the last
    // read, with what the user chose made on them, hold the project's bytes
    // under every element still chosen, as a whole, and the ECU's bytes
    // everywhere else. An Undo or Redo gives back the bytes and the record.
    void aChoiceLastsWhileItsElementHoldsAChosenByte_data()
    {
        QTest::addColumn<QStringList>("steps");  // "field index value", "undo" or "redo"
        QTest::addColumn<QStringList>("record"); // "field index" of Tune::chosen after the steps
        QTest::addColumn<QList<int>>("chosen");  // offset, byte the changed ECU's page holds with the choices
        const QString givenBack = QStringLiteral("veWords 1 ") + word(100, 101);
        QTest::newRow("a word given back cell by cell")
            << QStringList{givenBack, "veTable 2 50", "veTable 3 51"} << QStringList{} << QList<int>{};
        QTest::newRow("half a word given back keeps the word chosen")
            << QStringList{givenBack, "veTable 2 50"} << QStringList{"veWords 1"} << QList<int>{10, 50, 11, 101};
        QTest::newRow("a word given back through a row's cell")
            << QStringList{"veWords 4 " + word(16, 17), "veTable 8 56", "lastRow 1 57"} << QStringList{}
            << QList<int>{};
        QTest::newRow("cells given back by the word over them")
            << QStringList{"veTable 2 100", "veTable 3 101", "veWords 1 " + word(50, 51)} << QStringList{}
            << QList<int>{};
        QTest::newRow("a word across two words given back through both")
            << QStringList{"midWord 0 " + word(111, 112), "veWords 1 " + word(50, 51), "veWords 2 " + word(52, 53)}
            << QStringList{} << QList<int>{};
        QTest::newRow("a word across two words, half given back")
            << QStringList{"midWord 0 " + word(111, 112), "veWords 1 " + word(50, 51)} << QStringList{"midWord 0"}
            << QList<int>{11, 51, 12, 112};
        QTest::newRow("a step that chooses a word ends a cell it gives back")
            << QStringList{"veTable 4 112", "midWord 0 " + word(111, 52)} << QStringList{"midWord 0"}
            << QList<int>{11, 111, 12, 52};
        QTest::newRow("a word that gives back half of another ends it with the cell after")
            << QStringList{"midWord 0 " + word(111, 112), "veWords 1 " + word(100, 51), "veTable 4 52"}
            << QStringList{"veWords 1"} << QList<int>{10, 100, 11, 51};
        QTest::newRow("an Undo gives the word its choice back")
            << QStringList{givenBack, "veTable 2 50", "veTable 3 51", "undo"} << QStringList{"veWords 1"}
            << QList<int>{10, 50, 11, 101};
        QTest::newRow("a Redo ends it again")
            << QStringList{givenBack, "veTable 2 50", "veTable 3 51", "undo", "redo"} << QStringList{}
            << QList<int>{};
        QTest::newRow("an Undo of a word over a chosen cell leaves the cell alone chosen")
            << QStringList{"veTable 2 100", "veWords 1 " + word(100, 111), "undo"} << QStringList{"veTable 2"}
            << QList<int>{10, 100};
        QTest::newRow("an Undo of a cell inside a chosen word")
            << QStringList{givenBack, "veTable 3 51", "undo"} << QStringList{"veWords 1"}
            << QList<int>{10, 100, 11, 101};
        QTest::newRow("an Undo of the word's own step")
            << QStringList{"veTable 4 112", "midWord 0 " + word(111, 52), "undo"} << QStringList{"veTable 4"}
            << QList<int>{12, 112};
    }

    void aChoiceLastsWhileItsElementHoldsAChosenByte()
    {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, record);
        QFETCH(QList<int>, chosen);
        m_project.create(QStringLiteral("Words"), QStringLiteral("word-aliases.ini"));
        ProjectManager &manager = m_project.manager();
        manager.takeEcuTune(manager.codec.decodePages(ecuPages(), *manager.definition));
        QVERIFY(manager.ecuRecord());
        // A step and the record of choices before it, as the window's
        // history keeps them.
        struct Done {
            QString field;
            int index;
            double before;
            double after;
            QHash<QString, QSet<qint32>> chosen;
        };
        std::vector<Done> history;
        std::vector<Done> undone;
        const auto numberOf = [&](const QString &field, int index) { return manager.value(field, index); };
        const auto giveBack = [&](const Done &done, double number) {
            {
                const ProjectManager::Restoring restoring(manager);
                manager.setValue(done.field, done.index, number);
            }
            manager.giveBackChoices({done.field}, {done.chosen});
        };
        for (const QString &step : steps) {
            if (step == QLatin1String("undo")) {
                Done done = history.back();
                history.pop_back();
                const QHash<QString, QSet<qint32>> now = manager.tune->chosen.table();
                giveBack(done, done.before);
                done.chosen = now;
                undone.push_back(done);
                continue;
            }
            if (step == QLatin1String("redo")) {
                Done done = undone.back();
                undone.pop_back();
                const QHash<QString, QSet<qint32>> now = manager.tune->chosen.table();
                giveBack(done, done.after);
                done.chosen = now;
                history.push_back(done);
                continue;
            }
            const QStringList words = step.split(u' ');
            const int index = words[1].toInt();
            history.push_back({words[0], index, numberOf(words[0], index), words[2].toDouble(), manager.tune->chosen.table()});
            manager.setValue(words[0], index, words[2].toDouble());
        }
        QStringList held;
        const auto recordTable = manager.tune->chosen.table();
        for (auto it = recordTable.cbegin(); it != recordTable.cend(); ++it) {
            for (const qint32 index : it.value())
                held.append(QStringLiteral("%1 %2").arg(it.key()).arg(index));
        }
        held.sort();
        record.sort();
        QCOMPARE(held, record);
        vl::tune::PageImages expected = ecuChangedSince();
        for (qsizetype i = 0; i + 1 < chosen.size(); i += 2)
            expected[1][chosen[i]] = char(chosen[i + 1]);
        const vl::tune::PageImages over =
            chosenBytesOver(*manager.tune, manager.pageImages(), ecuChangedSince(), *manager.definition);
        QCOMPARE(over.value(1).toHex(' '), expected.value(1).toHex(' '));
    }
};

QTEST_GUILESS_MAIN(ChosenBytesTest)
#include "tst_chosenbytes.moc"
