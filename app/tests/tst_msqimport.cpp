/*
 * Exercises the whole path of a tune through an MSQ file: export, preview, import and restore,
 * checked by the project's values, its page bytes, the status text and the restore points taken.
 * Most tests export the current tune, rewrite single constants in the exported text, then preview
 * the changed file and apply it. Small definitions written on the fly supply fields with shared
 * bytes, scales that depend on other fields, or a script. Where the writes themselves matter, a
 * model of the ECU is attached to the project after the setup and before the import, so it sees
 * just what the import sends.
 */
#include "AppFixture.h"

#include "FileSizeCap.h"

#include "base/NumberText.h"
#include "project/TuneCompareModel.h"
#include "tune/MsqReader.h"

#include <QRegularExpression>

namespace {

// A file that cannot be opened gives the same empty result as an empty file. Callers notice the
// difference only because they compare with, or edit, content that is known not to be empty.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Creates the parent folders first, which is how names such as import/changed.msq work in a fresh
// projects folder. A failing QVERIFY by default leaves only this helper: the calling test is
// marked as failed but carries on with its next line.
void writeAll(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// The MSQ text with one constant's content replaced.
QByteArray withConstant(QByteArray msq, const QString &name, const QString &content, const QString &extra = {})
{
    // The two groups keep whatever attributes stand before and after the name, and [^>]* cannot
    // run past the end of the tag. The content must hold no markup, since [^<]* stops at the first
    // angle bracket. If no element has the name, the text comes back unchanged and without notice.
    const QRegularExpression element(QStringLiteral("<constant([^>]*)name=\"%1\"([^>]*)>[^<]*</constant>").arg(name));
    QString text = QString::fromUtf8(msq);
    // The three-argument arg() fills the lowest-numbered markers in order: %1 takes the name, %3
    // the extra attributes and %4 the content. The \1 and \2 are group references for the
    // replacement, so a content with a backslash and a digit would be read as one too.
    text.replace(element, QStringLiteral("<constant\\1name=\"%1\"\\2%3>%4</constant>").arg(name, extra, content));
    return text.toUtf8();
}

// Builds an entry as the reader would give it for a number, filling just what a numeric comparison
// needs; the text members keep their defaults.
vl::tune::MsqConstant scalarEntry(const QString &name, double value)
{
    vl::tune::MsqConstant entry;
    entry.name = name;
    entry.isNumeric = true;
    entry.numericValue = value;
    return entry;
}

// The bytes an ECU holds that started from `images` and took every write the
// project sent since.
struct EcuModel {
    QMap<int, QByteArray> images;
    // Each write in the order it was sent, so a test can check that there was exactly one, or none
    // at all.
    std::vector<vl::project::ProjectManager::FieldWrite> writes;

    // Takes the project's present bytes as the ECU's and then listens to its writes. The callback
    // that was set before is kept and still called, so the application goes on working as usual.
    // The new callback holds this model's address, so the model must stay where it is for as long
    // as the project can send writes.
    void follow(vl::project::ProjectManager &project)
    {
        images = project.pageImages();
        auto forward = project.fieldWritten;
        project.fieldWritten = [this, forward](const vl::project::ProjectManager::FieldWrite &write) {
            writes.push_back(write);
            // Writes count pages from 0 while the images are keyed from 1, so a write to page 0
            // lands in images[1]. The replaced stretch is as long as the new bytes, which keeps
            // the page's size and the offsets behind it.
            images[write.page + 1].replace(write.offset, write.bytes.size(), write.bytes);
            if (forward)
                forward(write);
        };
    }
    // The page is the image's key, counted from 1. The cast makes bytes above 127 read as positive
    // numbers: 0x90 is 144, not -112. The offset must lie inside the page, because at() does not
    // accept one beyond it.
    quint8 byte(int page, int offset) const { return quint8(images.value(page).at(offset)); }
};

// The fixture definition with its first page grown to 64 bytes and the
// given constants after its own, written into the fixture's projects
// folder under the name.
QString definitionWith(AppFixture &fixture, const QString &name, const QByteArray &constants)
{
    QByteArray definition = readFixture(QStringLiteral("app-ecu.ini"));
    // Both replacements look for exact text in the fixture definition, spaces included; if that
    // text changes there, they quietly do nothing and the added fields are lost. The constants go
    // in just before the second page begins, so they belong to the first.
    definition.replace("pageSize          = 32, 320", "pageSize          = 64, 320");
    definition.replace("page = 2\n", constants + "\npage = 2\n");
    const QString ini = fixture.projects.filePath(name);
    writeAll(ini, definition);
    return ini;
}

// A project whose lambda fields' scale reads its stoichiometric ratio.
QString stoichDefinition(AppFixture &fixture)
{
    // The fields lie side by side from offset 8: egoMin, egoMax, four table cells, then the ratio
    // at 14; offset 15 is left free and fineLambda takes 16 to 19. The tests cut out these bytes
    // by position, so moving a field means changing their expected hex. With the ratio at 14.7 the
    // lambda scale is 0.1 / 14.7, so lambda 1.0 is stored as 147. fineLambda has a fixed scale and
    // does not follow the ratio.
    return definitionWith(fixture, QStringLiteral("stoich-ecu.ini"),
                          "   egoMin      = scalar, U08, 8, \"lambda\", {0.1 / stoich}, 0, 0.3, 2.5, 3\n"
                          "   egoMax      = scalar, U08, 9, \"lambda\", {0.1 / stoich}, 0, 0.3, 2.5, 3\n"
                          "   lambdaTable = array, U08, 10, [4], \"lambda\", {0.1 / stoich}, 0, 0.3, 2.5, 3\n"
                          "   stoich      = scalar, U08, 14, \":1\", 0.1, 0, 0, 25.5, 1\n"
                          "   fineLambda  = array, U08, 16, [4], \"lambda\", 0.0068027211, 0, 0, 1.7, 2\n");
}

// The same with the ratio titled by a dialog row, as the notes name it.
QString titledStoichDefinition(AppFixture &fixture)
{
    const QByteArray definition = readAll(stoichDefinition(fixture));
    const QString ini = fixture.projects.filePath(QStringLiteral("stoich-titled-ecu.ini"));
    // The dialog section is appended at the end of the finished definition. It gives stoich a
    // title, which the notes then use in place of the field name.
    writeAll(ini, definition
                      + "\n[UserDefined]\n"
                        "   dialog = ratioDialog, \"Fuel ratio\"\n"
                        "      field = \"Stoichiometric ratio\", stoich\n");
    return ini;
}

// A project holding a script in its first page.
QString scriptDefinition(AppFixture &fixture)
{
    // The script starts at offset 8 and is 56 bytes long, so it ends exactly at the 64 bytes the
    // first page was grown to. A longer one would need a larger page.
    return definitionWith(fixture, QStringLiteral("script-ecu.ini"), "   luaScript  = string, ASCII, 8, 56\n");
}

} // namespace

// The tests are defined inside the class body, with each _data slot just before the test it feeds.
// Shared setup lives in the free helpers above, so a test can be read from its definition to its
// final bytes without looking at the others.
class MsqImportTest : public QObject
{
    Q_OBJECT

private slots:
    void valueDiffers_data()
    {
        QTest::addColumn<double>("current");
        QTest::addColumn<double>("fromFile");
        QTest::addColumn<bool>("differs");
        QTest::newRow("14.7 against 14.70005") << 14.7 << 14.70005 << false;
        QTest::newRow("14.7 against 14.7002") << 14.7 << 14.7002 << true;
        // The tolerance includes its bound. Starting from 0.0 makes the difference the very number
        // in the row; subtracting two larger numbers could round it to either side of 0.0001 and
        // blur the edge.
        QTest::newRow("exactly 0.0001 apart") << 0.0 << 0.0001 << false;
        QTest::newRow("just over 0.0001 apart") << 0.0 << 0.00010001 << true;
    }

    void valueDiffers()
    {
        QFETCH(double, current);
        QFETCH(double, fromFile);
        QFETCH(bool, differs);
        vl::tune::Tune tune;
        vl::tune::TuneValue value;
        value.name = QStringLiteral("afr");
        value.scalarValue = current;
        tune.fields.insertOrAssign(value.name, value);
        QCOMPARE(AppController::msqValueDiffers(scalarEntry(QStringLiteral("afr"), fromFile), tune), differs);
        // A name the tune does not have never counts as a difference, however far the number is
        // off; adding 1 keeps the two from agreeing by chance.
        QVERIFY(!AppController::msqValueDiffers(scalarEntry(QStringLiteral("unknown"), fromFile + 1), tune));
    }

    // The text a file gives a string field differs from the tune's text
    // unless it is the same text, byte for byte.
    void textDiffers_data()
    {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("fromFile");
        QTest::addColumn<bool>("differs");
        QTest::newRow("same script") << "a()\nb()" << "a()\nb()" << false;
        QTest::newRow("letter case") << "x = 1" << "X = 1" << true;
        QTest::newRow("trailing line end") << "a()\nb()" << "a()\nb()\n" << true;
        QTest::newRow("leading spaces") << "x = 1" << "  x = 1" << true;
        // A text that reads as a number is marked numeric in the entry, while the tune holds it as
        // text. Equal texts must still compare equal then.
        QTest::newRow("same number") << "12" << "12" << false;
        QTest::newRow("emptied") << "x = 1" << "" << true;
        QTest::newRow("both empty") << "" << "" << false;
        // CR LF and LF count as the same line end, but the number of line ends matters: the row
        // with a trailing LF on one side is a difference.
        QTest::newRow("CR LF against LF") << "a()\r\nb()\r\n" << "a()\nb()\n" << false;
        // What the program's own file cannot carry comes back without it:
        // a lone CR as a line end, NUL and control bytes not at all.
        QTest::newRow("a lone CR") << "a()\rb()" << "a()\nb()" << false;
        QTest::newRow("a NUL inside") << QStringLiteral("ab") + QChar(0) + QStringLiteral("cd") << "abcd" << false;
        QTest::newRow("control bytes") << QStringLiteral("\x01\x02x") << "x" << false;
        // Dropping the control byte leaves "a", which is not "ab". The byte is removed from the
        // comparison; it does not stand for some unknown letter that might match.
        QTest::newRow("a control byte in place of a letter") << QStringLiteral("a\x01") << "ab" << true;
    }

    void textDiffers()
    {
        QFETCH(QString, current);
        QFETCH(QString, fromFile);
        QFETCH(bool, differs);
        vl::tune::Tune tune;
        vl::tune::TuneValue value;
        value.name = QStringLiteral("luaScript");
        value.stringValue = current;
        tune.fields.insertOrAssign(value.name, value);
        vl::tune::MsqConstant entry;
        entry.name = value.name;
        entry.stringValue = fromFile;
        double number = 0;
        // isNumeric follows from the text alone, without regard to the field's type. So "12"
        // reaches the comparison marked as a number, while scripts such as "x = 1" do not.
        entry.isNumeric = vl::tune::parseDouble(fromFile, number);
        entry.numericValue = number;
        QCOMPARE(AppController::msqValueDiffers(entry, tune), differs);
    }

    // The basic round trip: a tune compared with its own export shows no differing field. This is
    // what gives meaning to the later tests, where a field listed in the preview must come from
    // the line that was edited. The export also takes a file URL, while the preview is given a
    // plain path.
    void exportThenPreviewGivesNoFields()
    {
        AppFixture fixture;
        QVERIFY(fixture.createProject(QStringLiteral("Track car")));
        const QString path = fixture.projects.filePath(QStringLiteral("out.msq"));
        QVERIFY(fixture.app->exportMsqFile(QUrl::fromLocalFile(path).toString()));
        QCOMPARE(fixture.app->statusMessage(), QStringLiteral("Tune exported to out.msq"));
        const QVariantMap preview = fixture.app->previewMsqImport(path);
        QVERIFY(preview.value(QStringLiteral("ok")).toBool());
        QCOMPARE(preview.value(QStringLiteral("fields")).toStringList(), QStringList());
        QCOMPARE(preview.value(QStringLiteral("author")).toString(), QStringLiteral("Velmora"));
        // The date cannot be compared with a fixed text because it is the time of the export, so
        // only its shape is checked. The day always has two digits and the offset is written as a
        // sign and four digits.
        QVERIFY2(QRegularExpression(QStringLiteral("^[A-Z][a-z]{2} [A-Z][a-z]{2} \\d\\d \\d\\d:\\d\\d:\\d\\d GMT[+-]\\d{4} \\d{4}$"))
                     .match(preview.value(QStringLiteral("writeDate")).toString())
                     .hasMatch(),
                 qPrintable(preview.value(QStringLiteral("writeDate")).toString()));
    }

    // An export that cannot be written says so with its reason and writes
    // nothing: also where the name is a link, which is not written through
    // to the file it leads to.
    void exportThatCannotBeWrittenSaysWhy_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("reason");
        QTest::newRow("a folder") << "dir.msq" << "it is a folder";
        // The %1 stands for the projects folder, whose path is not known while the rows are built.
        // The test fills it in just before it compares the message.
        QTest::newRow("a missing folder") << "missing/folder/out.msq" << "its folder %1/missing/folder does not exist";
        QTest::newRow("a read-only folder") << "locked/out.msq" << "Permission denied";
        QTest::newRow("a link") << "link.msq" << "it is a symbolic link";
        QTest::newRow("a link that leads nowhere") << "dangling.msq" << "it is a symbolic link";
    }

    void exportThatCannotBeWrittenSaysWhy()
    {
        QFETCH(QString, target);
        QFETCH(QString, reason);
        AppFixture fixture;
        QVERIFY(fixture.createProject(QStringLiteral("Track car")));
        const QDir folder(fixture.projects.path());
        // A first export to an ordinary name must succeed. It shows that the tune can be exported
        // at all, so the refusal that follows comes from the target.
        QVERIFY(fixture.app->exportMsqFile(folder.filePath(QStringLiteral("first.msq"))));
        QVERIFY(folder.mkpath(QStringLiteral("dir.msq")) && folder.mkpath(QStringLiteral("locked"))
                && folder.mkpath(QStringLiteral("elsewhere")));
        const QString elsewhere = folder.filePath(QStringLiteral("elsewhere/kept.msq"));
        writeAll(elsewhere, "<msq>another folder's tune</msq>\n");
        QVERIFY(QFile::link(elsewhere, folder.filePath(QStringLiteral("link.msq"))));
        // The target of this link is never created. Were the export to write through the link,
        // elsewhere/gone.msq would appear, and the test checks below that it does not.
        QVERIFY(QFile::link(folder.filePath(QStringLiteral("elsewhere/gone.msq")),
                            folder.filePath(QStringLiteral("dangling.msq"))));
        QVERIFY(QFile::setPermissions(folder.filePath(QStringLiteral("locked")),
                                      QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        // Permissions do not bind every user: an administrator account may write into the folder
        // all the same, and the expected refusal would not happen. The probe tries it out and
        // skips the row in that case. It runs for the locked row only, so the other rows are
        // tested under such an account as well.
        if (target.startsWith(u"locked/") && QFile(folder.filePath(QStringLiteral("locked/probe"))).open(QIODevice::WriteOnly))
            QSKIP("this user writes into a read-only folder");

        const QString path = folder.filePath(target);
        QVERIFY(!fixture.app->exportMsqFile(QUrl::fromLocalFile(path).toString()));
        // Path and reason are filled in with one arg() call, so a percent sign within the path is
        // not taken for a marker. The reason is copied first because replace() changes the string
        // it is called on.
        QCOMPARE(fixture.app->statusMessage(),
                 QStringLiteral("MSQ export failed: %1: %2").arg(path, QString(reason).replace(QStringLiteral("%1"), folder.path())));
        QCOMPARE(readAll(elsewhere), QByteArray("<msq>another folder's tune</msq>\n"));
        QVERIFY(!QFileInfo::exists(folder.filePath(QStringLiteral("elsewhere/gone.msq"))));
        QVERIFY(QFileInfo(folder.filePath(QStringLiteral("dir.msq"))).isDir());
        // Hidden files are listed too, so a temporary file left behind by the refused export would
        // show up here.
        QCOMPARE(QDir(folder.filePath(QStringLiteral("locked"))).entryList(QDir::Files | QDir::Hidden), QStringList());
        QFile::setPermissions(folder.filePath(QStringLiteral("locked")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    void failedWriteKeepsTheOldFile()
    {
        AppFixture fixture;
        QVERIFY(fixture.createProject(QStringLiteral("Track car")));
        const QString path = fixture.projects.filePath(QStringLiteral("out.msq"));
        const QByteArray old("<msq>the old export</msq>\n");
        writeAll(path, old);
        // Starts as true so that the check after the block can pass only if the export really
        // returned false.
        bool exported = true;
        {
            // The cap holds just for this block; it must be gone before the files are examined and
            // the second export runs. The old content is 26 bytes long and the check at the end
            // shows a full export to be over 64, so the write has to break off partway.
            FileSizeCap cap(64);
            QVERIFY(cap.active());
            exported = fixture.app->exportMsqFile(path);
        }
        QVERIFY(!exported);
        QVERIFY2(fixture.app->statusMessage().startsWith(QStringLiteral("MSQ export failed: ")),
                 qPrintable(fixture.app->statusMessage()));
        QVERIFY(fixture.app->statusMessage().size() > QStringLiteral("MSQ export failed: ").size());
        QCOMPARE(readAll(path), old);
        // The pattern also matches names that continue after out.msq, so a half-written file
        // beside the old one would be found.
        QCOMPARE(QDir(fixture.projects.path()).entryList({QStringLiteral("out.msq*")}, QDir::Files),
                 QStringList{QStringLiteral("out.msq")});

        // Without the cap the same export goes through.
        QVERIFY(fixture.app->exportMsqFile(path));
        QVERIFY(readAll(path).size() > 64);
    }

    void writeDate_data()
    {
        QTest::addColumn<QDateTime>("when");
        QTest::addColumn<QString>("text");
        QTest::newRow("UTC") << QDateTime(QDate(2025, 1, 31), QTime(14, 5, 9), Qt::UTC)
                             << QStringLiteral("Fri Jan 31 14:05:09 GMT+0000 2025");
        // The offset is given in seconds: 19800 is 5.5 hours and is written +0530; the -18000 in
        // the next row is five hours west, written -0500. The weekday and the clock time are those
        // of the given offset, not converted to UTC or to the local zone, and a one-digit day gets
        // a leading zero.
        QTest::newRow("east, half hour") << QDateTime(QDate(2024, 7, 1), QTime(9, 0, 0), Qt::OffsetFromUTC, 19800)
                                         << QStringLiteral("Mon Jul 01 09:00:00 GMT+0530 2024");
        QTest::newRow("west") << QDateTime(QDate(2023, 12, 3), QTime(23, 59, 59), Qt::OffsetFromUTC, -18000)
                              << QStringLiteral("Sun Dec 03 23:59:59 GMT-0500 2023");
    }

    void writeDate()
    {
        QFETCH(QDateTime, when);
        QFETCH(QString, text);
        QCOMPARE(AppController::msqExportDate(when), text);
    }

    // An array of another size and a text that is no option are skipped and
    // named; the limits and the edit group come back; a value beyond the
    // limits is written as it stands.
    // The preview names each field by the title the definition gives it,
    // and by the definition's new title once the definition changed.
    void previewTitlesFollowTheDefinition()
    {
        AppFixture fixture;
        QVERIFY(fixture.createProjectWithSections(QStringLiteral("Titles"),
                                                  "\n[UserDefined]\n   dialog = revs, \"Revs\"\n"
                                                  "      field = \"Rev limit\", rpmLimit\n"));
        const QString exported = fixture.projects.filePath(QStringLiteral("base.msq"));
        QVERIFY(fixture.app->exportMsqFile(exported));
        const QString path = fixture.projects.filePath(QStringLiteral("import/limit.msq"));
        // The file gives another rpmLimit than the tune, so the preview has a changed field to
        // name.
        writeAll(path, withConstant(readAll(exported), QStringLiteral("rpmLimit"), QStringLiteral("7000")));
        const auto title = [&] {
            const QVariantMap preview = fixture.app->previewMsqImport(path);
            return preview.value(QStringLiteral("titles")).toMap().value(QStringLiteral("rpmLimit")).toString();
        };
        QCOMPARE(title(), QStringLiteral("Rev limit"));
        // Asked a second time on purpose: a repeated preview under an unchanged definition must
        // give the same title.
        QCOMPARE(title(), QStringLiteral("Rev limit"));

        vl::project::ProjectManager &project = fixture.app->projectManager();
        const QString ini = project.project->iniFilePath;
        QByteArray text = readAll(ini);
        // replace() does nothing when the text is not found, so the old title is looked for first.
        // Otherwise a changed way of writing the definition would show up only as a puzzling title
        // further down.
        QVERIFY(text.contains("\"Rev limit\""));
        writeAll(ini, text.replace("\"Rev limit\"", "\"Engine speed limit\""));
        // The project goes on using the definition it has loaded until it is told to read the file
        // again; only then can the preview give the new title.
        project.reloadDefinition();
        QCOMPARE(title(), QStringLiteral("Engine speed limit"));
    }

    // A PC variable has no bytes in the ECU, so its storage type bounds no
    // number: a load maximum of 511 in a U08 PC variable, as real
    // definitions start theirs, comes back as 511 from an MSQ import and
    // from a restore point, and nothing says it was held.
    void aPcVariableKeepsItsNumberThroughImportAndRestore()
    {
        AppFixture fixture;
        QByteArray definition = readFixture(QStringLiteral("app-ecu.ini"));
        // The variable gets its own section ahead of the constants, with a high limit of 511
        // although its type is U08. So 511 is within the limits but beyond the 255 a stored byte
        // could hold.
        definition.replace("[Constants]", "[PcVariables]\n   fuelLoadMax = scalar, U08, \"\", 1, 0, 0, 511, 0\n\n"
                                          "[Constants]");
        const QString ini = fixture.projects.filePath(QStringLiteral("pc-load-ecu.ini"));
        writeAll(ini, definition);
        QVERIFY(fixture.app->createProject(QStringLiteral("Load"), fixture.projects.path(), QString(), ini,
                                           AppFixture::mockConnection()));
        vl::project::ProjectManager &project = fixture.app->projectManager();
        project.setValue(QStringLiteral("fuelLoadMax"), 0, 511);
        QCOMPARE(project.value(QStringLiteral("fuelLoadMax"), 0), 511.0);
        const QString exported = fixture.projects.filePath(QStringLiteral("load.msq"));
        QVERIFY(fixture.app->exportMsqFile(exported));
        QVERIFY(fixture.app->createRestorePoint(QStringLiteral("load at 511")));
        const QString point = fixture.app->restorePoints().first().toMap().value(QStringLiteral("filePath")).toString();

        // 255 is chosen because it is where a U08 bound would stop 511. If the import held the
        // number to its storage type, the value would still be 255 afterwards and the comparison
        // with 511 would fail.
        project.setValue(QStringLiteral("fuelLoadMax"), 0, 255);
        const QVariantMap preview = fixture.app->previewMsqImport(exported);
        QVERIFY(preview.value(QStringLiteral("fields")).toStringList().contains(QStringLiteral("fuelLoadMax")));
        QVERIFY(fixture.app->applyMsqImport(exported, {QStringLiteral("fuelLoadMax")}, false));
        QCOMPARE(project.value(QStringLiteral("fuelLoadMax"), 0), 511.0);
        // The sentence about a held number speaks of its storage maximum, so the word must not
        // appear. The whole status is printed on failure.
        QVERIFY2(!fixture.app->statusMessage().contains(QStringLiteral("storage")),
                 qPrintable(fixture.app->statusMessage()));

        project.setValue(QStringLiteral("fuelLoadMax"), 0, 255);
        QVERIFY(fixture.app->restoreFromPoint(point));
        QCOMPARE(project.value(QStringLiteral("fuelLoadMax"), 0), 511.0);
        QVERIFY2(!fixture.app->statusMessage().contains(QStringLiteral("storage")),
                 qPrintable(fixture.app->statusMessage()));
    }

    void importSkipsAndRestoresLimits()
    {
        AppFixture fixture;
        QVERIFY(fixture.createProject(QStringLiteral("Track car")));
        const QString exported = fixture.projects.filePath(QStringLiteral("base.msq"));
        QVERIFY(fixture.app->exportMsqFile(exported));
        QByteArray msq = readAll(exported);
        msq = withConstant(msq, QStringLiteral("rpmLimit"), QStringLiteral("12000"));
        // The two edits from here on cannot be applied: a list whose length does not fit the
        // field, and an option text the field does not have. The rpmLimit above can be, although
        // 12000 lies beyond its limits.
        msq = withConstant(msq, QStringLiteral("veRpmBins"), QStringLiteral("1 2 3 4 5 6 7 8"));
        msq = withConstant(msq, QStringLiteral("launchMode"), QStringLiteral("\"Bogus\""));
        const QString path = fixture.projects.filePath(QStringLiteral("import/changed.msq"));
        writeAll(path, msq);

        const QVariantMap preview = fixture.app->previewMsqImport(path);
        // The preview lists all three, including the two that the import will skip. It is the
        // import's status that tells which ones could not be written and names them.
        QCOMPARE(preview.value(QStringLiteral("fields")).toStringList(),
                 QStringList({"rpmLimit", "launchMode", "veRpmBins"}));
        QVERIFY(fixture.app->applyMsqImport(path, preview.value(QStringLiteral("fields")).toStringList(), false));
        QCOMPARE(fixture.app->statusMessage(), QStringLiteral("Imported 1 field(s); skipped 2: launchMode, veRpmBins"));
        QCOMPARE(fixture.app->projectManager().value(QStringLiteral("rpmLimit"), 0), 12000.0);
        // The import writes a value beyond the limits and groups its edits. Both states must be
        // back to normal afterwards, or later edits by the user would go unchecked or join the
        // import's undo step.
        QVERIFY(fixture.app->projectManager().enforceLimits);
        QVERIFY(!fixture.app->projectManager().isEditGroupOpen());
        // The newest restore point comes first in the list. The reason carries the file's name
        // without its folder.
        QCOMPARE(fixture.app->restorePoints().first().toMap().value(QStringLiteral("reason")).toString(),
                 QStringLiteral("Before MSQ import (changed.msq)"));
    }

    // A file whose every value stores the bytes the tune holds writes
    // nothing, takes no restore point and leaves nothing to burn, though its
    // numbers read otherwise; a one-step change is one write; two fields
    // over the same bytes are written once when the file's values agree and
    // left unticked when they disagree.
    void heldBytesAreNotWritten()
    {
        AppFixture fixture;
        const QString ini = definitionWith(
            fixture, QStringLiteral("held-ecu.ini"),
            "   coolantF   = scalar, U08, 8, \"F\", 1.8, -22.23, -40, 400, 1\n"
            "   spareBits  = bits, U08, 9, [0:2]\n"
            "   divider    = bits, U08, 9, [4:5], \"Normal\", \"Half\", \"INVALID\", \"INVALID\"\n"
            "   afrTable   = array, U08, 10, [4], \"AFR\", 0.1, 0, 7, 25, 1\n"
            "   lambdaTable = array, U08, 10, [4], \"lambda\", 0.0068027211, 0, 0.5, 1.7, 2\n");
        QVERIFY(fixture.app->createProject(QStringLiteral("Held"), fixture.projects.path(), QString(), ini,
                                           AppFixture::mockConnection()));
        vl::project::ProjectManager &project = fixture.app->projectManager();
        // The value is (byte - 22.23) × 1.8, so byte 60 reads as exactly 67.986. The 68.0 used
        // further down works out at 60.008 and rounds to 60 again. The two numbers differ by
        // 0.014, far more than the tolerance for plain numbers, yet they store the same byte and
        // so count as no change.
        project.setValue(QStringLiteral("coolantF"), 0, 67.986);
        project.setValue(QStringLiteral("spareBits"), 0, 5);
        {
            // A number no option names, as an ECU may hold it.
            const vl::project::ProjectManager::Restoring restoring(project);
            // The guard object lives only inside these braces, so the calls after them run under
            // the ordinary rules again.
            project.setValue(QStringLiteral("divider"), 0, 3);
        }
        for (int i = 0; i < 4; ++i)
            project.setValue(QStringLiteral("afrTable"), i, 14.7);
        fixture.app->saveProject();
        // The setup's own edits leave a burn pending. Clearing it here means that a burn found
        // pending later can only come from an import or a restore.
        project.clearBurnPending();
        QVERIFY(!project.isBurnPending());
        const QString exported = fixture.projects.filePath(QStringLiteral("held.msq"));
        QVERIFY(fixture.app->exportMsqFile(exported));
        const QByteArray msq = readAll(exported);
        // Ticks every field the file holds, not just those the preview lists. So the import itself
        // has to find out that the bytes are already held; it cannot rely on the caller's choice.
        const auto everyName = [&](const QString &path) {
            QStringList names;
            for (const auto &[name, entry] : vl::tune::readMsqFile(path).fields)
                names.append(name);
            return names;
        };
        const qsizetype points = fixture.app->restorePoints().size();

        // "68.0" stores the byte 67.986 does.
        const QString same = fixture.projects.filePath(QStringLiteral("import/same.msq"));
        writeAll(same, withConstant(msq, QStringLiteral("coolantF"), QStringLiteral("68.0")));
        QCOMPARE(fixture.app->previewMsqImport(same).value(QStringLiteral("fields")).toStringList(), QStringList());
        QVERIFY(fixture.app->applyMsqImport(same, everyName(same), false));
        QCOMPARE(fixture.app->statusMessage(), QStringLiteral("Imported 0 field(s)"));
        QVERIFY(!project.isBurnPending());
        QCOMPARE(fixture.app->restorePoints().size(), points);
        // The same file goes through the restore path as well, which must reach the same result:
        // no write, no burn and no further restore point.
        QVERIFY(fixture.app->restoreFromPoint(same));
        QCOMPARE(fixture.app->statusMessage(), QStringLiteral("Tune restored (0 field(s) changed)"));
        QVERIFY(!project.isBurnPending());
        QCOMPARE(fixture.app->restorePoints().size(), points);

        // One step of the lambda table is one changed cell and one write.
        const QString step = fixture.projects.filePath(QStringLiteral("import/step.msq"));
        // 1.0068 / 0.0068027211 is just under 148 and rounds to it, one step above the 147 that
        // 1.00 gives. The AFR table lies over the same bytes, so its first cell moves from 14.7 to
        // 14.8 with this single write.
        writeAll(step, withConstant(msq, QStringLiteral("lambdaTable"), QStringLiteral("1.0068 1.00 1.00 1.00")));
        QVariantMap preview = fixture.app->previewMsqImport(step);
        QCOMPARE(preview.value(QStringLiteral("fields")).toStringList(), QStringList{QStringLiteral("lambdaTable")});
        QCOMPARE(fixture.app->importCompare()->fieldCount(), 2);
        QVERIFY(fixture.app->applyMsqImport(step, everyName(step), false));
        QCOMPARE(fixture.app->statusMessage(), QStringLiteral("Imported 1 field(s)"));
        QCOMPARE(project.value(QStringLiteral("afrTable"), 0), 14.8);
        QVERIFY(project.isBurnPending());

        // Both tables changed: agreeing, one write; disagreeing, neither ticked.
        QByteArray both = withConstant(msq, QStringLiteral("afrTable"), QStringLiteral("15.0 14.7 14.7 14.7"));
        const QString agree = fixture.projects.filePath(QStringLiteral("import/agree.msq"));
        // Both tables ask for the same byte: AFR 15.0 is 150 steps of 0.1, and 1.0204 /
        // 0.0068027211 rounds to 150. They may therefore both be selected.
        writeAll(agree, withConstant(both, QStringLiteral("lambdaTable"), QStringLiteral("1.0204 1.00 1.00 1.00")));
        preview = fixture.app->previewMsqImport(agree);
        QCOMPARE(preview.value(QStringLiteral("selected")).toStringList(),
                 (QStringList{QStringLiteral("afrTable"), QStringLiteral("lambdaTable")}));
        QVERIFY(fixture.app->applyMsqImport(agree, preview.value(QStringLiteral("selected")).toStringList(), false));
        // The preview's two are the status line's one and one more, told.
        QCOMPARE(fixture.app->statusMessage(),
                 QStringLiteral("Imported 1 field(s); 1 more already held what the file gives, written with fields "
                                "sharing their bytes: lambdaTable"));
        QCOMPARE(project.value(QStringLiteral("afrTable"), 0), 15.0);

        const QString disagree = fixture.projects.filePath(QStringLiteral("import/disagree.msq"));
        both = withConstant(msq, QStringLiteral("afrTable"), QStringLiteral("15.5 14.7 14.7 14.7"));
        // Here AFR 15.5 asks for byte 155 and lambda 1.0 for 147, in the same place. Neither is
        // picked over the other: both are listed, none is selected, and a note names them so that
        // the user can decide.
        writeAll(disagree, withConstant(both, QStringLiteral("lambdaTable"), QStringLiteral("1.0 1.00 1.00 1.00")));
        preview = fixture.app->previewMsqImport(disagree);
        QCOMPARE(preview.value(QStringLiteral("fields")).toStringList(),
                 (QStringList{QStringLiteral("afrTable"), QStringLiteral("lambdaTable")}));
        QCOMPARE(preview.value(QStringLiteral("selected")).toStringList(), QStringList());
        QCOMPARE(preview.value(QStringLiteral("notes")).toStringList(),
                 QStringList{QStringLiteral("afrTable, lambdaTable disagree in the bytes they share; none of them is "
                                            "selected")});
    }

    // A script written with CR LF comes back from the program's own file
    // with LF: it is the same script to Compare Tunes, a restore and an
    // import, and a changed script is written in the file's form.
    void lineEndsAreNoChange()
    {
        AppFixture fixture;
        const QString ini = scriptDefinition(fixture);
        QVERIFY(fixture.app->createProject(QStringLiteral("Scripted"), fixture.projects.path(), QString(), ini,
                                           AppFixture::mockConnection()));
        vl::project::ProjectManager &project = fixture.app->projectManager();
        const QString script = QStringLiteral("function onTick() end\r\nsetTickRate(10)\r\n");
        project.setValueText(QStringLiteral("luaScript"), script, 0);
        fixture.app->saveProject();
        project.clearBurnPending();
        const QString point = fixture.projects.filePath(QStringLiteral("point.msq"));
        QVERIFY(fixture.app->exportMsqFile(point));
        // Read straight from the file, without the tune's comparison rules, to show that the file
        // really holds LF where the tune holds CR LF. Without that difference the checks that
        // follow would prove nothing.
        QCOMPARE(vl::tune::readMsqFile(point).fields.find(QStringLiteral("luaScript"))->stringValue,
                 QStringLiteral("function onTick() end\nsetTickRate(10)\n"));

        QCOMPARE(fixture.app->compareTuneSources(point, QStringLiteral("current")), QString());
        QCOMPARE(fixture.app->tuneCompare()->changedFields(), QStringList());
        QCOMPARE(fixture.app->previewMsqImport(point).value(QStringLiteral("fields")).toStringList(), QStringList());
        QVERIFY(fixture.app->restoreFromPoint(point));
        QCOMPARE(fixture.app->statusMessage(), QStringLiteral("Tune restored (0 field(s) changed)"));
        QVERIFY(fixture.app->applyMsqImport(point, {QStringLiteral("luaScript")}, false));
        QCOMPARE(fixture.app->statusMessage(), QStringLiteral("Imported 0 field(s)"));
        // The script still has its CR LF after both the restore and the import, so neither
        // replaced it with the file's form.
        QCOMPARE(project.tune->fields.find(QStringLiteral("luaScript"))->stringValue, script);
        QVERIFY(!project.isBurnPending());

        project.setValueText(QStringLiteral("luaScript"), QStringLiteral("x = 1"), 0);
        // The tune now holds a different script, so the import does write. What arrives is the
        // file's text with LF; the earlier CR LF is not brought back.
        QVERIFY(fixture.app->applyMsqImport(point, {QStringLiteral("luaScript")}, false));
        QCOMPARE(project.tune->fields.find(QStringLiteral("luaScript"))->stringValue,
                 QStringLiteral("function onTick() end\nsetTickRate(10)\n"));
    }

    // A file that brings its own stoichiometric ratio: the ratio is written
    // first and every lambda value is decided by the bytes it gives under
    // the new ratio, so the ECU ends with the bytes the file's numbers mean.
    // A restore of a point taken before a ratio change gives the ECU the
    // point's bytes back.
    void fieldsOtherScalesReadComeFirst()
    {
        AppFixture fixture;
        QVERIFY(fixture.app->createProject(QStringLiteral("Stoich"), fixture.projects.path(), QString(),
                                           stoichDefinition(fixture), AppFixture::mockConnection()));
        vl::project::ProjectManager &project = fixture.app->projectManager();
        // The ratio must be set before the lambdas, because each of them is turned into a byte
        // with the scale that holds at that moment.
        project.setValue(QStringLiteral("stoich"), 0, 8.7);
        project.setValue(QStringLiteral("egoMin"), 0, 0.805);
        project.setValue(QStringLiteral("egoMax"), 0, 1.195);
        for (int i = 0; i < 4; ++i)
            project.setValue(QStringLiteral("lambdaTable"), i, 1.0);
        fixture.app->saveProject();
        // At a ratio of 8.7 one lambda is 87 steps: 0.805 × 87 = 70.0 gives 0x46, 1.195 × 87 =
        // 104.0 gives 0x68 and 1.0 gives 0x57. The last byte is the ratio itself, also 87 as it is
        // stored in tenths.
        QCOMPARE(project.pageImages().value(1).mid(8, 7).toHex(), QByteArray("46685757575757"));
        const QString exported = fixture.projects.filePath(QStringLiteral("at87.msq"));
        QVERIFY(fixture.app->exportMsqFile(exported));
        QByteArray msq = withConstant(readAll(exported), QStringLiteral("stoich"), QStringLiteral("14.7"));
        msq = withConstant(msq, QStringLiteral("egoMin"), QStringLiteral("0.800"));
        msq = withConstant(msq, QStringLiteral("egoMax"), QStringLiteral("1.200"));
        msq = withConstant(msq, QStringLiteral("lambdaTable"), QStringLiteral("1.000 1.000 1.000 0.900"));
        const QString path = fixture.projects.filePath(QStringLiteral("import/at147.msq"));
        writeAll(path, msq);

        EcuModel ecu;
        ecu.follow(project);
        const QVariantMap preview = fixture.app->previewMsqImport(path);
        QCOMPARE(preview.value(QStringLiteral("fields")).toStringList(),
                 (QStringList{"egoMin", "egoMax", "lambdaTable", "stoich"}));
        // The preview names separately those fields whose value the scales of other fields read.
        // Here that is the ratio alone.
        QCOMPARE(preview.value(QStringLiteral("readers")).toStringList(), QStringList{"stoich"});
        // With the ratio left unticked the lambdas are still the bytes they
        // mean under the file's own 14.7: each of them changes.
        const QVariantMap unticked = fixture.app->previewMsqImportTicked(path, {"egoMin", "egoMax", "lambdaTable"});
        QCOMPARE(unticked.value(QStringLiteral("fields")).toStringList(),
                 (QStringList{"egoMin", "egoMax", "lambdaTable", "stoich"}));
        QVERIFY(fixture.app->applyMsqImport(path, preview.value(QStringLiteral("selected")).toStringList(), false));
        QCOMPARE(fixture.app->statusMessage(), QStringLiteral("Imported 4 field(s)"));
        // 0.800 × 147 = 117.6, 1.200 × 147 = 176.4, 0.9 × 147 = 132.3.
        QCOMPARE(ecu.images.value(1).mid(8, 7).toHex(), QByteArray("76b09393938493"));
        // The ECU's model and the project are compared as well: had a byte changed in the project
        // without a write being sent, the two would differ here.
        QCOMPARE(project.pageImages().value(1).mid(8, 7).toHex(), ecu.images.value(1).mid(8, 7).toHex());

        // A point at 14.7, the ratio changed to 8.7, the point restored: the
        // ECU holds the point's bytes again.
        const QString point = fixture.projects.filePath(QStringLiteral("restorepoints/at147.msq"));
        // An export does not create its folder, so the folder is made first. Its name matters too:
        // a file in restorepoints is treated as a restore point.
        QVERIFY(QDir().mkpath(QFileInfo(point).absolutePath()));
        QVERIFY(fixture.app->exportMsqFile(point));
        const QByteArray atPoint = ecu.images.value(1).mid(8, 7);
        project.setValue(QStringLiteral("stoich"), 0, 8.7);
        QVERIFY(fixture.app->restoreFromPoint(point));
        QCOMPARE(ecu.images.value(1).mid(8, 7).toHex(), atPoint.toHex());
        QCOMPARE(project.pageImages().value(1).mid(8, 7).toHex(), atPoint.toHex());
    }

    // A lambda table of a file that brings another ratio, imported without
    // the ratio: it keeps the bytes the file's numbers mean under the
    // file's ratio, and the preview says so before the import; a number
    // the storage held under the file's ratio is told with the bound that
    // held it, as the file reads it. The ratio is named by its title.
    void aLambdaImportedWithoutItsRatioIsToldHowItReads()
    {
        AppFixture fixture;
        QVERIFY(fixture.app->createProject(QStringLiteral("Stoich"), fixture.projects.path(), QString(),
                                           titledStoichDefinition(fixture), AppFixture::mockConnection()));
        vl::project::ProjectManager &project = fixture.app->projectManager();
        project.setValue(QStringLiteral("stoich"), 0, 8.7);
        for (int i = 0; i < 4; ++i)
            project.setValue(QStringLiteral("lambdaTable"), i, 1.0);
        fixture.app->saveProject();
        const QString exported = fixture.projects.filePath(QStringLiteral("at87.msq"));
        QVERIFY(fixture.app->exportMsqFile(exported));
        QByteArray msq = withConstant(readAll(exported), QStringLiteral("stoich"), QStringLiteral("13.0"));
        // The numbers are chosen around the file's ratio of 13.0, under which one lambda is 130
        // steps. 2.5 is still within the field's limits but would need 325 steps, more than a byte
        // holds.
        msq = withConstant(msq, QStringLiteral("lambdaTable"), QStringLiteral("0.46 0.7 1.0 2.5"));
        const QString path = fixture.projects.filePath(QStringLiteral("import/at130.msq"));
        writeAll(path, msq);

        const QVariantMap preview = fixture.app->previewMsqImport(path);
        QCOMPARE(preview.value(QStringLiteral("fields")).toStringList(), (QStringList{"lambdaTable", "stoich"}));
        QCOMPARE(preview.value(QStringLiteral("readingNote")).toString(),
                 QStringLiteral("lambdaTable read here under the file's Stoichiometric ratio 13.0 (the project "
                                "holds 8.7); "
                                "imported without it, they keep the bytes the file's numbers mean under it and "
                                "read them under the project's."));
        // Without the ratio the preview reads them as the import leaves them.
        const QVariantMap unticked = fixture.app->previewMsqImportTicked(path, {"lambdaTable"});
        QCOMPARE(unticked.value(QStringLiteral("readingNote")).toString(), QString());

        QVERIFY(fixture.app->applyMsqImport(path, {QStringLiteral("lambdaTable")}, false));
        // These are the bytes under the file's ratio: 0.46 × 130 = 59.8 gives 60, then 91 and 130,
        // and 2.5 is held at 255. They are read back under the project's 8.7, so the last cell
        // shows 255 × 0.1 / 8.7 = 2.931, while the bound told in the status is 255 × 0.1 / 13.0 =
        // 1.9615. QCOMPARE allows for rounding between doubles.
        const QList<double> bytes{60, 91, 130, 255};
        for (int i = 0; i < 4; ++i)
            QCOMPARE(project.value(QStringLiteral("lambdaTable"), i), bytes[i] * 0.1 / 8.7);
        QCOMPARE(fixture.app->statusMessage(),
                 QStringLiteral("Imported 1 field(s). lambdaTable: 2.5 is above its storage maximum 1.96153846, "
                                "which follows the file's Stoichiometric ratio 13.0; 2.93103448 kept."));
    }

    // A field that no menu shows and the definition calls unused is told by
    // where it lies, in the preview's list and in the import's sentence,
    // and a number its storage held is still told with its bound.
    void anUnusedFieldIsToldByItsPlace()
    {
        AppFixture fixture;
        const QString ini = definitionWith(fixture, QStringLiteral("unused-ecu.ini"),
                                           "   unused1_8_15 = array, U08, 8, [8], \"%\", 1, 0, 0, 100, 0\n"
                                           "   knock_unused2 = bits, U08, 16, [3:4], \"INVALID\", \"1\", \"2\", "
                                           "\"3\"\n");
        QVERIFY(fixture.app->createProject(QStringLiteral("Unused"), fixture.projects.path(), QString(), ini,
                                           AppFixture::mockConnection()));
        const QString exported = fixture.projects.filePath(QStringLiteral("base.msq"));
        QVERIFY(fixture.app->exportMsqFile(exported));
        // 300 exceeds both the field's high limit of 100 and the 255 a byte can hold. The import
        // does not hold a number to the limits, only to the storage, so 255 is what remains and
        // what the status reports.
        QByteArray msq = withConstant(readAll(exported), QStringLiteral("unused1_8_15"),
                                      QStringLiteral("300 0 0 0 0 0 0 0"));
        msq = withConstant(msq, QStringLiteral("knock_unused2"), QStringLiteral("\"2\""));
        const QString path = fixture.projects.filePath(QStringLiteral("import/unused.msq"));
        writeAll(path, msq);

        const QVariantMap preview = fixture.app->previewMsqImport(path);
        QCOMPARE(preview.value(QStringLiteral("fields")).toStringList(),
                 (QStringList{"unused1_8_15", "knock_unused2"}));
        const QVariantMap titles = preview.value(QStringLiteral("titles")).toMap();
        // The place is the page, counted from 1, and the byte offset. The second field uses only
        // bits 3 and 4 of its byte and is still told by the byte.
        QCOMPARE(titles.value(QStringLiteral("unused1_8_15")).toString(),
                 QStringLiteral("Unused field at page 1, offset 8"));
        QCOMPARE(titles.value(QStringLiteral("knock_unused2")).toString(),
                 QStringLiteral("Unused field at page 1, offset 16"));

        QVERIFY(fixture.app->applyMsqImport(path, preview.value(QStringLiteral("fields")).toStringList(), false));
        QCOMPARE(fixture.app->projectManager().value(QStringLiteral("unused1_8_15"), 0), 255.0);
        QCOMPARE(fixture.app->statusMessage(),
                 QStringLiteral("Imported 2 field(s). Unused field at page 1, offset 8: 300 is above its storage "
                                "maximum 255; 255 kept."));
    }

    // A point taken under another load source: its load axis numbers mean
    // the bytes they give under the point's own source. With only one other
    // field ticked, the axis whose bytes the ECU holds already is neither
    // listed nor written; ticked alone, it gets the point's bytes back,
    // which read in the load the project uses now. The same for an import.
    void aPointIsReadUnderItsOwnLoadSource()
    {
        AppFixture fixture;
        QByteArray definition = readFixture(QStringLiteral("app-ecu.ini"));
        definition.replace("pageSize          = 32, 320", "pageSize          = 64, 320");
        definition.replace("page = 2\n", "   algorithm  = bits, U08, 20, [0:0], \"MAP\", \"TPS\"\n"
                                         "   stagingLoad = array, U08, 21, [4], \"load\", {loadRes}, 0, 0, 511, 1\n"
                                         "   boostCell  = scalar, U08, 25, \"%\", 1, 0, 0, 100, 0\n"
                                         "\npage = 2\n");
        // Adds a computed value that the load axis uses as its scale: 2.0 while algorithm is 0 and
        // 0.5 otherwise. Changing the algorithm therefore changes how the axis reads, without
        // touching its bytes.
        definition.replace("   doubleRpm", "   loadRes          = { algorithm == 0 ? 2.0 : 0.5 }\n   doubleRpm");
        const QString ini = fixture.projects.filePath(QStringLiteral("load-ecu.ini"));
        writeAll(ini, definition);
        QVERIFY(fixture.app->createProject(QStringLiteral("Load"), fixture.projects.path(), QString(), ini,
                                           AppFixture::mockConnection()));
        vl::project::ProjectManager &project = fixture.app->projectManager();
        const QList<double> kpa{166, 100, 60, 30};
        for (int i = 0; i < 4; ++i)
            project.setValue(QStringLiteral("stagingLoad"), i, kpa[i]);
        project.setValue(QStringLiteral("boostCell"), 0, 20);
        // Under a scale of 2.0 the loads 166, 100, 60 and 30 are stored as 83, 50, 30 and 15, or
        // 53 32 1e 0f in hex. The byte before them is the algorithm, the one after them the boost
        // cell at 20.
        QCOMPARE(project.pageImages().value(1).mid(20, 6).toHex(), QByteArray("0053321e0f14"));
        const QString point = fixture.projects.filePath(QStringLiteral("restorepoints/atMap.msq"));
        QVERIFY(QDir().mkpath(QFileInfo(point).absolutePath()));
        QVERIFY(fixture.app->exportMsqFile(point));
        project.setValue(QStringLiteral("algorithm"), 0, 1);
        project.setValue(QStringLiteral("boostCell"), 0, 50);
        // The same byte 83 now reads as 83 × 0.5 = 41.5. The hex below confirms that only the
        // algorithm and the boost cell have changed.
        QCOMPARE(project.value(QStringLiteral("stagingLoad"), 0), 41.5);
        QCOMPARE(project.pageImages().value(1).mid(20, 6).toHex(), QByteArray("0153321e0f32"));

        EcuModel ecu;
        ecu.follow(project);
        const QVariantMap preview = fixture.app->previewMsqImport(point);
        // The axis is not listed although the point's text says 166 and the project reads 41.5:
        // under the point's own algorithm, 166 means byte 83, which is already there.
        QCOMPARE(preview.value(QStringLiteral("fields")).toStringList(), (QStringList{"algorithm", "boostCell"}));
        // Select none, then the boost cell: the dialog plans anew for what
        // is ticked and ticks what that plan adds.
        const QVariantMap ticked = fixture.app->previewMsqImportTicked(point, {"boostCell"});
        QCOMPARE(ticked.value(QStringLiteral("fields")).toStringList(), (QStringList{"algorithm", "boostCell"}));
        QStringList names{QStringLiteral("boostCell")};
        // Adds a field that the new plan selects only if the first preview did not list it. A
        // field the user has already seen and left unticked, such as the algorithm here, must not
        // slip back in this way.
        for (const QString &name : ticked.value(QStringLiteral("selected")).toStringList()) {
            if (!preview.value(QStringLiteral("fields")).toStringList().contains(name))
                names.append(name);
        }
        QVERIFY(fixture.app->applyMsqImport(point, names, false));
        QCOMPARE(fixture.app->statusMessage(), QStringLiteral("Tune restored (1 field(s) changed)"));
        QCOMPARE(ecu.writes.size(), size_t(1));
        // The boost cell is back at 0x14 through a single write. The algorithm stays at 1 because
        // it was not ticked, and the axis bytes are untouched.
        QCOMPARE(ecu.images.value(1).mid(20, 6).toHex(), QByteArray("0153321e0f14"));
        QCOMPARE(project.pageImages().value(1).mid(20, 6).toHex(), QByteArray("0153321e0f14"));

        // The axis changed since, and ticked alone, from the point and from
        // a copy of it imported.
        for (const QString &file : {point, fixture.projects.filePath(QStringLiteral("import/atMap.msq"))}) {
            if (file != point)
                writeAll(file, readAll(point));
            // Moves the first axis cell away from the point: 45 / 0.5 is byte 90. The import then
            // has to bring back 83, the point's 166 under its own scale of 2.0, which the project
            // reads as 41.5. Encoding 166 with the project's 0.5 would ask for 332 steps, more
            // than the byte can hold.
            project.setValue(QStringLiteral("stagingLoad"), 0, 45);
            QCOMPARE(ecu.byte(1, 21), quint8(90));
            const QVariantMap axis = fixture.app->previewMsqImportTicked(file, {"stagingLoad"});
            QCOMPARE(axis.value(QStringLiteral("fields")).toStringList(),
                     (QStringList{"algorithm", "stagingLoad"}));
            QVERIFY(fixture.app->applyMsqImport(file, {QStringLiteral("stagingLoad")}, false));
            QCOMPARE(fixture.app->statusMessage(), file == point ? QStringLiteral("Tune restored (1 field(s) changed)")
                                                                 : QStringLiteral("Imported 1 field(s)"));
            QCOMPARE(ecu.images.value(1).mid(20, 6).toHex(), QByteArray("0153321e0f14"));
            QCOMPARE(project.value(QStringLiteral("stagingLoad"), 0), 41.5);
            QCOMPARE(project.value(QStringLiteral("algorithm"), 0), 1.0);
        }
    }

    // A text holding what the program's MSQ file cannot carry (NUL, control
    // bytes, a lone CR) comes back without it; against its own restore
    // point the tune shows no change, and the restore writes nothing.
    void textsTheFileCannotCarryAreNoChange_data()
    {
        QTest::addColumn<QString>("script");
        // The NUL is joined on as a QChar, so the string keeps its full length of five characters;
        // text taken from a plain C string would end at the NUL.
        QTest::newRow("a NUL inside") << QStringLiteral("ab") + QChar(0) + QStringLiteral("cd");
        QTest::newRow("control bytes") << QStringLiteral("\x01\x02x = 1");
        QTest::newRow("a lone CR") << QStringLiteral("a()\rb()");
    }

    void textsTheFileCannotCarryAreNoChange()
    {
        QFETCH(QString, script);
        AppFixture fixture;
        const QString ini = scriptDefinition(fixture);
        QVERIFY(fixture.app->createProject(QStringLiteral("Scripted"), fixture.projects.path(), QString(), ini,
                                           AppFixture::mockConnection()));
        vl::project::ProjectManager &project = fixture.app->projectManager();
        project.setValueText(QStringLiteral("luaScript"), script, 0);
        fixture.app->saveProject();
        project.clearBurnPending();
        const QString point = fixture.projects.filePath(QStringLiteral("restorepoints/point.msq"));
        QVERIFY(QDir().mkpath(QFileInfo(point).absolutePath()));
        QVERIFY(fixture.app->exportMsqFile(point));
        // Makes sure that the file really lost something. If the script came back whole, the
        // checks after this would pass without testing the case.
        QVERIFY(vl::tune::readMsqFile(point).fields.find(QStringLiteral("luaScript"))->stringValue != script);

        EcuModel ecu;
        ecu.follow(project);
        QCOMPARE(fixture.app->compareTuneSources(point, QStringLiteral("current")), QString());
        QCOMPARE(fixture.app->tuneCompare()->changedFields(), QStringList());
        QCOMPARE(fixture.app->previewMsqImport(point).value(QStringLiteral("fields")).toStringList(), QStringList());
        const qsizetype points = fixture.app->restorePoints().size();
        QVERIFY(fixture.app->restoreFromPoint(point));
        QCOMPARE(fixture.app->statusMessage(), QStringLiteral("Tune restored (0 field(s) changed)"));
        QVERIFY(ecu.writes.empty());
        QVERIFY(!project.isBurnPending());
        QCOMPARE(fixture.app->restorePoints().size(), points);
        // The tune keeps the characters the file could not carry, since the restore found no
        // change and wrote nothing over them.
        QCOMPARE(project.tune->fields.find(QStringLiteral("luaScript"))->stringValue, script);
    }

    // A restore point of the earlier build (no value form, lambdas over
    // "0.1 / stoich" as their raw numbers, every number with the field's
    // digits) of the tune as it stands: the preview says how it was read,
    // and the restore writes nothing, also where two digits of a 1/147
    // step name two bytes.
    void earlierPointOfAnUnchangedTuneWritesNothing()
    {
        AppFixture fixture;
        QVERIFY(fixture.app->createProject(QStringLiteral("Stoich"), fixture.projects.path(), QString(),
                                           stoichDefinition(fixture), AppFixture::mockConnection()));
        vl::project::ProjectManager &project = fixture.app->projectManager();
        project.setValue(QStringLiteral("stoich"), 0, 14.7);
        project.setValue(QStringLiteral("egoMin"), 0, 0.8);
        project.setValue(QStringLiteral("egoMax"), 0, 1.2);
        const QList<int> fine{64, 65, 66, 100};
        for (int i = 0; i < 4; ++i) {
            project.setValue(QStringLiteral("lambdaTable"), i, 1.0);
            // Multiplying the byte by the scale gives numbers that encode to exactly the bytes 64,
            // 65, 66 and 100. The neighbours 64 and 65 are needed below, where two digits no
            // longer tell them apart.
            project.setValue(QStringLiteral("fineLambda"), i, fine[i] * 0.0068027211);
        }
        fixture.app->saveProject();
        project.clearBurnPending();
        QCOMPARE(project.pageImages().value(1).mid(8, 12).toHex(), QByteArray("76b093939393930040414264"));
        const QString exported = fixture.projects.filePath(QStringLiteral("now.msq"));
        QVERIFY(fixture.app->exportMsqFile(exported));
        QByteArray older = readAll(exported);
        // Without this attribute the file is taken for one of the earlier form. The edits that
        // follow bring the numbers into that form: lambdas over the ratio as raw steps, so 118.000
        // stands for the byte 118 that lambda 0.8 gives.
        older.replace(" valueForm=\"2\"", "");
        older = withConstant(older, QStringLiteral("egoMin"), QStringLiteral("118.000"));
        older = withConstant(older, QStringLiteral("egoMax"), QStringLiteral("176.000"));
        older = withConstant(older, QStringLiteral("lambdaTable"), QStringLiteral("147.000 147.000 147.000 147.000"));
        // With two digits the bytes 64 and 65 both read as 0.44, since they are 0.4354 and 0.4422.
        // Encoded again, 0.44 gives 64.68 and so 65, which would change the first cell. The
        // restore must see that the held byte 64 also prints as 0.44 and leave it alone.
        older = withConstant(older, QStringLiteral("fineLambda"), QStringLiteral("0.44 0.44 0.45 0.68"));
        const QString point = fixture.projects.filePath(QStringLiteral("restorepoints/older.msq"));
        writeAll(point, older);

        const QVariantMap preview = fixture.app->previewMsqImport(point);
        QCOMPARE(preview.value(QStringLiteral("fields")).toStringList(), QStringList());
        QCOMPARE(preview.value(QStringLiteral("formNote")).toString(),
                 QStringLiteral("Read as a file of an earlier Velmora version; values rescaled to today's scales: "
                                "egoMin, egoMax, lambdaTable"));
        EcuModel ecu;
        ecu.follow(project);
        const qsizetype points = fixture.app->restorePoints().size();
        QVERIFY(fixture.app->restoreFromPoint(point));
        QCOMPARE(fixture.app->statusMessage(), QStringLiteral("Tune restored (0 field(s) changed)"));
        // The status alone could hide a write that did not change a value, so the model's list is
        // checked as well.
        QVERIFY(ecu.writes.empty());
        QCOMPARE(fixture.app->restorePoints().size(), points);

        // The same file with a marker that is not a form is read as written
        // and says so.
        older.replace("<versionInfo", "<versionInfo valueForm=\"0\"");
        writeAll(point, older);
        QCOMPARE(fixture.app->previewMsqImport(point).value(QStringLiteral("formNote")).toString(),
                 QStringLiteral("Value form marker not understood (valueForm \"0\" is not a value form of this "
                                "version); values read as written"));
    }

    // A point made after some choices, more changes after it (one of them
    // on an element chosen before, others on elements nobody had chosen),
    // then the point restored: every byte of every page is the point's
    // again, and the record of choices is the one the point was made
    // under, with and without a record of the ECU.
    void aRestoreGivesBackEveryByteAndTheRecord_data()
    {
        QTest::addColumn<bool>("ecuRecord");
        QTest::newRow("never saw the ECU") << false;
        QTest::newRow("the ECU's bytes known") << true;
    }

    void aRestoreGivesBackEveryByteAndTheRecord()
    {
        QFETCH(bool, ecuRecord);
        AppFixture fixture;
        QVERIFY(fixture.app->createProject(QStringLiteral("Points"), fixture.projects.path(), QString(),
                                           fixturePath(QStringLiteral("app-ecu.ini")),
                                           AppFixture::mockConnection()));
        vl::project::ProjectManager &project = fixture.app->projectManager();
        // In the second row the project is told which bytes the ECU holds, here its own present
        // ones. In the first row it has no such record, and the restore must come to the same
        // result.
        if (ecuRecord)
            project.holdPageBytes(project.pageImages());
        project.setValue(QStringLiteral("veTable"), 3, 40);
        project.setValue(QStringLiteral("veTable"), 20, 50);
        project.setValue(QStringLiteral("rpmLimit"), 0, 6000);
        project.setValue(QStringLiteral("launchMode"), 0, 2);
        const QMap<int, QByteArray> atPoint = project.pageImages();
        const QStringList names{"veTable", "rpmLimit", "launchMode", "idleTarget"};
        // Copies the chosen element indexes of the four fields. They are held in a set without a
        // fixed order, so they are sorted before they are compared. A field nobody has chosen
        // gives an empty list: idleTarget is among the names for that reason, as it is chosen only
        // after the point.
        const auto chosenNow = [&] {
            QMap<QString, QList<qint32>> chosen;
            for (const QString &name : names) {
                QList<qint32> indexes = project.tune->chosen.value(name).values();
                std::sort(indexes.begin(), indexes.end());
                chosen.insert(name, indexes);
            }
            return chosen;
        };
        const QMap<QString, QList<qint32>> chosenAtPoint = chosenNow();
        QCOMPARE(chosenAtPoint.value(QStringLiteral("veTable")), (QList<qint32>{3, 20}));
        QVERIFY(fixture.app->createRestorePoint(QStringLiteral("four choices")));
        const QString point = fixture.app->restorePoints().first().toMap().value(QStringLiteral("filePath")).toString();

        // Each kind of later change occurs once or more: cell 3 was chosen before and gets a new
        // value, while cell 100 and idleTarget are chosen for the first time. Restoring the values
        // is not enough for those two; they must also leave the record of choices.
        project.setValue(QStringLiteral("veTable"), 3, 41);
        project.setValue(QStringLiteral("veTable"), 100, 7);
        project.setValue(QStringLiteral("idleTarget"), 0, 900);
        project.setValue(QStringLiteral("launchMode"), 0, 3);
        // Confirms that bytes and record both moved away from the point, so the restore has
        // something to undo in each.
        QVERIFY(project.pageImages() != atPoint);
        QVERIFY(chosenNow() != chosenAtPoint);

        QVERIFY(fixture.app->restoreFromPoint(point));
        const QMap<int, QByteArray> restored = project.pageImages();
        // Compared page by page and as hex, so that a failure shows the bytes that differ.
        for (auto it = atPoint.cbegin(); it != atPoint.cend(); ++it)
            QCOMPARE(restored.value(it.key()).toHex(), it.value().toHex());
        QCOMPARE(chosenNow(), chosenAtPoint);
    }

    void restoreReasonByFolderName_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("status"); // a restore is told as one, an import as one
        QTest::newRow("restorepoints") << QStringLiteral("restorepoints") << QStringLiteral("Before restoring x.msq")
                                       << QStringLiteral("Tune restored (1 field(s) changed)");
        // The folder name is compared with regard to case: RestorePoints is an ordinary folder,
        // and a file in it is imported, not restored.
        QTest::newRow("other case") << QStringLiteral("RestorePoints") << QStringLiteral("Before MSQ import (x.msq)")
                                    << QStringLiteral("Imported 1 field(s)");
    }

    void restoreReasonByFolderName()
    {
        QFETCH(QString, folder);
        QFETCH(QString, reason);
        QFETCH(QString, status);
        AppFixture fixture;
        QVERIFY(fixture.createProject(QStringLiteral("Track car")));
        const QString exported = fixture.projects.filePath(QStringLiteral("base.msq"));
        QVERIFY(fixture.app->exportMsqFile(exported));
        const QString path = fixture.projects.filePath(folder + QStringLiteral("/x.msq"));
        writeAll(path, withConstant(readAll(exported), QStringLiteral("idleTarget"), QStringLiteral("850")));
        // Both rows make this same call with the same content. The folder alone decides the reason
        // of the restore point taken beforehand and the wording of the status.
        QVERIFY(fixture.app->applyMsqImport(path, {QStringLiteral("idleTarget")}, false));
        QCOMPARE(fixture.app->restorePoints().first().toMap().value(QStringLiteral("reason")).toString(), reason);
        QCOMPARE(fixture.app->statusMessage(), status);
    }

    // A restore keeps the list of what it skipped in its status.
    void restoreNamesSkippedFields()
    {
        AppFixture fixture;
        QVERIFY(fixture.createProject(QStringLiteral("Track car")));
        const QString exported = fixture.projects.filePath(QStringLiteral("base.msq"));
        QVERIFY(fixture.app->exportMsqFile(exported));
        QByteArray msq = withConstant(readAll(exported), QStringLiteral("idleTarget"), QStringLiteral("900"));
        msq = withConstant(msq, QStringLiteral("launchMode"), QStringLiteral("\"Bogus\""));
        // This file does not lie in a restorepoints folder. It is still told as a restore, because
        // restoreFromPoint is called for it and not the import.
        const QString path = fixture.projects.filePath(QStringLiteral("point.msq"));
        writeAll(path, msq);
        QVERIFY(fixture.app->restoreFromPoint(path));
        // Only idleTarget's bytes changed.
        QCOMPARE(fixture.app->statusMessage(), QStringLiteral("Tune restored (1 field(s) changed); skipped 1: launchMode"));
        QCOMPARE(fixture.app->projectManager().value(QStringLiteral("idleTarget"), 0), 900.0);
        // A file that does not exist makes the restore return false, and its message replaces the
        // status of the successful restore before it.
        QVERIFY(!fixture.app->restoreFromPoint(fixture.projects.filePath(QStringLiteral("none.msq"))));
        QCOMPARE(fixture.app->statusMessage(), QStringLiteral("Failed to load restore point"));
    }

    // A script edited, the project closed and opened again: the restore
    // point written at close holds the tune's script, so Compare Tunes finds
    // nothing that differs, a restore changes nothing, and an export and its
    // import give the script back as it was.
    void scriptThroughRestorePoint_data()
    {
        QTest::addColumn<QString>("script");
        QTest::newRow("two lines") << QStringLiteral("function onTick() end\nsetTickRate(10)");
        // Line ends at the start and end are part of the script. A reader that trims the content
        // of an element would lose them, and the script would then count as changed.
        QTest::newRow("line ends around") << QStringLiteral("\nfunction onTick() end\nsetTickRate(10)\n\n");
        QTest::newRow("quotes and markup") << QStringLiteral("print(\"a < b & c\")\nprint(\"d\")");
        // In this row and the next the script looks like a number. It has to come back as the same
        // text, with its spaces, and not in the form a number would be written in.
        QTest::newRow("reads as a number") << QStringLiteral("12");
        QTest::newRow("a number between spaces") << QStringLiteral(" 12 ");
    }

    void scriptThroughRestorePoint()
    {
        QFETCH(QString, script);
        AppFixture fixture;
        const QString ini = scriptDefinition(fixture);
        QVERIFY(fixture.app->createProject(QStringLiteral("Scripted"), fixture.projects.path(), QString(), ini,
                                           AppFixture::mockConnection()));
        QVERIFY(fixture.waitForSettledSession());
        vl::project::ProjectManager &project = fixture.app->projectManager();
        project.setValueText(QStringLiteral("luaScript"), script, 0);
        // Copied now, because the project is closed before the path is used to open it again.
        const QString projectPath = project.projectPath;
        fixture.app->closeProject();
        QVERIFY(fixture.app->openProject(projectPath));
        QVERIFY(fixture.waitForSettledSession());
        // After the project is opened again, a question about differing tunes may be waiting. It
        // is settled before the script is read, so that the comparison does not run against a
        // half-decided state.
        if (fixture.app->syncPending())
            fixture.app->resolveSync(0);
        QCOMPARE(project.tune->fields.find(QStringLiteral("luaScript"))->stringValue, script);

        const QVariantList points = fixture.app->restorePoints();
        QVERIFY(!points.isEmpty());
        // Closing the project wrote a restore point of its own, and as the newest it comes first.
        // It was made from the edited script, so it must match the tune that was opened again.
        QCOMPARE(points.first().toMap().value(QStringLiteral("reason")).toString(), QStringLiteral("Close"));
        const QString point = points.first().toMap().value(QStringLiteral("filePath")).toString();
        QCOMPARE(fixture.app->compareTuneSources(point, QStringLiteral("current")), QString());
        QCOMPARE(fixture.app->tuneCompare()->changedFields(), QStringList());
        QCOMPARE(fixture.app->tuneCompare()->fieldCount(), 0);
        QVERIFY(fixture.app->restoreFromPoint(point));
        QCOMPARE(fixture.app->statusMessage(), QStringLiteral("Tune restored (0 field(s) changed)"));

        // The export reads back as the tune; imported over another script it
        // gives back this one.
        const QString exported = fixture.projects.filePath(QStringLiteral("script.msq"));
        QVERIFY(fixture.app->exportMsqFile(exported));
        QCOMPARE(fixture.app->previewMsqImport(exported).value(QStringLiteral("fields")).toStringList(), QStringList());
        // Another script is put in place so that the import has a real change to make. Had the
        // tune kept the script, the import would write nothing and the last check would pass
        // regardless.
        project.setValueText(QStringLiteral("luaScript"), QStringLiteral("x = 1"), 0);
        QCOMPARE(fixture.app->previewMsqImport(exported).value(QStringLiteral("fields")).toStringList(),
                 QStringList{QStringLiteral("luaScript")});
        QVERIFY(fixture.app->applyMsqImport(exported, {QStringLiteral("luaScript")}, false));
        QCOMPARE(project.tune->fields.find(QStringLiteral("luaScript"))->stringValue, script);
    }
};

// Supplies the program's main() and runs the slots. The class is declared in a source file and not
// in a header, so the generated moc code has to be included below it for the class's meta-object
// to be built.
QTEST_MAIN(MsqImportTest)
#include "tst_msqimport.moc"
