// The digest of a definition's page layout is kept in tune files, with the
// record of the ECU and the options values were stored under: the same
// layout gives the same digest in every version, and any change to where a
// field's bytes lie gives another.

#include "project/PageBytesCarry.h"

#include "ini/IniParser.h"

#include <QTest>

using namespace vl;

class PageLayoutTest : public QObject
{
    Q_OBJECT

private slots:
    void theDigestIsTheOneStoredFilesHold_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QString>("digest");
        // Bits within a byte and a word, scalars, arrays, single precision.
        QTest::newRow("held bytes") << "held-bytes.ini" << "7a20c98897916ffe59d77e5f5e462308";
        // PC variables beside stored fields.
        QTest::newRow("pc variables") << "pc-variable-defaults.ini" << "4bd53f4d6c6369ea47f67b07623baed5";
        // Tables of two dimensions over several pages.
        QTest::newRow("tables") << "compare-menus.ini" << "c68b8a72ac82905988ca5b0ee33ec01d";
    }

    void theDigestIsTheOneStoredFilesHold()
    {
        QFETCH(QString, fixture);
        QFETCH(QString, digest);
        ini::IniParser parser;
        const ini::IniFile definition = parser.parse(QStringLiteral(VL_FIXTURE_DIR "/") + fixture);
        QCOMPARE(project::pageLayoutFingerprint(definition), digest);
    }

    void aMovedFieldChangesTheDigest()
    {
        ini::IniParser parser;
        ini::IniFile definition = parser.parse(QStringLiteral(VL_FIXTURE_DIR "/held-bytes.ini"));
        const QString before = project::pageLayoutFingerprint(definition);
        definition.Pages.begin()->second.Fields.back().BitEnd += 1;
        QVERIFY(project::pageLayoutFingerprint(definition) != before);
        definition.Pages.begin()->second.Fields.front().Offset += 1;
        QVERIFY(project::pageLayoutFingerprint(definition) != before);
    }
};

QTEST_GUILESS_MAIN(PageLayoutTest)
#include "tst_pagelayout.moc"
