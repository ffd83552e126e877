/*
 * Checks the XML table format in both directions: the writer against a stored fixture byte for
 * byte, the reader against the same fixture, looser layouts and files it has to refuse. A last
 * pair of tests sends a grid of 65536 cells through writer and reader and tries the number list
 * parser alone. The writer keeps 15 significant digits, so a value read back equals its rounded
 * text and not always the double that was written. Most refusal rows pin the exact message, and
 * with it the order in which the reader makes its checks.
 */
#include "tableops/TableFile.h"

#include "TestSupport.h"

#include <QTest>
#include <QTimeZone>

#include <cmath>

using namespace vl::tableops;

namespace {

// Wraps a body in the declaration and root element, so that a row shows only what matters to it.
QByteArray tableFile(const QByteArray &body)
{
    return "<?xml version=\"1.0\"?>\n<tableData>" + body + "</tableData>\n";
}

} // namespace

class TestTableFile : public QObject {
    Q_OBJECT

private slots:
    void writerMatchesGolden()
    {
        const ValueGrid grid{2, 3, {1.5, 2, 2.5, 3, 3.5, 4}};
        // The date goes in as finished text, which keeps the output the same on every run and
        // allows a comparison of bytes.
        const QByteArray bytes = writeTableXml(QStringLiteral("xName"), QStringLiteral("yName"), {1, 2, 3}, {10, 20},
                                               grid, QStringLiteral("Tue Mar 04 17:05:09 UTC 2025"));
        QCOMPARE(bytes, readFixture(QStringLiteral("two-by-three.table")));
    }

    void numberTexts_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("small uses uppercase exponent") << 0.00001 << QByteArray("1E-05");
        QTest::newRow("large") << 1e20 << QByteArray("1E+20");
        QTest::newRow("integer") << 1500.0 << QByteArray("1500");
        QTest::newRow("one third to 15 digits") << 1.0 / 3 << QByteArray("0.333333333333333");
        // The sum is stored as 0.30000000000000004; 15 digits round that away.
        QTest::newRow("0.1 + 0.2") << 0.1 + 0.2 << QByteArray("0.3");
    }

    void numberTexts()
    {
        QFETCH(double, value);
        QFETCH(QByteArray, text);
        const QByteArray bytes = writeTableXml({}, {}, {value}, {}, {}, {});
        // The indent before and the blank after are part of the search, so the number must fill
        // its line and cannot match as a piece of a longer one.
        QVERIFY2(bytes.contains("\n         " + text + " \n"), bytes.constData());
    }

    void escapesNamesAndDate()
    {
        const QByteArray bytes = writeTableXml(QStringLiteral("a<b&\"c\""), QStringLiteral("y>"), {}, {}, {},
                                               QStringLiteral("<d>"));
        // The names and the date are written inside double-quoted attributes, where a raw quote
        // would end the value and a raw < or & would break the XML.
        QVERIFY(bytes.contains("name=\"a&lt;b&amp;&quot;c&quot;\""));
        QVERIFY(bytes.contains("name=\"y&gt;\""));
        QVERIFY(bytes.contains("writeDate=\"&lt;d&gt;\""));
    }

    void dateLabelIsUtc()
    {
        // The zone is given as an offset of 3600 seconds, one hour ahead of UTC, so 17:05:09
        // becomes 16:05:09.
        const QDateTime local(QDate(2025, 3, 4), QTime(17, 5, 9), QTimeZone(3600));
        QCOMPARE(tableFileDate(local), QStringLiteral("Tue Mar 04 16:05:09 UTC 2025"));
    }

    void readsGolden()
    {
        QString error;
        const auto data = readTableXml(readFixture(QStringLiteral("two-by-three.table")), &error);
        QVERIFY2(data, qPrintable(error));
        QCOMPARE(data->xName, QStringLiteral("xName"));
        QCOMPARE(data->yName, QStringLiteral("yName"));
        QCOMPARE(data->x, (std::vector<double>{1, 2, 3}));
        QCOMPARE(data->y, (std::vector<double>{10, 20}));
        QCOMPARE(data->grid.rows, 2);
        QCOMPARE(data->grid.cols, 3);
        QCOMPARE(data->grid.values, (std::vector<double>{1.5, 2, 2.5, 3, 3.5, 4}));
    }

    void readsLooseLayouts_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // The table element is closed before the values begin, so they may follow it as a sibling
        // as well as sit inside it, as the next row has them.
        QTest::newRow("numbers over any lines and white space")
            << tableFile("<table cols='2' rows='2'/><zValues>1\t2\n\n 3   4</zValues>");
        QTest::newRow("no declaration, no root, other namespace")
            << QByteArray("<t:table xmlns:t='urn:other' cols='2' rows='2'><t:zValues>1 2 3 4</t:zValues></t:table>");
        QTest::newRow("unknown version and elements")
            << tableFile("<versionInfo fileFormat='9'/><extra a='1'/><table cols='2' rows='2'>"
                         "<zValues>1 2 3 4</zValues></table>");
        // The words two and 3,5 vanish and leave four numbers, just what 2 * 2 asks for. The count
        // is taken after dropping, not before.
        QTest::newRow("unparsable tokens are dropped")
            << tableFile("<table cols='2' rows='2'/><zValues>1 two 2 3,5 3 4</zValues>");
    }

    void readsLooseLayouts()
    {
        QFETCH(QByteArray, bytes);
        QString error;
        const auto data = readTableXml(bytes, &error);
        QVERIFY2(data, qPrintable(error));
        QCOMPARE(data->grid.values, (std::vector<double>{1, 2, 3, 4}));
    }

    void refusesHostileFiles_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("error");
        QTest::newRow("one value short") << tableFile("<table cols='3' rows='2'/><zValues>1 2 3 4 5</zValues>")
                                         << QStringLiteral("Z values count mismatch: expected 6, got 5");
        // The size known when the values are read decides. No table has been seen yet, so 0 are
        // expected, although the later 1 by 2 table would fit.
        QTest::newRow("values before any table") << tableFile("<zValues>1 2</zValues><table cols='1' rows='2'/>")
                                                 << QStringLiteral("Z values count mismatch: expected 0, got 2");
        // 2147483647 squared needs 64 bits. The message also shows that the count is compared
        // before the limits on rows and cols.
        QTest::newRow("huge rows and cols, 64-bit product")
            << tableFile("<table cols='2147483647' rows='2147483647'/><zValues>1</zValues>")
            << QStringLiteral("Z values count mismatch: expected 4611686014132420609, got 1");
        // Supplies all 4096 values, so the count matches and only the limit can refuse the file.
        QTest::newRow("rows beyond 4095") << tableFile("<table cols='1' rows='4096'/><zValues>" + QByteArray("1 ").repeated(4096) + "</zValues>")
                                          << QStringLiteral("Invalid table file: rows and cols must be 1 to 4095");
        QTest::newRow("empty table") << tableFile("<table cols='0' rows='0'/><zValues></zValues>")
                                     << QStringLiteral("Invalid table file: rows and cols must be 1 to 4095");
        // -2 * -2 is 4 and four values are given, so the count check lets this through and the
        // range check has to catch it.
        QTest::newRow("negative rows") << tableFile("<table cols='-2' rows='-2'/><zValues>1 2 3 4</zValues>")
                                       << QStringLiteral("Invalid table file: rows and cols must be 1 to 4095");
        // The text nan converts to a double and is counted, so a separate check for finite values
        // must refuse it. The same goes for inf, while 1e999 does not convert and shows up as a
        // missing value.
        QTest::newRow("nan value") << tableFile("<table cols='2' rows='1'/><zValues>1 nan</zValues>")
                                   << QStringLiteral("Invalid table file: a value is not a finite number");
        QTest::newRow("infinite value") << tableFile("<table cols='2' rows='1'/><zValues>inf 1</zValues>")
                                        << QStringLiteral("Invalid table file: a value is not a finite number");
        QTest::newRow("overflowing value is no number")
            << tableFile("<table cols='1' rows='1'/><zValues>1e999</zValues>")
            << QStringLiteral("Z values count mismatch: expected 1, got 0");
        QTest::newRow("infinite breakpoint")
            << tableFile("<table cols='1' rows='1'/><xAxis>-inf</xAxis><zValues>1</zValues>")
            << QStringLiteral("Invalid table file: a breakpoint is not a finite number");
        // No values against an expected 0 is no mismatch, so the missing table is what gets
        // reported.
        QTest::newRow("no table") << tableFile("<zValues></zValues>")
                                  << QStringLiteral("Invalid table file: no <table> element found");
        QTest::newRow("no values") << tableFile("<table cols='1' rows='1'/>")
                                   << QStringLiteral("Invalid table file: no <zValues> element found");
        // Blanks alone are no XML either, so this message can appear only if the size is checked
        // before parsing.
        QTest::newRow("larger than 4 MiB") << QByteArray(kTableFileReadLimit + 1, ' ')
                                           << QStringLiteral("Invalid table file: larger than 4 MiB");
    }

    void refusesHostileFiles()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, error);
        QString actual;
        QVERIFY(!readTableXml(bytes, &actual));
        QCOMPARE(actual, error);
    }

    void reportsXmlErrors_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("cut off") << readFixture(QStringLiteral("two-by-three.table")).left(300);
        // Values are plain text; an element among them is an error and is not skipped as unknown
        // elements elsewhere are.
        QTest::newRow("child element inside values")
            << tableFile("<table cols='1' rows='1'/><zValues>1<b/></zValues>");
        // The length is given because the data starts with a zero byte, at which the constructor
        // would otherwise stop and yield an empty array.
        QTest::newRow("not XML") << QByteArray("\x00\x01garbage", 9);
    }

    void reportsXmlErrors()
    {
        QFETCH(QByteArray, bytes);
        QString error;
        QVERIFY(!readTableXml(bytes, &error));
        // Only the presence of a message is checked here, not its wording.
        QVERIFY(!error.isEmpty());
    }

    void roundTripOf65536Cells()
    {
        // 256 by 256 is the largest square table that tableSizeRefusal accepts, and one third
        // fills all 15 digits in every cell. The written file must still fit within the reader's
        // own size limit.
        ValueGrid grid{256, 256, std::vector<double>(65536, 1.0 / 3)};
        std::vector<double> x(256), y(256);
        for (int i = 0; i < 256; ++i) {
            x[i] = i * 10.0 / 3;
            y[i] = -i / 7.0;
        }
        const QByteArray bytes = writeTableXml(QStringLiteral("x"), QStringLiteral("y"), x, y, grid, QStringLiteral("d"));
        QVERIFY(bytes.size() < kTableFileReadLimit);
        QString error;
        const auto data = readTableXml(bytes, &error);
        QVERIFY2(data, qPrintable(error));
        QCOMPARE(data->grid.rows, 256);
        QCOMPARE(data->grid.cols, 256);
        for (double v : data->grid.values)
            QCOMPARE(v, 0.333333333333333);
        for (int i = 0; i < 256; ++i) {
            // The expected value takes the same way through 15 digits as the file does: 10 / 3 is
            // written as 3.33333333333333 and read back from that.
            QCOMPARE(data->x[i], QString::number(x[i], 'g', 15).toDouble());
            QCOMPARE(data->y[i], QString::number(y[i], 'g', 15).toDouble());
        }
    }

    void parseNumberListSkipsWhatDoesNotConvert()
    {
        // A token that does not convert is dropped whole, so 3,5 gives neither 3 nor 5. This
        // differs from parseGridText, which keeps the place with a NaN.
        QCOMPARE(parseNumberList(QStringLiteral("  1\n2.5e1\tabc 3,5 -4 ")), (std::vector<double>{1, 25, -4}));
        QVERIFY(parseNumberList(QString()).empty());
    }
};

QTEST_GUILESS_MAIN(TestTableFile)
#include "tst_tablefile.moc"
