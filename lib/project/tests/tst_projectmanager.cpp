/*
 * Drives ProjectManager through whole sessions on real files: a project is created from a
 * definition in a temporary folder, changed, saved and opened again by a second manager, so that
 * the state compared comes from disk. Many tests then damage or replace one file in the project
 * folder and check both the message and that the remaining files keep their bytes. Settings take
 * another road than project and tune: they go through a shared background writer, so a test has to
 * flush it, save or close before it looks at the file. Opening and saving report through the
 * callbacks of the manager, which the tests use to count calls or to answer a prompt.
 */
#include "project/ProjectDocument.h"
#include "project/ProjectManager.h"
#include "project/SettingsWriter.h"
#include "project/TuneDocument.h"

#include "base/FileIo.h"
#include "ini/IniLimits.h"
#include "ini/IniParser.h"
#include "tune/TuneSize.h"

#include "KeptAside.h"
#include "SpecialFiles.h"
#include "TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <functional>

using namespace vl::project;

namespace {

// The expected counts in these tests belong to this fixture: 14 fields, 3 pages and the signature
// "small 1.0". Changing the fixture means changing them too.
const QString kDefinition = QStringLiteral(VL_FIXTURE_DIR "/small-ecu.ini");

// Replaces the manager's source of time, and has to be called before createProject for createdAt
// to be predictable.
void useFixedClock(ProjectManager &manager)
{
    manager.clock = [] { return QStringLiteral("2025-03-07T18:04:59.123Z"); };
}

QByteArray readAll(const QString &path)
{
    return vl::readFileLimited(path).bytes;
}

// A folder's files with their contents.
QMap<QString, QByteArray> snapshot(const QString &folder)
{
    // The map is sorted by file name, so two snapshots compare equal whatever order the folder
    // lists its files in. Subfolders and hidden files are not taken in.
    QMap<QString, QByteArray> files;
    for (const QString &name : QDir(folder).entryList(QDir::Files))
        files.insert(name, readAll(QDir(folder).filePath(name)));
    return files;
}

} // namespace

// The slots run as separate tests with their own folder and managers. What they share is the
// SettingsWriter, which lives as long as the process.
class ProjectManagerTest : public QObject
{
    Q_OBJECT

private slots:
    void changeSuffixRules_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        // A dot counts as the start of a suffix only after the last separator, be it a slash or a
        // backslash. "/p.d/name" therefore gains ".vltune" instead of being cut at "/p", and of
        // two dots in a name the last one is replaced.
        QTest::newRow("plain") << "/p/a.vlproj" << "/p/a.vltune";
        QTest::newRow("dot in folder") << "/p.d/name" << "/p.d/name.vltune";
        QTest::newRow("dot in folder backslash") << "C:\\p.d\\name" << "C:\\p.d\\name.vltune";
        QTest::newRow("two dots") << "/p/a.b.vlproj" << "/p/a.b.vltune";
    }

    void changeSuffixRules()
    {
        QFETCH(QString, path);
        // QTEST compares the result with the column named "expected" of the current row.
        QTEST(changeSuffix(path, ".vltune"), "expected");
    }

    void createSaveReopen()
    {
        QTemporaryDir dir;
        ProjectManager manager;
        useFixedClock(manager);
        int opened = 0;
        // Set before createProject, because the callback fires during creation; making a project
        // counts as opening it, exactly once.
        manager.projectOpened = [&opened] { ++opened; };
        IniSettings options;
        options.flagOverrides.insertOrAssign("SOME_FLAG", true);
        manager.createProject("Turbo build", kDefinition, dir.path(), options);
        QCOMPARE(opened, 1);
        QCOMPARE(manager.projectPath, dir.filePath("Turbo build.vlproj"));
        // The project refers to the copy in its own folder, under a fixed name, and not to the
        // definition it was made from. The copy is what later opens read.
        QCOMPARE(manager.project->iniFilePath, dir.filePath("mainController.ini"));
        QCOMPARE(manager.project->createdAt, QString("2025-03-07T18:04:59.123Z"));
        QCOMPARE(manager.project->iniSettings, options);
        QCOMPARE(manager.tune->signature, QString("small 1.0"));
        QCOMPARE(manager.tune->fields.size(), 14);
        QCOMPARE(*manager.tune->fields.find("ve")->cols, 12);
        QCOMPARE(*manager.tune->fields.find("grid")->rows, 2);
        QCOMPARE(*manager.tune->fields.find("mode")->enumValue, QString("Off"));
        // Creation alone writes the tune file; save has not been called yet.
        QVERIFY(QFile::exists(dir.filePath("Turbo build.vltune")));

        manager.setValue("reqFuel", 0, 8.5);
        manager.setValue("ve", 3, 77);
        manager.save();
        // A copy of the tune as it was saved, kept for the comparison with what the second manager
        // reads.
        const vl::tune::Tune saved = *manager.tune;

        ProjectManager reopened;
        reopened.openProject(manager.projectPath);
        // The JSON reader yields members sorted by key; values are the same.
        QCOMPARE(reopened.tune->fields.size(), saved.fields.size());
        // Looks the fields up by key, because the two tunes hold them in a different order and a
        // comparison of the whole would fail.
        for (const auto &[key, value] : saved.fields)
            QVERIFY2(*reopened.tune->fields.find(key) == value, qPrintable(key));
        QCOMPARE(*reopened.project, *manager.project);
        QCOMPARE(reopened.value("ve", 3), 77.0);
    }

    void namesNeverLeaveTheFolder_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("fileName");
        // Separators become underscores and leading dots are dropped, so "../escape" gives
        // "_escape". A name of nothing but dots leaves no text, and "Project" takes its place.
        QTest::newRow("parent") << "../escape" << "_escape.vlproj";
        QTest::newRow("absolute") << "/tmp/x" << "_tmp_x.vlproj";
        QTest::newRow("backslash") << "a\\b" << "a_b.vlproj";
        QTest::newRow("dots only") << ".." << "Project.vlproj";
    }

    void namesNeverLeaveTheFolder()
    {
        QFETCH(QString, name);
        QFETCH(QString, fileName);
        QTemporaryDir dir;
        // The folder does not exist yet; createProject makes it. It lies one level down so that a
        // name climbing out of it would land in the temporary folder, which is checked at the end.
        const QString folder = dir.filePath("proj");
        ProjectManager manager;
        useFixedClock(manager);
        manager.createProject(name, kDefinition, folder, IniSettings());
        QCOMPARE(manager.projectPath, QDir(folder).filePath(fileName));
        QCOMPARE(manager.project->name, name); // the document keeps the name as given
        // Lists files but not folders, so the new project folder does not show, while a stray
        // escape.vlproj would.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList());
    }

    void definitionAlreadyInPlaceIsNotCopiedOntoItself()
    {
        QTemporaryDir dir;
        const QString copy = dir.filePath("mainController.ini");
        QVERIFY(QFile::copy(kDefinition, copy));
        const QString link = dir.filePath("link.ini");
        // The link leads to the very file the definition would be copied to. Comparing the two
        // paths as text would not notice, and a copy that empties its target first would then
        // destroy the source.
        QVERIFY(QFile::link(copy, link));
        ProjectManager manager;
        useFixedClock(manager);
        manager.createProject("Same", link, dir.path(), IniSettings()); // same file through a link
        QCOMPARE(readAll(copy), readAll(kDefinition));
        // This time the source path is the target path itself, without a link. The same manager
        // can create a second project while the first is open.
        manager.createProject("Same again", copy, dir.path(), IniSettings());
        QCOMPARE(readAll(copy), readAll(kDefinition));
        QCOMPARE(manager.definition->Signature, QString("small 1.0"));
    }

    void createFailures()
    {
        QTemporaryDir dir;
        ProjectManager manager;
        useFixedClock(manager);
        try {
            manager.createProject("X", "/nonexistent/def.ini", dir.path(), IniSettings());
            // Reached when createProject returns normally; QFAIL records the failure and leaves
            // the function.
            QFAIL("no exception");
        } catch (const std::runtime_error &error) {
            QCOMPARE(QString(error.what()), QString("INI file not found: /nonexistent/def.ini"));
        }
        // The definition is missing, so nothing was opened and the manager stays without a
        // project.
        QVERIFY(!manager.project);
    }

    void missingTuneGivesDefaults()
    {
        QTemporaryDir dir;
        {
            // The first manager lives in a block of its own, so it is gone before its tune file is
            // removed.
            ProjectManager manager;
            useFixedClock(manager);
            manager.createProject("P", kDefinition, dir.path(), IniSettings());
        }
        QVERIFY(QFile::remove(dir.filePath("P.vltune")));
        const auto before = snapshot(dir.path());
        ProjectManager manager;
        manager.openProject(dir.filePath("P.vlproj"));
        // The time of year 1 is what a tune that was never saved carries. The 14 fields are built
        // from the definition, and opening writes no file for them, as the equal snapshots show.
        QCOMPARE(manager.tune->lastSaved, QString("0001-01-01T00:00:00"));
        QCOMPARE(manager.tune->fields.size(), 14);
        QCOMPARE(snapshot(dir.path()), before);
    }

    // A new field holds what raw 0 decodes to, (0 + translate) × scale, so
    // a new tune encodes to an all-zero page and decodes back unchanged.
    void newTuneIsItsOwnZeroImage_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QList<double>>("values");
        // For taperMin this is (0 - 22.23) x 1.8 = -40.014, not 0. Were the field started at 0,
        // encoding it would give a raw value other than 0, and a new tune would already differ
        // from an empty page.
        QTest::newRow("U08 scalar in F") << "taperMin" << QList<double>{-22.23 * 1.8};
        QTest::newRow("U08 array in F") << "warmupBins" << QList<double>(4, -22.23 * 1.8);
        QTest::newRow("scale 1, translate -40") << "celsius" << QList<double>{-40};
        // A finer scale moves the start slightly: -222.2 x 0.18 = -39.996. The expected values are
        // left as products so that they carry the same rounding as the decoder's.
        QTest::newRow("S16 scalar in F") << "fineTemp" << QList<double>{-222.2 * 0.18};
        QTest::newRow("U16 with positive translate") << "mapOffset" << QList<double>{100 * 0.1};
        QTest::newRow("F32 scalar in F") << "floatTemp" << QList<double>{17.78 * 1.8};
        QTest::newRow("S08 table") << "grid" << QList<double>(6, 10 * 1.8);
    }

    void newTuneIsItsOwnZeroImage()
    {
        QFETCH(QString, field);
        QFETCH(QList<double>, values);
        QTemporaryDir dir;
        ProjectManager manager;
        manager.createProject("F", fixturePath("fahrenheit-fields.ini"), dir.path(), IniSettings());
        const vl::tune::TuneValue created = *manager.tune->fields.find(field);
        // Scalars and arrays share one column, so a scalar is wrapped in a list of one. The column
        // gives four elements for warmupBins and six for grid, which checks the number of elements
        // as well.
        QCOMPARE(created.scalarValue ? QList<double>{*created.scalarValue} : created.arrayValues.value(), values);

        const QMap<int, QByteArray> images = manager.pageImages();
        // Page 1 of this definition is 64 bytes long, and all of them must be zero for a tune
        // nobody has changed.
        QCOMPARE(images.value(1), QByteArray(64, '\0'));
        const vl::tune::Tune decoded = manager.codec.decodePages(images, *manager.definition);
        // The way back: decoding the zero page must give the field exactly as it was created, in
        // its value and its other members.
        QVERIFY(*decoded.fields.find(field) == created);
    }

    // A PC variable lives in the tune alone, so a new tune starts it at the
    // default the definition gives (gauge limits such as rpmhigh, read as
    // a zero otherwise, would give every gauge an empty range).
    void pcVariablesStartAtTheirDefaults()
    {
        QTemporaryDir dir;
        ProjectManager manager;
        manager.createProject("D", fixturePath("pc-variable-defaults.ini"), dir.path(), IniSettings());
        const auto &fields = manager.tune->fields;
        QCOMPARE(*fields.find("rpmhigh")->scalarValue, 8000.0);
        QCOMPARE(*fields.find("batlow")->scalarValue, 11.8);
        QCOMPARE(*fields.find("noDefault")->scalarValue, 0.0);
        // For a field with named choices the value is the text of the choice, not its number.
        QCOMPARE(fields.find("canId")->enumValue.value(), QStringLiteral("CAN ID 2"));
        QCOMPARE(fields.find("unitName")->enumValue.value(), QStringLiteral("Fahrenheit"));
        QCOMPARE(fields.find("pinAlias")->stringValue.value(), QStringLiteral("Pump"));
        // Defaults work for arrays too, and the elements keep their own values instead of sharing
        // one.
        QCOMPARE(fields.find("weights")->arrayValues.value(), (QList<double>{10, 20, 30, 0}));
        // A controller constant keeps its zero bytes: nothing the tuner did
        // not choose reaches the ECU.
        QCOMPARE(*fields.find("stoich")->scalarValue, 0.0);

        // Opens the saved project, so the default has to have come through the tune file as well.
        ProjectManager reopened;
        reopened.openProject(manager.projectPath);
        QCOMPARE(*reopened.tune->fields.find("rpmhigh")->scalarValue, 8000.0);
    }

    // An array whose bytes run far past its page is never written, so it
    // gets no value either: the tune file stays small and opens again.
    void oversizedArrayGetsNoValue()
    {
        QTemporaryDir dir;
        ProjectManager manager;
        manager.createProject("O", fixturePath("oversized-array.ini"), dir.path(), IniSettings());
        // The field is absent altogether, not present and empty. Its neighbours are still there,
        // so one unusable declaration does not cost the others.
        QVERIFY(!manager.tune->fields.find("huge"));
        QVERIFY(manager.tune->fields.find("first"));
        QVERIFY(manager.tune->fields.find("last"));
        // Two small fields fit well within 4096 bytes; a written array of the declared size would
        // go far past it.
        QVERIFY(QFileInfo(dir.filePath("O.vltune")).size() < 4096);
        ProjectManager reopened;
        reopened.openProject(manager.projectPath);
        QCOMPARE(reopened.tune->fields.size(), 2);
    }

    void openFailures()
    {
        QTemporaryDir dir;
        ProjectManager manager;
        try {
            manager.openProject(dir.filePath("none.vlproj"));
            QFAIL("no exception");
        } catch (const std::runtime_error &error) {
            QCOMPARE(QString(error.what()), "Project file not found: " + dir.filePath("none.vlproj"));
        }
        Project document;
        // Only the path of the definition is set. The project file itself reads, so the open gets
        // as far as looking for the definition.
        document.iniFilePath = "/elsewhere/gone.ini";
        saveProjectFile(dir.filePath("p.vlproj"), document);
        try {
            manager.openProject(dir.filePath("p.vlproj"));
            QFAIL("no exception");
        } catch (const std::runtime_error &error) {
            // The message quotes the path as stored in the project, which tells the user which
            // file to bring back.
            QCOMPARE(QString(error.what()), QString("Referenced INI file not found: /elsewhere/gone.ini"));
        }
    }

    // A project whose definition copy cannot be read, or holds no
    // definition, does not open: the reason comes out, and the project's
    // files stay as they were (an empty definition would save the tune
    // without its signature and pages).
    void unreadableDefinitionCopyFailsTheOpen_data()
    {
        QTest::addColumn<QString>("copy"); // "large", "pipe", "zero", "empty" or "garbage"
        QTest::addColumn<QString>("error");
        // The errors are compared by their beginning, because for most rows the path of the file
        // follows, and it changes with the temporary folder.
        QTest::newRow("over the size limit") << "large" << "INI: file is too large";
        QTest::newRow("named pipe") << "pipe" << "INI: not a regular file: ";
        QTest::newRow("link to /dev/zero") << "zero" << "INI: not a regular file: ";
        const QString noDefinition = "INI: not an ECU definition (no signature and no page): ";
        QTest::newRow("0 bytes") << "empty" << noDefinition;
        QTest::newRow("garbage") << "garbage" << noDefinition;
    }

    // What the copy kinds above put at path.
    static bool makeCopy(const QString &path, const QString &copy, const QByteArray &definition)
    {
        // A whole definition followed by as many bytes as the limit allows, so the file exceeds
        // the limit by the length of the definition. What stands in front is valid, and the
        // refusal can come from the size alone.
        if (copy == "large")
            return vl::writeFileAtomically(path, definition + QByteArray(vl::ini::kMaxDefinitionFileBytes, ';'));
        if (copy == "empty")
            return vl::writeFileAtomically(path, QByteArray());
        if (copy == "garbage") {
            // The head of a picture, with a stray "=" line and an unclosed section.
            static const char garbage[] = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\xff\xfe = ;\n[\n";
            // The text holds zero bytes, so its length is given explicitly; counting up to the
            // first zero would cut it short. The 1 taken off is the terminating zero of the
            // literal.
            return vl::writeFileAtomically(path, QByteArray(garbage, sizeof garbage - 1));
        }
        return makeSpecialFile(path, copy == "pipe" ? SpecialFile::Pipe : SpecialFile::LinkToZero);
    }

    void unreadableDefinitionCopyFailsTheOpen()
    {
        QFETCH(QString, copy);
        QFETCH(QString, error);
        QTemporaryDir dir;
        {
            ProjectManager creator;
            creator.createProject("P", kDefinition, dir.path(), IniSettings());
            // Saved once more so that the project is complete on disk before its definition copy
            // is exchanged.
            creator.save();
        }
        const QString ini = dir.filePath("mainController.ini");
        // Removed first, because a pipe or a link can only be made at a free path.
        QVERIFY(QFile::remove(ini));
        QVERIFY(makeCopy(ini, copy, readAll(kDefinition)));
        // Kept to show at the end that the failed open did not write the tune. It must not be
        // empty, or the comparison would prove nothing.
        const QByteArray tune = readAll(dir.filePath("P.vltune"));
        QVERIFY(!tune.isEmpty());

        ProjectManager manager;
        const QString thrown = thrownText([&] { manager.openProject(dir.filePath("P.vlproj")); });
        QVERIFY2(thrown.startsWith(error), qPrintable(thrown));
        // A failed open leaves no half-open project: neither document, nor definition, nor tune,
        // nor path is set, so a later save has nothing to write.
        QVERIFY(!manager.project && !manager.definition && !manager.tune);
        QVERIFY(manager.projectPath.isEmpty());
        QCOMPARE(readAll(dir.filePath("P.vltune")), tune);
    }

    // Nor is a project made on a definition that cannot be read or holds
    // none: the folders it would have made are not made, and a pipe is not
    // waited on.
    void unreadableDefinitionMakesNoProject_data()
    {
        // Fills this test's table with the same rows by calling the other function directly, so a
        // new kind of bad definition is tried in both.
        unreadableDefinitionCopyFailsTheOpen_data();
    }

    void unreadableDefinitionMakesNoProject()
    {
        QFETCH(QString, copy);
        QFETCH(QString, error);
        QTemporaryDir dir;
        const QString ini = dir.filePath("source.ini");
        QVERIFY(makeCopy(ini, copy, readAll(kDefinition)));
        ProjectManager manager;
        // Neither "new" nor "new/project" exists, so a creation that made folders before reading
        // the definition would leave at least one behind.
        const QString folder = dir.filePath("new/project");
        const QString thrown = thrownText([&] { manager.createProject("P", ini, folder, IniSettings()); });
        QVERIFY2(thrown.startsWith(error), qPrintable(thrown));
        QVERIFY(!manager.project && !manager.definition && !manager.tune);
        // Hidden entries are listed to catch a leftover temporary file, and System entries because
        // a pipe, as source.ini is in one row, would not be listed otherwise.
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
                 QStringList{"source.ini"});
    }

    // A folder that was there before keeps what it held, a definition copy
    // of an earlier project included.
    void refusedDefinitionLeavesTheFolderAsItWas_data()
    {
        unreadableDefinitionCopyFailsTheOpen_data();
    }

    void refusedDefinitionLeavesTheFolderAsItWas()
    {
        QFETCH(QString, copy);
        QFETCH(QString, error);
        QTemporaryDir dir;
        const QString ini = dir.filePath("source.ini");
        QVERIFY(makeCopy(ini, copy, readAll(kDefinition)));
        const QDir folder(dir.filePath("project"));
        // The folder holds a subfolder, a definition copy under the name createProject would
        // write, and an unrelated file. None of them may change.
        QVERIFY(QDir().mkpath(folder.filePath("logs")));
        QVERIFY(vl::writeFileAtomically(folder.filePath("mainController.ini"), readAll(kDefinition)));
        QVERIFY(vl::writeFileAtomically(folder.filePath("notes.txt"), "kept\n"));
        // Walks the folder with its subfolders and gives one line per entry: its relative path,
        // then its bytes in hex, or "folder" for what is no regular file. Hex keeps any byte
        // comparable as text.
        const auto contents = [&folder] {
            QStringList listing;
            QDirIterator it(folder.path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                            QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString path = it.next();
                listing << folder.relativeFilePath(path) + QLatin1Char(' ')
                               + QString::fromLatin1(QFileInfo(path).isFile() ? readAll(path).toHex() : "folder");
            }
            // The iterator promises no order, so the lines are sorted before two listings are
            // compared.
            listing.sort();
            return listing;
        };
        // Taken before the manager exists, so that it shows the state the refusal has to leave
        // behind.
        const QStringList before = contents();
        ProjectManager manager;
        const QString thrown = thrownText([&] { manager.createProject("P", ini, folder.path(), IniSettings()); });
        QVERIFY2(thrown.startsWith(error), qPrintable(thrown));
        QVERIFY(!manager.project);
        QCOMPARE(contents(), before);
    }

    // Builds a definition with one page of 65536 bytes and the given number of arrays, which all
    // cover the whole page from offset 0. Each distinct name thus adds 256 x 256 = 65536 values
    // without the page growing. With repeats, the same name is declared again and again.
    static QByteArray wideDefinition(int fields, int repeats)
    {
        QByteArray wide = "[MegaTune]\n   signature = \"wide 1.0\"\n[Constants]\n   nPages = 1\n   pageSize = 65536\n"
                          "page = 1\n";
        for (int i = 0; i < fields; ++i) {
            for (int r = 0; r < repeats; ++r)
                wide += "   wide" + QByteArray::number(i) + " = array, U08, 0, [256x256], \"\", 1, 0, 0, 255, 0\n";
        }
        return wide;
    }

    // The values of 64 arrays of 256 x 256 are the bound itself.
    void tuneAtTheBoundIsAccepted()
    {
        QTemporaryDir dir;
        const QString ini = dir.filePath("wide.ini");
        QVERIFY(vl::writeFileAtomically(ini, wideDefinition(64, 1)));
        vl::ini::IniParser parser;
        const vl::ini::IniFile definition = parser.parse(ini);
        // 64 x 65536 = 4194304, exactly the bound. The check must let it pass, so it refuses what
        // is above the bound and not the bound itself.
        QCOMPARE(vl::tune::tuneValueCount(definition), vl::tune::kMaxTuneValues);
        QCOMPARE(thrownText([&] { vl::tune::checkTuneSize(definition); }), QString());
    }

    // A definition whose fields would hold more values than a tune file can
    // be read back with makes no project and opens none: refused with one
    // sentence before any tune is built. The count is by field name, one
    // per scalar and one per array element.
    void tuneSizeBound_data()
    {
        QTest::addColumn<int>("fields");      // arrays of 256 x 256 bytes at offset 0 of one page
        QTest::addColumn<int>("repeats");     // declarations of each name
        QTest::addColumn<bool>("accepted");
        QTest::newRow("one array") << 1 << 1 << true;
        // A hundred lines, but one name and so one field: 65536 values and not 6553600. Counting
        // lines would refuse a harmless definition.
        QTest::newRow("one name declared a hundred times counts once") << 1 << 100 << true;
        // 65 x 65536 = 4259840, the first step past 4194304 that whole arrays of this size allow.
        QTest::newRow("one array past the bound") << 65 << 1 << false;
        QTest::newRow("a thousand arrays") << 1000 << 1 << false;
    }
    void tuneSizeBound()
    {
        QFETCH(int, fields);
        QFETCH(int, repeats);
        QFETCH(bool, accepted);
        const QByteArray wide = wideDefinition(fields, repeats);
        QTemporaryDir dir;
        const QString ini = dir.filePath("wide.ini");
        QVERIFY(vl::writeFileAtomically(ini, wide));
        const QString sentence = QStringLiteral("Tune: the definition's fields hold more than 4194304 values, more "
                                                "than a tune file can be read back with.");
        ProjectManager manager;
        const QString created = thrownText([&] { manager.createProject("W", ini, dir.filePath("new"), IniSettings()); });
        QCOMPARE(created, accepted ? QString() : sentence);
        // The folder exists just when the definition was accepted, so the size is checked before
        // anything is made on disk.
        QCOMPARE(QFileInfo::exists(dir.filePath("new")), accepted);

        // A project made on a small definition whose copy grew past the
        // bound opens no more.
        ProjectManager small;
        // The second half needs a project that was made in good order, as the large definition
        // could not create one itself.
        small.createProject("S", kDefinition, dir.filePath("small"), IniSettings());
        small.close();
        // Exchanges the project's own copy behind its back, the way an edit by hand or another
        // program would.
        QVERIFY(vl::writeFileAtomically(dir.filePath("small/mainController.ini"), wide));
        ProjectManager reopened;
        const QString opened = thrownText([&] { reopened.openProject(dir.filePath("small/S.vlproj")); });
        QCOMPARE(opened, accepted ? QString() : sentence);
        // On refusal no tune is held; it was not built and then dropped into the manager in part.
        QCOMPARE(bool(reopened.tune), accepted);
    }

    // A definition that became empty is not taken on reload: the project
    // keeps the definition it had.
    void emptiedDefinitionIsNotReloaded()
    {
        QTemporaryDir dir;
        ProjectManager manager;
        manager.createProject("P", kDefinition, dir.path(), IniSettings());
        // A copy taken before the reload, since the definition in the manager is what might be
        // replaced.
        const QString signature = manager.definition->Signature;
        QVERIFY(!signature.isEmpty());
        QVERIFY(vl::writeFileAtomically(dir.filePath("mainController.ini"), QByteArray()));
        // The file has to be read and judged before the old definition is given up; otherwise the
        // project would be left with an empty one.
        const QString thrown = thrownText([&] { manager.reloadDefinition(); });
        QVERIFY2(thrown.startsWith("INI: not an ECU definition (no signature and no page): "), qPrintable(thrown));
        QCOMPARE(manager.definition->Signature, signature);
    }

    // A definition with pages but no signature, or a signature but no page,
    // still opens.
    void definitionWithPagesOrSignatureOpens_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("signature");
        QTest::addColumn<int>("pages");
        // One of the two marks is enough to count as a definition; the refusal in the tests above
        // needs both to be missing. Here the signature stays an empty text and there is one page.
        QTest::newRow("pages only") << QByteArray("[Constants]\nnPages = 1\npageSize = 4\npage = 1\n"
                                                  "rpm = scalar, U08, 0, \"rpm\", 1, 0, 0, 255, 0\n")
                                    << QString() << 1;
        QTest::newRow("signature only") << QByteArray("[MegaTune]\nsignature = \"bare 1.0\"\n") << "bare 1.0" << 0;
    }

    void definitionWithPagesOrSignatureOpens()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, signature);
        QFETCH(int, pages);
        QTemporaryDir dir;
        const QString source = dir.filePath("source.ini");
        QVERIFY(vl::writeFileAtomically(source, text));
        {
            ProjectManager creator;
            // Both steps are covered: this creates the project from the text, and a second manager
            // then opens it from the copy.
            creator.createProject("P", source, dir.filePath("p"), IniSettings());
        }
        ProjectManager manager;
        manager.openProject(dir.filePath("p/P.vlproj"));
        QVERIFY(manager.definition);
        QCOMPARE(manager.definition->Signature, signature);
        QCOMPARE(manager.definition->NPages, pages);
    }

    // Projects made on Windows store the definition with backslashes; the
    // file of that name beside the project is found.
    void windowsDefinitionPathIsFoundBeside()
    {
        QTemporaryDir dir;
        QVERIFY(QFile::copy(kDefinition, dir.filePath("small-ecu.ini")));
        Project document;
        // A backslash is no separator to the file functions outside Windows, so the name
        // "small-ecu.ini" has to be split off explicitly before it can be looked for beside the
        // project.
        document.iniFilePath = "C:\\nonexistent\\small-ecu.ini";
        saveProjectFile(dir.filePath("p.vlproj"), document);
        ProjectManager manager;
        manager.openProject(dir.filePath("p.vlproj"));
        QCOMPARE(manager.definition->Signature, QString("small 1.0"));
        // The place where the file was found is not written into the project, so the document
        // still suits the machine it came from.
        QCOMPARE(manager.project->iniFilePath, document.iniFilePath); // kept as stored
    }

    void legacyUpgrade()
    {
        QTemporaryDir dir;
        ProjectManager creator;
        useFixedClock(creator);
        creator.createProject("L", kDefinition, dir.path(), IniSettings());
        // These values are not saved; they reach the legacy file through pageImages, which encodes
        // the tune in memory.
        creator.setValue("limit", 0, 42);
        creator.setValue("ve", 2, 300);
        // The older form holds raw pages and no fields. It replaces the tune file that
        // createProject wrote, and the values 42 and 300 now exist on disk only as bytes in the
        // pages.
        vl::tune::Tune legacy;
        legacy.signature = "old signature";
        legacy.lastSaved = "2020-01-01T00:00:00Z";
        legacy.pages = creator.pageImages();
        saveTuneFile(dir.filePath("L.vltune"), legacy);
        const QString path = creator.projectPath;

        // Declined: the open project stays as it was.
        ProjectManager manager;
        useFixedClock(manager);
        manager.createProject("Other", kDefinition, dir.filePath("other"), IniSettings());
        int prompts = 0;
        // The prompt is passed by reference and its members are the answer: both start as true,
        // and what the handler leaves in them decides. The counts let the user see what would be
        // converted.
        manager.legacyUpgradePrompt = [&prompts](LegacyTuneUpgradePrompt &prompt) {
            ++prompts;
            QCOMPARE(prompt.pageCount, 3);
            QCOMPARE(prompt.fieldCount, 14);
            QVERIFY(prompt.accept && prompt.saveAfterUpgrade);
            prompt.accept = false;
        };
        // Declining is reported with an exception of its own, so a caller can tell it from a file
        // that failed to open.
        QVERIFY_THROWS_EXCEPTION(UpgradeCancelledError, manager.openProject(path));
        QCOMPARE(prompts, 1);
        QCOMPARE(manager.project->name, QString("Other"));
        // The other project is not just still named; its tune and definition work together as
        // before.
        manager.setValue("limit", 0, 1);
        QCOMPARE(manager.value("limit", 0), 1.0);

        // Accepted without saving: decoded in memory, nothing written.
        const auto before = snapshot(dir.path());
        // Leaves accept at true and turns off just the saving.
        manager.legacyUpgradePrompt = [](LegacyTuneUpgradePrompt &prompt) { prompt.saveAfterUpgrade = false; };
        manager.openProject(path);
        QCOMPARE(manager.value("limit", 0), 42.0);
        QCOMPARE(manager.value("ve", 2), 300.0);
        QCOMPARE(manager.tune->signature, QString("small 1.0")); // adopted from the definition
        QCOMPARE(manager.tune->lastSaved, QString("2020-01-01T00:00:00Z"));
        // Once decoded, the pages are dropped and the fields hold the values. Keeping both would
        // give two sources that could drift apart.
        QVERIFY(!manager.tune->pages);
        QCOMPARE(snapshot(dir.path()), before);

        // Accepted with saving: project and tune are written at once.
        manager.legacyUpgradePrompt = nullptr;
        manager.openProject(path);
        const vl::tune::Tune written = loadTuneFile(dir.filePath("L.vltune"));
        // Read straight from the file and not through the manager: the saved form has fields and
        // no pages, so the next open needs no upgrade.
        QVERIFY(!written.pages);
        QCOMPARE(*written.fields.find("limit")->scalarValue, 42.0);
    }

    void remoteSessionWritesNothing()
    {
        ProjectManager manager;
        int saves = 0;
        manager.saved = [&saves] { ++saves; };
        vl::ini::IniParser parser;
        // Takes a parsed definition and a tune instead of a path, so the session has no project
        // file to write to.
        manager.openRemoteSession(parser.parse(kDefinition), vl::tune::Tune());
        QCOMPARE(manager.project->name, QString("Remote Session"));
        QVERIFY(manager.project->workOffline);
        // Returns without an error, and the saved callback stays silent, so nobody is told of a
        // save that did not take place.
        manager.save();
        QCOMPARE(saves, 0);
    }

    void keyValueSettings()
    {
        QTemporaryDir dir;
        ProjectManager manager;
        useFixedClock(manager);
        manager.createProject("S", kDefinition, dir.path(), IniSettings());
        manager.setSetting("b", "1");
        manager.setSetting("a", "2");
        // Setting an existing key changes its value but not its place, so the order stays b, a.
        manager.setSetting("b", "3");
        QCOMPARE(manager.settings.keys(), QList<QString>({"b", "a"}));
        // setSetting leaves the writing to the shared background writer, so the file may lag
        // behind. The flush waits for it; without it the comparison below could read an older
        // file.
        SettingsWriter::shared().flush();
        QCOMPARE(readAll(dir.filePath("S.vlsettings")), QByteArray("{\n  \"b\": \"3\",\n  \"a\": \"2\"\n}"));

        ProjectManager reopened;
        reopened.openProject(dir.filePath("S.vlproj"));
        QCOMPARE(reopened.setting("a"), QString("2"));
        int closed = 0;
        reopened.projectClosed = [&closed] { ++closed; };
        reopened.close();
        QCOMPARE(closed, 1);
        // After the close a lookup gives an empty text and no error, although the key is still in
        // the file.
        QCOMPARE(reopened.setting("a"), QString());
        QVERIFY(!reopened.project && !reopened.tune && !reopened.definition);
        reopened.save(); // nothing to save
    }

    void unreadableSettingsAreKeptAside_data()
    {
        QTest::addColumn<QByteArray>("broken");
        // The reasons end in ")" because the note to the user puts them in brackets. In the last
        // row, byte 65 is the opening quote of the second key, counted from 0: two bytes for the
        // brace and line break, 60 for the first member with its indent and comma, one line break
        // and two spaces.
        QTest::addColumn<QString>("reason");
        QTest::newRow("trailing comma") << QByteArray("{\n  \"DashboardLayout\": \"{}\",\n}")
                                        << "Failed to parse settings file: object is missing after a comma at line 3, column 2)";
        QTest::newRow("cut short") << QByteArray("{\"broken\": ") << "Failed to parse settings file: unterminated object at line 1, column 12, in broken)";
        QTest::newRow("not an object") << QByteArray("[\"a\"]") << "Failed to parse settings file: not a JSON object)";
        // What pasting an exported layout document gives, and a number
        // where text belongs: read as none, the layout would be written over.
        QTest::newRow("layout as an object")
            << QByteArray("{\n  \"kept\": \"1\",\n  \"DashboardLayout\": {\"pages\": [{\"name\": \"Main\"}]}\n}")
            << "Failed to parse settings file: the value of \"DashboardLayout\" is an object where text belongs)";
        QTest::newRow("number for a text") << QByteArray("{\"kept\": 1}")
                                           << "Failed to parse settings file: the value of \"kept\" is a number where text belongs)";
        // The user's layout first, an empty text last: neither is chosen.
        QTest::newRow("layout named twice")
            << QByteArray("{\n  \"DashboardLayout\": \"{\\\"pages\\\": [{\\\"title\\\": \\\"Mine\\\"}]}\",\n"
                          "  \"DashboardLayout\": \"\"\n}")
            << "Failed to parse settings file: the key \"DashboardLayout\" is given twice in one object, again at "
               "byte 65)";
    }

    // A settings file that does not read is moved aside before anything may
    // write its path; the project opens with no settings, says where the
    // file is kept, and its later writes leave the kept copy alone.
    void unreadableSettingsAreKeptAside()
    {
        QFETCH(QByteArray, broken);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        {
            ProjectManager creator;
            creator.createProject("S", kDefinition, dir.path(), IniSettings());
            // The project has a setting before its file is broken, so an empty list after opening
            // comes from the broken file and not from a project that had none.
            creator.setSetting("kept", "1");
        }
        const QString file = dir.filePath("S.vlsettings");
        QVERIFY(putFileBytes(file, broken));

        // A reader that writes nothing leaves the folder as it is.
        {
            ProjectManager reader;
            // Has to be set before the open, since it is then that the file would be moved. With
            // false the manager still reports the problem but leaves the file to a later open.
            reader.keepUnreadableSettingsAside = false;
            reader.openProject(dir.filePath("S.vlproj"));
            QVERIFY(reader.settings.isEmpty());
            const QString left = reader.settingsSetAside();
            QVERIFY2(left.startsWith("The project settings file " + file + " could not be read (" + reason), qPrintable(left));
            QVERIFY2(left.endsWith("It is left as it is; the project was read without its settings, and the program "
                                   "keeps the file aside and tells when it next opens the project."),
                     qPrintable(left));
            QCOMPARE(bytesOnDisk(file), broken);
            QVERIFY(keptAsideCopies(file).isEmpty());
        }

        ProjectManager manager;
        // Set while no project is open. Opening starts from the project's own settings, so this
        // one must be gone although the project's file could not supply any.
        manager.setSetting("from before", "x"); // not carried into the project
        manager.openProject(dir.filePath("S.vlproj"));
        QVERIFY(manager.settings.isEmpty());
        const QStringList kept = keptAsideCopies(file);
        // Exactly one copy, with the broken bytes unchanged, and the original path is free for a
        // new file.
        QCOMPARE(kept.size(), 1);
        QCOMPARE(bytesOnDisk(kept.first()), broken);
        QVERIFY(!QFileInfo::exists(file));
        const QString note = manager.settingsSetAside();
        QVERIFY2(note.startsWith("The project settings file " + file + " could not be read (" + reason), qPrintable(note));
        QVERIFY2(note.endsWith("It is kept as " + kept.first() + "; the project opened with default settings."),
                 qPrintable(note));

        manager.setSetting("DashboardLayout", "{}");
        manager.save();
        // Loaded without a flush: save has to leave the settings on disk as well, not just project
        // and tune.
        QCOMPARE(*loadSettingsFile(file).find("DashboardLayout"), QString("{}"));
        // The new file goes to the freed path. The set of kept copies and their bytes stay the
        // same, so later writes neither replace the copy nor add another.
        QCOMPARE(keptAsideCopies(file), kept);
        QCOMPARE(bytesOnDisk(kept.first()), broken);

        // A project that reads is told nothing.
        manager.openProject(dir.filePath("S.vlproj"));
        // The same manager opens the project again, so the note of the earlier open must be
        // cleared and not shown a second time.
        QCOMPARE(manager.settingsSetAside(), QString());
        QCOMPARE(manager.setting("DashboardLayout"), QString("{}"));
    }

    void settingGroupsOfMissingFile()
    {
        ProjectManager manager;
        // No project is open and the path leads nowhere; both calls answer with an empty list
        // instead of an exception.
        QVERIFY(manager.settingGroupsForDefinition("/nonexistent/x.ini").empty());
        QVERIFY(manager.settingGroups().empty());
    }

    // Set VL_REAL_DEFINITION to a full ECU definition to try a real project.
    void realDefinitionRoundTrip()
    {
        const QString real = qEnvironmentVariable("VL_REAL_DEFINITION");
        if (real.isEmpty())
            QSKIP("VL_REAL_DEFINITION is not set");
        QTemporaryDir dir;
        ProjectManager manager;
        useFixedClock(manager);
        manager.createProject("Real", real, dir.path(), IniSettings());
        // A guard against a definition that was read but hardly understood; with few fields the
        // comparisons below would pass without showing much.
        QVERIFY(manager.tune->fields.size() > 100);
        const auto images = manager.pageImages();
        ProjectManager reopened;
        reopened.openProject(manager.projectPath);
        QCOMPARE(reopened.tune->fields.size(), manager.tune->fields.size());
        for (const auto &[key, value] : manager.tune->fields)
            QVERIFY2(*reopened.tune->fields.find(key) == value, qPrintable(key));
        // Beyond equal fields, the encoded pages must be the same after a trip through the tune
        // file, because a small change in a number could still shift a raw value.
        QCOMPARE(reopened.pageImages(), images);
    }

    void failedSaveIsReported()
    {
        QTemporaryDir dir;
        ProjectManager manager;
        useFixedClock(manager);
        manager.createProject("F", kDefinition, dir.path(), IniSettings());
        int saves = 0;
        manager.saved = [&saves] { ++saves; };
        QVERIFY(QFile::remove(dir.filePath("F.vltune")));
        // A file cannot take the place of a folder, so writing the tune fails whoever runs the
        // test, unlike a test by permissions.
        QVERIFY(QDir(dir.path()).mkdir("F.vltune")); // a folder where the tune belongs
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, manager.save());
        // The callback belongs to a save that succeeded. Called on failure, it would report
        // changes as stored that are not.
        QCOMPARE(saves, 0);
    }

    void createRefusesAnExistingProject()
    {
        QTemporaryDir dir;
        ProjectManager first;
        useFixedClock(first);
        first.createProject("Turbo", kDefinition, dir.path(), IniSettings());
        first.setValue("reqFuel", 0, 8.5);
        first.save();
        const QMap<QString, QByteArray> before = snapshot(dir.path());

        ProjectManager second;
        // A different time from the first manager's, so that a file written again with otherwise
        // equal content would still differ in its bytes.
        second.clock = [] { return QStringLiteral("2026-01-01T00:00:00.000Z"); };
        QCOMPARE(thrownText([&] { second.createProject("Turbo", kDefinition, dir.path(), IniSettings()); }),
                 "Project already exists: " + dir.filePath("Turbo.vlproj")
                     + ". Open it, or choose another name or folder.");
        QCOMPARE(snapshot(dir.path()), before);
        QVERIFY(!second.project);
        // Another name in the same folder is a new project beside it.
        second.createProject("Turbo 2", kDefinition, dir.path(), IniSettings());
        // Both projects share the folder and the name of the definition copy, so what is checked
        // is that the first tune, with its saved 8.5, is untouched.
        QCOMPARE(readAll(dir.filePath("Turbo.vltune")), before.value("Turbo.vltune"));
    }

    // A link in place of a project file is refused, never written through.
    // Settings set just before a close are on disk after it; a background
    // write that failed is reported by the next save, once.
    void settingsWrittenByCloseAndFailuresReported()
    {
        QTemporaryDir dir;
        ProjectManager manager;
        useFixedClock(manager);
        manager.createProject("S", kDefinition, dir.path(), IniSettings());
        // Twenty changes in quick succession, without waiting for the writer. It may skip values
        // in between, but the last one, "19", has to be the one that stays.
        for (int i = 0; i < 20; ++i)
            manager.setSetting("k", QString::number(i));
        manager.close();
        const ProjectSettings stored = loadSettingsFile(dir.filePath("S.vlsettings"));
        // Checked before the pointer is followed in the next line, so that a missing key fails the
        // test and does not crash it.
        QVERIFY(stored.find("k"));
        QCOMPARE(*stored.find("k"), QString("19"));

        manager.openProject(dir.filePath("S.vlproj"));
        QCOMPARE(manager.setting("k"), QString("19"));
        const QString file = dir.filePath("S.vlsettings");
        QVERIFY(QFile::remove(file));
        // The folder is given something inside, so it is not an empty one that could simply be
        // removed to make room.
        QVERIFY(QDir().mkpath(file + "/in-the-way")); // the file's place is taken by a folder
        manager.setSetting("k", "v");
        // The failure happens in the background after setSetting has returned, so save is where it
        // can reach the user. It is handed out once: the second save finds nothing left to report.
        QCOMPARE(thrownText([&] { manager.save(); }), "Cannot write settings file: " + file + " (it is a folder)");
        QCOMPARE(thrownText([&] { manager.save(); }), QString());
        QCOMPARE(manager.setting("k"), QString("v")); // kept for the next write
    }

    void linksInTheFolderAreNotWrittenThrough_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("refusal"); // empty: the write fails quietly
        // The four rows are the files a project folder is made of. Their messages differ in the
        // beginning and share the ending that names the link.
        QTest::newRow("project file") << "P.vlproj" << "Cannot write project file";
        QTest::newRow("tune file") << "P.vltune" << "Cannot write tune file";
        QTest::newRow("settings file") << "P.vlsettings" << "Cannot write settings file";
        QTest::newRow("definition copy") << "mainController.ini" << "Cannot copy INI into project folder";
    }

    void linksInTheFolderAreNotWrittenThrough()
    {
        QFETCH(QString, fileName);
        QFETCH(QString, refusal);
        QTemporaryDir dir;
        const QString folder = dir.filePath("project");
        const QString outside = dir.filePath("outside.txt");
        QVERIFY(vl::writeFileAtomically(outside, "keep"));
        const QString link = QDir(folder).filePath(fileName);
        ProjectManager manager;
        useFixedClock(manager);
        // The step that writes depends on the file, so it is chosen first and run later, once the
        // link is in place.
        std::function<void()> write;
        // The definition is copied while the project is created, so here the link must be there
        // before the project. In the other cases a complete project comes first, and then one of
        // its files is exchanged for a link.
        if (fileName == "mainController.ini") {
            QVERIFY(QDir().mkpath(folder));
            write = [&] { manager.createProject("P", kDefinition, folder, IniSettings()); };
        } else {
            manager.createProject("P", kDefinition, folder, IniSettings());
            manager.setSetting("theme", "dark");
            // Makes sure the settings file exists before the line below removes it, and that no
            // late write recreates it where the link goes.
            SettingsWriter::shared().flush();
            QVERIFY(QFile::remove(link));
            // Two lambdas have different types, so both branches are wrapped in std::function to
            // give the conditional one type. For the settings the flush is needed to make the
            // write happen within the step.
            write = fileName.endsWith(".vlsettings") ? std::function<void()>([&] {
                manager.setSetting("k", "v");
                SettingsWriter::shared().flush();
            })
                                                     : std::function<void()>([&] { manager.save(); });
        }
        QVERIFY(QFile::link(outside, link));
        const QString thrown = thrownText(write);
        QCOMPARE(thrown, refusal.isEmpty() ? QString() : refusal + ": " + link + " is a symbolic link");
        // The file outside keeps its content and the link is still a link: it was neither written
        // through nor replaced by a regular file.
        QCOMPARE(readAll(outside), QByteArray("keep"));
        QVERIFY(QFileInfo(link).isSymLink());
        // The folder holds nothing but the link, so a refused copy leaves no project or tune file
        // behind.
        if (fileName == "mainController.ini")
            QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::System), QStringList({"mainController.ini"}));
        // Tries the direct call too, without the background writer in between.
        if (fileName.endsWith(".vlsettings"))
            QVERIFY_THROWS_EXCEPTION(std::runtime_error, saveSettingsFile(link, manager.settings));
    }

    // A link whose target is missing is refused as well: a write would
    // create the target wherever the link points.
    void createRefusesADanglingLink()
    {
        QTemporaryDir dir;
        // The folder "elsewhere" does not exist either. A check that follows the link would report
        // that nothing is there and go on to write.
        const QString target = dir.filePath("elsewhere/P.vltune");
        QVERIFY(QDir().mkpath(dir.filePath("project")));
        QVERIFY(QFile::link(target, dir.filePath("project/P.vltune")));
        ProjectManager manager;
        useFixedClock(manager);
        QCOMPARE(thrownText([&] { manager.createProject("P", kDefinition, dir.filePath("project"), IniSettings()); }),
                 "Cannot write tune file: " + dir.filePath("project/P.vltune") + " is a symbolic link");
        QVERIFY(!QFileInfo::exists(target));
        // The project file is not left behind without its tune, although its own path was free.
        QVERIFY(!QFileInfo::exists(dir.filePath("project/P.vlproj")));
    }

    // A tune saved before scale arithmetic was evaluated holds a lambda field
    // over "0.1 / stoich" as its raw number; it opens with the bytes it meant,
    // where read as lambda it would clamp to 255 over the AFR field's byte.
    // Only a document without a marker is older: one whose marker is there
    // but not today's form is read as written and named.
    void olderTuneKeepsItsBytes_data()
    {
        QTest::addColumn<QJsonValue>("marker"); // undefined: none
        QTest::addColumn<bool>("named");
        QTest::addColumn<double>("lambdaValue");
        QTest::addColumn<QList<double>>("tableValues");
        QTest::addColumn<int>("lambdaByte");
        // One raw step in lambda: 0.1 / 14.7, about 0.0068. The raw table runs from 100 to 160 in
        // steps of 4, and the lambda table holds the same numbers times this step.
        const double step = 0.1 / 14.7;
        QList<double> rawTable;
        QList<double> lambdaTable;
        for (int i = 0; i < 16; ++i) {
            rawTable.append(100 + 4 * i);
            lambdaTable.append((100 + 4 * i) * step);
        }
        const QJsonValue none(QJsonValue::Undefined);
        // The raw 80 is converted when read, to about 0.544, and so encodes to byte 80 again. In a
        // document with the marker 2 the same 80 is taken as lambda: 80 / 0.0068 is 11760, which
        // is clamped to 255.
        QTest::newRow("older document") << none << false << 80.0 << rawTable << 80;
        QTest::newRow("current document") << QJsonValue(2) << false << 80 * step << lambdaTable << 80;
        QTest::newRow("raw number in a current document") << QJsonValue(2) << false << 80.0 << rawTable << 255;
        // From here on the marker is there but is not the number 2. Such a document is not
        // converted, so the result is 255 as above, and the user gets a note about it.
        QTest::newRow("marker 0") << QJsonValue(0) << true << 80.0 << rawTable << 255;
        QTest::newRow("marker -1") << QJsonValue(-1) << true << 80.0 << rawTable << 255;
        QTest::newRow("marker text \"2\"") << QJsonValue(QStringLiteral("2")) << true << 80.0 << rawTable << 255;
        QTest::newRow("marker 2.5") << QJsonValue(2.5) << true << 80.0 << rawTable << 255;
    }

    void olderTuneKeepsItsBytes()
    {
        QFETCH(QJsonValue, marker);
        QFETCH(bool, named);
        QFETCH(double, lambdaValue);
        QFETCH(QList<double>, tableValues);
        QFETCH(int, lambdaByte);
        QTemporaryDir dir;
        ProjectManager manager;
        useFixedClock(manager);
        manager.createProject("L", QStringLiteral(VL_FIXTURE_DIR "/stoich-lambda.ini"), dir.path(), IniSettings());
        // The scale of the lambda fields divides by stoich, which is 0 in a new tune, so it has to
        // be set before any of them can be encoded.
        manager.setValue("stoich", 0, 14.7);
        manager.save();

        vl::tune::Tune stored = *manager.tune;
        stored.fields.find("ego_min_lambda")->scalarValue = lambdaValue;
        // 8.0 at 0.1 per step is raw 80, the same byte the lambda field means, so the two fields
        // agree unless the lambda is misread.
        stored.fields.find("ego_min_afr")->scalarValue = 8.0;
        stored.fields.find("lambdaTable")->arrayValues = tableValues;
        QList<double> afr;
        for (int i = 0; i < 16; ++i)
            afr.append((100 + 4 * i) * 0.1);
        stored.fields.find("afrTable")->arrayValues = afr;
        // The marker is changed in the JSON and not in the Tune, because the writer puts in the
        // current form itself, as the next line confirms.
        QJsonObject root = QJsonDocument::fromJson(tuneToJson(stored)).object();
        QCOMPARE(root.value("valueForm").toInt(), 2);
        // An undefined marker stands for a document from before there was one, so the member is
        // taken out and not set to some value.
        if (marker.isUndefined())
            root.remove("valueForm");
        else
            root.insert("valueForm", marker);
        const QString tunePath = dir.filePath("L.vltune");
        QFile file(tunePath);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QJsonDocument(root).toJson());
        // Closed before the project is opened again, so that the whole text is on disk and not
        // still in the buffer.
        file.close();

        ProjectManager reopened;
        reopened.openProject(manager.projectPath);
        const QByteArray image = reopened.pageImages().value(1);
        // The byte goes through quint8 because char may be signed, and 255 would then come out as
        // -1.
        QCOMPARE(int(quint8(image.at(1))), lambdaByte);
        QCOMPARE(!reopened.tuneFormNote.isEmpty(), named);
        // Holds for the rows read as they were meant. In the others the lambda has been clamped
        // over the shared byte, so these values are not expected.
        if (lambdaByte == 80) {
            // A tolerance is used because 80 x 0.1 / 14.7 and 80 x (0.1 / 14.7) may differ in the
            // last bits. The bytes of the table are compared exactly.
            QVERIFY(std::fabs(reopened.value("ego_min_lambda", 0) - 80 * 0.1 / 14.7) < 1e-12);
            QCOMPARE(reopened.value("ego_min_afr", 0), 8.0);
            for (int i = 0; i < 16; ++i)
                QCOMPARE(int(quint8(image.at(8 + i))), 100 + 4 * i);
            QVERIFY(std::fabs(reopened.value("lambdaTable", 0) - 100 * 0.1 / 14.7) < 1e-12);
        }
        // Saved again, the document carries the current form and reads the same.
        reopened.save();
        // Opened once more after the save: a tune converted on its first reading must not be
        // converted a second time, which the marker now in the file prevents.
        ProjectManager again;
        again.openProject(manager.projectPath);
        QCOMPARE(again.pageImages().value(1), image);
    }
};

// Runs without a graphical session. As in any .cpp file with a Q_OBJECT class, the generated code
// is included after the class.
QTEST_GUILESS_MAIN(ProjectManagerTest)
#include "tst_projectmanager.moc"
