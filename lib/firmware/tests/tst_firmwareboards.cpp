// Board names, STM32 families, signatures and the firmware server's bundle list.

#include "firmware/BoardCatalogue.h"
#include "firmware/BoardNames.h"
#include "firmware/BundleList.h"

#include <QTest>

using namespace vl::firmware;

namespace {

// Made-up rows that take effect while a ScopedBoardCatalogue holds them. Both variants fold onto
// foldBase, which is itself one of the F4 boards.
BoardCatalogue testRows()
{
    BoardCatalogue rows;
    rows.f4 = {QStringLiteral("Proteus_F4"), QStringLiteral("hellen-72")};
    rows.f7 = {QStringLiteral("Proteus_F7")};
    rows.h7 = {QStringLiteral("Proteus_H7")};
    rows.variants = {QStringLiteral("hellen72-b"), QStringLiteral("hellen72c")};
    rows.foldBase = QStringLiteral("hellen-72");
    rows.iniUnderscoreBoard = QStringLiteral("alpha-x");
    return rows;
}

// Flattens each entry to "board|source|date" so that lists compare as plain strings. An undated
// entry ends in a bare bar, as in "x|rusEFI|".
QStringList boards(const QVariantList &list)
{
    QStringList out;
    for (const QVariant &entry : list)
        out << entry.toMap().value("board").toString() + '|' + entry.toMap().value("source").toString() + '|'
                   + entry.toMap().value("date").toString();
    return out;
}

} // namespace

// Data-driven checks of the board, signature and bundle list functions. Tests that need catalogue
// rows install testRows() for their own scope, so no row leaks into a test that expects the
// shipped catalogue.
class TestFirmwareBoards : public QObject
{
    Q_OBJECT

private slots:
    // sameName compares the normalised names alone, while same also applies the catalogue's
    // variants. The rows where the two differ show the folding.
    void boardComparison_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("sameName");
        QTest::addColumn<bool>("same");
        QTest::newRow("key form") << "A-b_C" << "abc" << true << true;
        // An empty name matches nothing, not even another empty one, so an unknown board never
        // counts as equal to another unknown board.
        QTest::newRow("both empty") << "" << "" << false << false;
        QTest::newRow("second empty") << "abc" << "" << false << false;
        // The names normalise to hellen72b and hellen72 and so differ, but the first is a listed
        // variant of the base hellen-72.
        QTest::newRow("variant folds") << "Hellen72-B" << "hellen_72" << false << true;
        // Neither name is the base; they are the same board because both fold onto it.
        QTest::newRow("two variants") << "hellen72-b" << "HELLEN72C" << false << true;
        QTest::newRow("different") << "proteus_f4" << "proteus_f7" << false << false;
    }
    void boardComparison()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, sameName);
        QFETCH(bool, same);
        // Must stay alive through the comparisons below, as the variant rows come from it.
        ScopedBoardCatalogue rows(testRows());
        QCOMPARE(normalizeBoardName("A-b_C"), QStringLiteral("abc"));
        QCOMPARE(sameBoardName(a, b), sameName);
        QCOMPARE(sameBoard(a, b), same);
    }

    void families_data()
    {
        QTest::addColumn<QString>("board");
        QTest::addColumn<QString>("family");
        // The catalogue spells it Proteus_F4; case, dashes and underscores play no part in the
        // lookup.
        QTest::newRow("mixed case and marks") << "PROTEUS-f4" << "F4";
        QTest::newRow("f7") << "proteusf7" << "F7";
        QTest::newRow("h7") << "Proteus__H7" << "H7";
        QTest::newRow("unknown") << "nobody" << "";
    }
    void families()
    {
        QFETCH(QString, board);
        QFETCH(QString, family);
        ScopedBoardCatalogue rows(testRows());
        QCOMPARE(boardMcuFamily(board), family);
    }

    // Checks the built-in catalogue first and the test rows after it, to show that the results
    // come from the rows and not from the code.
    void shippedCatalogueIsEmpty()
    {
        // These two checks have to come before the scoped rows below are installed.
        QCOMPARE(boardMcuFamily("proteus_f4"), QString());
        QCOMPARE(iniBoardName("alpha-x"), QStringLiteral("alpha-x"));
        ScopedBoardCatalogue rows(testRows());
        // The listed board alpha-x is found whatever its case and comes back in lower case with an
        // underscore. The unlisted beta-x below keeps its dash.
        QCOMPARE(iniBoardName("ALPHA-X"), QStringLiteral("alpha_x"));
        QCOMPARE(iniBoardName("beta-x"), QStringLiteral("beta-x"));
    }

    void chipFamilies()
    {
        // First sectors of 16, 32 and 128 KiB tell the families apart. Another size, such as 64
        // KiB, gives an empty name instead of a guess.
        QCOMPARE(chipFamilyForSectorSize(16384), QStringLiteral("F4"));
        QCOMPARE(chipFamilyForSectorSize(32768), QStringLiteral("F7"));
        QCOMPARE(chipFamilyForSectorSize(131072), QStringLiteral("H7"));
        QCOMPARE(chipFamilyForSectorSize(65536), QString());
    }

    // The board is the next to last dot-separated part, in lower case, and needs at least six
    // parts. In master.2024.05.01.MyBoard.77 that is MyBoard, giving myboard.
    void signatures_data()
    {
        QTest::addColumn<QString>("signature");
        QTest::addColumn<QString>("family");
        QTest::addColumn<QString>("stripped");
        QTest::addColumn<QString>("board");
        // The spaces go but the word speeduino stays: it names a family without being a prefix
        // that is stripped.
        QTest::newRow("leading spaces") << "  speeduino 202310" << "Speeduino" << "speeduino 202310" << "";
        QTest::newRow("prefix of the first word") << "FOME.x" << "FOME" << "FOME.x" << "";
        QTest::newRow("other word") << "custom 1.2" << "custom" << "custom 1.2" << "";
        QTest::newRow("empty") << "" << "" << "" << "";
        // The start of the word is enough to tell the family, but without a space after the brand
        // nothing is stripped.
        QTest::newRow("rusefi_x") << "rusefi_x" << "rusEFI" << "rusefi_x" << "";
        QTest::newRow("MS2Extra before MS3") << "MS2Extra comms" << "MS2Extra" << "MS2Extra comms" << "";
        QTest::newRow("branded") << "rusEFI master.2024.05.01.MyBoard.77" << "rusEFI"
                                 << "master.2024.05.01.MyBoard.77" << "myboard";
        // The brand is matched in any case and goes together with the whole run of blanks and tabs
        // after it.
        QTest::newRow("any case brand, runs of space") << "DRALVEX \t a.b.c.d.e.f" << "Dralvex" << "a.b.c.d.e.f"
                                                       << "e";
        // One part short of six, so there is no board although myboard stands next to last.
        QTest::newRow("five parts") << "2024.05.01.myboard.77" << "2024.05.01.myboard.77"
                                    << "2024.05.01.myboard.77" << "";
        // Six parts, but the board's place is empty, and no neighbouring part is taken instead.
        QTest::newRow("empty fifth part") << "a.b.c.d..f" << "a.b.c.d..f" << "a.b.c.d..f" << "";
        // Shows that the board is counted from the end: Board is the sixth part here, not the
        // fifth.
        QTest::newRow("seven parts") << "a.b.c.d.e.Board.g" << "a.b.c.d.e.Board.g" << "a.b.c.d.e.Board.g"
                                     << "board";
    }
    void signatures()
    {
        QFETCH(QString, signature);
        QFETCH(QString, family);
        QFETCH(QString, stripped);
        QFETCH(QString, board);
        QCOMPARE(signatureFamily(signature), family);
        QCOMPARE(stripBrandPrefix(signature), stripped);
        QCOMPARE(boardFromSignature(signature), board);
    }

    // Expected values are in the form made by boards(). One board from one source is listed once,
    // names compared without case, and the newest date wins.
    void bundleList_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QStringList>("expected");
        // The dated entry wins over the undated one and brings its own spelling, ABC, along.
        QTest::newRow("dated replaces undated in place")
            << QByteArray(R"(["latest/rusefi_bundle_abc.zip","latest/dralvex_bundle_aaa.zip",)"
                          R"("latest/2024-03-01-rusefi_bundle_ABC.zip"])")
            << QStringList{"aaa|Dralvex|", "ABC|rusEFI|2024-03-01"};
        // The same pair in the other order gives the same winner, so the server's order does not
        // decide.
        QTest::newRow("undated after dated is dropped")
            << QByteArray(R"(["latest/2024-03-01-rusefi_bundle_ABC.zip","latest/rusefi_bundle_abc.zip"])")
            << QStringList{"ABC|rusEFI|2024-03-01"};
        // The spelling of the result, x and not X, shows which of the two was kept.
        QTest::newRow("equal dates keep the first")
            << QByteArray(R"(["latest/2024-03-01-rusefi_bundle_x.zip","latest/2024-03-01-rusefi_bundle_X.zip"])")
            << QStringList{"x|rusEFI|2024-03-01"};
        QTest::newRow("newer date wins")
            << QByteArray(R"(["latest/2024-03-01-rusefi_bundle_x.zip","latest/2025-01-01-rusefi_bundle_x.zip"])")
            << QStringList{"x|rusEFI|2025-01-01"};
        QTest::newRow("pattern ignores case") << QByteArray(R"(["latest/RUSEFI_BUNDLE_x.ZIP"])")
                                              << QStringList{"x|rusEFI|"};
        // Skipped one by one without refusing the list: a subfolder, a missing latest/ folder, a
        // date without leading zeros, and values that are not strings.
        QTest::newRow("not matching")
            << QByteArray(R"(["latest/sub/rusefi_bundle_x.zip","rusefi_bundle_x.zip",)"
                          R"("latest/2024-3-1-rusefi_bundle_x.zip",7,null])")
            << QStringList{};
        // The source is part of an entry's identity, so one board name offered by two sources
        // stays two entries.
        QTest::newRow("both sources") << QByteArray(R"(["latest/rusefi_bundle_b.zip","latest/dralvex_bundle_b.zip"])")
                                      << QStringList{"b|Dralvex|", "b|rusEFI|"};
        // Sorting ignores case; by character code Zed would come before alpha.
        QTest::newRow("sorted by board") << QByteArray(R"(["latest/rusefi_bundle_Zed.zip","latest/rusefi_bundle_alpha.zip"])")
                                         << QStringList{"alpha|rusEFI|", "Zed|rusEFI|"};
        // A list without bundles is a valid answer, unlike the bodies in bundleListRefusals_data.
        QTest::newRow("empty array") << QByteArray("[]") << QStringList{};
    }
    void bundleList()
    {
        QFETCH(QByteArray, body);
        QFETCH(QStringList, expected);
        QStringList got = boards(parseBundleList(body));
        // Entries of one board from both sources come in no fixed order.
        if (QTest::currentDataTag() == QByteArray("both sources"))
            got.sort();
        QCOMPARE(got, expected);
    }

    void bundleEntryShape()
    {
        // The dated bundle comes first in the input but second in the result, as entries are
        // sorted by board.
        const QVariantList list = parseBundleList(R"(["latest/2024-03-01-dralvex_bundle_Foo-1.zip","latest/rusefi_bundle_bar.zip"])");
        QCOMPARE(list.size(), 2);
        const QVariantMap bar = list.at(0).toMap();
        // Without a date the label ends after the source, with no dangling separator.
        QCOMPARE(bar.value("label").toString(), QStringLiteral("bar  \u00B7  rusEFI"));
        const QVariantMap foo = list.at(1).toMap();
        // QVariantMap returns its keys in ascending order, so this pins the exact set of keys.
        QCOMPARE(foo.keys(), (QStringList{"board", "date", "label", "path", "source"}));
        QCOMPARE(foo.value("path").toString(), QStringLiteral("latest/2024-03-01-dralvex_bundle_Foo-1.zip"));
        QCOMPARE(foo.value("label").toString(), QStringLiteral("Foo-1  \u00B7  Dralvex  \u00B7  2024-03-01"));
    }

    // Bodies that are not a JSON array, such as an HTML page, must give the fixed text and not an
    // empty list.
    void bundleListRefusals_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("object") << QByteArray(R"({"a":1})");
        QTest::newRow("not JSON") << QByteArray("<html>");
        QTest::newRow("empty") << QByteArray();
    }
    void bundleListRefusals()
    {
        QFETCH(QByteArray, body);
        try {
            parseBundleList(body);
            QFAIL("accepted");
        } catch (const std::runtime_error &error) {
            QCOMPARE(QString::fromUtf8(error.what()), QStringLiteral("Firmware server did not return a bundle list."));
        }
    }
};

// Makes a main() without a GUI application. The moc file is included below because the Q_OBJECT
// class is defined in this source file.
QTEST_GUILESS_MAIN(TestFirmwareBoards)
#include "tst_firmwareboards.moc"
