// Fields whose scale reads another field: their bytes stay and their
// numbers follow when that field changes, by every write path; an edit
// writes only the bytes of what it changes; an edit waits while the scale
// gives no number; and the numbers the limits hold are told.

#include "project/ProjectManager.h"
#include "tune/StoredBytes.h"

#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <memory>

using namespace vl::project;
using FieldWrite = ProjectManager::FieldWrite;

namespace {

constexpr int kRatioPage = 1;
constexpr int kLambdaPage = 2;
constexpr int kTableOffset = 8;

// The AFR table's byte of cell i.
int afrByte(int i)
{
    return 100 + 5 * i;
}

bool near(double a, double b)
{
    return std::fabs(a - b) < 1e-12;
}

// The fields of the tune whose bytes differ from what the page images
// decode to: what the next connect would list against an ECU holding them.
QStringList disagreeingFields(ProjectManager &manager)
{
    const vl::tune::TuneCodec codec;
    const vl::tune::Tune ecu = codec.decodePages(manager.pageImages(), *manager.definition);
    QStringList names;
    for (const auto &[number, page] : manager.definition->Pages) {
        for (const vl::ini::IniField &field : page.Fields) {
            const vl::tune::TuneValue *ours = manager.tune->fields.find(field.Name);
            const vl::tune::TuneValue *theirs = ecu.fields.find(field.Name);
            if (!ours || !theirs
                || vl::tune::storesDifferently(field, {*ours, *manager.tune}, {*theirs, ecu}, *manager.definition))
                names << field.Name;
        }
    }
    return names;
}

} // namespace

class ScaleReadersTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ProjectManager> m_manager;
    std::vector<FieldWrite> m_writes;

    ProjectManager &manager() { return *m_manager; }

    // A new project: its ratio is still 0.
    void createProject()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_manager = std::make_unique<ProjectManager>();
        m_manager->clock = [] { return QStringLiteral("2025-01-01T00:00:00.000Z"); };
        m_manager->createProject("Lambda", VL_FIXTURE_DIR "/lambda-scales.ini", m_dir->path(), IniSettings());
        m_writes.clear();
        m_manager->fieldWritten = [this](const FieldWrite &write) { m_writes.push_back(write); };
    }

    // Ratio 14.7, the AFR table filled with varied bytes, the AFR limit 11.8.
    void fillTune()
    {
        manager().setValue("stoich", 0, 14.7);
        manager().beginEditGroup();
        for (int i = 0; i < 16; ++i)
            manager().setValue("afrTable", i, afrByte(i) * 0.1);
        manager().endEditGroup();
        manager().setValue("ego_min_afr", 0, 11.8);
        m_writes.clear();
    }

private slots:
    void readersFollowTheirBytes_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("edit") << "edit";
        QTest::newRow("edit group") << "group";
        QTest::newRow("page bytes") << "bytes";
    }

    // The ratio 14.7 -> 14.0 writes one byte; the lambda fields keep theirs
    // and read what they now mean.
    void readersFollowTheirBytes()
    {
        QFETCH(QString, path);
        createProject();
        fillTune();
        QCOMPARE(disagreeingFields(manager()), QStringList());
        const QMap<int, QByteArray> before = manager().pageImages();
        QVERIFY(near(manager().value("lambdaTable", 0), afrByte(0) * 0.1 / 14.7));

        if (path == "edit") {
            manager().setValue("stoich", 0, 14.0);
        } else if (path == "group") {
            manager().beginEditGroup();
            manager().setValue("stoich", 0, 14.0);
            manager().endEditGroup();
        } else {
            QCOMPARE(manager().overwriteRawBytes(kRatioPage, 0, QByteArray(1, char(140)), nullptr), QString());
        }

        const QMap<int, QByteArray> after = manager().pageImages();
        QByteArray ratioPage = before[kRatioPage];
        ratioPage[0] = char(140);
        QCOMPARE(after[kRatioPage], ratioPage);
        QCOMPARE(after[kLambdaPage], before[kLambdaPage]);
        QCOMPARE(int(m_writes.size()), 1);
        QCOMPARE(m_writes.front().bytes, QByteArray(1, char(140)));
        for (int i = 0; i < 16; ++i) {
            QVERIFY2(near(manager().value("lambdaTable", i), afrByte(i) * (0.1 / 14.0)), qPrintable(QString::number(i)));
            QCOMPARE(manager().value("afrTable", i), afrByte(i) * 0.1);
        }
        QVERIFY(near(manager().value("ego_min_lambda", 0), 118 * (0.1 / 14.0)));
        QCOMPARE(disagreeingFields(manager()), QStringList());
    }

    // The preview of page bytes lists the fields inside them and the fields
    // whose numbers follow because their scale reads one of those; writing
    // the bytes keeps the followers' bytes and gives them the numbers shown.
    void pageBytesPreviewListsTheFollowers()
    {
        createProject();
        fillTune();
        std::vector<RawByteChange> changes;
        QCOMPARE(manager().previewRawBytes(kRatioPage, 0, QByteArray(1, char(140)), &changes), QString());
        QStringList inside;
        QStringList following;
        for (const RawByteChange &change : changes)
            (change.readsChanged ? following : inside) << change.field;
        QCOMPARE(inside, QStringList{"stoich"});
        QVERIFY2(following.contains("lambdaTable") && following.contains("ego_min_lambda"),
                 qPrintable(following.join(", ")));
        QVERIFY(!following.contains("afrTable"));
        const auto shown = std::find_if(changes.begin(), changes.end(),
                                        [](const RawByteChange &change) { return change.field == "lambdaTable"; });
        QVERIFY(near(shown->after.arrayValues->at(0), afrByte(0) * (0.1 / 14.0)));
        QVERIFY(near(manager().value("lambdaTable", 0), afrByte(0) * 0.1 / 14.7)); // a preview changes nothing

        const QMap<int, QByteArray> before = manager().pageImages();
        QCOMPARE(manager().overwriteRawBytes(kRatioPage, 0, QByteArray(1, char(140)), nullptr), QString());
        QCOMPARE(manager().pageImages().value(kLambdaPage), before.value(kLambdaPage));
        QCOMPARE(manager().value("lambdaTable", 0), shown->after.arrayValues->at(0));
        QCOMPARE(int(m_writes.size()), 1);
    }

    // After the ratio changed, one lambda cell typed is that cell's byte:
    // the AFR table over the same bytes changes in that cell only.
    void oneCellTypedWritesOneCell_data()
    {
        QTest::addColumn<bool>("inGroup");
        QTest::newRow("single write") << false;
        QTest::newRow("edit group of a table operation") << true;
    }

    void oneCellTypedWritesOneCell()
    {
        QFETCH(bool, inGroup);
        createProject();
        fillTune();
        manager().setValue("stoich", 0, 14.0);
        const QByteArray before = manager().pageImages().value(kLambdaPage);
        m_writes.clear();

        if (inGroup)
            manager().beginEditGroup();
        manager().setValue("lambdaTable", 5, 0.95);
        if (inGroup)
            manager().endEditGroup();

        QByteArray expected = before;
        expected[kTableOffset + 5] = char(133); // 0.95 / (0.1 / 14.0)
        QCOMPARE(manager().pageImages().value(kLambdaPage), expected);
        QCOMPARE(int(m_writes.size()), 1);
        QCOMPARE(m_writes.front().offset, kTableOffset + 5);
        QCOMPARE(m_writes.front().bytes, QByteArray(1, char(133)));
        for (int i = 0; i < 16; ++i)
            QCOMPARE(manager().value("afrTable", i), (i == 5 ? 133 : afrByte(i)) * 0.1);
        QCOMPARE(disagreeingFields(manager()), QStringList());
    }

    // While the ratio is 0 the lambda fields' scale gives no number: an
    // edit of them is refused, whatever the path, and changes nothing.
    void editWaitsForTheScale_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("index");
        QTest::addColumn<double>("value");
        QTest::newRow("scalar") << "ego_min_lambda" << 0 << 0.8;
        QTest::newRow("table cell") << "lambdaTable" << 3 << 1.0;
    }

    void editWaitsForTheScale()
    {
        QFETCH(QString, field);
        QFETCH(int, index);
        QFETCH(double, value);
        createProject();
        manager().clearBurnPending();
        const QMap<int, QByteArray> before = manager().pageImages();
        const QString sentence =
            field + " waits for Stoichiometric ratio (stoich): its scale gives no number while stoich is 0.";

        try {
            manager().setValue(field, index, value);
            QFAIL("the edit was taken");
        } catch (const vl::tune::ScaleUnavailable &refusal) {
            QCOMPARE(QString::fromUtf8(refusal.what()), sentence);
        }
        // A batch edit refuses it with the same sentence, before writing.
        QCOMPARE(manager().applyFieldEdits({FieldEdit{field, index, manager().value(field, index), value}}, true,
                                           nullptr, false),
                 sentence);
        QCOMPARE(manager().pageImages(), before);
        QVERIFY(m_writes.empty());
        QVERIFY(!manager().isBurnPending());

        // Once the ratio is set, the edit is taken.
        manager().setValue("stoich", 0, 14.7);
        manager().setValue(field, index, value);
        QVERIFY(std::fabs(manager().value(field, index) - value) < 0.1 / 14.7);
    }

    // The numbers the limits hold are stored as held and told, naming the
    // field by its title (one cell alone as the table draws it), the limit
    // and the value kept.
    void limitsAreTold_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QList<double>>("values"); // cells 0, 1, … of one write each, in one group when several
        QTest::addColumn<bool>("enforce");
        QTest::addColumn<QString>("note");
        QTest::newRow("above the maximum")
            << "ve" << QList<double>{8000} << true
            << "VE Table, row 1 from the top, column 1 at veRpm 0 rpm, veLoad 0 kPa: 8000 is above its maximum 200; "
               "200 kept.";
        QTest::newRow("below the minimum")
            << "ego_min_afr" << QList<double>{0.89} << true << "ego_min_afr: 0.89 is below its minimum 7.0; 7.0 kept.";
        QTest::newRow("one number into several cells")
            << "ve" << QList<double>{300, 300, 300, 300} << true
            << "VE Table: 300 is above its maximum 200; 200 kept in 4 cells.";
        QTest::newRow("numbers past both limits")
            << "ve" << QList<double>{300, -5, 250, 80} << true
            << "VE Table: 2 values are above its maximum 200; 200 kept; -5 is below its minimum 0; 0 kept.";
        QTest::newRow("within the limits") << "ve" << QList<double>{50, 200} << true << "";
        // Without the limits the storage still holds the number, and says so.
        QTest::newRow("limits not enforced")
            << "ve" << QList<double>{8000} << false
            << "VE Table, row 1 from the top, column 1 at veRpm 0 rpm, veLoad 0 kPa: 8000 is above its storage maximum "
               "255; 255 kept.";
        QTest::newRow("limits not enforced, inside the storage") << "ve" << QList<double>{220} << false << "";
    }

    void limitsAreTold()
    {
        QFETCH(QString, field);
        QFETCH(QList<double>, values);
        QFETCH(bool, enforce);
        QFETCH(QString, note);
        createProject();
        fillTune();
        manager().setValue("ve", 0, 8000); // a note of an earlier write is not this one's
        manager().enforceLimits = enforce;
        const bool group = values.size() > 1;
        if (group)
            manager().beginEditGroup();
        for (qsizetype i = 0; i < values.size(); ++i)
            manager().setValue(field, int(i), values[i]);
        if (group)
            manager().endEditGroup();
        QCOMPARE(manager().limitNote(), note);
        if (!note.isEmpty() && values.front() == 8000)
            QCOMPARE(manager().value(field, 0), enforce ? 200.0 : 255.0);
        if (field == "ego_min_afr")
            QCOMPARE(manager().value(field, 0), 7.0);
    }
};

QTEST_GUILESS_MAIN(ScaleReadersTest)
#include "tst_scalereaders.moc"
