/*
 * Checks the memory address report and the byte layouts that are worked out for a definition's
 * pages and its channel block. One fixture is parsed before the tests into m_definition, which
 * they then only read; cases that need unusual fields build an IniFile by hand. Two helpers turn a
 * layout's Owner and its flag vectors into short lists, so that an expectation shows at once which
 * byte belongs to which row. The second argument of pageLayouts decides whether rows are checked
 * for references: an empty string leaves the check out, the fixture's own text turns it on.
 */
#include "ini/IniMemoryLayout.h"
#include "ini/IniParser.h"

#include <QFile>
#include <QTest>

using namespace vl::ini;

namespace {

QString readText(const QString &path)
{
    // A file that can't be opened gives the same empty string as an empty file, so a caller that
    // must tell a missing file from a wrong result has to test for emptiness first.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The directory macro has to expand to a string literal, since it is joined to the file name by
// the compiler.
const QString kFixture = QStringLiteral(VL_FIXTURE_DIR "/memory-layout.ini");

QList<qint32> owners(const PageLayout &layout)
{
    // The numbers are indexes into the layout's Rows, and -1 marks a byte that no row owns.
    return QList<qint32>(layout.Owner.begin(), layout.Owner.end());
}

QList<qsizetype> trueBytes(const std::vector<bool> &bytes)
{
    // Flags {false, true, false, false, true} become {1, 4}: the positions of the set bytes, which
    // a failed comparison can print usefully.
    QList<qsizetype> result;
    for (size_t b = 0; b < bytes.size(); ++b) {
        if (bytes[b])
            result.append(qsizetype(b));
    }
    return result;
}

} // namespace

class IniMemoryLayoutTest : public QObject
{
    Q_OBJECT

private:
    IniFile m_definition;

private slots:
    void initTestCase()
    {
        IniParser parser;
        m_definition = parser.parse(kFixture);
    }

    void reportMatchesGolden()
    {
        const QString expected = readText(QStringLiteral(VL_SOURCE_DIR "/golden/memory-layout/memory-layout.txt"));
        // Stops at an unreadable golden file, which would otherwise show up as a misleading
        // difference between texts.
        QVERIFY(!expected.isEmpty());
        QCOMPARE(memoryAddressReport(m_definition), expected);
    }

    void emptyDefinitionGivesTheLegendAlone()
    {
        QCOMPARE(memoryAddressReport(IniFile{}), QString("\n* Denotes Address Overlap\n& Denotes ControllerPriority\n"));
        // Without channels there is no channel block either, so the result holds no layout at all,
        // not one of size 0.
        QVERIFY(pageLayouts(IniFile{}, QString()).empty());
    }

    void percentInANameIsKeptAsWritten()
    {
        IniFile d;
        IniPage page;
        IniField field;
        // "%2" is a place marker to QString::arg. A report that passed the name through chained
        // arg calls could have it replaced by another column's value.
        field.Name = QStringLiteral("odd%2name");
        field.DataType = QStringLiteral("U08");
        page.Fields.push_back(field);
        d.Pages.insertOrAssign(0, page);
        QVERIFY(memoryAddressReport(d).contains(QStringLiteral("\todd%2name")));
    }

    // A definition built in code may hold a field that ends beyond the
    // 32-bit range; its end address is still right.
    void endAddressesInSixtyFourBits()
    {
        IniFile d;
        IniPage page;
        page.PageNumber = 1;
        IniField field;
        field.Name = QStringLiteral("last");
        field.DataType = QStringLiteral("U32");
        // This is 0x7FFFFFFF, the highest 32-bit signed value. A U32 takes four bytes, so its last
        // byte is at 0x7FFFFFFF + 3 = 0x80000002, which overflows if it is summed in qint32.
        field.Offset = 2147483647;
        page.Fields.push_back(field);
        field.Name = QStringLiteral("after");
        // The same offset again makes the two fields overlap, so the report must hold one line
        // without the overlap star and one with it.
        field.Offset = 2147483647;
        page.Fields.push_back(field);
        d.Pages.insertOrAssign(1, page);
        const QString report = memoryAddressReport(d);
        QVERIFY(report.contains(QStringLiteral("Start Address = 0x7FFFFFFF, \tEnd Address = 0x80000002\n")));
        QVERIFY(report.contains(QStringLiteral("End Address = 0x80000002 *\n")));

        const std::vector<PageLayout> layouts = pageLayouts(d, QString());
        QCOMPARE(layouts.size(), size_t(1));
        // The fields end past two thousand million bytes, yet the layout stops at its bound; the
        // row still keeps its full length of 4.
        QCOMPARE(layouts[0].Size, kMaxLayoutBytes);
        QCOMPARE(layouts[0].Rows[0].Length, 4);
    }

    void layoutsWithoutReferenceCheck()
    {
        const std::vector<PageLayout> layouts = pageLayouts(m_definition, QString());
        QList<qint32> numbers;
        for (const PageLayout &layout : layouts)
            numbers.append(layout.Number);
        // Page 0 is left out; pages by number; the channel block last.
        QCOMPARE(numbers, QList<qint32>({1, 2, 3, 4, -1}));

        const PageLayout &one = layouts[0];
        QCOMPARE(one.DeclaredSize, 16);
        QCOMPARE(one.Size, 16);
        // Row 0 owns bytes 0 to 7, and bytes 8, 14 and 15 are gaps. Rows 1, 2, 4 and 5 are missing
        // from the list because a byte has one owner, even where several rows lie on it.
        QCOMPARE(owners(one), QList<qint32>({0, 0, 0, 0, 0, 0, 0, 0, -1, 3, 6, 7, 8, 9, -1, -1}));
        // A bits field and a scalar on one byte conflict; two bits fields do not.
        QCOMPARE(trueBytes(one.Conflicts), QList<qsizetype>({1, 4, 9, 10}));
        QVERIFY(trueBytes(one.Waste).isEmpty());
        QCOMPARE(one.Rows[3].Bits, 2);
        QCOMPARE(one.Rows[4].Bits, 4);
        for (const PageLayoutRow &row : one.Rows)
            QVERIFY(!row.Unreferenced && row.FreeBytes == 0);

        QCOMPARE(layouts[1].DeclaredSize, 8);
        QCOMPARE(layouts[1].Size, 8);
        // A page without fields still gets a layout, so that the layouts' order can be matched to
        // the page numbers above.
        QCOMPARE(layouts[3].Size, 0);
        QVERIFY(layouts[3].Rows.empty());

        // Computed channels are left out of the channel block.
        const PageLayout &block = layouts[4];
        QCOMPARE(block.DeclaredSize, 6);
        QCOMPARE(block.Rows.size(), size_t(2));
        // Two channels of two bytes each start at 0 and 4, which leaves bytes 2 and 3 without an
        // owner inside the declared 6.
        QCOMPARE(owners(block), QList<qint32>({0, 0, -1, -1, 1, 1}));
    }

    void farOffsetsStayWithinTheLayoutBound()
    {
        const std::vector<PageLayout> layouts = pageLayouts(m_definition, QString());
        const PageLayout &three = layouts[2];
        QCOMPARE(three.Rows.size(), size_t(1));
        QCOMPARE(three.Rows[0].Offset, 2147483643);
        QCOMPARE(three.Size, kMaxLayoutBytes);
        // Owner has one entry for each byte of the layout, so the bound keeps an offset like this
        // one from asking for more than two thousand million entries.
        QCOMPARE(three.Owner.size(), size_t(kMaxLayoutBytes));
        QVERIFY(trueBytes(three.Conflicts).isEmpty());
    }

    void referenceCheck()
    {
        const std::vector<PageLayout> layouts = pageLayouts(m_definition, readText(kFixture));
        const PageLayout &one = layouts[0];
        QStringList unreferenced;
        for (const PageLayoutRow &row : one.Rows) {
            if (row.Unreferenced)
                unreferenced.append(row.Field->Name);
        }
        QCOMPARE(unreferenced,
                 QStringList({"inside", "scalarOnBits", "unusedByte", "aVeryLongConstantNameBeyondThePadding"}));
        // Bytes owned only by unreferenced rows are waste.
        QCOMPARE(trueBytes(one.Waste), QList<qsizetype>({12, 13}));
        QCOMPARE(one.Rows[8].FreeBytes, 1);
        QCOMPARE(one.Rows[9].FreeBytes, 1);
        QCOMPARE(one.Rows[2].FreeBytes, 0); // its byte belongs to a referenced row

        const PageLayout &block = layouts.back();
        QVERIFY(!block.Rows[0].Unreferenced); // rpm is used by the computed channel
        QVERIFY(block.Rows[1].Unreferenced);
        QCOMPARE(block.Rows[1].FreeBytes, 2);
    }

    void referenceCounts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("count");
        QTest::newRow("left of its own equals") << "alpha = scalar, U08" << "alpha" << 0;
        QTest::newRow("right of equals") << "x = alpha, alpha" << "alpha" << 2;
        QTest::newRow("line without equals") << "alpha beta" << "alpha" << 1;
        QTest::newRow("inside quotes") << "x = \"alpha\"" << "alpha" << 0;
        QTest::newRow("braces within quotes") << "x = \"a {alpha} b\"" << "alpha" << 1;
        QTest::newRow("quote resets the depth") << "x = \"{ \" alpha \"" << "alpha" << 1;
        QTest::newRow("comment") << "x = beta ; alpha" << "alpha" << 0;
        QTest::newRow("semicolon in quotes") << "x = \";\" alpha" << "alpha" << 1;
        QTest::newRow("equals last") << "alpha =" << "alpha" << 0;
        QTest::newRow("digits start nothing") << "x = 12alpha" << "alpha" << 1;
        // The escapes are the UTF-8 bytes of an accented letter. A hex escape runs on over hex
        // digits, and "t" isn't one, so the literal needs no split.
        QTest::newRow("non-ASCII letters") << QString::fromUtf8("x = \xc3\xa9t\xc3\xa9") << QString::fromUtf8("\xc3\xa9t\xc3\xa9")
                                           << 1;
        QTest::newRow("second equals is value") << "x = a = alpha" << "alpha" << 1;
    }
    void referenceCounts()
    {
        QFETCH(QString, text);
        QFETCH(QString, name);
        QFETCH(int, count);
        // The namespace is needed because the bare name would find this slot, which takes no
        // argument. A name that was not counted reads as 0 through value().
        QCOMPARE(vl::ini::referenceCounts(text).value(name), count);
    }
};

QTEST_GUILESS_MAIN(IniMemoryLayoutTest)
#include "tst_inimemorylayout.moc"
