#include "ini/IniParser.h"
#include "ini/IniScalarIndex.h"

#include <QTest>

using namespace vl::ini;

class IniScalarIndexTest : public QObject
{
    Q_OBJECT

private slots:
    void scalars()
    {
        IniParser parser;
        const IniFile d = parser.parse(QStringLiteral(VL_FIXTURE_DIR "/scalar-index.ini"));
        // Shaped scalars, bits, arrays and strings are not indexed; the first
        // page that defines a name wins.
        QCOMPARE(d.Scalars.keys(), QStringList({"reqFuel", "untitled", "twice", "sameDialog", "pageOne"}));

        const IniScalar &reqFuel = *d.Scalars.find("reqFuel");
        QCOMPARE(reqFuel.Title, QString("Required Fuel"));
        QCOMPARE(reqFuel.Page, 2);
        QCOMPARE(reqFuel.Offset, 0);
        QCOMPARE(reqFuel.DataType, QString("U16"));
        QCOMPARE(reqFuel.Units, QString("ms"));
        QCOMPARE(reqFuel.Scale, 0.1);
        QCOMPARE(reqFuel.Max, 25.5);
        QCOMPARE(reqFuel.Digits, 1);

        QCOMPARE(d.Scalars.find("untitled")->Title, QString("untitled"));
        QCOMPARE(d.Scalars.find("untitled")->Translate, -40.0);
        QCOMPARE(d.Scalars.find("untitled")->Min, -40.0);
        // An empty label in the first dialog sends the search on to the next.
        QCOMPARE(d.Scalars.find("twice")->Title, QString("Second label"));
        // Within a dialog only the first item counts.
        QCOMPARE(d.Scalars.find("sameDialog")->Title, QString("First in dialog"));
        QCOMPARE(d.Scalars.find("pageOne")->Page, 1);
    }

    void withoutDialogsTitlesAreNames()
    {
        IniFile d;
        IniPage page;
        page.PageNumber = 3;
        IniField field;
        field.Name = QStringLiteral("alone");
        page.Fields.push_back(field);
        d.Pages.insertOrAssign(3, page);
        buildScalarIndex(d);
        QCOMPARE(d.Scalars.find("alone")->Title, QString("alone"));
        QCOMPARE(d.Scalars.find("alone")->Page, 3);
    }
};

QTEST_GUILESS_MAIN(IniScalarIndexTest)
#include "tst_iniscalarindex.moc"
