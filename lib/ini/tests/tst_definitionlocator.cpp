/*
 * Tests the way from a firmware signature to a definition file: turning the text into a file name,
 * finding that file in a cache folder, parsing the signature into its parts and building download
 * addresses from them. The tests with a _data companion run once per row. The cache tests share
 * one temporary folder, so a file made by one test is still there for those that run after it.
 * Nothing is downloaded; addresses are only compared as text.
 */
#include "ini/DefinitionCache.h"
#include "ini/DefinitionDownloads.h"
#include "ini/FirmwareSignature.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace vl::ini;

class DefinitionLocatorTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    void touch(const QString &name)
    {
        // Creates an empty file, which is enough because the lookups go by name; the destructor
        // closes it. A failed QVERIFY here returns from this helper only, so the calling test runs
        // on, though it is recorded as failed.
        QFile file(QDir(m_dir.path()).filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }

private slots:
    void sanitizeFileName_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("unsafe characters") << "a\"b*c/d:e<f>g?h\\i|j" << "a_b_c_d_e_f_g_h_i_j";
        // The NUL is added as a QChar because a string literal would end at it. Seven characters
        // go in and seven come out, four of them underscores.
        QTest::newRow("control characters") << QString("a\tb\nc") + QChar(0) + QChar(0x1f) << "a_b_c__";
        // The two UTF-8 bytes form one character. It and 0x7f stay, so the control characters
        // replaced here are those below the blank.
        QTest::newRow("kept") << QString::fromUtf8("rusEFI master.2024 \xc3\xa9") + QChar(0x7f)
                              << QString::fromUtf8("rusEFI master.2024 \xc3\xa9") + QChar(0x7f);
        // Dots are kept and just the slashes change; without separators the dots no longer climb
        // to a parent folder.
        QTest::newRow("parent references") << "../../etc/passwd" << ".._.._etc_passwd";
    }
    void sanitizeFileName()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        const QString result = vl::ini::sanitizeFileName(text);
        QCOMPARE(result, expected);
        // Replacement is one for one: nothing is dropped, and neighbouring unsafe characters are
        // not merged into one underscore.
        QCOMPARE(result.size(), text.size());
    }

    // No signature can name a file outside the cache folder.
    void cacheFileNamesStayInTheFolder_data()
    {
        QTest::addColumn<QString>("signature");
        QTest::newRow("parent") << "..";
        QTest::newRow("dot") << ".";
        QTest::newRow("climb") << "../../outside";
        QTest::newRow("absolute") << "/etc/passwd";
        QTest::newRow("backslashes") << "..\\..\\x";
        QTest::newRow("nul") << QString("a") + QChar(0) + "/../b";
        QTest::newRow("trailing dots") << "x/..";
    }
    void cacheFileNamesStayInTheFolder()
    {
        QFETCH(QString, signature);
        const QString name = DefinitionCache::fileNameFor(signature);
        QVERIFY(!name.contains(u'/') && !name.contains(u'\\') && !name.contains(QChar(0)));
        QVERIFY(name.endsWith(QLatin1StringView(".ini")));
        QVERIFY(name != QLatin1StringView(".") && name != QLatin1StringView(".."));
        const QString path = QDir(m_dir.path()).filePath(name);
        // Compares the folder part of the joined path with the folder itself, which would differ
        // if the name added a level or climbed out of one. The file need not exist for this.
        QCOMPARE(QFileInfo(path).absolutePath(), QFileInfo(m_dir.path()).absoluteFilePath());
    }

    void cacheLookup()
    {
        touch(QStringLiteral("speeduino 202504.ini"));
        touch(QStringLiteral("MS2Extra comms342h2.ini"));
        // The file name expected for "a/b: c?" further down: slash, colon and question mark each
        // become an underscore, while the blank stays.
        touch(QStringLiteral("a_b_ c_.ini"));
        const DefinitionCache cache(m_dir.path());
        QCOMPARE(cache.directory(), m_dir.path());
        QCOMPARE(cache.pathFor(QStringLiteral("speeduino 202504")), m_dir.path() + "/speeduino 202504.ini");
        // Not recognised as a signature, still found by its file name.
        QVERIFY(!parseSignature(QStringLiteral("MS2Extra comms342h2")));
        QVERIFY(cache.contains(QStringLiteral("MS2Extra comms342h2")));
        QCOMPARE(cache.pathFor(QStringLiteral("a/b: c?")), m_dir.path() + "/a_b_ c_.ini");
        QVERIFY(!cache.contains(QStringLiteral("speeduino 202505")));
        // A signature of blanks alone gives an empty path rather than a file named by blanks.
        QVERIFY(cache.pathFor(QStringLiteral("   ")).isEmpty());
        QVERIFY(!cache.contains(QString()));
        // Blanks around the signature belong to the file name.
        QVERIFY(!cache.contains(QStringLiteral("speeduino 202504 ")));
    }

    void cacheWithoutFolderHoldsNothing()
    {
        // The file does exist in the test folder, so the empty results below come from the cache
        // having no folder, not from a missing file.
        touch(QStringLiteral("anything.ini"));
        // Braces are needed: with parentheses around QString() the line would declare a function
        // instead of a cache.
        const DefinitionCache cache{QString()};
        QVERIFY(cache.pathFor(QStringLiteral("anything")).isEmpty());
        QVERIFY(!cache.contains(QStringLiteral("anything")));
    }

    void speeduinoSignatures_data()
    {
        QTest::addColumn<QString>("signature");
        QTest::addColumn<int>("year");
        QTest::addColumn<int>("month");
        QTest::addColumn<QString>("version");
        // The month is padded to two digits and the last part is appended as written: 2024, 2 and
        // 1 give 202402.1. In the "capitals" row 07 keeps its zero for the same reason.
        QTest::newRow("dated") << "speeduino 2024.2.1" << 2024 << 2 << "202402.1";
        // An empty version marks a row that must not parse; its year and month are then not looked
        // at.
        QTest::newRow("dated with a word for the day") << "Speeduino 2023.10.dev" << 0 << 0 << "";
        QTest::newRow("capitals") << "SPEEDUINO 2023.11.07" << 2023 << 11 << "202311.07";
        QTest::newRow("six digits") << "speeduino\t202504" << 2025 << 4 << "202504";
    }
    void speeduinoSignatures()
    {
        QFETCH(QString, signature);
        QFETCH(int, year);
        QFETCH(int, month);
        QFETCH(QString, version);
        const std::optional<FirmwareSignature> parsed = parseSignature(signature);
        if (version.isEmpty()) {
            QVERIFY(!parsed);
            return;
        }
        QVERIFY(parsed);
        QVERIFY(parsed->IsSpeeduino);
        // Text keeps the signature exactly as received, while Firmware has one fixed spelling
        // whatever the case of the input.
        QCOMPARE(parsed->Text, signature);
        QCOMPARE(parsed->Firmware, QString("Speeduino"));
        QCOMPARE(parsed->Year, year);
        QCOMPARE(parsed->Month, month);
        // The third number of a dated signature is not taken as a day: for 2024.2.1 the final 1
        // shows up in the version alone.
        QCOMPARE(parsed->Day, 0);
        QCOMPARE(parsed->SpeeduinoVersion, version);
        QVERIFY(parsed->Branch.isEmpty() && parsed->Board.isEmpty() && parsed->Build.isEmpty());
    }

    void genericSignature()
    {
        const auto parsed = parseSignature(QStringLiteral("rusEFI my fork master.2024.3.7.proteus_f4.123456789012"));
        QVERIFY(parsed);
        QVERIFY(!parsed->IsSpeeduino);
        // The branch is the last word before the first dot, and the firmware name still includes
        // it. Words before it may contain blanks.
        QCOMPARE(parsed->Firmware, QString("rusEFI my fork master"));
        QCOMPARE(parsed->Branch, QString("master"));
        QCOMPARE(parsed->Year, 2024);
        QCOMPARE(parsed->Month, 3);
        QCOMPARE(parsed->Day, 7);
        QCOMPARE(parsed->Board, QString("proteus_f4"));
        // The build stays text; twelve digits like these would not fit a 32-bit integer.
        QCOMPARE(parsed->Build, QString("123456789012"));
        QVERIFY(parsed->SpeeduinoVersion.isEmpty());
    }

    void unrecognisedSignatures_data()
    {
        QTest::addColumn<QString>("signature");
        QTest::newRow("empty") << "";
        QTest::newRow("blanks") << "  \t ";
        QTest::newRow("trailing blank") << "speeduino 202504 ";
        // In a QRegularExpression, "$" also matches before a final line feed, so this row and the
        // next catch a pattern that relies on it to end the signature.
        QTest::newRow("trailing line feed") << "speeduino 202504\n";
        QTest::newRow("generic with line feed") << "fw main.2024.3.7.board.1\n";
        QTest::newRow("leading blank") << " speeduino 202504";
        QTest::newRow("seven digits") << "speeduino 2025041";
        QTest::newRow("no name before the branch") << "master.2024.3.7.board.1";
    }
    void unrecognisedSignatures()
    {
        QFETCH(QString, signature);
        QVERIFY(!parseSignature(signature));
    }

    void downloadCandidates()
    {
        // The optionals are checked first because dereferencing an empty one below would be
        // undefined behaviour; a failed QVERIFY leaves the test before that.
        QVERIFY(parseSignature(QStringLiteral("speeduino 2024.2.1")));
        QVERIFY(parseSignature(QStringLiteral("speeduino 202504")));
        QVERIFY(parseSignature(QStringLiteral("rusEFI master.2024.3.7.proteus_f4.42")));
        const QStringList dated = definitionDownloadUrls(*parseSignature(QStringLiteral("speeduino 2024.2.1")));
        QCOMPARE(dated, QStringList({"https://speeduino.com/fw/202402.1.ini"}));

        const QStringList six = definitionDownloadUrls(*parseSignature(QStringLiteral("speeduino 202504")));
        // Six digits lack the last number of the version, so the suffixes 1 to 20 are offered in
        // rising order. Index 9 therefore holds suffix 10. A dated signature already has its
        // number and gives a single address.
        QCOMPARE(six.size(), 20);
        QCOMPARE(six.first(), QString("https://speeduino.com/fw/202504.1.ini"));
        QCOMPARE(six.at(9), QString("https://speeduino.com/fw/202504.10.ini"));
        QCOMPARE(six.last(), QString("https://speeduino.com/fw/202504.20.ini"));

        const QStringList generic =
            definitionDownloadUrls(*parseSignature(QStringLiteral("rusEFI master.2024.3.7.proteus_f4.42")));
        // Month 3 and day 7 become 03 and 07 in the path. The comparison also fixes the order in
        // which the two services are offered.
        QCOMPARE(generic, QStringList({"https://content.dralvex.com/firmware/ini/master/2024/03/07/proteus_f4/42.ini",
                                       "https://rusefi.com/online/ini/rusefi/master/2024/03/07/proteus_f4/42.ini"}));
    }

    void serviceAddressesAreSettings()
    {
        FirmwareSignature generic;
        // Chained QString::arg() calls would fill a "%1" that came in with an earlier value, so
        // this branch shows whether the parts are inserted literally.
        generic.Branch = QStringLiteral("%1");
        generic.Year = 2024;
        generic.Month = 12;
        generic.Day = 31;
        generic.Board = QStringLiteral("b-1");
        generic.Build = QStringLiteral("7");
        // The first two addresses end in a slash and the expected results have no doubled one.
        DefinitionServices services{QStringLiteral("https://a.example/base/"), QStringLiteral("http://127.0.0.1:8080/"),
                                    QStringLiteral("http://plain.example")};
        // Plain HTTP only for the local host; a placeholder-like branch is kept as written.
        QCOMPARE(definitionDownloadUrls(generic, services),
                 QStringList({"http://127.0.0.1:8080/firmware/ini/%1/2024/12/31/b-1/7.ini"}));
        // The flag and the version are all that this form of address needs; the date fields stay
        // unset.
        FirmwareSignature speeduino;
        speeduino.IsSpeeduino = true;
        speeduino.SpeeduinoVersion = QStringLiteral("202402.1");
        QCOMPARE(definitionDownloadUrls(speeduino, services), QStringList({"https://a.example/base/fw/202402.1.ini"}));
        services.SpeeduinoFirmware = QStringLiteral("ftp://a.example");
        // An address with another scheme yields an empty list, not an entry that cannot be
        // fetched.
        QVERIFY(definitionDownloadUrls(speeduino, services).isEmpty());
    }
};

QTEST_GUILESS_MAIN(DefinitionLocatorTest)
#include "tst_definitionlocator.moc"
