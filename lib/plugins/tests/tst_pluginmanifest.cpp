// The manifest reader: one table row per rule, each against a manifest
// written beside a stand-in library in a temporary folder.

#include "plugins/PluginManifest.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

using namespace vl::plugins;

namespace {

// The accepted baseline of ten members. refuses() changes one member of it per row, so a refusal
// there is due to that change alone. The two feature lists overlap on purpose, and the optional
// one also holds a name the reader does not know; readsAGoodManifest() shows what becomes of both.
QJsonObject goodManifest()
{
    return {{"schema", 1},
            {"id", "dev.velmora.sample"},
            {"name", "Sample"},
            {"version", "1.2.3"},
            {"abi", QJsonObject{{"major", 1}, {"minMinor", 1}}},
            {"platform", "linux-x64"},
            {"entry", "sample.so"},
            {"requiredFeatures", QJsonArray{"vl.context.v1", "vl.ui.v1"}},
            {"optionalFeatures", QJsonArray{"vl.ui.v1", "vl.future.v9"}},
            {"capabilities", QJsonArray{"log", "ui"}}};
}

} // namespace

class TestPluginManifest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void readsAGoodManifest();
    void refuses_data();
    void refuses();
    void sizeAndBytes();
    void entryLinks();

private:
    QString write(const QByteArray &bytes);
    // Held by pointer so that init() can swap in a new folder. The old QTemporaryDir is destroyed
    // by that assignment and takes its files along.
    std::unique_ptr<QTemporaryDir> dir_;
};

// Qt Test calls this before each test function and again before each data row, so a manifest or
// link left by one case cannot affect the next.
void TestPluginManifest::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    // Plain text is enough for the entry to be accepted. The file is closed, and thus flushed,
    // when this function returns.
    QFile library(dir_->filePath("sample.so"));
    QVERIFY(library.open(QIODevice::WriteOnly));
    library.write("not really a library");
}

// Replaces the one plugin.json of the current folder, so a path from an earlier call leads to the
// newest bytes. The local QFile closes on return, before the reader opens the path.
QString TestPluginManifest::write(const QByteArray &bytes)
{
    const QString path = dir_->filePath("plugin.json");
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(bytes);
    return path;
}

void TestPluginManifest::readsAGoodManifest()
{
    PluginManifest m;
    // Starts out filled, so the check below proves that a successful read clears the text.
    QString error = "x";
    QVERIFY(readRuntimeManifest(write(QJsonDocument(goodManifest()).toJson()), &m, &error));
    QVERIFY(error.isEmpty());
    QCOMPARE(m.id, QStringLiteral("dev.velmora.sample"));
    // "log" and "ui" give 0x5, that is 1 + 4: one bit for each of the two names.
    QCOMPARE(m.capabilities, quint64(0x5));
    QCOMPARE(m.abiMinMinor, 1u);
    // Required features come first, then the optional ones in file order. The unknown
    // "vl.future.v9" is dropped without an error, while "vl.ui.v1", named in both lists, stays
    // twice.
    QCOMPARE(m.features, QStringList({"vl.context.v1", "vl.ui.v1", "vl.ui.v1"}));
    QCOMPARE(m.entryPath, QFileInfo(dir_->filePath("sample.so")).canonicalFilePath());
}

void TestPluginManifest::refuses_data()
{
    // A row holds the member to replace, its new value and the exact message. The comparison is on
    // the full text, so rewording a message in the reader means changing it here too.
    QTest::addColumn<QString>("member");
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<QString>("error");
    // "note" is absent from the baseline, so the insert adds a member; the other rows overwrite an
    // existing one.
    QTest::newRow("eleventh member") << "note" << QJsonValue("x") << "Unknown or missing manifest field";
    QTest::newRow("schema as text") << "schema" << QJsonValue("1") << "Unsupported manifest schema";
    QTest::newRow("schema 2") << "schema" << QJsonValue(2) << "Unsupported manifest schema";
    QTest::newRow("upper-case id") << "id" << QJsonValue("dev.Sample") << "Invalid plugin identity";
    QTest::newRow("blank name") << "name" << QJsonValue("   ") << "Invalid plugin identity";
    QTest::newRow("two-number version") << "version" << QJsonValue("1.2") << "Invalid plugin identity";
    QTest::newRow("minMinor 2") << "abi" << QJsonValue(QJsonObject{{"major", 1}, {"minMinor", 2}})
                                << "Unsupported plugin ABI";
    // Cut down to a whole number, 1.5 would become the accepted 1; the row pins that a fraction is
    // refused instead.
    QTest::newRow("minMinor 1.5") << "abi" << QJsonValue(QJsonObject{{"major", 1}, {"minMinor", 1.5}})
                                  << "Unsupported plugin ABI";
    QTest::newRow("abi third member") << "abi"
                                      << QJsonValue(QJsonObject{{"major", 1}, {"minMinor", 0}, {"patch", 0}})
                                      << "Unsupported plugin ABI";
    QTest::newRow("other platform") << "platform" << QJsonValue("linux-arm64")
                                    << "Plugin platform does not match linux-x64";
    // This name and the next three do not exist in the folder, yet the message is about the
    // filename: its form is checked before the file is looked up. "other.so" has a valid form and
    // so gets as far as the lookup.
    QTest::newRow("dll entry") << "entry" << QJsonValue("sample.dll")
                               << "Entry must be an adjacent native library filename";
    QTest::newRow("entry with slash") << "entry" << QJsonValue("lib/sample.so")
                                      << "Entry must be an adjacent native library filename";
    QTest::newRow("versioned entry") << "entry" << QJsonValue("sample.so.1")
                                     << "Entry must be an adjacent native library filename";
    QTest::newRow("upper-case suffix") << "entry" << QJsonValue("sample.SO")
                                       << "Entry must be an adjacent native library filename";
    QTest::newRow("missing entry") << "entry" << QJsonValue("other.so")
                                   << "Entry missing or escapes manifest directory";
    QTest::newRow("capabilities as text") << "capabilities" << QJsonValue("ui") << "Invalid feature/capability array";
    // The names w0 to w32 are distinct and unknown, but the expected message is the one about the
    // array, so the count is checked before the names.
    QJsonArray many;
    for (int i = 0; i < 33; ++i)
        many.append(QStringLiteral("w%1").arg(i));
    QTest::newRow("33 capabilities") << "capabilities" << QJsonValue(many) << "Invalid feature/capability array";
    QTest::newRow("duplicate capability") << "capabilities" << QJsonValue(QJsonArray{"ui", "ui"})
                                          << "Invalid or duplicate feature/capability";
    QTest::newRow("unknown capability") << "capabilities" << QJsonValue(QJsonArray{"ui", "net"})
                                        << "Unsupported capability: net";
    QTest::newRow("unknown required feature") << "requiredFeatures" << QJsonValue(QJsonArray{"vl.net.v1"})
                                              << "Unsupported required feature: vl.net.v1";
    // An unknown optional feature is ignored, but a known one still needs its capability.
    // "vl.surface.v1" passes with "log" and "ui" declared, so the message names the second entry.
    QTest::newRow("optional feature without capability")
        << "optionalFeatures" << QJsonValue(QJsonArray{"vl.surface.v1", "vl.jobs.v1"})
        << "Feature requires a declared capability: vl.jobs.v1";
}

void TestPluginManifest::refuses()
{
    QFETCH(QString, member);
    QFETCH(QJsonValue, value);
    QFETCH(QString, error);
    QJsonObject manifest = goodManifest();
    manifest.insert(member, value);
    PluginManifest m;
    QString message;
    QVERIFY(!readRuntimeManifest(write(QJsonDocument(manifest).toJson()), &m, &message));
    QCOMPARE(message, error);
    // A refused manifest must leave no partial result, even in rows where the id itself is valid
    // and another rule fails.
    QVERIFY(m.id.isEmpty());
    QCOMPARE(m.capabilities, quint64(0));
}

void TestPluginManifest::sizeAndBytes()
{
    PluginManifest m;
    QString error;
    // Trailing spaces are valid JSON whitespace, so padding changes the size and nothing else:
    // 65536 bytes are accepted, 65537 are not.
    QByteArray text = QJsonDocument(goodManifest()).toJson(QJsonDocument::Compact);
    QVERIFY(readRuntimeManifest(write(text + QByteArray(65536 - text.size(), ' ')), &m, &error));
    QVERIFY(!readRuntimeManifest(write(text + QByteArray(65537 - text.size(), ' ')), &m, &error));
    QCOMPARE(error, QStringLiteral("Manifest missing or oversized"));
    QVERIFY(!readRuntimeManifest(dir_->filePath("absent.json"), &m, &error));
    QCOMPARE(error, QStringLiteral("Manifest missing or oversized"));
    // A raw zero byte is refused with the UTF-8 message. The same character inside a name is
    // accepted below, because toJson() writes it as an escape and the file then holds no zero
    // byte.
    QVERIFY(!readRuntimeManifest(write(text + QByteArray(1, '\0')), &m, &error));
    QCOMPARE(error, QStringLiteral("Manifest is not UTF-8"));
    QJsonObject escaped = goodManifest();
    escaped.insert("name", QString("Sam") + QChar(0) + "ple");
    QVERIFY(readRuntimeManifest(write(QJsonDocument(escaped).toJson()), &m, &error));
}

void TestPluginManifest::entryLinks()
{
    // The link and its target lie in the same folder, and the entry is refused all the same: being
    // adjacent does not help an entry that is itself a link.
    QFile::link(dir_->filePath("sample.so"), dir_->filePath("link.so"));
    QJsonObject manifest = goodManifest();
    manifest.insert("entry", "link.so");
    PluginManifest m;
    QString error;
    QVERIFY(!readRuntimeManifest(write(QJsonDocument(manifest).toJson()), &m, &error));
    QCOMPARE(error, QStringLiteral("Entry missing or escapes manifest directory"));
    // A manifest folder reached through a link is fine.
    write(QJsonDocument(goodManifest()).toJson());
    QTemporaryDir other;
    const QString linkedDir = other.filePath("linked");
    QVERIFY(QFile::link(dir_->path(), linkedDir));
    QVERIFY(readRuntimeManifest(linkedDir + "/plugin.json", &m, &error));
}

QTEST_GUILESS_MAIN(TestPluginManifest)
#include "tst_pluginmanifest.moc"
