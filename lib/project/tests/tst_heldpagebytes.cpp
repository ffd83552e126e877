/*
 * Checks that page bytes taken from an ECU stay as they were until a value written over them
 * changes them. A known 32-byte page is decoded into a project's tune through the definition,
 * values are written, options switched, or the project saved and opened in a second manager, and
 * the image from pageImages() is then compared with the page offset by offset. Tests of the saved
 * file change its JSON between the save and the second open, then compare the notes the open
 * leaves and what the next save writes. The data-driven tests take their rows from the method of
 * the same name ending in _data.
 */
#include "project/ProjectManager.h"

#include "KeptAside.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <bit>
#include <sys/stat.h>
#include <cmath>
#include <limits>

using namespace vl::project;

namespace {

// VL_FIXTURE_DIR has to be a string literal itself, since it is joined to the file name as
// adjacent literals inside QStringLiteral.
const QString kDefinition = QStringLiteral(VL_FIXTURE_DIR "/held-bytes.ini");

// The page as an ECU holds it: every byte set, bytes and bits no field
// describes among them, and two very small single-precision temperatures.
QByteArray ecuPage()
{
    // The size has to match page 1 of the definition, which the notes expected further down give
    // as 32 bytes.
    QByteArray page(32, '\0');
    // The pattern gives 0x0b, 0x30, 0x55, 0x7a, 0x9f, 0xc4, 0xe9, 0x0e for offsets 0 to 7 and
    // 0x5b, 0x80 for 16 and 17. As 37 is odd no value repeats within 32 offsets, and none of them
    // is zero, so a byte that was cleared or moved shows up in a comparison. The hex strings in
    // the tests are worked out from these numbers; a change here changes them all.
    for (int i = 0; i < page.size(); ++i)
        page[i] = char((i * 37 + 11) & 0xFF);
    // Both are so small that adding them to an ordinary number in double precision leaves that
    // number as it was. A conversion with an offset therefore loses them, and only kept bytes can
    // bring them back.
    const float tiny[] = {1e-20f, -3e-25f};
    // The two elements of crankTemps lie at offsets 8 and 12. The bit pattern is stored in
    // little-endian order whatever the order of the host, so the page is the same on every
    // machine.
    for (int i = 0; i < 2; ++i)
        qToLittleEndian(std::bit_cast<quint32>(tiny[i]), page.data() + 8 + 4 * i);
    // Offsets 8 to 15 now hold the floats in place of the pattern; the rest is as filled above.
    return page;
}

IniSettings options(const QString &temperature)
{
    // Only the temperature group is chosen here. It decides the units crankTemps is read in, while
    // the bytes on the page are the same under either choice.
    IniSettings settings;
    settings.settingGroupSelections.insertOrAssign(QStringLiteral("temperatureDisplay"), temperature);
    return settings;
}

// A project whose tune was taken from an ECU holding ecuPage(), as a
// connection that uses the ECU's tune gives it.
void openOnEcu(ProjectManager &manager, const QString &folder, const QString &temperature = QStringLiteral("CELSIUS"))
{
    // This comes first because the steps below need what it sets up: the definition the codec
    // decodes by, and the tune that is assigned to.
    manager.createProject(QStringLiteral("Held"), kDefinition, folder, options(temperature));
    // The images are keyed by page number, and the tests use page 1 throughout.
    vl::tune::PageImages images;
    images.insert(1, ecuPage());
    *manager.tune = manager.codec.decodePages(images, *manager.definition);
    // The tune was replaced directly, not through setValue, so the manager has to be told. Tests
    // that count writes set their fieldWritten callback only after this, so loading is not among
    // what they count.
    manager.notifyTuneChanged();
}

// Offsets at which two images differ.
QList<int> differences(const QByteArray &a, const QByteArray &b)
{
    // An empty result means equal content and equal size, so comparing with an empty list also
    // proves that the image is complete.
    QList<int> offsets;
    // The loop runs to the end of the longer image. A missing image compared with the 32-byte page
    // gives the offsets 0 to 31, not an empty list.
    for (int i = 0; i < std::max(a.size(), b.size()); ++i) {
        // The size checks have to stand before at(), which must not be called past the end; an
        // offset that only one image has counts as a difference.
        if (i >= a.size() || i >= b.size() || a.at(i) != b.at(i))
            offsets << i;
    }
    return offsets;
}

} // namespace

// Each test sets up its own temporary folder and managers, so no test depends on another or on the
// order they run in. The folder is declared before the managers and so is removed only after they
// are destroyed.
class HeldPageBytesTest : public QObject
{
    Q_OBJECT

private slots:
    void writesChangeOnlyWhatTheyChange_data()
    {
        // The columns are fetched by these names in the test, and the types have to match exactly.
        // sent is what the write callback should report; changed lists the page offsets that
        // should differ afterwards.
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("index");
        QTest::addColumn<double>("value"); // NaN: the value the element holds
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<QList<int>>("changed");
        // NaN can stand for "write back what is there" because no row here wants to write NaN
        // itself.
        const double held = std::nan("");
        // reqFuel is the byte at offset 2 in steps of 0.1: the held 0x55 is 85, which reads as
        // 8.5. The write is still reported, though no byte changes.
        QTest::newRow("a scalar set to its value") << "reqFuel" << 0 << 8.5 << QByteArray::fromHex("55") << QList<int>{};
        // mode is the lowest two bits of byte 0. The held 0x0b is 1011 in binary, so mode reads 3,
        // and bit 3 belongs to no field but has to be sent along.
        QTest::newRow("bits set to their value") << "mode" << 0 << 3.0 << QByteArray::fromHex("0b") << QList<int>{};
        // Setting mode to 1 turns 1011 into 1001, which is 0x09. A result of 0x01 would mean that
        // bit 3 was lost.
        QTest::newRow("bits beside bits of no field") << "mode" << 0 << 1.0 << QByteArray::fromHex("09")
                                                      << QList<int>{0};
        // The word at offset 16 is held as 5b 80. From bit 2 up it carries 6; writing 1 there
        // turns 0x5b into 0x47. Both bytes of the word are sent, but only the one at offset 16
        // differs.
        QTest::newRow("bits inside a word") << "pins" << 0 << 1.0 << QByteArray::fromHex("4780") << QList<int>{16};
        // The value is taken from the manager and written back, so the four bytes of -3e-25 at
        // offset 12 have to survive the way through a double.
        QTest::newRow("a float element set to its value")
            << "crankTemps" << 1 << held << ecuPage().mid(12, 4) << QList<int>{};
        // bins starts at offset 3 with one byte for each element, so element 2 lies at offset 5.
        // Only that byte is sent, 10 as 0x0a, not the whole array.
        QTest::newRow("one element of an array") << "bins" << 2 << 10.0 << QByteArray::fromHex("0a") << QList<int>{5};
    }

    void writesChangeOnlyWhatTheyChange()
    {
        QFETCH(QString, field);
        QFETCH(int, index);
        QFETCH(double, value);
        QFETCH(QByteArray, sent);
        QFETCH(QList<int>, changed);
        QTemporaryDir dir;
        ProjectManager manager;
        openOnEcu(manager, dir.path());
        // The starting point is checked first: if decoding alone had changed a byte, the
        // differences found at the end would say nothing about the write. Hex makes a failure
        // readable.
        QCOMPARE(manager.pageImages().value(1).toHex(), ecuPage().toHex());

        QList<ProjectManager::FieldWrite> writes;
        manager.fieldWritten = [&writes](const ProjectManager::FieldWrite &write) { writes << write; };
        // A row with NaN writes the element's present value, read in the same call.
        manager.setValue(field, index, std::isnan(value) ? manager.value(field, index) : value);
        // One setValue outside an edit group gives exactly one report, also where the value is the
        // one already held.
        QCOMPARE(writes.size(), 1);
        QCOMPARE(writes.front().bytes.toHex(), sent.toHex());
        QCOMPARE(differences(manager.pageImages().value(1), ecuPage()), changed);
    }

    // An edit group, as an import or a batch writes: the merged ranges carry
    // the held bytes, and only the values that change change bytes.
    void groupedWritesChangeOnlyWhatTheyChange()
    {
        QTemporaryDir dir;
        ProjectManager manager;
        openOnEcu(manager, dir.path());
        QList<ProjectManager::FieldWrite> writes;
        manager.fieldWritten = [&writes](const ProjectManager::FieldWrite &write) { writes << write; };
        // From here to endEditGroup the writes are gathered, to be reported as ranges and not as
        // the seven single calls below.
        manager.beginEditGroup();
        // Writing back the values of bins changes nothing, yet puts the offsets 3 to 6 into the
        // group.
        for (int i = 0; i < 4; ++i)
            manager.setValue(QStringLiteral("bins"), i, manager.value(QStringLiteral("bins"), i));
        manager.setValue(QStringLiteral("reqFuel"), 0, 8.5);
        // This is the one value that differs: mode goes from 3 to 2, so byte 0 goes from 0x0b to
        // 0x0a. The 8.5 for reqFuel and the 6 for pins are what the page already holds.
        manager.setValue(QStringLiteral("mode"), 0, 2);
        manager.setValue(QStringLiteral("pins"), 0, 6);
        manager.endEditGroup();
        // reqFuel at offset 2 touches bins at 3 to 6, so they become one range of five bytes. Byte
        // 1 was not written and keeps mode apart, and pins lies further on. The reports come in
        // order of offset, not in the order of the calls, in which bins was first and mode third.
        QCOMPARE(writes.size(), 3);
        QCOMPARE(writes[0].bytes.toHex(), QByteArrayLiteral("0a"));
        QCOMPARE(writes[1].bytes.toHex(), ecuPage().mid(2, 5).toHex());
        QCOMPARE(writes[2].bytes.toHex(), ecuPage().mid(16, 2).toHex());
        QCOMPARE(differences(manager.pageImages().value(1), ecuPage()), QList<int>{0});
    }

    // A switch of the temperature display reads the same bytes anew; every
    // byte stays, those of very small floats and of no field too.
    void optionSwitchKeepsEveryByte()
    {
        QTemporaryDir dir;
        ProjectManager manager;
        openOnEcu(manager, dir.path());
        // Counts reports only. A switch of options changes how bytes are read, so nothing should
        // be reported as written to a field.
        int written = 0;
        manager.fieldWritten = [&written](const ProjectManager::FieldWrite &) { ++written; };

        vl::ini::OrderedMap<QString, QString> fahrenheit;
        fahrenheit.insertOrAssign(QStringLiteral("temperatureDisplay"), QStringLiteral("FAHRENHEIT"));
        manager.applySettingGroupSelections(fahrenheit);
        // Shows that the switch took effect. Without this the unchanged bytes below could simply
        // mean that nothing had happened.
        QCOMPARE(manager.unitsOf(*manager.findField(QStringLiteral("crankTemps")).field), QStringLiteral("F"));
        // Practically zero degrees Celsius reads as 32.004 under this definition. Doubles near 32
        // lie about 7e-15 apart, so the 1e-20 is gone from the value; encoding the page from the
        // values alone could not give these bytes back.
        QVERIFY(std::fabs(manager.value(QStringLiteral("crankTemps"), 0) - 32.004) < 1e-9);
        QCOMPARE(differences(manager.pageImages().value(1), ecuPage()), QList<int>{});

        vl::ini::OrderedMap<QString, QString> celsius;
        celsius.insertOrAssign(QStringLiteral("temperatureDisplay"), QStringLiteral("CELSIUS"));
        manager.applySettingGroupSelections(celsius);
        // An exact comparison on purpose: back under Celsius the value has to come from the held
        // bytes. Converting the Fahrenheit number back would not give 1e-20.
        QCOMPARE(manager.value(QStringLiteral("crankTemps"), 0), double(1e-20f));
        QCOMPARE(differences(manager.pageImages().value(1), ecuPage()), QList<int>{});
        QCOMPARE(written, 0);
    }

    // The bytes held come back with the project: saved, opened again, the
    // definition file read again.
    void heldBytesSurviveSaveAndOpen()
    {
        QTemporaryDir dir;
        ProjectManager manager;
        // Saved under Fahrenheit, where the small temperatures cannot be recovered from their
        // values, so the file has to carry the bytes.
        openOnEcu(manager, dir.path(), QStringLiteral("FAHRENHEIT"));
        manager.save();

        // A second manager shares nothing in memory with the first, so what it shows was read from
        // the project's files.
        ProjectManager reopened;
        reopened.openProject(manager.projectPath);
        QCOMPARE(differences(reopened.pageImages().value(1), ecuPage()), QList<int>{});
        reopened.reloadDefinition();
        QCOMPARE(differences(reopened.pageImages().value(1), ecuPage()), QList<int>{});
        // After both reads the project still has to take a write in the ordinary way: 5.0 is
        // stored as 50 at offset 2 in place of 85, and no other byte moves.
        reopened.setValue(QStringLiteral("reqFuel"), 0, 5.0);
        QCOMPARE(differences(reopened.pageImages().value(1), ecuPage()), QList<int>{2});
    }

    // A single the ECU holds NaN in reads as not a number under any option,
    // and its bytes stay through a write of another element, an operation
    // that gives back not a number, a save and an open; only a number the
    // user writes over it changes them, and it is read by no neighbour.
    void notANumberOfTheEcuKeepsItsBytes()
    {
        QTemporaryDir dir;
        ProjectManager manager;
        manager.createProject(QStringLiteral("Held"), kDefinition, dir.path(), options(QStringLiteral("FAHRENHEIT")));
        QByteArray page = ecuPage();
        // Read as a little-endian single this is 0x7fc12345, a NaN with further bits set in its
        // fraction. The plain quiet NaN is 0x7fc00000, so a NaN encoded anew from a double's "not
        // a number" would show in the comparison.
        const QByteArray notANumber = QByteArray::fromHex("4523c17f");
        page.replace(8, 4, notANumber);
        vl::tune::PageImages images;
        images.insert(1, page);
        *manager.tune = manager.codec.decodePages(images, *manager.definition);
        manager.notifyTuneChanged();
        const QString field = QStringLiteral("crankTemps");
        QVERIFY(std::isnan(manager.value(field, 0)));

        QList<ProjectManager::FieldWrite> writes;
        manager.fieldWritten = [&writes](const ProjectManager::FieldWrite &write) { writes << write; };
        // Offset 12 holds the neighbouring element, and all four of its bytes change. The NaN at 8
        // to 11 must not, although it belongs to the same array.
        manager.setValue(field, 1, 40.0);
        QCOMPARE(differences(manager.pageImages().value(1), page), (QList<int>{12, 13, 14, 15}));
        // The page as it is now becomes the reference for the steps below, with the written 40 in
        // it.
        page = manager.pageImages().value(1);
        // NaN times 1.1 is NaN again, as when a whole table is scaled. The write is reported, but
        // with the bytes already held, and it is not counted as a value cut to a limit.
        manager.setValue(field, 0, manager.value(field, 0) * 1.1);
        QCOMPARE(manager.pageImages().value(1).toHex(), page.toHex());
        QCOMPARE(writes.back().bytes.toHex(), notANumber.toHex());
        QCOMPARE(manager.limitNote(), QString());
        // A sum over it given to a neighbour holding a number keeps the
        // neighbour's bytes.
        manager.setValue(field, 1, (manager.value(field, 0) + manager.value(field, 1)) / 2);
        // The average was NaN because one of its terms was. Written to element 1, which holds a
        // number, it must leave that element's bytes alone.
        QCOMPARE(manager.pageImages().value(1).toHex(), page.toHex());
        manager.save();

        ProjectManager reopened;
        reopened.openProject(manager.projectPath);
        // Checked after the open and before any write, so both the NaN and its exact bits have to
        // come from the saved project.
        QVERIFY(std::isnan(reopened.value(field, 0)));
        QCOMPARE(reopened.pageImages().value(1).toHex(), page.toHex());
        reopened.setValue(field, 0, 20.0);
        // The value goes through a single and a conversion to Fahrenheit, so it comes back close
        // to 20, not exactly equal.
        QVERIFY(std::abs(reopened.value(field, 0) - 20.0) < 1e-4);
        QCOMPARE(differences(reopened.pageImages().value(1), page), (QList<int>{8, 9, 10, 11}));
    }

    // An infinity of the ECU reads as that infinity and keeps its bytes
    // through a save and an open, and no open holds it. A tune file the
    // earlier build saved with the largest double of the sign in its place,
    // over page bytes that hold the infinity, reads as the infinity too.
    void anInfinityOfTheEcuKeepsItsBytes_data()
    {
        QTest::addColumn<bool>("earlierFile");
        // Both rows expect the same result; they differ only in the numbers the tune file gives
        // for crankTemps.
        QTest::newRow("saved now") << false;
        QTest::newRow("saved by the earlier build") << true;
    }

    void anInfinityOfTheEcuKeepsItsBytes()
    {
        QFETCH(bool, earlierFile);
        QTemporaryDir dir;
        ProjectManager manager;
        manager.createProject(QStringLiteral("Held"), kDefinition, dir.path(), options(QStringLiteral("FAHRENHEIT")));
        QByteArray page = ecuPage();
        // The eight bytes fill both elements: 0x7f800000 is plus infinity and 0xff800000 minus
        // infinity, each stored with its lowest byte first.
        page.replace(8, 8, QByteArray::fromHex("0000807f000080ff"));
        vl::tune::PageImages images;
        images.insert(1, page);
        *manager.tune = manager.codec.decodePages(images, *manager.definition);
        manager.notifyTuneChanged();
        const QString field = QStringLiteral("crankTemps");
        QCOMPARE(manager.value(field, 0), std::numeric_limits<double>::infinity());
        QCOMPARE(manager.value(field, 1), -std::numeric_limits<double>::infinity());
        manager.save();
        // Only the numbers in the fields section are replaced. The page bytes in the file stay as
        // saved and still hold the infinities, which is what the open has to go by.
        if (earlierFile) {
            const QString tunePath = dir.filePath(QStringLiteral("Held.vltune"));
            QFile file(tunePath);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
            file.close();
            // toObject() returns a copy, so each changed object has to be put back into the one
            // around it, from the inside out. Without the two inserts below the file would be
            // written unchanged.
            QJsonObject fields = root.value("fields").toObject();
            QJsonObject temps = fields.value(field).toObject();
            temps.insert("arrayValues", QJsonArray{std::numeric_limits<double>::max(),
                                                   -std::numeric_limits<double>::max()});
            fields.insert(field, temps);
            root.insert("fields", fields);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            // The file object ends with this block, which closes it and writes out what is
            // buffered, before the project is opened below.
            file.write(QJsonDocument(root).toJson());
        }

        ProjectManager reopened;
        reopened.openProject(manager.projectPath);
        // An infinity is neither held to a field's limit nor told as such: the note stays empty
        // and so does the list of values held at open.
        QCOMPARE(reopened.storageHoldNote, QString());
        QVERIFY(reopened.tune->heldAtOpen.isEmpty());
        QCOMPARE(reopened.value(field, 0), std::numeric_limits<double>::infinity());
        QCOMPARE(reopened.value(field, 1), -std::numeric_limits<double>::infinity());
        QCOMPARE(reopened.pageImages().value(1).toHex(), page.toHex());
        // Writing the infinity back over itself keeps the bytes too, and does not cut it to the
        // largest finite number.
        reopened.setValue(field, 0, reopened.value(field, 0));
        QCOMPARE(reopened.pageImages().value(1).toHex(), page.toHex());
        QCOMPARE(reopened.limitNote(), QString());
    }

    // Raw bytes written where no field lies are held as written.
    void rawBytesOfNoFieldAreHeld()
    {
        QTemporaryDir dir;
        ProjectManager manager;
        openOnEcu(manager, dir.path());
        QByteArray written;
        // An empty string returned means success, and the bytes written come back through the last
        // argument. The two bytes start at offset 6, the last element of bins, and run on into
        // offset 7, which no field covers.
        QCOMPARE(manager.overwriteRawBytes(1, 6, QByteArray::fromHex("a1b2"), &written), QString());
        QCOMPARE(written.toHex(), QByteArrayLiteral("a1b2"));
        // The field over offset 6 follows the raw write at once: 0xa1 is 161.
        QCOMPARE(manager.value(QStringLiteral("bins"), 3), 161.0);
        QCOMPARE(differences(manager.pageImages().value(1), ecuPage()), (QList<int>{6, 7}));
    }

    // The ECU's pages taken under a project's own values: the values stay,
    // bytes and bits of no field become the ECU's; a project created offline
    // starts from zeros.
    void ecuPagesUnderTheProjectsValues()
    {
        QTemporaryDir dir;
        ProjectManager manager;
        manager.createProject(QStringLiteral("Offline"), kDefinition, dir.path(), options(QStringLiteral("CELSIUS")));
        // Checks the size as well: a new project already has a full page of 32 zero bytes, not an
        // empty one.
        QCOMPARE(manager.pageImages().value(1), QByteArray(32, '\0'));
        manager.setValue(QStringLiteral("reqFuel"), 0, 5.0);

        vl::tune::PageImages ecu;
        ecu.insert(1, ecuPage());
        // The order matters: the project's own 5.0 is set first and then has to survive the ECU's
        // bytes being put underneath, where reqFuel is 8.5.
        manager.holdPageBytes(ecu);
        QCOMPARE(manager.value(QStringLiteral("reqFuel"), 0), 5.0);
        const QByteArray image = manager.pageImages().value(1);
        QCOMPARE(quint8(image.at(2)), quint8(50));
        // Byte 0 is shared. mode keeps the project's 0 in the lowest two bits and the rest comes
        // from the ECU, so 0x0b becomes 0x08.
        QCOMPARE(quint8(image.at(0)), quint8(ecuPage().at(0) & ~0x03));
        // These offsets lie outside the fields, so they have to be the ECU's bytes and no longer
        // zeros.
        for (const int offset : {1, 7, 18, 31})
            QCOMPARE(image.at(offset), ecuPage().at(offset));
    }

    // The record of what the ECU holds is used only under the definition it
    // was taken under: one of an earlier version (which does not say), of
    // another signature or page layout (the definition file replaced with
    // fields moved), or whose bytes do not read or are cut short is
    // dropped at open and told, and a save writes no record.
    void aRecordThatDoesNotFitIsDroppedAndTold_data()
    {
        QTest::addColumn<QString>("member");  // of the document to change; empty: none
        QTest::addColumn<QJsonValue>("value"); // undefined: remove the member
        QTest::addColumn<bool>("moveField");  // the definition replaced by one with reqFuel moved
        QTest::addColumn<QString>("why");     // empty: kept
        // The row that changes nothing proves that the record is kept when it fits; without it a
        // manager that dropped every record would pass the others.
        QTest::newRow("as saved") << QString() << QJsonValue() << false << QString();
        QTest::newRow("of an earlier version")
            << "ecuPagesUnder" << QJsonValue(QJsonValue::Undefined) << false
            << "it does not say which definition it was taken under (an earlier version saved it)";
        // The signature is what the note names, though the layout in this row does not fit either.
        QTest::newRow("another signature") << "ecuPagesUnder"
                                           << QJsonValue(QJsonObject{{"signature", "other 2.0"}, {"layout", "x"}})
                                           << false << "it was taken under the definition 'other 2.0', not 'held bytes 1.0'";
        // The signature stays the same here, so only the comparison of the page layout can notice
        // the change.
        QTest::newRow("fields moved in the definition")
            << QString() << QJsonValue() << true
            << "it was taken under another layout of the definition's pages (the definition file changed since)";
        QTest::newRow("the record taken out") << "ecuPages" << QJsonValue(QJsonValue::Undefined) << false
                                              << "the file holds what it was taken under (ecuPagesUnder) but not "
                                                 "the record itself (ecuPages)";
        // The page number is the key as text and the bytes are its value in base64, the form the
        // row below uses too.
        QTest::newRow("not base64") << "ecuPages" << QJsonValue(QJsonObject{{"1", "@@ not base64 @@"}}) << false
                                    << "the bytes of page 1 are not base64";
        QTest::newRow("an account that is no object")
            << "ecuPagesUnder" << QJsonValue("junk") << false
            << "what it was taken under (ecuPagesUnder) does not read: it is not an object";
        QTest::newRow("an account of another kind")
            << "ecuPagesUnder" << QJsonValue(QJsonObject{{"signature", 5}}) << false
            << "what it was taken under (ecuPagesUnder) does not read: its signature is not a text of at most 4096 "
               "characters";
        // The seven bytes are proper base64, so the record reads without error and only its length
        // gives it away.
        QTest::newRow("cut short") << "ecuPages"
                                   << QJsonValue(QJsonObject{{"1", QString::fromLatin1(ecuPage().left(7).toBase64())}})
                                   << false << "page 1 holds 7 bytes where the definition has 32";
    }

    void aRecordThatDoesNotFitIsDroppedAndTold()
    {
        QFETCH(QString, member);
        QFETCH(QJsonValue, value);
        QFETCH(bool, moveField);
        QFETCH(QString, why);
        QTemporaryDir dir;
        ProjectManager manager;
        openOnEcu(manager, dir.path());
        vl::tune::PageImages ecu;
        ecu.insert(1, ecuPage());
        // Gives the manager a record of what the ECU holds, so the save has one to write.
        manager.holdPageBytes(ecu);
        manager.save();
        const QString tunePath = dir.filePath(QStringLiteral("Held.vltune"));
        QFile file(tunePath);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
        file.close();
        // Makes sure the saved file does carry the account before a row changes it.
        QVERIFY(root.value("ecuPagesUnder").isObject());
        // An undefined value stands for removal; anything else replaces the member whole. Where no
        // member is named the file is left untouched.
        if (!member.isEmpty()) {
            if (value.isUndefined())
                root.remove(member);
            else
                root.insert(member, value);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(QJsonDocument(root).toJson());
            file.close();
        }
        if (moveField) {
            // The project folder has a definition file of its own, and that one is changed here.
            // The fixture the other tests start from stays as it is.
            QFile definition(dir.filePath(QStringLiteral("mainController.ini")));
            QVERIFY(definition.open(QIODevice::ReadOnly));
            QByteArray text = definition.readAll();
            definition.close();
            const QByteArray at = "reqFuel    = scalar, U08,  2,";
            // The text has to match the fixture to the space. If its wording is changed there,
            // this fails at once; otherwise replace() would do nothing and the row would test an
            // unchanged definition.
            QVERIFY(text.contains(at));
            text.replace(at, "reqFuel    = scalar, U08, 20,");
            QVERIFY(definition.open(QIODevice::WriteOnly | QIODevice::Truncate));
            definition.write(text);
        }

        ProjectManager reopened;
        reopened.openProject(manager.projectPath);
        // The kept record is compared byte for byte, and the test ends here, as the rest is about
        // dropped ones.
        if (why.isEmpty()) {
            QCOMPARE(reopened.ecuRecordNote, QString());
            QVERIFY(reopened.ecuRecord());
            QCOMPARE(reopened.ecuRecord()->value(1), ecuPage());
            return;
        }
        QCOMPARE(reopened.ecuRecordNote,
                 "The record in Held.vltune of what the ECU was last seen to hold was dropped: " + why
                     + ". Until the ECU is read again, no value counts as changed in the project since.");
        QVERIFY(!reopened.ecuRecord());
        QVERIFY(!reopened.tune->ecuPages);
        // After the record was dropped, one byte known to be on the ECU must not start a new one,
        // as it says nothing of the other 31.
        reopened.holdEcuBytes(1, 2, QByteArray(1, '\x05'));
        QVERIFY(!reopened.tune->ecuPages);
        reopened.save();
        // The file is looked at directly, since a manager opening it would only show what it made
        // of it.
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(!QJsonDocument::fromJson(file.readAll()).object().contains("ecuPages"));
    }

    // Every member of the tune document that says what its values were read
    // under, or which numbers an open held, is read under a bound: one of
    // another kind, past its bound or naming nothing the definition has is
    // left out and told in a note that names a few, and the next save
    // carries none of it.
    void documentMembersAreBoundAndTold_data()
    {
        QTest::addColumn<QString>("member");
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QString>("note");         // the open's note of the members left out
        QTest::addColumn<QString>("optionsNote");  // the open's note of values read under other options
        QTest::addColumn<qsizetype>("heldSaved");  // heldAtOpen entries of the next save
        const QString read = QStringLiteral("The values in Held.vltune were stored under other options (");
        QVariantMap groups;
        // Far more names than the 4096 allowed. They begin with "junk" like other bad values here,
        // because the test ends by searching the saved file for that word.
        for (int i = 0; i < 200000; ++i)
            groups.insert(QStringLiteral("junk%1").arg(i), QStringLiteral("X"));
        const QJsonObject manyGroups = QJsonObject::fromVariantMap(groups);
        QTest::newRow("storedUnder no object")
            << "storedUnder" << QJsonValue("junk")
            << "In Held.vltune, storedUnder was not read (it is not an object); the values read as the file holds "
               "them."
            << QString() << qsizetype(0);
        QTest::newRow("storedUnder past its bound")
            << "storedUnder" << QJsonValue(QJsonObject{{"settingGroupSelections", manyGroups}})
            << "In Held.vltune, storedUnder was not read (it names 200000 setting groups, more than the 4096 a tune "
               "file may hold); the values read as the file holds them."
            << QString() << qsizetype(0);
        QTest::newRow("storedUnder flags of another kind")
            << "storedUnder" << QJsonValue(QJsonObject{{"flagOverrides", QJsonObject{{"CELSIUS", "yes"}}}})
            << "In Held.vltune, storedUnder was not read (the flags CELSIUS of it is not true or false); the values "
               "read as the file holds them."
            << QString() << qsizetype(0);
        // One good choice among twelve unknown ones: the good one still has to count. It says
        // Celsius while the project is set to Fahrenheit, so this row expects the note about
        // options as well.
        QJsonObject unknown{{"temperatureDisplay", "CELSIUS"}};
        // The numbers are padded to two digits, so the sorted names run none00 to none11 in
        // counting order. The note names eight of the twelve and counts the other 4.
        for (int i = 0; i < 12; ++i)
            unknown.insert(QStringLiteral("none%1").arg(i, 2, 10, QLatin1Char('0')), "X");
        QTest::newRow("storedUnder naming what the definition has not")
            << "storedUnder" << QJsonValue(QJsonObject{{"settingGroupSelections", unknown}})
            << "In Held.vltune, storedUnder names what the definition does not have (none00, none01, none02, none03, "
               "none04, none05, none06, none07 and 4 more); left out."
            << read + "Temperature Display Celsius, now Fahrenheit); they were read from their bytes under the "
                      "project's, as a change in Project Settings reads them: no byte changed."
            << qsizetype(0);
        // The project's choice is the definition's default, the document
        // names none: the same choices, nothing to read anew or tell.
        QTest::newRow("storedUnder naming nothing under the default")
            << "storedUnder" << QJsonValue(QJsonObject{}) << QString() << QString() << qsizetype(0);
        QTest::newRow("heldAtOpen no list") << "heldAtOpen" << QJsonValue("junk")
                                            << "In Held.vltune, heldAtOpen is not a list; it was not read."
                                            << QString() << qsizetype(0);
        // The first entry has a number for the field's name and is left out. The second is well
        // formed and stays, so one bad entry does not cost the others: one is left for the next
        // save.
        QTest::newRow("heldAtOpen of another kind")
            << "heldAtOpen"
            << QJsonValue(QJsonArray{QJsonObject{{"field", 5}, {"index", 0}, {"fileValue", 1}, {"heldValue", 1}},
                                     QJsonObject{{"field", "reqFuel"}, {"index", 0}, {"fileValue", 99},
                                                 {"heldValue", 25.5}}})
            << "In Held.vltune, 1 heldAtOpen entry is not a field's name, an element's index and two numbers; it "
               "was left out."
            << QString() << qsizetype(1);
        // bins has the elements 0 to 3, so index 4 is just past the end. bins[3] stands there
        // twice: the first is kept and the second is told as a repeat, which leaves one entry.
        QTest::newRow("heldAtOpen naming no element")
            << "heldAtOpen"
            << QJsonValue(QJsonArray{QJsonObject{{"field", "nothing"}, {"index", 0}, {"fileValue", 1}, {"heldValue", 1}},
                                     QJsonObject{{"field", "bins"}, {"index", 4}, {"fileValue", 1}, {"heldValue", 1}},
                                     QJsonObject{{"field", "bins"}, {"index", 3}, {"fileValue", 300},
                                                 {"heldValue", 255}},
                                     QJsonObject{{"field", "bins"}, {"index", 3}, {"fileValue", 300},
                                                 {"heldValue", 255}}})
            << "In Held.vltune, heldAtOpen names elements the definition does not have, or names one twice "
               "(nothing[0], bins[4], bins[3]); left out."
            << QString() << qsizetype(1);
        // A member name with this prefix goes into the fields section of the document and not to
        // its top level.
        QTest::newRow("a field of another kind")
            << "fields.reqFuel" << QJsonValue(QJsonObject{{"name", "reqFuel"}, {"scalarValue", "junk"}})
            << "In Held.vltune, the field reqFuel holds members of another kind, which read as 0 or as nothing."
            << QString() << qsizetype(0);
        QJsonArray many;
        // The indexes run from 0 to 69999. The first 65536 entries are looked at, and of those
        // only 0 to 3 name elements of bins. That leaves 65532 to tell: eight by name and 65524 as
        // a count. Four entries remain for the next save.
        for (int i = 0; i < 70000; ++i)
            many.append(QJsonObject{{"field", "bins"}, {"index", i}, {"fileValue", 300}, {"heldValue", 255}});
        QTest::newRow("heldAtOpen past its bound")
            << "heldAtOpen" << QJsonValue(many)
            << "In Held.vltune, heldAtOpen holds 70000 entries, more than the 65536 a tune file may hold; those past "
               "them were left out; heldAtOpen names elements the definition does not have, or names one twice "
               "(bins[4], bins[5], bins[6], bins[7], bins[8], bins[9], bins[10], bins[11] and 65524 more); left out."
            << QString() << qsizetype(4);
    }

    void documentMembersAreBoundAndTold()
    {
        QFETCH(QString, member);
        QFETCH(QJsonValue, value);
        QFETCH(QString, note);
        QFETCH(QString, optionsNote);
        QFETCH(qsizetype, heldSaved);
        QTemporaryDir dir;
        ProjectManager manager;
        // Fahrenheit is chosen so that a stored Celsius differs from the project's choice, which
        // the row with an options note relies on.
        openOnEcu(manager, dir.path(), QStringLiteral("FAHRENHEIT"));
        manager.save();
        const QString tunePath = dir.filePath(QStringLiteral("Held.vltune"));
        QFile file(tunePath);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
        file.close();
        // The prefix is seven characters long, so mid(7) leaves the field's name. As fields is a
        // copy, it has to be put back into root.
        if (member.startsWith("fields.")) {
            QJsonObject fields = root.value("fields").toObject();
            fields.insert(member.mid(7), value);
            root.insert("fields", fields);
        } else {
            root.insert(member, value);
        }
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QJsonDocument(root).toJson(QJsonDocument::Compact));
        file.close();

        ProjectManager reopened;
        reopened.openProject(manager.projectPath);
        QCOMPARE(reopened.tuneMembersNote, note);
        QCOMPARE(reopened.optionsReadNote, optionsNote);
        // Checked twice, in memory after the open and in the file after the save, so that entries
        // left out cannot come back by way of the save.
        QCOMPARE(reopened.tune->heldAtOpen.size(), heldSaved);
        reopened.save();
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QJsonObject saved = QJsonDocument::fromJson(file.readAll()).object();
        QCOMPARE(saved.value("heldAtOpen").toArray().size(), heldSaved);
        // Even where the open could not read storedUnder, the save writes a proper object in its
        // place.
        QVERIFY(saved.value("storedUnder").isObject());
        // A search through the whole text finds leftovers wherever they were put, also within
        // members the test does not know of.
        QVERIFY(!QJsonDocument(saved).toJson().contains("junk"));
        QVERIFY(!QJsonDocument(saved).toJson().contains("none00"));
    }

    // Page bytes of a tune document that are no base64 text, cut short or
    // not what its fields store are told at open, and the fields win: each
    // value stays and its bytes are encoded over what was read.
    void pagesThatDisagreeAreTold_data()
    {
        QTest::addColumn<QString>("entry"); // empty: the page as saved
        QTest::addColumn<QString>("note");
        QTest::addColumn<QByteArray>("uncovered"); // bytes 1 and 7, of no field, once opened
        // Two bytes are made to disagree with their fields: offset 2 is reqFuel and offset 4 is
        // element 1 of bins. The note names the fields, not the elements.
        QByteArray changed = ecuPage();
        changed[2] = char(0x12);
        changed[4] = char(0x34);
        const QString prefix = QStringLiteral("In Held.vltune, ");
        const QString kept = QStringLiteral("; the fields' values were kept.");
        // Only an entry that could not be read at all leads to a copy. A page that is short or
        // disagrees was read, and its note ends without this sentence.
        const QString copied = kept + QStringLiteral(" Before the tune is next saved, a copy of Held.vltune as it is now "
                                                     "is kept beside it.");
        // The bytes at 1 and 7 belong to no field, so no value can restore them: they show what
        // the open took from the page entry itself.
        const QByteArray held = ecuPage().mid(1, 1) + ecuPage().mid(7, 1);
        QTest::newRow("as saved") << QString() << QString() << held;
        QTest::newRow("not base64") << QStringLiteral("@@ not base64 @@")
                                    << prefix + "the bytes of page 1 are not base64 and were not read" + copied
                                    << QByteArray(2, '\0');
        // By default Qt's base64 decoder skips characters that do not belong, and would read this
        // entry as the full page. It has to be refused all the same, which leaves both bytes zero.
        QTest::newRow("base64 with a stray character") << QString::fromLatin1(ecuPage().toBase64()).insert(8, u'!')
                                                       << prefix + "the bytes of page 1 are not base64 and were not read"
                                                              + copied
                                                       << QByteArray(2, '\0');
        // Seven bytes cover the offsets 0 to 6, so byte 1 is still read from the file, while byte
        // 7 lies past the end and becomes zero.
        QTest::newRow("cut short") << QString::fromLatin1(ecuPage().left(7).toBase64())
                                   << prefix + "page 1 holds 7 bytes where it has 32" + kept
                                   << ecuPage().mid(1, 1) + QByteArray(1, '\0');
        QTest::newRow("not the fields' bytes") << QString::fromLatin1(changed.toBase64())
                                               << prefix + "the bytes of page 1 disagree with its fields (reqFuel, bins)"
                                                      + kept
                                               << held;
    }

    void pagesThatDisagreeAreTold()
    {
        QFETCH(QString, entry);
        QFETCH(QString, note);
        QFETCH(QByteArray, uncovered);
        QTemporaryDir dir;
        ProjectManager manager;
        openOnEcu(manager, dir.path(), QStringLiteral("FAHRENHEIT"));
        manager.save();
        // The values are noted from the manager that saved them, to compare with those the second
        // one reads from the changed file.
        const double reqFuel = manager.value(QStringLiteral("reqFuel"), 0);
        const double bin = manager.value(QStringLiteral("bins"), 1);
        const QString tunePath = dir.filePath(QStringLiteral("Held.vltune"));
        if (!entry.isEmpty()) {
            QFile file(tunePath);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
            file.close();
            root.insert(QStringLiteral("pages"), QJsonObject{{QStringLiteral("1"), entry}});
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(QJsonDocument(root).toJson());
        }

        ProjectManager reopened;
        reopened.openProject(manager.projectPath);
        QCOMPARE(reopened.tunePagesNote, note);
        QCOMPARE(reopened.value(QStringLiteral("reqFuel"), 0), reqFuel);
        QCOMPARE(reopened.value(QStringLiteral("bins"), 1), bin);
        const QByteArray image = reopened.pageImages().value(1);
        // However little of the entry could be read, the page has its full size again.
        QCOMPARE(image.size(), 32);
        // Offsets 2 to 4 are reqFuel and the first two elements of bins. They carry the fields'
        // bytes again, also in the row where the file had 0x12 and 0x34 there.
        QCOMPARE(image.mid(2, 3).toHex(), ecuPage().mid(2, 3).toHex());
        QCOMPARE((image.mid(1, 1) + image.mid(7, 1)).toHex(), uncovered.toHex());

        // The save that writes the file without an entry it could not read
        // keeps a copy of the file as it was first, and says where; later
        // saves keep none.
        const bool unread = note.contains(QStringLiteral("not base64"));
        // Read before the save, because the copy has to match the file as the open found it and
        // not as the save leaves it.
        const QByteArray before = bytesOnDisk(tunePath);
        reopened.save();
        const QStringList copies = keptAsideCopies(tunePath);
        QCOMPARE(copies.size(), unread ? 1 : 0);
        if (unread) {
            QCOMPARE(bytesOnDisk(copies.first()), before);
            QCOMPARE(reopened.tuneKeptAside,
                     QStringLiteral("The tune file %1 could be read only in part (the bytes of page 1 are not base64 and "
                                    "were not read). A copy of it as it was is kept as %2; the tune is saved without them.")
                         .arg(tunePath, copies.first()));
            // The tune file itself was written anew, so the copy is the only place where the
            // unread entry is left.
            QVERIFY(bytesOnDisk(tunePath) != before);
        } else {
            QCOMPARE(reopened.tuneKeptAside, QString());
        }
        // Cleared by hand, so that an empty text after the second save means that this save set
        // none.
        reopened.tuneKeptAside.clear();
        reopened.save();
        QCOMPARE(keptAsideCopies(tunePath), copies);
        QCOMPARE(reopened.tuneKeptAside, QString());
    }

    // A copy that cannot be kept leaves what is there as it is: the save
    // fails and says why, and later saves do not write it either. (A pipe
    // put in the file's place after the open: it cannot be copied.)
    void aTuneReadInPartIsNotWrittenWithoutACopy()
    {
        QTemporaryDir dir;
        ProjectManager manager;
        openOnEcu(manager, dir.path(), QStringLiteral("FAHRENHEIT"));
        manager.save();
        const QString tunePath = dir.filePath(QStringLiteral("Held.vltune"));
        QJsonObject root = QJsonDocument::fromJson(bytesOnDisk(tunePath)).object();
        // Short, but enough to make the entry unreadable, so the next save has to keep a copy
        // first.
        root.insert(QStringLiteral("pages"), QJsonObject{{QStringLiteral("1"), QStringLiteral("@@")}});
        QVERIFY(putFileBytes(tunePath, QJsonDocument(root).toJson()));
        ProjectManager reopened;
        reopened.openProject(manager.projectPath);
        // The project is already open at this point and has noted that the file was read in part;
        // only the save meets the pipe.
        QVERIFY(QFile::remove(tunePath));
        QCOMPARE(::mkfifo(QFile::encodeName(tunePath).constData(), 0600), 0);
        QString error;
        // The message is needed for the checks below, so the exception is caught here. If save()
        // did not throw, error would stay empty and the next check would fail.
        try {
            reopened.save();
        } catch (const std::exception &failure) {
            error = QString::fromUtf8(failure.what());
        }
        // Only the start and the end are compared. The reason between the brackets is left open,
        // as its wording may depend on the system.
        QVERIFY2(error.startsWith(QStringLiteral("The tune file %1 could be read only in part (the bytes of page 1 are "
                                                 "not base64 and were not read), and no copy of it could be kept (")
                                      .arg(tunePath)),
                 qPrintable(error));
        QVERIFY(error.endsWith(QStringLiteral("Nothing is written to it until the program is started again.")));
        // A pipe exists but is no regular file, so this shows that the save neither removed it nor
        // put a new tune file in its place.
        QVERIFY(QFileInfo(tunePath).exists() && !QFileInfo(tunePath).isFile());
        QVERIFY(keptAsideCopies(tunePath).isEmpty());
        // The refusal lasts: the second save throws too and still leaves the pipe where it is.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, reopened.save());
        QVERIFY(!QFileInfo(tunePath).isFile());
    }
};

// Runs the tests with a core application only, so no display is needed. The moc file has to be
// included below because the class with Q_OBJECT is defined in this source file and not in a
// header.
QTEST_GUILESS_MAIN(HeldPageBytesTest)
#include "tst_heldpagebytes.moc"
