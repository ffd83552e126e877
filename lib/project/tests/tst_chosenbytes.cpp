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
                manager.giveBackChoices({done.field}, done.chosen);
                continue;
            }
            const QStringList words = step.split(u' ');
            const double before = manager.tune->fields.find(words[0])->arrayValues->at(words[1].toInt());
            history.push_back({words[0], words[1].toInt(), before, manager.tune->chosen});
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
        for (auto it = manager.tune->chosen.cbegin(); it != manager.tune->chosen.cend(); ++it) {
            const vl::ini::IniField &field = m_project.field(it.key());
            for (const qint32 index : it.value()) {
                if (!held.contains(field.Offset + index))
                    held.append(field.Offset + index);
            }
        }
        std::sort(held.begin(), held.end());
        QCOMPARE(held, record);
    }
};

QTEST_GUILESS_MAIN(ChosenBytesTest)
#include "tst_chosenbytes.moc"
