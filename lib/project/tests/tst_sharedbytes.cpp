// Writes to fields that share page bytes with others: every other field on
// those bytes reads what the written image holds, and the tune encodes to
// that image byte for byte.

#include "project/ProjectManager.h"

#include <optional>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <memory>

using namespace vl::project;
using FieldWrite = ProjectManager::FieldWrite;

namespace {

constexpr double kLambdaScale = 0.006802721088435374;

struct Element {
    QString name;
    int index = 0;
    QString value; // a number, or a text for string fields
};

// "name=value" or "name[index]=value".
Element element(const QString &text)
{
    Element e;
    const qsizetype equals = text.indexOf(u'=');
    QString target = text.left(equals);
    e.value = text.mid(equals + 1);
    if (const qsizetype bracket = target.indexOf(u'['); bracket >= 0) {
        e.index = target.mid(bracket + 1, target.size() - bracket - 2).toInt();
        target.truncate(bracket);
    }
    e.name = target;
    return e;
}

bool isText(const ProjectManager &manager, const QString &name)
{
    ProjectManager &m = const_cast<ProjectManager &>(manager);
    return m.findField(name).field->Type == vl::ini::IniFieldKind::String;
}

void write(ProjectManager &manager, const Element &e)
{
    if (isText(manager, e.name)) {
        manager.setValueText(e.name, e.value, e.index);
        return;
    }
    // A bits number no option names is put as an Undo gives it back, as
    // the ECU may hold it: a step is refused one.
    std::optional<ProjectManager::Restoring> restoring;
    if (const vl::ini::IniField *field = manager.findField(e.name).field;
        field && field->Type == vl::ini::IniFieldKind::Bits)
        restoring.emplace(manager);
    manager.setValue(e.name, e.index, e.value.toDouble());
}

// The value of an element as the page images give it back.
QString imageValue(ProjectManager &manager, const Element &e)
{
    ProjectManager reader;
    reader.openRemoteSession(vl::ini::IniFile(*manager.definition),
                             manager.codec.decodePages(manager.codec.encodePages(*manager.tune, *manager.definition),
                                                       *manager.definition));
    if (isText(reader, e.name))
        return reader.valueText(e.name, e.index);
    return QString::number(reader.value(e.name, e.index), 'g', 15);
}

QString projectValue(ProjectManager &manager, const Element &e)
{
    if (isText(manager, e.name))
        return manager.valueText(e.name, e.index);
    return QString::number(manager.value(e.name, e.index), 'g', 15);
}

QString number(double value)
{
    return QString::number(value, 'g', 15);
}

} // namespace

class SharedBytesTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ProjectManager> m_manager;
    std::vector<FieldWrite> m_writes;

    void openFresh()
    {
        m_manager = std::make_unique<ProjectManager>();
        m_manager->clock = [] { return QStringLiteral("2025-01-01T00:00:00.000Z"); };
        m_manager->createProject("Shared", VL_FIXTURE_DIR "/shared-bytes.ini", m_dir->path(), IniSettings());
        m_writes.clear();
        m_manager->fieldWritten = [this](const FieldWrite &write) { m_writes.push_back(write); };
    }

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        openFresh();
    }

    void writeRefreshesSharingFields_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QString>("written");
        QTest::addColumn<bool>("undone"); // the value held before is written back
        QTest::addColumn<QStringList>("reads");
        QTest::newRow("lambda cell moves the afr cell")
            << QStringList{} << "lambdaTable[0]=0.85" << false
            << QStringList{"afrTable[0]=12.5", "lambdaTable[0]=" + number(125 * kLambdaScale), "afrTable[1]=0"};
        QTest::newRow("afr cell moves the lambda cell")
            << QStringList{} << "afrTable[3]=14.7" << false << QStringList{"lambdaTable[3]=" + number(147 * kLambdaScale)};
        QTest::newRow("byte under two bits fields")
            << QStringList{} << "modeByte=35" << false << QStringList{"mode=3", "status=2"};
        QTest::newRow("bits field changes the byte under it")
            << QStringList{} << "mode=5" << false << QStringList{"modeByte=5", "status=0"};
        QTest::newRow("bits on disjoint bits stay independent")
            << QStringList{"mode=5"} << "status=3" << false << QStringList{"mode=5", "modeByte=53"};
        QTest::newRow("word moves the byte inside it") << QStringList{} << "word=4660" << false << QStringList{"lowByte=52"};
        QTest::newRow("byte inside moves the word")
            << QStringList{"word=4660"} << "lowByte=171" << false << QStringList{"word=4779"};
        QTest::newRow("text moves the number under it") << QStringList{} << "tag=AB" << false << QStringList{"tagCode=16961"};
        QTest::newRow("number moves the text over it")
            << QStringList{} << "tagCode=4407873" << false << QStringList{"tag=ABC"};
        QTest::newRow("a field of its own moves nothing")
            << QStringList{"modeByte=9"} << "alone=7" << false << QStringList{"modeByte=9", "mode=1"};
        QTest::newRow("undo of a lambda edit restores both")
            << QStringList{"afrTable[0]=14.7"} << "lambdaTable[0]=0.85" << true
            << QStringList{"afrTable[0]=14.7", "lambdaTable[0]=" + number(147 * kLambdaScale)};
        QTest::newRow("undo of an afr edit restores both")
            << QStringList{"lambdaTable[0]=0.85"} << "afrTable[0]=14.7" << true
            << QStringList{"afrTable[0]=12.5", "lambdaTable[0]=" + number(125 * kLambdaScale)};
    }

    void writeRefreshesSharingFields()
    {
        QFETCH(QStringList, before);
        QFETCH(QString, written);
        QFETCH(bool, undone);
        QFETCH(QStringList, reads);
        for (const QString &setup : before)
            write(*m_manager, element(setup));
        m_writes.clear();
        const Element target = element(written);
        const Element held{target.name, target.index, projectValue(*m_manager, target)};
        write(*m_manager, target);
        if (undone)
            write(*m_manager, held);

        for (const QString &read : reads) {
            const Element expected = element(read);
            QCOMPARE(projectValue(*m_manager, expected), expected.value);
        }
        // The tune encodes to the image the write produced: every field
        // named here reads back from the encoded pages what the project holds.
        QStringList named = reads;
        named << written;
        for (const QString &text : named) {
            const Element e = element(text);
            QCOMPARE(imageValue(*m_manager, e), projectValue(*m_manager, e));
        }
        QCOMPARE(m_writes.size(), size_t(undone ? 2 : 1));
        const FieldWrite &sent = m_writes.back();
        QCOMPARE(m_manager->codec.encodePages(*m_manager->tune, *m_manager->definition)
                     .value(sent.page + 1)
                     .mid(sent.offset, sent.bytes.size()),
                 sent.bytes);
    }

    // In one edit group the later of two aliases decides the bytes; the
    // earlier one is named as overwritten.
    void laterAliasInAGroupWins()
    {
        m_manager->beginEditGroup();
        m_manager->setValue("lambdaTable", 0, 0.85);
        m_manager->setValue("afrTable", 0, 13.0);
        m_manager->setValue("afrTable", 1, 14.7);
        m_manager->endEditGroup();
        QCOMPARE(m_writes.size(), size_t(1));
        QCOMPARE(m_writes[0].offset, 21952);
        QCOMPARE(m_writes[0].bytes, QByteArray::fromHex("8293"));
        QCOMPARE(m_manager->value("lambdaTable", 0), 130 * kLambdaScale);
        QCOMPARE(m_manager->value("lambdaTable", 1), 147 * kLambdaScale);
        QCOMPARE(m_manager->value("afrTable", 0), 13.0);
        QCOMPARE(m_manager->overwrittenInEditGroup(), QStringList{"lambdaTable"});
    }

    // A plug-in batch of one aliased cell goes through and refreshes the
    // other table.
    void batchEditOfAnAlias()
    {
        QCOMPARE(m_manager->applyFieldEdits({{"lambdaTable", 0, 0, 0.85}}, true, nullptr, false), QString());
        QCOMPARE(m_manager->value("afrTable", 0), 12.5);
        QCOMPARE(m_writes.size(), size_t(1));
        QCOMPARE(m_writes[0].offset, 21952);
        QCOMPARE(m_writes[0].bytes, QByteArray(1, char(125)));
        // Two aliases of one cell in one batch cannot both hold.
        QCOMPARE(m_manager->applyFieldEdits({{"lambdaTable", 1, 0, 0.85}, {"afrTable", 1, 0, 13}}, true, nullptr, false),
                 QString("Batch changes scaling or overlapping storage; split and refresh"));
    }

    // A tune document whose aliases disagree is made consistent once on
    // open, from the image as definition order encodes it, and the
    // replaced fields are named.
    // A number typed into one view of shared bytes that puts the other
    // view's value outside its own limits is told where it is typed, with
    // the other view's number and the limit; a group of writes tells it
    // once, and only for the cells still outside when it ends.
    void otherViewOutsideItsLimitsIsTold_data()
    {
        QTest::addColumn<QStringList>("writes"); // more than one: an edit group
        QTest::addColumn<QString>("note");
        const QString below = QStringLiteral("afrTable shares its bytes with lambdaTable, ");
        QTest::newRow("afr 0.89 reads lambda 0.06")
            << QStringList{"afrTable[3]=0.89"} << below + "which now reads 0.06, below its minimum 0.60.";
        QTest::newRow("afr inside lambda's limits") << QStringList{"afrTable[3]=14.7"} << QString();
        QTest::newRow("afr 25 reads lambda 1.70")
            << QStringList{"afrTable[0]=25"} << below + "which now reads 1.70, above its maximum 1.50.";
        QTest::newRow("a clamped afr tells both")
            << QStringList{"afrTable[0]=30"}
            << "afrTable: 30 is above its maximum 25.0; 25.0 kept. " + below
                   + "which now reads 1.70, above its maximum 1.50.";
        QTest::newRow("three cells alike")
            << QStringList{"afrTable[0]=0.89", "afrTable[1]=0.89", "afrTable[2]=0.9"}
            << below + "which now reads 0.06 in 3 cells, below its minimum 0.60.";
        QTest::newRow("cells of other numbers and both ends")
            << QStringList{"afrTable[0]=0.5", "afrTable[1]=2", "afrTable[2]=24"}
            << below + "which now reads 1.63, above its maximum 1.50; where 2 values now lie below its minimum 0.60.";
        QTest::newRow("a later write in the group mends it")
            << QStringList{"afrTable[0]=0.89", "lambdaTable[0]=0.85"} << QString();
        QTest::newRow("lambda typed reads a sound afr") << QStringList{"lambdaTable[4]=1.2"} << QString();
    }
    void otherViewOutsideItsLimitsIsTold()
    {
        QFETCH(QStringList, writes);
        const bool group = writes.size() > 1;
        if (group)
            m_manager->beginEditGroup();
        for (const QString &text : std::as_const(writes))
            write(*m_manager, element(text));
        if (group)
            m_manager->endEditGroup();
        QTEST(m_manager->limitNote(), "note");
        // The bytes stay as written: the other view only reads them.
        QCOMPARE(m_manager->value("afrTable", 0) * 10, std::round(m_manager->value("afrTable", 0) * 10));
    }

    void openedTuneIsMadeConsistent_data()
    {
        QTest::addColumn<double>("lambda");
        QTest::addColumn<double>("afr");
        QTest::addColumn<QStringList>("replaced");
        QTest::addColumn<double>("lambdaAfter");
        QTest::newRow("stale afr over a lambda edit") << 0.85 << 0.0 << QStringList{"lambdaTable"} << 0.0;
        QTest::newRow("afr edit over a stale lambda") << 0.0 << 14.7 << QStringList{"lambdaTable"}
                                                      << 147 * kLambdaScale;
        QTest::newRow("agreeing values") << 0.85 << 12.5 << QStringList{} << 0.85;
    }

    void openedTuneIsMadeConsistent()
    {
        QFETCH(double, lambda);
        QFETCH(double, afr);
        QFETCH(double, lambdaAfter);
        (*m_manager->tune->fields.find("lambdaTable")->arrayValues)[5] = lambda;
        (*m_manager->tune->fields.find("afrTable")->arrayValues)[5] = afr;
        m_manager->save();
        const QString path = m_manager->projectPath;

        ProjectManager reopened;
        reopened.clock = m_manager->clock;
        reopened.openProject(path);
        QTEST(reopened.reconciledFields(), "replaced");
        QCOMPARE(reopened.value("lambdaTable", 5), lambdaAfter);
        QCOMPARE(reopened.value("afrTable", 5), afr);

        // The same tune put in place from outside is reconciled likewise.
        (*m_manager->tune->fields.find("lambdaTable")->arrayValues)[5] = lambda;
        (*m_manager->tune->fields.find("afrTable")->arrayValues)[5] = afr;
        QTEST(m_manager->notifyTuneChanged(), "replaced");
        QCOMPARE(m_manager->value("lambdaTable", 5), lambdaAfter);
    }
};

QTEST_APPLESS_MAIN(SharedBytesTest)
#include "tst_sharedbytes.moc"
