// The record of what the user chose: a write a user makes adds the
// elements it leaves other than the ECU's bytes and ends the choice of
// those it leaves as the ECU holds them; the open, an option switch, a
// re-read and a hold add nothing; the ECU holding the bytes ends a choice;
// the tune file keeps the record and tells what of it does not read.

#include "project/ChoiceRecord.h"
#include "project/JsonReading.h"
#include "project/KeptTuneText.h"
#include "project/ProjectManager.h"
#include "project/TuneDocument.h"

#include "TestSeeds.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <bit>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>

using namespace vl::project;

namespace {

const QString kDefinition = QStringLiteral(VL_FIXTURE_DIR "/held-bytes.ini");

QByteArray ecuPage()
{
    QByteArray page(32, '\0');
    for (int i = 0; i < page.size(); ++i)
        page[i] = char((i * 37 + 11) & 0xFF);
    page[2] = char(80); // reqFuel 8.0
    return page;
}

// The draws of a seeded test: the same seed gives the same steps on any
// machine. next(n) is one of 0 .. n-1.
class SeededDraws
{
public:
    explicit SeededDraws(quint64 seed) : m_state(seed * 0x9E3779B97F4A7C15ULL + 1) {}
    quint64 operator()(quint64 below)
    {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 7;
        m_state ^= m_state << 17;
        return m_state % below;
    }

private:
    quint64 m_state;
};

using Choices = QHash<QString, QSet<qint32>>;

// A project read from an ECU holding ecuPage(), saved.
void openOnEcu(ProjectManager &manager, const QString &folder)
{
    IniSettings options;
    options.settingGroupSelections.insertOrAssign(QStringLiteral("temperatureDisplay"), QStringLiteral("CELSIUS"));
    manager.createProject(QStringLiteral("Held"), kDefinition, folder, options);
    vl::tune::PageImages images;
    images.insert(1, ecuPage());
    manager.takeEcuTune(manager.codec.decodePages(images, *manager.definition));
    manager.notifyTuneChanged();
    manager.save();
}

bool editTuneFile(const QString &path, const std::function<void(QJsonObject &)> &edit)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
    file.close();
    edit(root);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    file.write(QJsonDocument(root).toJson());
    return true;
}

QJsonObject tuneFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
}

} // namespace

class ChoiceRecordTest : public QObject
{
    Q_OBJECT

private slots:
    void aChoiceIsRecordedWhenItIsMade()
    {
        QTemporaryDir dir;
        ProjectManager manager;
        openOnEcu(manager, dir.path());
        QCOMPARE(manager.tune->chosen.table(), Choices());
        QVERIFY(manager.tune->chosenComplete);

        // What the program does by itself adds nothing.
        vl::ini::OrderedMap<QString, QString> fahrenheit;
        fahrenheit.insertOrAssign(QStringLiteral("temperatureDisplay"), QStringLiteral("FAHRENHEIT"));
        manager.applySettingGroupSelections(fahrenheit);
        manager.reloadDefinition();
        QCOMPARE(manager.tune->chosen.table(), Choices());

        // Each write the user makes adds the elements it leaves other than
        // the ECU's: a set, a batch, raw bytes; a set of the number held
        // adds nothing.
        manager.setValue(QStringLiteral("reqFuel"), 0, 5.0);
        manager.setValue(QStringLiteral("bins"), 1, manager.value(QStringLiteral("bins"), 1));
        QVERIFY(manager.applyFieldEdits({{QStringLiteral("bins"), 2, manager.value(QStringLiteral("bins"), 2), 9}}, true,
                                        nullptr, false)
                    .isEmpty());
        QVERIFY(manager.overwriteRawBytes(1, 16, QByteArray::fromHex("0400"), nullptr).isEmpty());
        const Choices chosen{{QStringLiteral("reqFuel"), {0}},
                             {QStringLiteral("bins"), {2}},
                             {QStringLiteral("pins"), {0}}};
        QCOMPARE(manager.tune->chosen.table(), chosen);

        // Kept by the tune file; the open adds nothing.
        manager.save();
        ProjectManager reopened;
        reopened.openProject(manager.projectPath);
        QCOMPARE(reopened.tune->chosen.table(), chosen);
        QCOMPARE(reopened.chosenRecordNote, QString());

        // The ECU taking the bytes into its working memory keeps the
        // choice, marked as sent; its burn ends it. Other bytes mark nothing.
        reopened.holdEcuBytes(1, 2, QByteArray(1, char(49)));
        QCOMPARE(reopened.tune->chosen.value(QStringLiteral("reqFuel")), QSet<qint32>{0});
        QCOMPARE(reopened.tune->chosen.sentTable(), Choices());
        reopened.holdEcuBytes(1, 2, QByteArray(1, char(50)));
        QCOMPARE(reopened.tune->chosen.value(QStringLiteral("reqFuel")), QSet<qint32>{0});
        QCOMPARE(reopened.tune->chosen.sentTable(), (Choices{{QStringLiteral("reqFuel"), {0}}}));
        reopened.ecuBurned();
        QVERIFY(!reopened.tune->chosen.contains(QStringLiteral("reqFuel")));
        QCOMPARE(reopened.tune->chosen.value(QStringLiteral("bins")), QSet<qint32>({2}));
        QCOMPARE(reopened.tune->chosen.sentTable(), Choices());
        // A read that takes the ECU's ends every choice.
        vl::tune::PageImages images;
        images.insert(1, ecuPage());
        reopened.takeEcuTune(reopened.codec.decodePages(images, *reopened.definition));
        QCOMPARE(reopened.tune->chosen.table(), Choices());
        QVERIFY(reopened.tune->chosenComplete);
    }

    // Against the ECU's bytes as last seen: each step, then the record.
    void aStepLeavingTheEcusBytesChoosesNothing_data()
    {
        QTest::addColumn<bool>("read");       // the project was read from the ECU
        QTest::addColumn<QString>("steps");   // "field index value" steps, ";" between; "raw offset hex", "batch …"
        QTest::addColumn<QStringList>("chosen"); // "field index" after them
        // ecuPage(): mode 3, reqFuel 8.0, bins 122 159 196 233.
        QTest::newRow("the ECU's number set") << true << "reqFuel 0 8.0" << QStringList{};
        QTest::newRow("another number") << true << "reqFuel 0 5.0" << QStringList{"reqFuel 0"};
        QTest::newRow("a number given back") << true << "reqFuel 0 5.0;reqFuel 0 8.0" << QStringList{};
        QTest::newRow("given back in a group") << true << "group;bins 1 9;bins 1 159;bins 2 7;end"
                                               << QStringList{"bins 2"};
        QTest::newRow("a whole write, one changed") << true << "group;bins 0 122;bins 1 159;bins 2 7;bins 3 233;end"
                                                    << QStringList{"bins 2"};
        QTest::newRow("a batch giving back the ECU's number") << true << "bins 1 9;batch bins 1 159"
                                                             << QStringList{};
        QTest::newRow("an option given back") << true << "mode 0 2;mode 0 3" << QStringList{};
        QTest::newRow("raw bytes the ECU's") << true << "raw 3 7a9f" << QStringList{};
        QTest::newRow("raw bytes, one changed") << true << "raw 3 7aa0" << QStringList{"bins 1"};
        QTest::newRow("never read: the number held") << false << "reqFuel 0 0" << QStringList{};
        QTest::newRow("never read: a change") << false << "reqFuel 0 5.0" << QStringList{"reqFuel 0"};
        QTest::newRow("never read: a change given back") << false << "reqFuel 0 5.0;reqFuel 0 0" << QStringList{};
        QTest::newRow("never read: given back after two changes") << false << "reqFuel 0 5.0;reqFuel 0 6.0;reqFuel 0 0"
                                                                  << QStringList{};
        QTest::newRow("never read: a second change") << false << "reqFuel 0 5.0;reqFuel 0 6.0"
                                                     << QStringList{"reqFuel 0"};
        QTest::newRow("never read: a cell given back in a group") << false << "bins 1 9;group;bins 1 0;bins 2 4;end"
                                                                  << QStringList{"bins 2"};
        QTest::newRow("never read: given back by a batch") << false << "bins 1 9;batch bins 1 0" << QStringList{};
        QTest::newRow("never read: raw bytes given back") << false << "raw 3 09;raw 3 00" << QStringList{};
        QTest::newRow("never read: an option given back") << false << "mode 0 2;mode 0 0" << QStringList{};
        QTest::newRow("never read: a group that ends as it began") << false << "group;bins 1 9;bins 1 0;end"
                                                                   << QStringList{};
    }

    void aStepLeavingTheEcusBytesChoosesNothing()
    {
        QFETCH(bool, read);
        QFETCH(QString, steps);
        QFETCH(QStringList, chosen);
        QTemporaryDir dir;
        ProjectManager manager;
        if (read) {
            openOnEcu(manager, dir.path());
        } else {
            IniSettings options;
            options.settingGroupSelections.insertOrAssign(QStringLiteral("temperatureDisplay"),
                                                          QStringLiteral("CELSIUS"));
            manager.createProject(QStringLiteral("Held"), kDefinition, dir.path(), options);
            QVERIFY(!manager.ecuRecord());
        }
        for (const QString &step : steps.split(u';')) {
            const QStringList words = step.split(u' ');
            if (words[0] == QLatin1String("group"))
                manager.beginEditGroup();
            else if (words[0] == QLatin1String("end"))
                manager.endEditGroup();
            else if (words[0] == QLatin1String("batch"))
                QVERIFY(manager.applyFieldEdits({{words[1], words[2].toInt(), manager.value(words[1], words[2].toInt()),
                                                  words[3].toDouble()}},
                                                true, nullptr, false)
                            .isEmpty());
            else if (words[0] == QLatin1String("raw"))
                QVERIFY(manager.overwriteRawBytes(1, words[1].toInt(), QByteArray::fromHex(words[2].toLatin1()), nullptr)
                            .isEmpty());
            else
                manager.setValue(words[0], words[1].toInt(), words[2].toDouble());
        }
        Choices expected;
        for (const QString &element : chosen)
            expected[element.section(u' ', 0, 0)].insert(element.section(u' ', 1, 1).toInt());
        QCOMPARE(manager.tune->chosen.table(), expected);
    }

    // The record of the ECU holds what its flash holds: a write the ECU
    // took into its working memory stays chosen, marked as sent, until a
    // burn; a read that finds it there keeps it so, and a read that finds
    // the flash's number again (the ECU switched off and on) keeps the
    // choice and drops the mark. In the tune file too.
    void aWriteTheEcuDidNotBurnStaysChosen()
    {
        QTemporaryDir dir;
        ProjectManager manager;
        openOnEcu(manager, dir.path());
        const Choices reqFuel{{QStringLiteral("reqFuel"), {0}}};
        manager.setValue(QStringLiteral("reqFuel"), 0, 9.9);
        manager.holdEcuBytes(1, 2, QByteArray(1, char(99)));
        QCOMPARE(manager.tune->chosen.table(), reqFuel);
        QCOMPARE(manager.tune->chosen.sentTable(), reqFuel);
        QCOMPARE(quint8(manager.ecuRecord()->value(1).at(2)), quint8(80));
        manager.save();

        ProjectManager reopened;
        reopened.openProject(manager.projectPath);
        QCOMPARE(reopened.tune->chosen.table(), reqFuel);
        QCOMPARE(reopened.tune->chosen.sentTable(), reqFuel);
        QCOMPARE(reopened.tuneMembersNote, QString());
        // Read while the ECU's working memory still holds it.
        QByteArray ram = ecuPage();
        ram[2] = char(99);
        reopened.takeEcuTune(reopened.codec.decodePages({{1, ram}}, *reopened.definition));
        reopened.notifyTuneChanged();
        QCOMPARE(reopened.tune->chosen.table(), reqFuel);
        QCOMPARE(reopened.tune->chosen.sentTable(), reqFuel);
        QCOMPARE(quint8(reopened.ecuRecord()->value(1).at(2)), quint8(80));
        // Switched off and on: the flash's number is read; the choice stays.
        reopened.holdPageBytes({{1, ecuPage()}});
        QCOMPARE(reopened.tune->chosen.table(), reqFuel);
        QCOMPARE(reopened.value(QStringLiteral("reqFuel"), 0), 9.9);
        QCOMPARE(quint8(reopened.ecuRecord()->value(1).at(2)), quint8(80));
        QCOMPARE(reopened.tune->chosen.sentTable(), Choices());
        // A whole page the ECU burned ends what it holds.
        reopened.holdPageBytes(reopened.pageImages(), true);
        QCOMPARE(reopened.tune->chosen.table(), Choices());
        QCOMPARE(quint8(reopened.ecuRecord()->value(1).at(2)), quint8(99));
        // An edit after the write it was sent with keeps the mark (the ECU's
        // working memory still holds what was sent, unburned), but a burn
        // acknowledged before the edit reached the ECU burned the number
        // sent before: the choice stays.
        reopened.setValue(QStringLiteral("reqFuel"), 0, 5.0);
        reopened.holdEcuBytes(1, 2, QByteArray(1, char(50)));
        reopened.setValue(QStringLiteral("reqFuel"), 0, 6.0);
        QCOMPARE(reopened.tune->chosen.sentTable(), reqFuel);
        reopened.ecuBurned();
        QCOMPARE(reopened.tune->chosen.table(), reqFuel);
        QCOMPARE(reopened.tune->chosen.sentTable(), Choices());
    }

    // The marks of what was sent and the numbers held before a choice read
    // where they are of the form written; an entry of another form is left
    // out and told, and ends no choice.
    void marksOfAnotherFormAreTold_data()
    {
        QTest::addColumn<QJsonValue>("sent");
        QTest::addColumn<QJsonValue>("from");
        QTest::addColumn<bool>("told");
        QTest::addColumn<Choices>("sentRead");
        QTest::newRow("as written") << QJsonValue(QJsonObject{{"reqFuel", QJsonArray{0}}})
                                    << QJsonValue(QJsonObject{{"reqFuel", QJsonObject{{"0", 8}}}}) << false
                                    << Choices{{QStringLiteral("reqFuel"), {0}}};
        QTest::newRow("no number JSON holds") << QJsonValue(QJsonValue::Undefined)
                                              << QJsonValue(QJsonObject{{"reqFuel", QJsonObject{{"0", "NaN"}}}})
                                              << false << Choices();
        QTest::newRow("not lists") << QJsonValue(QJsonObject{{"reqFuel", "0"}, {"bins", QJsonArray{-1, 2.5}}})
                                   << QJsonValue(QJsonValue::Undefined) << true << Choices();
        QTest::newRow("not objects") << QJsonValue("junk") << QJsonValue(QJsonArray{1}) << true << Choices();
        QTest::newRow("an index past the bound")
            << QJsonValue(QJsonValue::Undefined)
            << QJsonValue(QJsonObject{{"reqFuel", QJsonObject{{"99999999999", 1}, {"x", 1}}}}) << true << Choices();
    }

    void marksOfAnotherFormAreTold()
    {
        QFETCH(QJsonValue, sent);
        QFETCH(QJsonValue, from);
        QFETCH(bool, told);
        QFETCH(Choices, sentRead);
        QTemporaryDir dir;
        ProjectManager manager;
        openOnEcu(manager, dir.path());
        manager.setValue(QStringLiteral("reqFuel"), 0, 9.9);
        manager.save();
        const QString tunePath = dir.filePath(QStringLiteral("Held.vltune"));
        QVERIFY(editTuneFile(tunePath, [&](QJsonObject &root) {
            root.remove(QStringLiteral("sentNotBurned"));
            root.remove(QStringLiteral("chosenFrom"));
            if (!sent.isUndefined())
                root.insert(QStringLiteral("sentNotBurned"), sent);
            if (!from.isUndefined())
                root.insert(QStringLiteral("chosenFrom"), from);
        }));
        ProjectManager reopened;
        reopened.openProject(manager.projectPath);
        QCOMPARE(reopened.tune->chosen.table(), (Choices{{QStringLiteral("reqFuel"), {0}}}));
        QCOMPARE(reopened.tune->chosen.sentTable(), sentRead);
        QCOMPARE(reopened.tuneMembersNote.contains(QStringLiteral("sentNotBurned or chosenFrom")), told);
    }

    // Without a record of the ECU the number held before the step that
    // chose an element decides; the tune file keeps it.
    void aNumberGivenBackWithoutARecordEndsItsChoiceAfterAReopen()
    {
        QTemporaryDir dir;
        ProjectManager manager;
        IniSettings options;
        options.settingGroupSelections.insertOrAssign(QStringLiteral("temperatureDisplay"), QStringLiteral("CELSIUS"));
        manager.createProject(QStringLiteral("Held"), kDefinition, dir.path(), options);
        manager.setValue(QStringLiteral("reqFuel"), 0, 0.2);
        manager.save();
        ProjectManager reopened;
        reopened.openProject(manager.projectPath);
        QCOMPARE(reopened.tune->chosen.table(), (Choices{{QStringLiteral("reqFuel"), {0}}}));
        reopened.setValue(QStringLiteral("reqFuel"), 0, 0);
        QCOMPARE(reopened.tune->chosen.table(), Choices());
    }

    // A number other than the ECU's is chosen also where the project held
    // it already; the ECU's number is not, also where the project held
    // another.
    void theEcusNumberDecidesNotTheProjects()
    {
        QTemporaryDir dir;
        ProjectManager manager;
        openOnEcu(manager, dir.path());
        // The ECU is seen to hold 6.0 where the project holds 8.0 unchosen.
        manager.tune->ecuPages->find(1)->data()[2] = char(60);
        manager.setValue(QStringLiteral("reqFuel"), 0, 8.0);
        QCOMPARE(manager.tune->chosen.table(), (Choices{{QStringLiteral("reqFuel"), {0}}}));
        manager.setValue(QStringLiteral("reqFuel"), 0, 6.0);
        QCOMPARE(manager.tune->chosen.table(), Choices());
    }

    // Without a record of the ECU, an Undo gives the record back as the
    // step found it; with one, the bytes given back tell it.
    void anUndoGivesBackTheRecord()
    {
        QTemporaryDir dir;
        ProjectManager manager;
        IniSettings options;
        options.settingGroupSelections.insertOrAssign(QStringLiteral("temperatureDisplay"), QStringLiteral("CELSIUS"));
        manager.createProject(QStringLiteral("Held"), kDefinition, dir.path(), options);
        manager.setValue(QStringLiteral("bins"), 0, 4);
        const Choices before = manager.tune->chosen.table();
        const vl::tune::RecordOfChoices recordBefore = manager.recordOfChoices();
        manager.setValue(QStringLiteral("bins"), 1, 5);
        manager.setValue(QStringLiteral("bins"), 0, 6);
        {
            const ProjectManager::Restoring restoring(manager);
            manager.setValue(QStringLiteral("bins"), 1, 0);
            manager.setValue(QStringLiteral("bins"), 0, 4);
        }
        manager.giveBackChoices({QStringLiteral("bins")}, recordBefore);
        QCOMPARE(manager.tune->chosen.table(), before);
        // A choice ended by a number given back and given back by an Undo
        // ends again when the number is given back again.
        const Choices chose = manager.tune->chosen.table();
        const vl::tune::RecordOfChoices recordChose = manager.recordOfChoices();
        manager.setValue(QStringLiteral("bins"), 0, 0);
        QCOMPARE(manager.tune->chosen.table(), Choices());
        {
            const ProjectManager::Restoring restoring(manager);
            manager.setValue(QStringLiteral("bins"), 0, 4);
        }
        manager.giveBackChoices({QStringLiteral("bins")}, recordChose);
        QCOMPARE(manager.tune->chosen.table(), chose);
        manager.setValue(QStringLiteral("bins"), 0, 0);
        QCOMPARE(manager.tune->chosen.table(), Choices());

        ProjectManager read;
        QTemporaryDir other;
        openOnEcu(read, other.path());
        const Choices none = read.tune->chosen.table();
        read.setValue(QStringLiteral("bins"), 1, 5);
        read.setValue(QStringLiteral("bins"), 1, 159);
        read.giveBackChoices({QStringLiteral("bins")}, {{{QStringLiteral("bins"), {1}}}});
        QCOMPARE(read.tune->chosen.table(), none);
    }

    void aGroupOfWritesIsRecordedWhole()
    {
        QTemporaryDir dir;
        ProjectManager manager;
        openOnEcu(manager, dir.path());
        manager.setValue(QStringLiteral("bins"), 3, 7);
        // Cells of a table in a row and apart, scalars, a field written
        // twice, one already in the record: each element once.
        manager.beginEditGroup();
        manager.setValue(QStringLiteral("bins"), 0, 1);
        manager.setValue(QStringLiteral("bins"), 1, 2);
        manager.setValue(QStringLiteral("reqFuel"), 0, 5.0);
        manager.setValue(QStringLiteral("bins"), 0, 3);
        manager.setValue(QStringLiteral("crankTemps"), 1, 40);
        manager.setValue(QStringLiteral("mode"), 0, 2);
        manager.setValue(QStringLiteral("reqFuel"), 0, 6.0);
        manager.endEditGroup();
        const Choices chosen{{QStringLiteral("bins"), {0, 1, 3}},
                             {QStringLiteral("reqFuel"), {0}},
                             {QStringLiteral("crankTemps"), {1}},
                             {QStringLiteral("mode"), {0}}};
        QCOMPARE(manager.tune->chosen.table(), chosen);
        // A group left open is recorded when the next one begins.
        manager.beginEditGroup();
        manager.setValue(QStringLiteral("crankTemps"), 0, 30);
        manager.beginEditGroup();
        manager.endEditGroup();
        QCOMPARE(manager.tune->chosen.value(QStringLiteral("crankTemps")), QSet<qint32>({0, 1}));
        // The ECU burning a scalar's bytes ends that choice alone.
        manager.holdEcuBytes(1, 0, manager.pageImages().value(1).left(1));
        manager.ecuBurned();
        QVERIFY(!manager.tune->chosen.contains(QStringLiteral("mode")));
        QCOMPARE(manager.tune->chosen.value(QStringLiteral("reqFuel")), QSet<qint32>{0});
        // Kept by the tune file as written.
        manager.save();
        ProjectManager reopened;
        reopened.openProject(manager.projectPath);
        QCOMPARE(reopened.tune->chosen.table(), manager.tune->chosen.table());
    }

    void aRecordThatDoesNotReadIsTold_data()
    {
        QTest::addColumn<QJsonValue>("chosen");   // undefined: no member, as an earlier version
        QTest::addColumn<QJsonValue>("complete"); // undefined: no member
        QTest::addColumn<QString>("note");
        QTest::addColumn<bool>("whole");           // chosenComplete after the open
        QTest::addColumn<QStringList>("kept");     // fields of the record as saved again
        QTest::newRow("an earlier version's") << QJsonValue(QJsonValue::Undefined) << QJsonValue(QJsonValue::Undefined)
                                              << QString() << false << QStringList{};
        QTest::newRow("not an object")
            << QJsonValue("junk") << QJsonValue(QJsonValue::Undefined)
            << "it is not an object of fields; it is taken as none, as an earlier version's" << false << QStringList{};
        QTest::newRow("entries of the wrong kind")
            << QJsonValue(QJsonObject{{"reqFuel", "0"}, {"bins", QJsonArray{1, -2}}, {"mode", QJsonArray{0.5}},
                                      {"pins", QJsonArray{0}}})
            << QJsonValue(QJsonValue::Undefined)
            << "the entries of bins, mode, reqFuel are not lists of element indexes and were left out" << false
            << QStringList{"pins"};
        QTest::newRow("entries of nothing")
            << QJsonValue(QJsonObject{{"gone", QJsonArray{0}}, {"bins", QJsonArray{1, 7}}, {"reqFuel", QJsonArray{0}}})
            << QJsonValue(QJsonValue::Undefined)
            << "bins (1 element(s) past its end), gone name nothing the definition's pages hold and were left out"
            << true << QStringList{"bins", "reqFuel"};
        QTest::newRow("a complete mark of the wrong kind")
            << QJsonValue(QJsonObject{{"reqFuel", QJsonArray{0}}}) << QJsonValue("yes")
            << "its \"chosenComplete\" is not true or false, so it is taken as incomplete" << false
            << QStringList{"reqFuel"};
        QJsonObject many;
        for (int i = 0; i < 20; ++i)
            many.insert(QStringLiteral("junk%1").arg(i, 2, 10, QLatin1Char('0')), QJsonArray{0});
        QTest::newRow("many of nothing")
            << QJsonValue(many) << QJsonValue(QJsonValue::Undefined)
            << "junk00, junk01, junk02, junk03, junk04, junk05, junk06, junk07 and 12 more name nothing the "
               "definition's pages hold and were left out"
            << true << QStringList{};
        QJsonObject tooMany;
        for (int i = 0; i < 100001; ++i)
            tooMany.insert(QString::number(i), QJsonArray{0});
        QTest::newRow("more than the bound")
            << QJsonValue(tooMany) << QJsonValue(QJsonValue::Undefined)
            << "it names 100001 fields, more than the 100000 it may; it is taken as none, as an earlier version's"
            << false << QStringList{};
    }

    void aRecordThatDoesNotReadIsTold()
    {
        QFETCH(QJsonValue, chosen);
        QFETCH(QJsonValue, complete);
        QFETCH(QString, note);
        QFETCH(bool, whole);
        QFETCH(QStringList, kept);
        QTemporaryDir dir;
        ProjectManager manager;
        openOnEcu(manager, dir.path());
        const QString tunePath = dir.filePath(QStringLiteral("Held.vltune"));
        QVERIFY(tuneFile(tunePath).value("chosen").isObject());
        QVERIFY(editTuneFile(tunePath, [&](QJsonObject &root) {
            root.remove(QStringLiteral("chosen"));
            if (!chosen.isUndefined())
                root.insert(QStringLiteral("chosen"), chosen);
            if (!complete.isUndefined())
                root.insert(QStringLiteral("chosenComplete"), complete);
        }));

        ProjectManager reopened;
        reopened.openProject(manager.projectPath);
        QCOMPARE(reopened.chosenRecordNote,
                 note.isEmpty() ? QString() : QStringLiteral("The record in Held.vltune of what the user chose: %1.").arg(note));
        QCOMPARE(reopened.tune->chosenComplete, whole);
        reopened.save();
        const QJsonObject saved = tuneFile(tunePath);
        QCOMPARE(saved.value("chosen").toObject().keys(), kept);
        QCOMPARE(saved.value("chosenComplete"), whole ? QJsonValue(QJsonValue::Undefined) : QJsonValue(false));
    }

    void aRecordAtTheEndReadsAsTheWholeText_data()
    {
        QTest::addColumn<QByteArray>("text");
        const QByteArray fields =
            "{\"fields\": {\"reqFuel\": {\"name\": \"reqFuel\", \"scalarValue\": 8}}, \"nPages\": 1";
        const auto row = [&](const char *name, const QByteArray &end) {
            QTest::newRow(name) << QByteArray(fields + end);
        };
        row("as written", ",\n  \"chosen\": {\n    \"bins\": [\n      1,\n      3\n    ],\n"
                          "    \"reqFuel\": [\n      0\n"
                          "    ]\n  }\n}");
        row("incomplete",
            ",\n  \"chosen\": {\n    \"reqFuel\": [\n      0\n    ]\n  },\n  \"chosenComplete\": false\n}\n");
        row("complete", ",\"chosen\":{\"reqFuel\":[0]},\"chosenComplete\":true}");
        row("empty", ", \"chosen\": {}}");
        row("spaces of every kind",
            ",\r\n\t\"chosen\"\t:\r{ \"a\" :[ 2 ,0 ] , \"b\":[0]\n}\t, \"chosenComplete\"\n: false }\r\n");
        row("the highest index", ", \"chosen\": {\"a\": [1048575]}}");
        row("an index past the bound", ", \"chosen\": {\"a\": [1048576]}}");
        row("an index with a leading zero", ", \"chosen\": {\"a\": [01]}}");
        row("an index of zero and more", ", \"chosen\": {\"a\": [0, 0, 00]}}");
        row("a negative index", ", \"chosen\": {\"a\": [-1]}}");
        row("a fraction", ", \"chosen\": {\"a\": [1.0]}}");
        row("an exponent", ", \"chosen\": {\"a\": [1e2]}}");
        row("an empty list", ", \"chosen\": {\"a\": [], \"b\": [0]}}");
        row("no list", ", \"chosen\": {\"a\": 0}}");
        row("a nested list", ", \"chosen\": {\"a\": [[0]]}}");
        row("a name given twice", ", \"chosen\": {\"a\": [0], \"b\": [0], \"a\": [1]}}");
        row("a name written two ways", ", \"chosen\": {\"a\": [0], \"\\u0061\": [1]}}");
        row("a name with an escape", ", \"chosen\": {\"a\\\"b\": [0], \"{\": [0]}}");
        row("a name beyond ASCII", ", \"chosen\": {\"a\xc3\xa9\": [0]}}");
        row("a name of bytes that are no UTF-8", ", \"chosen\": {\"a\xff\": [0]}}");
        row("a control character in a name", ", \"chosen\": {\"a\tb\": [0]}}");
        row("the record given twice", ", \"chosen\": {\"x\": [0]}, \"chosen\": {\"a\": [0]}}");
        row("its mark given twice", ", \"chosenComplete\": true, \"chosen\": {\"a\": [0]}, \"chosenComplete\": false}");
        row("a mark of another kind", ", \"chosen\": {\"a\": [0]}, \"chosenComplete\": 0}");
        row("not an object", ", \"chosen\": [0]}");
        row("no comma before it", " \"chosen\": {\"a\": [0]}}");
        row("a member after it", ", \"chosen\": {\"a\": [0]}, \"nPages\": 2}");
        row("text after the document", ", \"chosen\": {\"a\": [0]}} x");
        row("a brace short", ", \"chosen\": {\"a\": [0]}");
        row("a brace more", ", \"chosen\": {\"a\": [0]}}}");
        row("an unclosed list", ", \"chosen\": {\"a\": [0}}");
        row("a trailing comma", ", \"chosen\": {\"a\": [0],}}");
        row("a list's trailing comma", ", \"chosen\": {\"a\": [0,]}}");
        QTest::newRow("within another member")
            << QByteArray("{\"fields\": {\"a\": {\"name\": \"a\"}, \"chosen\": {\"a\": [0]}}}");
        QTest::newRow("within a text") << QByteArray("{\"signature\": \"x\\\", \\\"chosen\\\": {\\\"a\\\": [0]}}\"}");
        QTest::newRow("after an open object")
            << QByteArray("{\"fields\": {\"a\": {\"name\": \"a\"}, \"chosen\": {\"a\": [0]}}");
        QTest::newRow("after a text left open") << QByteArray("{\"signature\": \"x, \"chosen\": {\"a\": [0]}}");
        QTest::newRow("a field named otherwise")
            << QByteArray("{\"fields\": {\"reqFuel\": {\"name\": \"other\"}}, \"chosen\": {\"reqFuel\": [0], "
                          "\"other\": [1]}}");
        QTest::newRow("a name given twice, a page that does not read")
            << QByteArray("{\"fields\": {}, \"pages\": {\"x\": \"\"}, \"chosen\": {\"a\": [0], \"a\": [1]}}");
        QTest::newRow("the only member") << QByteArray("{\"chosen\": {\"a\": [0]}}");
        QByteArray many = fields + ", \"chosen\": {";
        for (int i = 0; i <= kMaxChosenFields; ++i)
            many += (i > 0 ? ", \"" : "\"") + QByteArray::number(i) + "\": [0]";
        QTest::newRow("more names than the bound") << QByteArray(many + "}}");
    }

    // Read on its own, the record reads as the JSON reader and readChosen
    // read it in the whole text: the same record, mark and note, or the
    // same refusal.
    void aRecordAtTheEndReadsAsTheWholeText()
    {
        QFETCH(QByteArray, text);
        QString wholeError;
        QString wholeNote;
        vl::tune::Tune whole;
        try {
            readChosen(parseJsonObject(text, "tune file"), whole, &wholeNote);
        } catch (const std::runtime_error &error) {
            wholeError = QString::fromUtf8(error.what());
        }
        QString error;
        QString note = QStringLiteral("unset");
        vl::tune::Tune read;
        try {
            read = tuneFromJson(text, nullptr, nullptr, nullptr, &note);
        } catch (const std::runtime_error &thrown) {
            error = QString::fromUtf8(thrown.what());
        }
        QCOMPARE(error, wholeError);
        if (!error.isEmpty())
            return;
        QCOMPARE(read.chosen.table(), whole.chosen.table());
        QCOMPARE(read.chosenComplete, whole.chosenComplete);
        QCOMPARE(note, wholeNote);
    }

    // The marks written before the record read on their own as the JSON
    // reader reads them in the whole text: the same marks, bit for bit, and
    // the same note, or the same refusal. The whole text is read so where
    // a member follows the record.
    void marksBeforeTheRecordReadAsTheWholeText_data()
    {
        QTest::addColumn<QByteArray>("marks");
        QTest::addColumn<QByteArray>("record");
        const QByteArray chosen = "\"chosen\": {\"a\": [0], \"bins\": [1, 3]}";
        const auto row = [&](const char *name, const QByteArray &marks) {
            QTest::newRow(name) << marks << chosen;
        };
        row("as written", ",\n  \"sentNotBurned\": {\n    \"a\": [0],\n    \"bins\": [1,3]\n  },\n"
                          "  \"chosenFrom\": {\n    \"a\": {\"0\":8},\n    \"bins\": {\"1\":1.5,\"3\":-2e-7}\n  }");
        row("numbers alone", ", \"chosenFrom\": {\"a\": {\"0\": 25.5}}");
        row("sent alone", ", \"sentNotBurned\": {\"bins\": [3]}");
        row("no marks", "");
        row("numbers JSON cannot hold",
            ", \"chosenFrom\": {\"a\": {\"0\": \"NaN\"}, \"bins\": {\"1\": \"Infinity\", \"3\": \"-Infinity\"}}");
        row("a text of another number", ", \"chosenFrom\": {\"a\": {\"0\": \"nan\"}}");
        row("numbers of every form", ", \"chosenFrom\": {\"a\": {\"0\": -0}, \"bins\": {\"1\": -0.0, \"3\": 1E+2}, "
                                     "\"c\": {\"0\": 1.0}, \"d\": {\"0\": 9007199254740993}, "
                                     "\"e\": {\"0\": 92233720368547758070}, \"f\": {\"0\": 0.1e-2}}");
        row("a number past a double", ", \"chosenFrom\": {\"a\": {\"0\": 1e400}}");
        row("a number below the normal ones", ", \"chosenFrom\": {\"a\": {\"0\": 1e-320}, \"bins\": {\"1\": 1e-400}}");
        row("a number with a leading zero", ", \"chosenFrom\": {\"a\": {\"0\": 01}}");
        row("a number without its fraction", ", \"chosenFrom\": {\"a\": {\"0\": 1.}}");
        row("a number of another kind", ", \"chosenFrom\": {\"a\": {\"0\": true}, \"bins\": {\"1\": null}}");
        row("indexes of other forms", ", \"chosenFrom\": {\"a\": {\"01\": 1, \"-1\": 2, \"+1\": 3, \" 1\": 4, "
                                      "\"1.0\": 5, \"1048576\": 6, \"x\": 7}}");
        row("the highest index", ", \"chosenFrom\": {\"bins\": {\"1048575\": 1}}");
        row("an index given twice", ", \"chosenFrom\": {\"bins\": {\"1\": 1, \"1\": 2}}");
        row("an index written two ways", ", \"chosenFrom\": {\"bins\": {\"1\": 1, \"\\u0031\": 2}}");
        row("a name given twice", ", \"chosenFrom\": {\"a\": {\"0\": 1}, \"a\": {\"0\": 2}}");
        row("a sent name given twice", ", \"sentNotBurned\": {\"a\": [0], \"a\": [0]}");
        row("an empty entry", ", \"sentNotBurned\": {\"a\": []}, \"chosenFrom\": {\"a\": {}, \"bins\": {\"1\": 2}}");
        row("empty marks", ", \"sentNotBurned\": {}, \"chosenFrom\": {}");
        row("an index given twice in a list", ", \"sentNotBurned\": {\"a\": [0, 0], \"bins\": [3, 1, 3]}");
        row("sent indexes of other forms", ", \"sentNotBurned\": {\"a\": [-1, 2.5, 1.0, 1048576, \"1\", 01]}");
        row("entries of another kind", ", \"sentNotBurned\": {\"a\": 0, \"bins\": {\"1\": 2}}, "
                                       "\"chosenFrom\": {\"a\": [0], \"bins\": 5}");
        row("marks of another kind", ", \"sentNotBurned\": [0], \"chosenFrom\": \"x\"");
        row("the marks the other way round", ", \"chosenFrom\": {\"a\": {\"0\": 1}}, \"sentNotBurned\": {\"a\": [0]}");
        row("a mark given twice", ", \"chosenFrom\": {\"a\": {\"0\": 1}}, \"chosenFrom\": {\"a\": {\"0\": 2}}");
        row("a mark given apart too", ", \"chosenFrom\": {\"a\": {\"0\": 1}}, \"nPages\": 1, "
                                      "\"chosenFrom\": {\"a\": {\"0\": 2}}");
        row("names of no entry", ", \"sentNotBurned\": {\"zz\": [4]}, \"chosenFrom\": {\"zz\": {\"4\": 1}}");
        row("names of every kind", ", \"chosenFrom\": {\"a\\\"b\": {\"0\": 1}, \"{\": {\"0\": 2}, \"}\": {\"0\": 3}, "
                                   "\"a\xc3\xa9\": {\"0\": 4}, \"\\u0061\": {\"0\": 5}, \"chosenFrom\": {\"0\": 6}, "
                                   "\"x\tb\": {\"0\": 7}}");
        row("a name past the bound", ", \"sentNotBurned\": {\"" + QByteArray(257, 'n') + "\": [0]}, \"chosenFrom\": {\""
                                         + QByteArray(256, 'n') + "\": {\"0\": 1}}");
        row("spaces of every kind", ",\r\n\t\"sentNotBurned\"\t:\r{ \"a\" :[ 0 ] }\n,\"chosenFrom\" : {\"a\"\n:\t{ "
                                    "\"0\" :\r1 , \"1\":2 } , \"bins\":{\"3\":4}\t}\n");
        row("no comma between them", ", \"sentNotBurned\": {\"a\": [0]} \"chosenFrom\": {\"a\": {\"0\": 1}}");
        row("a trailing comma", ", \"chosenFrom\": {\"a\": {\"0\": 1},}");
        row("a trailing comma in an entry", ", \"chosenFrom\": {\"a\": {\"0\": 1,}}");
        row("an unclosed entry", ", \"chosenFrom\": {\"a\": {\"0\": 1}");
        row("a brace more", ", \"chosenFrom\": {\"a\": {\"0\": 1}}}");
        row("a text left open", ", \"chosenFrom\": {\"a\": {\"0\": \"NaN}}");
        QTest::newRow("within a text") << QByteArray(", \"signature\": \"x\\\", \\\"chosenFrom\\\": {\\\"a\\\": "
                                                     "{\\\"0\\\": 1}}\"")
                                       << chosen;
        QTest::newRow("the record incomplete") << QByteArray(", \"chosenFrom\": {\"a\": {\"0\": 1}}")
                                               << (chosen + ", \"chosenComplete\": false");
        QByteArray many = ", \"chosenFrom\": {";
        for (int i = 0; i <= kMaxChosenFields; ++i)
            many += (i > 0 ? ", \"" : "\"") + QByteArray::number(i) + "\": {\"0\": 1}";
        QTest::newRow("more names than the bound") << QByteArray(many + "}") << chosen;
    }

    void marksBeforeTheRecordReadAsTheWholeText()
    {
        QFETCH(QByteArray, marks);
        QFETCH(QByteArray, record);
        const QByteArray start = "{\"fields\": {\"a\": {\"name\": \"a\", \"scalarValue\": 8}}, \"nPages\": 1";
        const auto read = [](const QByteArray &text, QString &error, QStringList &problems, QString &note) {
            vl::tune::Tune tune;
            try {
                tune = tuneFromJson(text, nullptr, nullptr, nullptr, &note, &problems);
            } catch (const std::runtime_error &thrown) {
                error = QString::fromUtf8(thrown.what());
            }
            return tune;
        };
        // Each number by its bits, so that NaN reads as itself.
        const auto numbers = [](const vl::tune::Tune &tune) {
            QStringList bits;
            const auto fromTable = tune.chosen.fromTable();
            for (auto it = fromTable.cbegin(); it != fromTable.cend(); ++it) {
                for (auto number = it.value().cbegin(); number != it.value().cend(); ++number)
                    bits.append(QStringLiteral("%1 %2 %3")
                                    .arg(it.key())
                                    .arg(number.key())
                                    .arg(std::bit_cast<quint64>(number.value()), 16, 16, QLatin1Char('0')));
            }
            bits.sort();
            return bits;
        };
        const QByteArray text = start + marks + ", " + record + "}";
        QString wholeError;
        QStringList wholeProblems;
        QString wholeNote;
        const vl::tune::Tune whole =
            read(start + marks + ", " + record + ", \"after\": 0}", wholeError, wholeProblems, wholeNote);
        // A text that does not parse is refused for where it does not.
        try {
            parseJsonObject(text, "tune file");
        } catch (const std::runtime_error &thrown) {
            wholeError = QString::fromUtf8(thrown.what());
        }
        QString error;
        QStringList problems;
        QString note;
        const vl::tune::Tune atEnd = read(text, error, problems, note);
        QCOMPARE(error, wholeError);
        if (!error.isEmpty())
            return;
        QCOMPARE(atEnd.chosen.sentTable(), whole.chosen.sentTable());
        QCOMPARE(numbers(atEnd), numbers(whole));
        QCOMPARE(atEnd.chosen.table(), whole.chosen.table());
        QCOMPARE(atEnd.chosenComplete, whole.chosenComplete);
        QCOMPARE(problems, wholeProblems);
        QCOMPARE(note, wholeNote);
    }

    // A record and its marks read straight from their text start the order
    // of their first save from the order they were read in: the save writes
    // what one of the same tables read whole writes, whether the tables
    // changed after the read or not, were moved or copied, or were read in
    // another order than written.
    void aRecordReadInOrderIsWrittenAsOneReadWhole_data()
    {
        QTest::addColumn<QByteArray>("end");
        QTest::addColumn<QString>("step");
        const QByteArray written = ",\n  \"sentNotBurned\": {\n    \"b\": [0]\n  },\n  \"chosenFrom\": {\n"
                                   "    \"a\": {\"0\":1},\n    \"b\": {\"0\":2},\n    \"c\": {\"0\":3}\n  },\n"
                                   "  \"chosen\": {\n    \"a\": [0],\n    \"b\": [0],\n    \"c\": [0]\n  }\n}\n";
        const QByteArray otherOrder = ", \"chosenFrom\": {\"c\": {\"0\": 3}, \"a\": {\"0\": 1}}, "
                                      "\"chosen\": {\"c\": [0], \"b\": [0], \"a\": [0]}}";
        for (const QString &step : {QStringLiteral("none"), QStringLiteral("choose"), QStringLiteral("end a choice"),
                                    QStringLiteral("a number"), QStringLiteral("send"), QStringLiteral("copy"),
                                    QStringLiteral("move"), QStringLiteral("clear"), QStringLiteral("assign")}) {
            QTest::newRow(qPrintable(QStringLiteral("as written, ") + step)) << written << step;
            QTest::newRow(qPrintable(QStringLiteral("in another order, ") + step)) << otherOrder << step;
        }
    }

    void aRecordReadInOrderIsWrittenAsOneReadWhole()
    {
        QFETCH(QByteArray, end);
        QFETCH(QString, step);
        const QByteArray start = "{\"fields\": {\"a\": {\"name\": \"a\", \"scalarValue\": 8}, "
                                 "\"b\": {\"name\": \"b\", \"scalarValue\": 9}}, \"nPages\": 1";
        QByteArray after = start + end;
        after.insert(after.lastIndexOf('}'), ", \"after\": 0");
        const auto stepped = [&](vl::tune::Tune tune) {
            if (step == QLatin1String("choose"))
                tune.chosen.choose(QStringLiteral("0new"), 0);
            else if (step == QLatin1String("end a choice"))
                tune.chosen.end(QStringLiteral("b"));
            else if (step == QLatin1String("a number"))
                tune.chosen.putFrom(QStringLiteral("a"), {{0, 5}});
            else if (step == QLatin1String("send"))
                tune.chosen.markSent(QStringLiteral("c"), 0);
            else if (step == QLatin1String("clear"))
                tune.chosen.forgetFrom();
            else if (step == QLatin1String("assign"))
                tune.chosen = vl::tune::Choices::of({{QStringLiteral("b"), {0}}});
            if (step == QLatin1String("copy")) {
                const vl::tune::Tune copy = tune;
                return tuneToJson(copy);
            }
            if (step == QLatin1String("move")) {
                vl::tune::Tune moved = std::move(tune);
                return tuneToJson(moved);
            }
            return tuneToJson(tune);
        };
        const QByteArray whole = stepped(tuneFromJson(after));
        const QByteArray atEnd = stepped(tuneFromJson(start + end));
        QCOMPARE(atEnd, whole);
        QVERIFY(atEnd.contains("\"chosen\""));
    }

    // Checked against the definition's pages: an entry of a PC variable or
    // of no field is left out, an element past its field's end is, and a
    // name given twice counts the elements of its first field.
    void entriesOfNothingAreLeftOut_data()
    {
        QTest::addColumn<Choices>("record");
        QTest::addColumn<Choices>("kept");
        QTest::addColumn<QString>("note");
        const auto first = firstElementOnly();
        QTest::newRow("all of the definition")
            << Choices{{"a", first}, {"t", {0, 3}}, {"u", {2}}, {"b", first}}
            << Choices{{"a", first}, {"t", {0, 3}}, {"u", {2}}, {"b", first}} << QString();
        QTest::newRow("a PC variable and no field")
            << Choices{{"pc", first}, {"a", first}, {"gone", {0, 1}}} << Choices{{"a", first}}
            << "gone, pc name nothing the definition's pages hold and were left out";
        QTest::newRow("past the first field's end")
            << Choices{{"u", {1, 3, 7}}, {"t", {4}}, {"b", first}} << Choices{{"u", {1}}, {"b", first}}
            << "t (1 element(s) past its end), u (2 element(s) past its end) name nothing the definition's "
               "pages hold and were left out";
        QTest::newRow("a field's name in another case") << Choices{{"A", first}, {"a", first}}
                                                        << Choices{{"a", first}}
                                                        << "A name nothing the definition's pages hold and were left out";
        Choices many;
        Choices half;
        for (int i = 0; i < 40; ++i) {
            many.insert(QStringLiteral("w%1").arg(i), first);
            if (i % 2 == 0)
                half.insert(QStringLiteral("w%1").arg(i), first);
        }
        QTest::newRow("many, half of them of nothing")
            << many << half
            << "w1, w11, w13, w15, w17, w19, w21, w23 and 12 more name nothing the definition's pages hold and were "
               "left out";
    }

    void entriesOfNothingAreLeftOut()
    {
        QFETCH(Choices, record);
        QFETCH(Choices, kept);
        QFETCH(QString, note);
        const auto field = [](const char *name, std::vector<qint32> shape, bool pc = false) {
            vl::ini::IniField made;
            made.Name = QString::fromLatin1(name);
            made.Type = shape.empty() ? vl::ini::IniFieldKind::Scalar : vl::ini::IniFieldKind::Array;
            made.DataType = QStringLiteral("U08");
            made.Shape = std::move(shape);
            made.IsPcVariable = pc;
            return made;
        };
        vl::ini::IniFile definition;
        vl::ini::IniPage one;
        one.PageNumber = 1;
        one.Fields = {field("a", {}), field("t", {4}), field("pc", {}, true), field("t", {2}), field("u", {3})};
        for (int i = 0; i < 40; i += 2)
            one.Fields.push_back(field(QStringLiteral("w%1").arg(i).toLatin1().constData(), {}));
        vl::ini::IniPage two;
        two.PageNumber = 2;
        two.Fields = {field("t", {1}), field("b", {}), field("u", {8}), field("pc", {})};
        two.Fields.back().IsPcVariable = true;
        definition.Pages.insertOrAssign(1, one);
        definition.Pages.insertOrAssign(2, two);
        vl::tune::Tune tune;
        tune.chosen = vl::tune::Choices::of(record);
        // A record shared with a copy leaves the copy as it was.
        const Choices copy = tune.chosen.table();
        QCOMPARE(dropChoicesOfNothing(tune, definition), note);
        QCOMPARE(tune.chosen.table(), kept);
        QCOMPARE(copy, record);
    }

    // Saved again and again, each time after a random step on the record of
    // choices and its marks or on the fields, the tune file is the text a
    // first save of the same tune writes, and reads back as the record:
    // every choice, and of the marks those of chosen elements alone; and
    // every field as the model holds it. The steps take names
    // out and put them back, give a name as a new text of the same letters
    // or as a literal, copy the record whole, and change sets and values
    // that stay shared with the last save's: a number set to another or to
    // the same, an element of a list changed in place, units given or
    // taken, a field added at the end or taken out of the middle.
    void aRecordSavedAgainAndAgainReadsAsItsModel_data()
    {
        QTest::addColumn<quint64>("seed");
        for (const quint64 seed : testSeeds<quint64>({1ULL, 2ULL, 3ULL, 151ULL, 20270102ULL, 0x5eedULL}))
            QTest::newRow(qPrintable(QStringLiteral("seed %1").arg(seed))) << seed;
    }

    void aRecordSavedAgainAndAgainReadsAsItsModel()
    {
        QFETCH(quint64, seed);
        SeededDraws next(seed);
        // Names that share their first units, long and short, beyond ASCII
        // and with letters to escape.
        QStringList pool;
        for (int i = 0; i < 24; ++i)
            pool.append(QStringLiteral("wide%1").arg(i * 7));
        for (const char *stem : {"abcdefgh", "abcdefghijkl", "abcdefghijklmnopqrst"}) {
            for (const char *end : {"", "a", "b", "ab"})
                pool.append(QLatin1StringView(stem) + QLatin1StringView(end));
        }
        pool.append(QString::fromUtf16(u"caf\u00e9"));
        pool.append(QString::fromUtf16(u"\U0001F600x"));
        pool.append(QStringLiteral("a\"b<c"));
        pool.append(QStringLiteral("B"));
        const double numbers[] = {0, 1.5, -3, 1e300, 0.1, 5e-324, 255, -0.25};
        using Marks = std::map<QString, std::set<qint32>>;
        Marks chosen;
        Marks sent;
        std::map<QString, std::map<qint32, double>> from;
        bool complete = true;
        vl::tune::Tune tune;
        // The fields as plain copies, in their order.
        std::vector<std::pair<QString, vl::tune::TuneValue>> fields;
        const auto fieldValue = [&](quint64 kind, double number) {
            vl::tune::TuneValue value;
            value.digits = 2;
            if (kind == 0) {
                value.scalarValue = number;
                value.units = QStringLiteral("kPa");
            } else {
                value.arrayValues = QList<double>{number, 2, 3, number};
                value.rows = 1;
                value.cols = 4;
            }
            return value;
        };
        KeptTuneText orders;
        // The record, its marks and their model as a step kept them, to be
        // given back whole, as an Undo gives back what it held.
        struct Kept {
            vl::tune::Choices record;
            bool complete = true;
            Marks chosenModel;
            Marks sentModel;
            std::map<QString, std::map<qint32, double>> fromModel;
            // The tune whole, as a restore gives it back.
            vl::tune::Tune whole;
            std::vector<std::pair<QString, vl::tune::TuneValue>> fieldsModel;
        };
        std::optional<Kept> kept;
        QStringList steps;
        const auto fail = [&](const QString &what) {
            QFAIL(qPrintable(QStringLiteral("seed %1, after the steps:\n  %2\n%3")
                                 .arg(seed)
                                 .arg(steps.join(QStringLiteral("\n  ")), what)));
        };
        for (int step = 0; step < 400; ++step) {
            const QString name = pool.at(qsizetype(next(quint64(pool.size()))));
            const qint32 index = next(3) == 0 ? 0 : qint32(next(40));
            if (next(3) == 0) {
                const double number = numbers[next(std::size(numbers))];
                const auto at = std::find_if(fields.begin(), fields.end(),
                                             [&](const auto &field) { return field.first == name; });
                vl::tune::TuneValue *value = tune.fields.find(name);
                switch (next(5)) {
                case 0:
                    steps.append(QStringLiteral("field %1 = %2").arg(name).arg(number));
                    if (!value) {
                        fields.emplace_back(name, fieldValue(next(2), number));
                        tune.fields.insertOrAssign(name, fields.back().second);
                    } else if (value->scalarValue) {
                        value->scalarValue = number;
                        at->second.scalarValue = number;
                    } else {
                        (*value->arrayValues)[1] = number;
                        (*at->second.arrayValues)[1] = number;
                    }
                    break;
                case 1:
                    steps.append(QStringLiteral("units of %1 given or taken").arg(name));
                    if (value) {
                        value->units = value->units ? std::nullopt : std::optional<QString>(QStringLiteral("ms"));
                        at->second.units = value->units;
                    }
                    break;
                case 2:
                    steps.append(QStringLiteral("take field %1 out").arg(name));
                    if (value) {
                        tune.fields.remove(name);
                        fields.erase(at);
                    }
                    break;
                case 3:
                    steps.append(QStringLiteral("copy the fields whole"));
                    tune.fields = vl::ini::OrderedMap<QString, vl::tune::TuneValue>(tune.fields);
                    break;
                default:
                    steps.append(QStringLiteral("field %1 set to what it holds").arg(name));
                    if (value)
                        *value = vl::tune::TuneValue(*value);
                }
            }
            switch (next(14)) {
            case 0:
            case 1:
                steps.append(QStringLiteral("choose %1[%2]").arg(name).arg(index));
                chosen[name].insert(index);
                tune.chosen.choose(name, index);
                break;
            case 2: {
                steps.append(QStringLiteral("unchoose %1[%2]").arg(name).arg(index));
                const auto at = chosen.find(name);
                if (at == chosen.end())
                    break;
                // A choice's marks end with it.
                if (next(4) == 0) {
                    steps.append(QStringLiteral("end every choice of %1 at once").arg(name));
                    chosen.erase(at);
                    sent.erase(name);
                    from.erase(name);
                    tune.chosen.end(name);
                    break;
                }
                at->second.erase(index);
                if (sent.count(name))
                    sent[name].erase(index);
                if (from.count(name))
                    from[name].erase(index);
                tune.chosen.end(name, index);
                if (at->second.empty())
                    chosen.erase(at);
                break;
            }
            case 3:
                steps.append(QStringLiteral("send %1[%2]").arg(name).arg(index));
                // Only a chosen element takes a mark.
                if (chosen.count(name) && chosen.at(name).count(index))
                    sent[name].insert(index);
                tune.chosen.markSent(name, index);
                break;
            case 4: {
                const double number = numbers[next(std::size(numbers))];
                steps.append(QStringLiteral("from %1[%2] = %3").arg(name).arg(index).arg(number));
                if (chosen.count(name) && chosen.at(name).count(index))
                    from[name][index] = number;
                QHash<qint32, double> numbersOf = tune.chosen.from(name);
                numbersOf.insert(index, number);
                tune.chosen.putFrom(name, numbersOf);
                break;
            }
            case 5:
                if (next(6) == 0) {
                    // So that the marks grow from few to many again.
                    steps.append(QStringLiteral("forget every mark, name by name"));
                    sent.clear();
                    from.clear();
                    tune.chosen.takeSent();
                    tune.chosen.forgetFrom();
                    break;
                }
                steps.append(QStringLiteral("forget the marks of %1").arg(name));
                sent.erase(name);
                from.erase(name);
                tune.chosen.unmarkSentIf(name, [](qint32) { return true; });
                tune.chosen.putFrom(name, {});
                break;
            case 6: {
                // The same letters in a text of their own.
                steps.append(QStringLiteral("give %1 anew").arg(name));
                if (!tune.chosen.contains(name))
                    break;
                const QSet<qint32> elements = tune.chosen.value(name);
                tune.chosen.end(name);
                sent.erase(name);
                from.erase(name);
                tune.chosen.giveBack(QString(name.constData(), name.size()), elements);
                break;
            }
            case 7:
                steps.append(QStringLiteral("choose B[%1] under a literal").arg(index));
                chosen[QStringLiteral("B")].insert(index);
                {
                    QSet<qint32> elements;
                    for (const qint32 element : chosen[QStringLiteral("B")])
                        elements.insert(element);
                    tune.chosen.giveBack(QStringLiteral("B"), elements);
                }
                break;
            case 8:
                steps.append(QStringLiteral("copy the record and its marks whole"));
                tune.chosen = vl::tune::Choices(tune.chosen);
                break;
            case 9:
                steps.append(QStringLiteral("complete %1").arg(!complete));
                complete = !complete;
                tune.chosenComplete = complete;
                break;
            case 10:
                // A lookup of a table not const, which changes nothing.
                steps.append(QStringLiteral("look %1 up, and change nothing").arg(name));
                tune.chosen.find(name);
                tune.chosen.sent(name).find(index);
                tune.chosen.from(name).find(index);
                break;
            case 11:
                steps.append(QStringLiteral("keep the record and its marks"));
                kept = Kept{tune.chosen, complete, chosen, sent, from, tune, fields};
                break;
            case 12:
                if (kept && next(3) == 0) {
                    steps.append(QStringLiteral("give back the tune kept whole"));
                    tune = kept->whole;
                    complete = kept->complete;
                    chosen = kept->chosenModel;
                    sent = kept->sentModel;
                    from = kept->fromModel;
                    fields = kept->fieldsModel;
                    break;
                }
                steps.append(QStringLiteral("give back the record and its marks kept"));
                if (kept) {
                    tune.chosen = kept->record;
                    tune.chosenComplete = complete = kept->complete;
                    chosen = kept->chosenModel;
                    sent = kept->sentModel;
                    from = kept->fromModel;
                }
                break;
            default:
                if (next(8) == 0) {
                    steps.append(QStringLiteral("clear the record"));
                    chosen.clear();
                    sent.clear();
                    from.clear();
                    tune.chosen.clear();
                } else {
                    steps.append(QStringLiteral("save"));
                }
            }
            const QByteArray text = tuneToJson(tune, &orders);
            if (text != tuneToJson(tune))
                return fail(QStringLiteral("the text differs from a first save's:\n") + QString::fromLatin1(text));
            const vl::tune::Tune read = tuneFromJson(text);
            QHash<QString, QSet<qint32>> expected;
            for (const auto &[key, elements] : chosen) {
                for (const qint32 element : elements)
                    expected[key].insert(element);
            }
            if (read.chosen.table() != expected || read.chosenComplete != complete)
                return fail(QStringLiteral("the record read back differs"));
            QHash<QString, QSet<qint32>> sentExpected;
            for (const auto &[key, elements] : sent) {
                for (const qint32 element : elements) {
                    if (chosen.count(key) && chosen.at(key).count(element))
                        sentExpected[key].insert(element);
                }
            }
            if (read.chosen.sentTable() != sentExpected)
                return fail(QStringLiteral("the unburned marks read back differ"));
            QHash<QString, QHash<qint32, double>> fromExpected;
            for (const auto &[key, held] : from) {
                for (const auto &[element, number] : held) {
                    if (chosen.count(key) && chosen.at(key).count(element))
                        fromExpected[key].insert(element, number);
                }
            }
            if (read.chosen.fromTable() != fromExpected)
                return fail(QStringLiteral("the earlier numbers read back differ"));
            // A reader takes them in the order of their names.
            std::map<QString, vl::tune::TuneValue> readFields;
            for (const auto &[key, value] : read.fields)
                readFields.emplace(key, value);
            if (readFields != std::map<QString, vl::tune::TuneValue>(fields.begin(), fields.end()))
                return fail(QStringLiteral("the fields read back differ"));
        }
    }

    // The project's own steps on the record, each followed by a save: the
    // file it writes is the text a first save of the same tune writes,
    // after every step. The steps choose and end choices (alone and in a
    // group), give a record back as an Undo does, acknowledge bytes the
    // ECU took and burned, end the choices the ECU holds, read the ECU's
    // tune or one page anew, and copy the tune whole, on a project read
    // from the ECU and on one without a record of it.
    void aProjectsRecordSavedAfterEachStepIsAFirstSavesText_data()
    {
        QTest::addColumn<quint64>("seed");
        // Opened again from its file after each save: the record then
        // read from its text.
        QTest::addColumn<bool>("reopen");
        for (const quint64 seed : {1ULL, 2ULL, 5ULL, 8ULL})
            QTest::newRow(qPrintable(QStringLiteral("seed %1").arg(seed))) << seed << false;
        for (const quint64 seed : testSeeds({3ULL, 4ULL}))
            QTest::newRow(qPrintable(QStringLiteral("seed %1, opened again after each save").arg(seed)))
                << seed << true;
    }

    void aProjectsRecordSavedAfterEachStepIsAFirstSavesText()
    {
        QFETCH(quint64, seed);
        QFETCH(bool, reopen);
        quint64 state = seed * 0x9E3779B97F4A7C15ULL + 1;
        const auto next = [&state](quint64 below) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            return state % below;
        };
        QTemporaryDir dir;
        // Opened again in a manager of its own, which kept nothing of its
        // saves before.
        auto owned = std::make_unique<ProjectManager>();
        ProjectManager *manager = owned.get();
        if (seed % 2 == 0) {
            openOnEcu(*manager, dir.path());
        } else {
            IniSettings options;
            options.settingGroupSelections.insertOrAssign(QStringLiteral("temperatureDisplay"),
                                                          QStringLiteral("CELSIUS"));
            manager->createProject(QStringLiteral("Held"), kDefinition, dir.path(), options);
            manager->save();
        }
        const QString tunePath =
            QString(manager->projectPath).replace(QStringLiteral(".vlproj"), QStringLiteral(".vltune"));
        // Each field with its element count and numbers that include what
        // the ECU's page holds, so that a step also gives an element back.
        struct Field {
            QString name;
            int elements;
            std::vector<double> numbers;
        };
        const std::vector<Field> fields{{QStringLiteral("mode"), 1, {0, 1, 2, 3}},
                                        {QStringLiteral("reqFuel"), 1, {8.0, 5.0, 6.0, 12.5}},
                                        {QStringLiteral("bins"), 4, {0, 4, 5, 159, 7}},
                                        {QStringLiteral("crankTemps"), 2, {30, 40, -10}},
                                        {QStringLiteral("pins"), 1, {0, 3, 9}}};
        const auto set = [&](QStringList &steps) {
            const Field &field = fields[next(fields.size())];
            const int index = int(next(quint64(field.elements)));
            const double number = field.numbers[next(field.numbers.size())];
            steps.append(QStringLiteral("set %1[%2] = %3").arg(field.name).arg(index).arg(number));
            manager->setValue(field.name, index, number);
            return field.name;
        };
        const auto ecuImages = [] {
            vl::tune::PageImages images;
            images.insert(1, ecuPage());
            return images;
        };
        QStringList steps;
        std::optional<Choices> kept;
        for (int step = 0; step < 120; ++step) {
            const int offset = int(next(32));
            const int length = 1 + int(next(quint64(32 - offset)));
            switch (next(12)) {
            case 0:
            case 1:
            case 2:
                set(steps);
                break;
            case 3: {
                steps.append(QStringLiteral("a group of writes"));
                manager->beginEditGroup();
                for (quint64 k = 1 + next(3); k > 0; --k)
                    set(steps);
                manager->endEditGroup();
                break;
            }
            case 4: {
                // A step, then its Undo giving back the record it found.
                const Choices before = manager->tune->chosen.table();
                const QString name = set(steps);
                steps.append(QStringLiteral("undo it"));
                manager->giveBackChoices({name}, {before});
                break;
            }
            case 5:
                steps.append(QStringLiteral("keep the record"));
                kept = Choices(manager->tune->chosen.table());
                break;
            case 6:
                steps.append(QStringLiteral("give back the record kept for every field"));
                if (kept) {
                    QStringList names;
                    for (const Field &field : fields)
                        names.append(field.name);
                    manager->giveBackChoices(names, {*kept});
                }
                break;
            case 7:
                steps.append(QStringLiteral("the ECU took bytes %1..%2").arg(offset).arg(offset + length));
                manager->holdEcuBytes(1, offset, manager->pageImages().value(1).mid(offset, length));
                break;
            case 8:
                steps.append(QStringLiteral("the ECU burned"));
                manager->ecuBurned();
                break;
            case 9:
                steps.append(QStringLiteral("the ECU holds its own bytes %1..%2").arg(offset).arg(offset + length));
                manager->endChoicesTheEcuHolds(1, offset, ecuPage().mid(offset, length));
                break;
            case 10:
                if (next(2) == 0) {
                    steps.append(QStringLiteral("read the ECU's tune"));
                    manager->takeEcuTune(manager->codec.decodePages(ecuImages(), *manager->definition));
                } else {
                    steps.append(QStringLiteral("read the ECU's page"));
                    manager->takeEcuPage(1, ecuPage());
                }
                manager->notifyTuneChanged();
                break;
            default:
                steps.append(QStringLiteral("copy the tune whole"));
                *manager->tune = vl::tune::Tune(*manager->tune);
            }
            manager->save();
            QFile file(tunePath);
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QByteArray written = file.readAll();
            if (written != tuneToJson(*manager->tune))
                QFAIL(qPrintable(QStringLiteral("seed %1, after the steps:\n  %2\nthe file differs from a first "
                                                "save's text:\n%3")
                                     .arg(seed)
                                     .arg(steps.join(QStringLiteral("\n  ")), QString::fromUtf8(written))));
            if (reopen) {
                steps.append(QStringLiteral("open the project again"));
                const QString path = manager->projectPath;
                owned = std::make_unique<ProjectManager>();
                manager = owned.get();
                manager->openProject(path);
            }
        }
    }

    // A tune file as an earlier version wrote it, each element of the
    // record and its marks on a line of its own, reads as the same file
    // written one entry a line, and a save of what it read keeps every
    // choice, mark, page byte and what the pages were taken under.
    void aRecordAsAnEarlierVersionWroteItReadsTheSame()
    {
        QFile file(QStringLiteral(VL_FIXTURE_DIR "/record-each-element-a-line.vltune"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray earlier = file.readAll();
        QString note = QStringLiteral("unset");
        QString ecuProblem = QStringLiteral("unset");
        const vl::tune::Tune read = tuneFromJson(earlier, nullptr, nullptr, &ecuProblem, &note);
        QVERIFY2(note.isEmpty(), qPrintable(note));
        QVERIFY2(ecuProblem.isEmpty(), qPrintable(ecuProblem));
        const Choices chosen{{QStringLiteral("reqFuel"), {0}}, {QStringLiteral("ve"), {0, 3, 5}}};
        QCOMPARE(read.chosen.table(), chosen);
        QVERIFY(!read.chosenComplete);
        QCOMPARE(read.chosen.sentTable(), (Choices{{QStringLiteral("ve"), {3}}}));
        QCOMPARE(read.chosen.fromTable(),
                 (QHash<QString, QHash<qint32, double>>{{QStringLiteral("reqFuel"), {{0, 0}}},
                                                        {QStringLiteral("ve"), {{0, 0}, {3, 0}, {5, 0}}}}));
        QCOMPARE(read.fields.find(QStringLiteral("reqFuel"))->scalarValue, std::optional<double>(6.5));
        QVERIFY(read.ecuPages && read.ecuPagesUnder);
        QCOMPARE(read.ecuPages->value(1), QByteArray::fromHex("00012a"));
        QCOMPARE(read.ecuPagesUnder->signature, QStringLiteral("sig"));
        QCOMPARE(read.ecuPagesUnder->flagOverrides.find(QStringLiteral("LAMBDA"))
                     ? *read.ecuPagesUnder->flagOverrides.find(QStringLiteral("LAMBDA"))
                     : false,
                 true);
        const QByteArray now = tuneToJson(read);
        QVERIFY(now.contains("\"ve\": [0,3,5]"));
        const vl::tune::Tune again = tuneFromJson(now);
        QCOMPARE(again.chosen.table(), read.chosen.table());
        QCOMPARE(again.chosenComplete, read.chosenComplete);
        QCOMPARE(again.chosen.sentTable(), read.chosen.sentTable());
        QCOMPARE(again.chosen.fromTable(), read.chosen.fromTable());
        QCOMPARE(*again.ecuPages, *read.ecuPages);
        QCOMPARE(again.ecuPagesUnder->signature, read.ecuPagesUnder->signature);
        QCOMPARE(again.fields.size(), read.fields.size());
        QCOMPARE(tuneToJson(again), now);
    }

    // Entries of one element read from a file each hold their own number,
    // bit for bit, whatever the others hold, and a change of one leaves the
    // others as they were.
    void entriesOfOneNumberEachKeepTheirs_data()
    {
        QTest::addColumn<double>("fuelWas");
        QTest::addColumn<double>("veWas");
        QTest::newRow("the same number") << 0.0 << 0.0;
        QTest::newRow("a large number and zero") << 1e300 << 0.0;
        QTest::newRow("other numbers") << 2.5 << 7.25;
        QTest::newRow("the same, not zero") << 12.5 << 12.5;
    }
    void entriesOfOneNumberEachKeepTheirs()
    {
        QFETCH(double, fuelWas);
        QFETCH(double, veWas);
        QFile file(QStringLiteral(VL_FIXTURE_DIR "/record-each-element-a-line.vltune"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        vl::tune::Tune tune = tuneFromJson(file.readAll());
        tune.chosen.giveBack(QStringLiteral("ve"), {0});
        tune.chosen.takeSent();
        tune.chosen.putFrom(QStringLiteral("reqFuel"), {{0, fuelWas}});
        tune.chosen.putFrom(QStringLiteral("ve"), {{0, veWas}});
        vl::tune::Tune read = tuneFromJson(tuneToJson(tune));
        const auto bits = [](const vl::tune::Tune &t, const char *name) {
            return std::bit_cast<quint64>(t.chosen.from(QString::fromLatin1(name)).value(0, 99));
        };
        QCOMPARE(bits(read, "reqFuel"), std::bit_cast<quint64>(fuelWas));
        QCOMPARE(bits(read, "ve"), std::bit_cast<quint64>(veWas));
        QHash<qint32, double> fuel = read.chosen.from(QStringLiteral("reqFuel"));
        QVERIFY(!fuel.isEmpty());
        fuel.insert(0, 3.75);
        read.chosen.putFrom(QStringLiteral("reqFuel"), fuel);
        // A number is held of a chosen element alone.
        read.chosen.choose(QStringLiteral("ve"), 1, 4.5);
        QCOMPARE(bits(read, "reqFuel"), std::bit_cast<quint64>(3.75));
        QCOMPARE(bits(read, "ve"), std::bit_cast<quint64>(veWas));
        QCOMPARE(read.chosen.from(QStringLiteral("ve")).value(1), 4.5);
        QCOMPARE(read.chosen.from(QStringLiteral("reqFuel")).size(), 1);
        const vl::tune::Tune again = tuneFromJson(tuneToJson(read));
        QCOMPARE(bits(again, "reqFuel"), std::bit_cast<quint64>(3.75));
        QCOMPARE(bits(again, "ve"), std::bit_cast<quint64>(veWas));
    }

    // The numbers held at open that the ECU holds otherwise, as the window
    // names them before and when the project's settings are sent.
    void heldNumbersTheEcuHoldsOtherwiseAreNamed()
    {
        vl::tune::Tune local;
        vl::tune::TuneValue reqFuel;
        reqFuel.scalarValue = 25.5;
        local.fields.insertOrAssign(QStringLiteral("reqFuel"), reqFuel);
        vl::tune::TuneValue bins;
        bins.arrayValues = QList<double>{1, 255, 3};
        local.fields.insertOrAssign(QStringLiteral("bins"), bins);
        vl::tune::TuneValue trim;
        trim.scalarValue = 4;
        local.fields.insertOrAssign(QStringLiteral("trim"), trim);
        local.heldAtOpen = {{QStringLiteral("reqFuel"), 0, 99, 25.5},
                            {QStringLiteral("bins"), 1, 300, 255},
                            {QStringLiteral("trim"), 0, 500, 127}}; // set by the user since
        vl::tune::Tune remote = local;
        remote.fields.find(QStringLiteral("reqFuel"))->scalarValue = 19.7;
        remote.fields.find(QStringLiteral("trim"))->scalarValue = 2;
        QCOMPARE(heldTheEcuHoldsOtherwise(local, remote),
                 QStringList{"reqFuel (the file holds 99, held at 25.5, the ECU holds 19.7)"});
        (*remote.fields.find(QStringLiteral("bins"))->arrayValues)[1] = 7;
        QCOMPARE(heldTheEcuHoldsOtherwise(local, remote),
                 QStringList({"reqFuel (the file holds 99, held at 25.5, the ECU holds 19.7)",
                              "bins[1] (the file holds 300, held at 255, the ECU holds 7)"}));

        // A table's cell by its row and column, and in the window by the
        // numbers of its axes too.
        vl::tune::TuneValue grid;
        grid.name = QStringLiteral("grid");
        grid.arrayValues = QList<double>{1, 2, 3, 4, 5, 6};
        grid.cols = 3;
        grid.rows = 2;
        local.fields.insertOrAssign(QStringLiteral("grid"), grid);
        vl::tune::TuneValue xs;
        xs.arrayValues = QList<double>{500, 1000, 1500};
        local.fields.insertOrAssign(QStringLiteral("xs"), xs);
        vl::tune::TuneValue ys;
        ys.arrayValues = QList<double>{30, 60};
        local.fields.insertOrAssign(QStringLiteral("ys"), ys);
        local.heldAtOpen.append({QStringLiteral("grid"), 4, 300, 5});
        remote = local;
        (*remote.fields.find(QStringLiteral("grid"))->arrayValues)[4] = 9;
        QCOMPARE(heldTheEcuHoldsOtherwise(local, remote),
                 QStringList{"grid[row 1, col 1] (the file holds 300, held at 5, the ECU holds 9)"});
        vl::ini::IniFile definition;
        vl::ini::IniTable table;
        table.Id = QStringLiteral("gridTbl");
        table.ZBinVariable = QStringLiteral("grid");
        table.XBinVariable = QStringLiteral("xs");
        table.YBinVariable = QStringLiteral("ys");
        table.XyLabels = QStringList{QStringLiteral("RPM"), QStringLiteral("Load")};
        definition.Tables.insertOrAssign(table.Id, table);
        QCOMPARE(heldTheEcuHoldsOtherwise(local, remote, &definition),
                 QStringList{"grid, row 2 from the top, column 2 at RPM 1000, Load 60 (the file holds 300, held at 5, the ECU holds 9)"});
        // Drawn with high values on top, the cell is the first row from the
        // top; where the ECU's axis reads otherwise, both sides are named.
        QCOMPARE(heldTheEcuHoldsOtherwise(local, remote, &definition, {false, false, true}),
                 QStringList{"grid, row 1 from the top, column 2 at RPM 1000, Load 60 (the file holds 300, held at 5, the ECU holds 9)"});
        (*remote.fields.find(QStringLiteral("ys"))->arrayValues)[1] = 70;
        const QStringList bothSides = heldTheEcuHoldsOtherwise(local, remote, &definition, {false, false, true});
        QCOMPARE(bothSides.size(), 1);
        QVERIFY2(bothSides.first().contains(QStringLiteral("Load 60 in the project"))
                     && bothSides.first().contains(QStringLiteral("Load 70 on the ECU")),
                 qPrintable(bothSides.first()));
    }
};

QTEST_GUILESS_MAIN(ChoiceRecordTest)
#include "tst_choicerecord.moc"
