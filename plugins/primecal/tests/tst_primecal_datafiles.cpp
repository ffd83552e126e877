/*
 * Checks the way from files to a loaded data set and back to disk. readDataDir gathers a folder
 * into a FileMap keyed by relative name, and loadDataSet parses such a map, compares names with
 * ids and links engines to tables. The built-in files have the same map form, so a folder can be
 * laid over them before loading. Other tests pin the limits on file size and on issues per file,
 * and how writeTextFile replaces a file through a temporary name. Tests that touch the disk each
 * use their own temporary folder, which is removed at the end of the test.
 */
#include "PrimecalTestSupport.h"

#include "catalog/BuiltinFiles.h"
#include "catalog/DataFiles.h"
#include "catalog/FileIssues.h"
#include "mappings/Mapping.h"

#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace vl::primecal;
using primecaltest::issuesText;
using primecaltest::writeFile;
namespace fs = std::filesystem;

namespace {

// Its id need not match the file name it is stored under below, because that comparison is made by
// loadDataSet and not by readDataDir.
std::string const MinimalTables = "{\"schema\": 1, \"id\": \"engine-a\"}";

// Joins the names in the order in which the map yields them; the expected texts list them sorted.
QString mapNames(FileMap const &files)
{
    QStringList names;
    for (auto const &[name, text] : files)
        names << QString::fromStdString(name);
    return names.join(u' ');
}

// Binary mode keeps line ends as they are on disk. A file that cannot be opened gives an empty
// text, so comparing with a text that is not empty also proves that the file exists.
std::string readAll(fs::path const &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// n copies of the item, comma-separated.
std::string repeated(std::string const &item, std::size_t n)
{
    std::string text;
    for (std::size_t i = 0; i < n; ++i)
        text += (i ? "," : "") + item;
    return text;
}

// A catalogue whose engines are n zeros, then the tail elements.
std::string zeroCatalogue(std::size_t zeros, std::string const &tail = {})
{
    // The comma is added only when there are both zeros and a tail, which keeps the JSON valid for
    // either one alone. The other six categories are present and empty, so the issues come from
    // the engines: one for each zero, as it is not an object.
    return "{\"schema\": 1, \"engines\": [" + repeated("0", zeros) + (zeros && !tail.empty() ? "," : "") + tail
           + "], \"throttles\": [], \"mapSensors\": [], \"injectors\": [], \"coils\": [], \"triggers\": [],"
             " \"tempSensors\": []}";
}

} // namespace

class PrimecalDataFilesTest : public QObject
{
    Q_OBJECT

private slots:
    void emptyMapHasNoCatalogue()
    {
        std::vector<Issue> issues;
        DataSet const data = loadDataSet(FileMap(), issues);
        // An absent catalogue gives this one line and not a line for each category, and loading
        // still returns an empty data set.
        QCOMPARE(issuesText(issues), "parts.json | missing");
        QVERIFY(data.parts.engines.empty() && data.tables.empty());
    }

    void loadingOrderAndNames()
    {
        // Covers the choice of names: a file under tables/ needs a name in front of a lowercase
        // ".json". The texts of the skipped entries are not valid JSON, so reading one by mistake
        // would show up as an issue.
        FileMap const files{
            {"parts.json", primecaltest::fixtureText("parts-complete.json")},
            {"tables/.json", "not read"},
            {"tables/E.JSON", "not read"},
            {"tables/e.json", "{\"schema\": 1, \"id\": \"e\"}"},
            {"tables/engine-a.json", "{\"schema\": 1, \"id\": \"engine-b\"}"},
            {"tables/broken.json", "{"},
            {"tables/list.json", "[]"},
            {"mappings/x.json", "not read here"},
            {"notes.txt", "ignored"},
        };
        std::vector<Issue> issues;
        DataSet const data = loadDataSet(files, issues);
        // The tables report in name order, and the link from engines to tables is checked last,
        // when the loaded tables are known. list.json gives two lines, since an array also yields
        // no id that could match.
        QCOMPARE(issuesText(issues),
                 "tables/broken.json | line 1 column 2: expected a string key\n"
                 "tables/engine-a.json.id | must match the file name \"engine-a\"\n"
                 "tables/list.json | expected an object\n"
                 "tables/list.json.id | must match the file name \"list\"\n"
                 "parts.json: engines[0].tables | no tables/k20a2.json");
        QCOMPARE(data.parts.engines.size(), std::size_t(2));
        QStringList keys;
        for (auto const &[name, tables] : data.tables)
            keys << QString::fromStdString(name);
        // A file that does not parse leaves no entry. One that parses but is not an object does
        // leave one, as list shows.
        QCOMPARE(keys.join(u' '), "e engine-a list");
        // The key comes from the file name and the record keeps the id it was given, so the two
        // can differ after a reported mismatch.
        QCOMPARE(data.tables.at("engine-a").id, std::string("engine-b"));
    }

    void brokenCatalogueLeavesTablesRead()
    {
        std::vector<Issue> issues;
        DataSet const data = loadDataSet(FileMap{{"parts.json", "{\"schema\": 1,}"}, {"tables/e.json", "{\"schema\": 1, \"id\": \"e\"}"}},
                                         issues);
        // Column 14 is the closing brace: the comma at column 13 calls for another key. No lines
        // about absent categories follow a text that does not parse.
        QCOMPARE(issuesText(issues), "parts.json | line 1 column 14: expected a string key");
        QCOMPARE(data.tables.size(), std::size_t(1));
    }

    void dataDirectory()
    {
        QTemporaryDir dir;
        fs::path const root = dir.path().toStdString();
        writeFile(root / "parts.json", primecaltest::fixtureText("parts-complete.json"));
        writeFile(root / "tables/k20a2.json", primecaltest::fixtureText("tables-complete.json"));
        writeFile(root / "tables/notes.txt", "skipped");
        writeFile(root / "tables/.json", "skipped");
        writeFile(root / "tables/deeper/x.json", "not recursive");
        writeFile(root / "mappings/own.json", "{}");
        writeFile(root / "other/x.json", "skipped");
        std::vector<Issue> issues;
        FileMap const files = readDataDir(root, issues);
        QCOMPARE(issuesText(issues), QString());
        // The folder is read one level deep, and just parts.json, tables/ and mappings/ count.
        // deeper/x.json and other/x.json are passed over without an issue.
        QCOMPARE(mapNames(files), "mappings/own.json parts.json tables/k20a2.json");
        DataSet const data = loadDataSet(root, issues);
        QCOMPARE(issuesText(issues), QString());
        QCOMPARE(data.tables.at("k20a2").tables.size(), std::size_t(3));
    }

    void folderWithoutCatalogue()
    {
        QTemporaryDir dir;
        fs::path const root = dir.path().toStdString();
        writeFile(root / "tables", "a plain file, not a folder");
        std::vector<Issue> issues;
        // Two lines for one cause: the folder reader cannot open the file, and the loader then
        // finds no entry for it. The plain file named tables is treated like an absent folder and
        // raises nothing.
        loadDataSet(root, issues);
        QCOMPARE(issuesText(issues), QString::fromStdString("parts.json | cannot open " + (root / "parts.json").string()
                                                            + "\nparts.json | missing"));
        issues.clear();
        // Only the folder reader runs here, so the line from the loader is not there.
        FileMap const files = readDataDir(root / "absent", issues);
        QVERIFY(files.empty());
        QCOMPARE(issuesText(issues),
                 QString::fromStdString("parts.json | cannot open " + (root / "absent/parts.json").string()));
    }

    void onlyRegularFilesAreRead()
    {
        QTemporaryDir dir;
        fs::path const root = dir.path().toStdString();
        fs::create_directories(root / "tables");
        // Opening a FIFO for reading normally waits until a writer comes. The reader must find out
        // the kind of file without such a wait, or this test would hang instead of failing.
        QCOMPARE(::mkfifo((root / "parts.json").c_str(), 0600), 0);
        fs::create_directory(root / "tables/folder.json");
        writeFile(root / "tables/e.json", MinimalTables);
        std::vector<Issue> issues;
        FileMap const files = readDataDir(root, issues);
        QCOMPARE(issuesText(issues),
                 QString::fromStdString("parts.json | cannot open " + (root / "parts.json").string()
                                        + ": not a regular file\ntables/folder.json | cannot open "
                                        + (root / "tables/folder.json").string() + ": not a regular file"));
        QCOMPARE(mapNames(files), "tables/e.json");
    }

    void oversizedFileIsRefused()
    {
        QTemporaryDir dir;
        fs::path const root = dir.path().toStdString();
        writeFile(root / "parts.json", "{}");
        // The limit itself is still accepted: one byte more is refused here, while limit.json with
        // exactly MaxDataFileBytes is read in full.
        fs::resize_file(root / "parts.json", MaxDataFileBytes + 1);
        writeFile(root / "mappings/limit.json", std::string(MaxDataFileBytes, ' '));
        std::vector<Issue> issues;
        FileMap const files = readDataDir(root, issues);
        QCOMPARE(issuesText(issues), QString::fromStdString("parts.json | cannot open " + (root / "parts.json").string()
                                                            + ": larger than 16 MiB"));
        QCOMPARE(files.at("mappings/limit.json").size(), MaxDataFileBytes);
    }

    // A file reports its first 100 issues and a count of the rest; its
    // readers stop once 10,000 of its elements have failed.
    void issuesOfOneFileAreBounded_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("last");
        auto const text = [](std::string const &t) { return QString::fromStdString(t); };
        // Exactly at the limit: 100 issues are listed, the last being element 99, and no summary
        // line is added.
        QTest::newRow("100 failed elements") << "parts.json" << text(zeroCatalogue(100)) << 100
                                             << "parts.json: engines[99] | expected an object";
        // Also 101 entries in total, but the last is now the summary, which stands for the one
        // issue that was not listed.
        QTest::newRow("101 failed elements") << "parts.json" << text(zeroCatalogue(101)) << 101
                                             << "parts.json | \u2026 and 1 more issues in parts.json";
        // Of the 20,000 zeros the reader handles 10,000 failures and stops. 100 of them are
        // listed, which leaves 9,900 for the summary.
        QTest::newRow("catalogue of zeros") << "parts.json" << text(zeroCatalogue(20000)) << 101
                                            << "parts.json | \u2026 and 9900 more issues in parts.json";
        // Four issues of the table's shape come first, then one per value of x.
        QTest::newRow("table values out of range")
            << "tables/e.json"
            << text("{\"schema\": 1, \"id\": \"e\", \"tables\": {\"ve\": {\"x\": [" + repeated("-1", 20000)
                    + "], \"y\": [-1, -2], \"z\": []}}}")
            << 101 << "tables/e.json | \u2026 and 9900 more issues in tables/e.json";
        // Goes through loadMappings in the test below, so the same limits are shown to hold for
        // the mapping reader.
        QTest::newRow("mapping constants")
            << "mappings/m.json"
            << text("{\"schema\": 1, \"id\": \"m\", \"name\": \"M\", \"signaturePrefixes\": [\"M\"], \"values\": {},"
                    " \"constants\": [" + repeated("0", 20000) + "]}")
            << 101 << "mappings/m.json | \u2026 and 9900 more issues in mappings/m.json";
    }

    void issuesOfOneFileAreBounded()
    {
        QFETCH(QString, name);
        QFETCH(QString, text);
        QFETCH(int, count);
        QFETCH(QString, last);
        // The built-in catalogue is the base, so a row for another file gets no issue about a
        // missing parts.json. A row for parts.json itself overwrites this entry in the next line.
        FileMap files{{"parts.json", builtinFiles().at("parts.json")}};
        files[name.toStdString()] = text.toStdString();
        std::vector<Issue> issues;
        if (name.startsWith(u"mappings/"))
            loadMappings(files, issues);
        else
            loadDataSet(files, issues);
        QCOMPARE(int(issues.size()), count);
        QCOMPARE(issuesText({issues.back()}), last);
    }

    void readingStopsAfterTenThousandFailedElements()
    {
        std::vector<Issue> issues;
        // 9,999 failures stay one below the limit, so the "{}" behind them is still read. It
        // becomes an engine although its members are missing.
        DataSet data = loadDataSet(FileMap{{"parts.json", zeroCatalogue(MaxFailedElements - 1, "{}")}}, issues);
        QCOMPARE(data.parts.engines.size(), std::size_t(1));
        QCOMPARE(issues.size(), MaxIssuesPerFile + 1);
        issues.clear();
        // One more zero reaches the limit, and the same "{}" is no longer read. The summary counts
        // 10,000 less the 100 listed.
        data = loadDataSet(FileMap{{"parts.json", zeroCatalogue(MaxFailedElements, "{}")}}, issues);
        QVERIFY(data.parts.engines.empty());
        QCOMPARE(issuesText({issues.back()}), "parts.json | \u2026 and 9900 more issues in parts.json");
    }

    void readJsonFileNamesTheFile()
    {
        QTemporaryDir dir;
        fs::path const root = dir.path().toStdString();
        std::vector<Issue> issues;
        QCOMPARE(int(readJsonFile(root / "gone.json", issues).type()), 0);
        // The location is the bare file name, while the message carries the full path.
        QCOMPARE(issuesText(issues), QString::fromStdString("gone.json | cannot open " + (root / "gone.json").string()));
        issues.clear();
        writeFile(root / "bad.json", "[1,]");
        readJsonFile(root / "bad.json", issues);
        // Column 4 is the closing bracket, where a value has to follow the comma.
        QCOMPARE(issuesText(issues), "bad.json | line 1 column 4: unexpected character");
    }

    void writeTextFileReplacesInOneStep()
    {
        QTemporaryDir dir;
        fs::path const target = fs::path(dir.path().toStdString()) / "parts.json";
        writeFile(target, "old");
        writeFile(target.string() + ".tmp", "leftover of an earlier failed write");
        // The error text is written on failure only, so a caller must go by the return value and
        // not by whether this text is empty.
        std::string error = "untouched";
        QVERIFY(writeTextFile(target, "new text\n", error));
        QCOMPARE(error, std::string("untouched"));
        QCOMPARE(readAll(target), std::string("new text\n"));
        // The temporary file becomes the target by renaming, so none is left behind, not even the
        // one planted above.
        QVERIFY(!fs::exists(target.string() + ".tmp"));
    }

    void writeTextFileFailures()
    {
        QTemporaryDir dir;
        fs::path const root = dir.path().toStdString();
        std::string error;
        // The parent folder is not created. The message names the temporary file, because that is
        // the first one to be opened.
        QVERIFY(!writeTextFile(root / "missing/parts.json", "x", error));
        QCOMPARE(QString::fromStdString(error), QString::fromStdString("cannot write " + (root / "missing/parts.json.tmp").string()));

        // A link planted at the temporary name is removed, never followed.
        fs::path const target = root / "parts.json";
        writeFile(root / "elsewhere", "keep");
        fs::create_symlink(root / "elsewhere", target.string() + ".tmp");
        QVERIFY(writeTextFile(target, "mine", error));
        QCOMPARE(readAll(root / "elsewhere"), std::string("keep"));
        QCOMPARE(readAll(target), std::string("mine"));

        // A folder in the way of the rename.
        fs::create_directories(root / "folder/inside");
        // A file cannot be renamed onto a folder, so the write fails at its last step, after the
        // temporary file was filled.
        QVERIFY(!writeTextFile(root / "folder", "x", error));
        // Just the beginning is compared, as the rest is the system's own wording of the reason.
        QVERIFY(QString::fromStdString(error).startsWith(QString::fromStdString("cannot replace " + (root / "folder").string() + ": ")));
        // A failed replacement must also clear away its temporary file.
        QVERIFY(!fs::exists(root / "folder.tmp"));
    }

    void builtinFileMap()
    {
        QCOMPARE(mapNames(builtinFiles()), "mappings/dralvex.json mappings/fome.json mappings/rusefi.json parts.json");
        QCOMPARE(&builtinFiles(), &builtinFiles());
        // The built-in copy must match the data file byte for byte, so a change to that file has
        // to reach the built-in one too.
        QCOMPARE(builtinFiles().at("parts.json"), primecaltest::fixtureText("../../data/parts.json"));
        std::vector<Issue> issues;
        DataSet const data = loadDataSet(builtinFiles(), issues);
        QCOMPARE(issuesText(issues), QString());
        QVERIFY(data.parts.engines.empty() && data.tables.empty());
    }

    void dataDirectoryReplacesBuiltinFiles()
    {
        QTemporaryDir dir;
        fs::path const root = dir.path().toStdString();
        writeFile(root / "parts.json", primecaltest::fixtureText("parts-complete.json"));
        writeFile(root / "mappings/fome.json", "{}");
        std::vector<Issue> issues;
        FileMap files = builtinFiles();
        // The loop keeps the returned map alive until it ends, so its texts can be moved out.
        // Assigning by name replaces an existing entry and would add a new one.
        for (auto &[name, text] : readDataDir(root, issues))
            files[name] = std::move(text);
        QCOMPARE(files.at("mappings/fome.json"), std::string("{}"));
        // Still four names: both files from the folder took the place of built-in ones, and the
        // two other mappings stay.
        QCOMPARE(mapNames(files), "mappings/dralvex.json mappings/fome.json mappings/rusefi.json parts.json");
        QCOMPARE(loadDataSet(files, issues).parts.engines.size(), std::size_t(2));
    }
};

QTEST_GUILESS_MAIN(PrimecalDataFilesTest)
#include "tst_primecal_datafiles.moc"
