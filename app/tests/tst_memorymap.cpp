// The memory map of a definition's pages and the raw page bytes: type
// texts, owners, conflicts and waste, a page too large to map, hex reading,
// previews and overwrites through the tune.

#include "AppFixture.h"

namespace {

// Returns the first page map whose "number" matches, or an empty map. Reading from an empty map
// gives 0, false or an empty text, so a page that is not there fails in the comparison that
// follows rather than here. The number -1 finds the output channel block.
QVariantMap pageOf(const QVariantList &pages, int number)
{
    for (const QVariant &page : pages)
        if (page.toMap().value(QStringLiteral("number")).toInt() == number)
            return page.toMap();
    return {};
}

// Works on what pageOf returns; an empty page has no "fields" and so yields an empty map. A field
// that is not there reads as false for a flag, so a check with a negated flag says something only
// while the fixture keeps that name.
QVariantMap fieldOf(const QVariantMap &page, const QString &name)
{
    for (const QVariant &field : page.value(QStringLiteral("fields")).toList())
        if (field.toMap().value(QStringLiteral("name")).toString() == name)
            return field.toMap();
    return {};
}

// An open project on the memory-ecu.ini fixture, with a mock connection and working offline. The
// tests that use it create one of their own, so bytes overwritten in one test or data row cannot
// show up in another.
class MemoryProject
{
public:
    MemoryProject()
    {
        // The project is created below the fixture's own projects folder, which unreadableText
        // relies on when it deletes the definition from there.
        ok = app.app->createProject(QStringLiteral("memory"), app.projects.path(), QString(),
                                    fixturePath(QStringLiteral("memory-ecu.ini")), AppFixture::mockConnection());
        if (ok)
            app.app->setWorkOffline(true);
    }
    AppController &controller() { return *app.app; }

    AppFixture app;
    // A failed QVERIFY in the constructor would not end the test that is constructing the object,
    // so the outcome is kept here for the test to check. Declared after app, it starts as false
    // before the constructor body sets it.
    bool ok = false;
};

} // namespace

// The slots that have a partner ending in _data run once per row of it, and QFETCH reads the row's
// columns by name and exact type.
class MemoryMapTest : public QObject
{
    Q_OBJECT

private slots:
    void withoutProject()
    {
        // A controller that never had a project: the readers must answer with empty values, and
        // the preview with an error text in its map, since that is where a caller looks for a
        // refusal.
        AppFixture app;
        QVERIFY(app.app->memoryMap().isEmpty());
        QCOMPARE(app.app->memoryAddressReport(), QString());
        QCOMPARE(app.app->rawBytes(1, 0, 1), QString());
        QCOMPARE(app.app->previewRawBytes(1, 0, 1, QStringLiteral("00")).value(QStringLiteral("error")).toString(),
                 QStringLiteral("No tune is open."));
    }

    void pages()
    {
        MemoryProject project;
        QVERIFY(project.ok);
        const QVariantList pages = project.controller().memoryMap();
        // The three tune pages come first, in page order, and the output channels last; the label
        // list below fixes that order.
        QCOMPARE(pages.size(), 4);
        QStringList labels;
        for (const QVariant &page : pages)
            labels << page.toMap().value(QStringLiteral("label")).toString();
        QCOMPARE(labels, (QStringList{"Page 1", "Page 2", "Page 3", "Output channels (outpc)"}));

        const QVariantMap first = pageOf(pages, 1);
        QVERIFY(first.value(QStringLiteral("checkedReferences")).toBool());
        QCOMPARE(first.value(QStringLiteral("declaredSize")).toInt(), 16);
        QCOMPARE(first.value(QStringLiteral("size")).toInt(), 18); // "beyond" ends at 18
        // The owner list has one entry per byte of the mapped size, not of the declared size: 18
        // entries for a page declared with 16.
        QCOMPARE(first.value(QStringLiteral("owner")).toList().size(), 18);
        // Two flags in byte 0: no conflict; a flag over the number's byte 3: one.
        QCOMPARE(first.value(QStringLiteral("conflicts")).toList(), QVariantList{3});
        // unusedOne (bytes 4 and 5) is referred to nowhere.
        QCOMPARE(first.value(QStringLiteral("waste")).toList(), (QVariantList{QVariant(QVariantList{4, 2})}));
        QVERIFY(fieldOf(first, QStringLiteral("unusedOne")).value(QStringLiteral("unreferenced")).toBool());
        // The two bytes freed here are the same two the waste list gives as the pair 4, 2, that is
        // offset 4 and length 2.
        QCOMPARE(fieldOf(first, QStringLiteral("unusedOne")).value(QStringLiteral("freeBytes")).toInt(), 2);
        QVERIFY(!fieldOf(first, QStringLiteral("rpmLimit")).value(QStringLiteral("unreferenced")).toBool());

        // The output channels are looked up by the number -1. The channel rpm takes two bytes
        // there, while twiceRpm must not be listed, for which the empty map is the expected
        // result.
        const QVariantMap rpm = fieldOf(pageOf(pages, -1), QStringLiteral("rpm"));
        QCOMPARE(rpm.value(QStringLiteral("length")).toInt(), 2);
        QVERIFY(fieldOf(pageOf(pages, -1), QStringLiteral("twiceRpm")).isEmpty());
    }

    void typeTexts_data()
    {
        // The "bits" column is the width of a bit field and 0 for anything that is not one. For
        // flagB, bits 0 to 3 make 3 - 0 + 1 = 4. The type texts use the multiplication sign and
        // the en dash, so a plain x or hyphen would not compare equal.
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("bits");
        QTest::newRow("array") << 2 << QStringLiteral("veTable") << QStringLiteral("U08[16 × 16]") << 0;
        QTest::newRow("one bit") << 1 << QStringLiteral("flagA") << QStringLiteral("U08 bit 3") << 1;
        QTest::newRow("bits") << 1 << QStringLiteral("flagB") << QStringLiteral("U08 bits 0–3") << 4;
        QTest::newRow("string") << 1 << QStringLiteral("label") << QStringLiteral("string") << 0;
        QTest::newRow("scalar") << 1 << QStringLiteral("rpmLimit") << QStringLiteral("U16") << 0;
    }

    void typeTexts()
    {
        QFETCH(int, page);
        QFETCH(QString, field);
        QFETCH(QString, type);
        QFETCH(int, bits);
        MemoryProject project;
        const QVariantMap entry = fieldOf(pageOf(project.controller().memoryMap(), page), field);
        QCOMPARE(entry.value(QStringLiteral("type")).toString(), type);
        QCOMPARE(entry.value(QStringLiteral("bits")).toInt(), bits);
    }

    // A 2 MiB page keeps its fields but no per-byte lists.
    void tooLargePage()
    {
        MemoryProject project;
        const QVariantMap big = pageOf(project.controller().memoryMap(), 3);
        QVERIFY(big.value(QStringLiteral("tooLarge")).toBool());
        // 2 MiB is 2 x 1024 x 1024 = 2097152 bytes. The size is still reported, although the owner
        // list is left empty.
        QCOMPARE(big.value(QStringLiteral("size")).toInt(), 2097152);
        QVERIFY(big.value(QStringLiteral("owner")).toList().isEmpty());
        QCOMPARE(big.value(QStringLiteral("fields")).toList().size(), 1);
        // For a page of ordinary size the key must be absent, not merely false.
        QVERIFY(!pageOf(project.controller().memoryMap(), 1).contains(QStringLiteral("tooLarge")));
    }

    // Without the definition's text nothing counts as unreferenced.
    void unreadableText()
    {
        MemoryProject project;
        const QString path = project.controller().projectManager().project->iniFilePath;
        // The stored definition path is resolved against the folder of the project file.
        // QDir::filePath returns an absolute path unchanged, so this holds for either form.
        const QString absolute = QDir(QFileInfo(project.controller().projectManager().projectPath).absolutePath())
                                     .filePath(path);
        // The file goes after the project has been opened, so the fields are still known and only
        // the text to search for references is gone.
        QVERIFY(QFile::remove(absolute));
        const QVariantMap first = pageOf(project.controller().memoryMap(), 1);
        QVERIFY(!first.value(QStringLiteral("checkedReferences")).toBool());
        QVERIFY(first.value(QStringLiteral("waste")).toList().isEmpty());
        QVERIFY(!fieldOf(first, QStringLiteral("unusedOne")).value(QStringLiteral("unreferenced")).toBool());
        QVERIFY(!project.controller().memoryAddressReport().isEmpty());
    }

    void rawBytes_data()
    {
        // Page 2 holds 512 bytes. Reading 4 bytes at 508 ends exactly at 512 and is allowed, while
        // 509 + 4 = 513 is one too many.
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("empty");
        QTest::newRow("inside") << 2 << 0 << 4 << false;
        QTest::newRow("to the end") << 2 << 508 << 4 << false;
        QTest::newRow("length 0") << 2 << 0 << 0 << true;
        QTest::newRow("negative offset") << 2 << -1 << 2 << true;
        QTest::newRow("one past the end") << 2 << 509 << 4 << true;
        QTest::newRow("unknown page") << 9 << 0 << 1 << true;
        // 1 + 2147483647 does not fit a 32-bit int. A range check that adds offset and length as
        // int could wrap to a negative number and let the read through.
        QTest::newRow("overflowing sum") << 2 << 1 << 2147483647 << true;
    }

    void rawBytes()
    {
        QFETCH(int, page);
        QFETCH(int, offset);
        QFETCH(int, length);
        QFETCH(bool, empty);
        MemoryProject project;
        const QString text = project.controller().rawBytes(page, offset, length);
        QCOMPARE(text.isEmpty(), empty);
        // Two digits per byte and one space between bytes: 4 bytes give 4 x 3 - 1 = 11 characters.
        // The formula has no meaning for the refused rows, whose text is empty.
        if (!empty)
            QCOMPARE(text.size(), length * 3 - 1);
    }

    void hexInput_data()
    {
        // An empty error marks a text that must be accepted; the refused rows leave "bytes" empty.
        // Commas, spaces and line breaks all separate bytes, and a single digit between them is a
        // byte of its own.
        QTest::addColumn<QString>("hex");
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("bytes");
        QTest::newRow("comma") << QStringLiteral("0a,0b") << 2 << QString() << QStringLiteral("0A 0B");
        QTest::newRow("prefixes") << QStringLiteral("0x0A 0X1B") << 2 << QString() << QStringLiteral("0A 1B");
        QTest::newRow("one token") << QStringLiteral("0A0B") << 2 << QString() << QStringLiteral("0A 0B");
        QTest::newRow("line break") << QStringLiteral("a\nb") << 2 << QString() << QStringLiteral("0A 0B");
        // An odd run of digits is filled up from the left: ABC is read as 0ABC and gives 0A BC,
        // not AB 0C.
        QTest::newRow("odd digits") << QStringLiteral("ABC") << 2 << QString() << QStringLiteral("0A BC");
        QTest::newRow("not hex") << QStringLiteral("0xZZ") << 1 << QStringLiteral("\"ZZ\" is not hex.") << QString();
        QTest::newRow("count") << QStringLiteral("01 02 03") << 2 << QStringLiteral("Enter 2 bytes; there are 3.")
                               << QString();
    }

    // The text parses to the bytes written, and a refused text writes none.
    void hexInput()
    {
        QFETCH(QString, hex);
        QFETCH(int, length);
        QFETCH(QString, error);
        QFETCH(QString, bytes);
        MemoryProject project;
        AppController &app = project.controller();
        const QVariantMap preview = app.previewRawBytes(2, 256, length, hex);
        QCOMPARE(preview.value(QStringLiteral("error")).toString(), error);
        // A refused text leaves the "changes" key out altogether, so its presence alone tells
        // whether the preview was made.
        QCOMPARE(preview.contains(QStringLiteral("changes")), error.isEmpty());
        const QString before = app.rawBytes(2, 256, length);
        // If the bytes were there already, the comparison after the overwrite would pass without
        // anything having been written. In the refused rows "bytes" is empty and this holds by
        // itself.
        QVERIFY2(before != bytes, "the fixture already holds the bytes");
        const QVariantMap written = app.overwriteRawBytes(2, 256, length, hex);
        QCOMPARE(written.value(QStringLiteral("error")).toString(), error);
        QCOMPARE(app.rawBytes(2, 256, length), error.isEmpty() ? bytes : before);
        if (error.isEmpty())
            QCOMPARE(written.value(QStringLiteral("stored")).toString(), bytes);
    }

    void previewErrors_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("offset");
        QTest::addColumn<QString>("error");
        QTest::newRow("page 0") << 0 << 0 << QStringLiteral("Page 0 is not a tune page.");
        // 0x1FE is 510, so four bytes reach to 513 or 0x201, while the page ends at 511. The
        // message gives the range in hex and the page size in decimal.
        QTest::newRow("0x1FE") << 2 << 0x1FE << QStringLiteral("Bytes 0x1FE to 0x201 are outside page 2 (512 bytes).");
    }

    void previewErrors()
    {
        QFETCH(int, page);
        QFETCH(int, offset);
        QFETCH(QString, error);
        MemoryProject project;
        // Four bytes are entered for a length of 4, so the refusal can come only from the page or
        // the offset.
        const QVariantMap preview = project.controller().previewRawBytes(page, offset, 4, QStringLiteral("00 00 00 00"));
        QCOMPARE(preview.value(QStringLiteral("error")).toString(), error);
        QVERIFY(preview.value(QStringLiteral("changes")).toList().isEmpty());
    }

    // The preview names the fields whose numbers follow a changed field
    // their scale reads, beside the fields inside the bytes.
    void previewNamesTheFollowers()
    {
        AppFixture fixture;
        QByteArray definition = readFixture(QStringLiteral("memory-ecu.ini"));
        // The constant scale of tail becomes an expression on rpmLimit. QByteArray::replace
        // changes nothing when the text is not found, so this string has to match the fixture's
        // line to the last space; otherwise tail follows nothing and the count of changes below
        // fails.
        definition.replace("tail       = array, U08, 496, [16], \"\", 1, 0, 0, 255, 0",
                           "tail       = array, U08, 496, [16], \"\", {rpmLimit / 1000}, 0, 0, 2550, 1");
        const QString ini = fixture.projects.filePath(QStringLiteral("follow-ecu.ini"));
        QFile file(ini);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(definition);
        // Closing writes out what QFile still buffers; the definition has to be complete on disk
        // before createProject reads it.
        file.close();
        AppController &app = *fixture.app;
        QVERIFY(app.createProject(QStringLiteral("follow"), fixture.projects.path(), QString(), ini,
                                  AppFixture::mockConnection()));
        app.setWorkOffline(true);
        // The order matters: with rpmLimit at 1000 the scale is 1000 / 1000 = 1, so the 20 written
        // to tail next is stored as the raw byte 20.
        app.projectManager().setValue(QStringLiteral("rpmLimit"), 0, 1000);
        app.projectManager().setValue(QStringLiteral("tail"), 0, 20);
        // The bytes D0 07 are 0x07D0 = 2000 with the low byte first. The scale of tail becomes
        // 2000 / 1000 = 2, and its unchanged raw 20 then reads as 40.
        const QVariantMap preview = app.previewRawBytes(1, 2, 2, QStringLiteral("D0 07"));
        QCOMPARE(preview.value(QStringLiteral("error")).toString(), QString());
        const QVariantList changes = preview.value(QStringLiteral("changes")).toList();
        // rpmLimit and the flag over its high byte lie inside the bytes.
        QCOMPARE(changes.size(), 3);
        QCOMPARE(changes[0].toMap().value(QStringLiteral("name")).toString(), QStringLiteral("rpmLimit"));
        QCOMPARE(changes[1].toMap().value(QStringLiteral("name")).toString(), QStringLiteral("overFlag"));
        QVERIFY(!changes[0].toMap().value(QStringLiteral("readsChanged")).toBool());
        const QVariantMap follower = changes[2].toMap();
        QCOMPARE(follower.value(QStringLiteral("name")).toString(), QStringLiteral("tail"));
        QVERIFY(follower.value(QStringLiteral("readsChanged")).toBool());
        const QString after = follower.value(QStringLiteral("after")).toString();
        // Only the first cell was set to something other than 0, and 0 stays 0 under a new scale,
        // hence one changed cell of 16.
        QVERIFY2(after.startsWith(QStringLiteral("[40, 0")) && after.contains(QStringLiteral("(1 of 16 cells change)"))
                     && after.endsWith(QStringLiteral("  (its bytes stay; its scale reads a changed field)")),
                 qPrintable(after));
    }

    void previewAndOverwrite()
    {
        MemoryProject project;
        AppController &app = project.controller();
        const QString before = app.rawBytes(2, 256, 16);
        QStringList bytes = before.split(QLatin1Char(' '));
        bytes[3] = QStringLiteral("7F");
        // The new value depends on the old one, so that this byte differs from the fixture
        // whatever it holds. Together with byte 3 that makes the two changed cells expected below.
        bytes[9] = bytes[9] == QLatin1String("01") ? QStringLiteral("02") : QStringLiteral("01");
        const QVariantMap preview = app.previewRawBytes(2, 256, 16, bytes.join(QLatin1Char(' ')));
        QCOMPARE(preview.value(QStringLiteral("error")).toString(), QString());
        const QVariantList changes = preview.value(QStringLiteral("changes")).toList();
        // The 16 bytes from offset 256 all belong to the 16 cells of bins, so a single field is
        // reported.
        QCOMPARE(changes.size(), 1);
        const QVariantMap change = changes.first().toMap();
        QCOMPARE(change.value(QStringLiteral("name")).toString(), QStringLiteral("bins"));
        QVERIFY(change.value(QStringLiteral("after")).toString().endsWith(QStringLiteral("  (2 of 16 cells change)")));
        QVERIFY(!change.value(QStringLiteral("same")).toBool());

        // Entering the bytes already held still lists the field, marked as the same. Run after the
        // first preview, this also shows that a preview does not write to the tune.
        const QVariantMap same = app.previewRawBytes(2, 256, 16, before);
        QVERIFY(same.value(QStringLiteral("changes")).toList().first().toMap().value(QStringLiteral("same")).toBool());

        const QVariantMap written = app.overwriteRawBytes(2, 256, 16, bytes.join(QLatin1Char(' ')));
        QCOMPARE(written.value(QStringLiteral("error")).toString(), QString());
        QCOMPARE(written.value(QStringLiteral("stored")).toString(), bytes.join(QLatin1Char(' ')));
        QVERIFY(!written.value(QStringLiteral("adjusted")).toBool());
        QCOMPARE(app.rawBytes(2, 256, 16), bytes.join(QLatin1Char(' ')));
        // The status text gives the offset in hex: 256 is 0x100.
        QCOMPARE(app.statusMessage(), QStringLiteral("Overwrote 16 bytes at page 2 offset 0x100"));
    }

    // Bits no field covers are held as entered, not adjusted.
    void bitsOfNoFieldAreStoredAsEntered()
    {
        MemoryProject project;
        AppController &app = project.controller();
        // Bit 7 of byte 0 belongs to no flag.
        const QVariantMap written = app.overwriteRawBytes(1, 0, 1, QStringLiteral("81"));
        QCOMPARE(written.value(QStringLiteral("error")).toString(), QString());
        QVERIFY(!written.value(QStringLiteral("adjusted")).toBool());
        QCOMPARE(written.value(QStringLiteral("stored")).toString(), QStringLiteral("81"));
        // Reads the byte again from the tune, so that bit 7 of 0x81 is shown to be kept there and
        // not just echoed in the answer.
        QCOMPARE(app.rawBytes(1, 0, 1), QStringLiteral("81"));
    }
};

// The test class is declared in this source file, so its moc file is included after it; without
// that include the class has no meta-object code to link.
QTEST_MAIN(MemoryMapTest)
#include "tst_memorymap.moc"
