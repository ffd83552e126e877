// The tables and curves of a definition in the order its menus show them:
// what a sentence names an element several of them show by.

#include "ini/MenuOrder.h"

#include "IniFixtures.h"

#include <QTest>

using namespace vl::ini;

namespace {

// Tables first, second and third, curves warm and crank; dialogs that show
// them as panels, two of which hold each other.
const QByteArray kObjects = R"(
[TableEditor]
   table = firstTbl, firstMap, "First", 1
   table = secondTbl, secondMap, "Second", 1
   table = thirdTbl, thirdMap, "Third", 1
[CurveEditor]
   curve = warm, "Warm"
   curve = crank, "Crank"
[UserDefined]
   dialog = outer, "Outer"
      panel = inner
      panel = secondTbl
   dialog = inner, "Inner"
      panel = outer
      panel = crank
   dialog = empty, "Empty"
)";

} // namespace

// Each row adds its own menus to the same tables, curves and dialogs, and compares the resulting
// order as a list of ids. As every expected list names all five elements, a row also shows that
// none is lost or repeated.
class MenuOrderTest : public QObject
{
    Q_OBJECT

private slots:
    void shownOrder_data()
    {
        QTest::addColumn<QByteArray>("menus");
        QTest::addColumn<QStringList>("order");
        // Without menu entries, tables come before curves, each kind in the order it was declared.
        QTest::newRow("no menu: the definition's order")
            << QByteArray() << QStringList{"T firstTbl", "T secondTbl", "T thirdTbl", "C warm", "C crank"};
        QTest::newRow("entries in order, the rest after")
            << QByteArray("menu = \"A\"\n subMenu = warm, \"W\"\n subMenu = thirdTbl, \"3\"\n")
            << QStringList{"C warm", "T thirdTbl", "T firstTbl", "T secondTbl", "C crank"};
        // The map name leads to the same table as its own id. The second entry finds it already
        // listed and adds nothing.
        QTest::newRow("a table by its 3D name, once")
            << QByteArray("menu = \"A\"\n subMenu = thirdMap, \"3D\"\n subMenu = thirdTbl, \"3\"\n")
            << QStringList{"T thirdTbl", "T firstTbl", "T secondTbl", "C warm", "C crank"};
        QTest::newRow("menus in order, separators skipped")
            << QByteArray("menu = \"A\"\n subMenu = std_separator\n subMenu = crank, \"C\"\n"
                          "menu = \"B\"\n subMenu = secondTbl, \"2\"\n")
            << QStringList{"C crank", "T secondTbl", "T firstTbl", "T thirdTbl", "C warm"};
        QTest::newRow("a group's entries in their place")
            << QByteArray("menu = \"A\"\n groupMenu = \"G\"\n groupChildMenu = thirdTbl, \"3\"\n"
                          " subMenu = warm, \"W\"\n")
            << QStringList{"T thirdTbl", "C warm", "T firstTbl", "T secondTbl", "C crank"};
        // "outer" opens "inner" first, whose panel "outer" is already being visited and is
        // skipped; "crank" follows, then "secondTbl" back in "outer". Without remembering visited
        // dialogs, the two would follow each other endlessly.
        QTest::newRow("panels followed in order, nested ones first, each dialog once")
            << QByteArray("menu = \"A\"\n subMenu = outer, \"O\"\n subMenu = inner, \"I\"\n")
            << QStringList{"C crank", "T secondTbl", "T firstTbl", "T thirdTbl", "C warm"};
        // A dialog without panels and a target that kObjects does not declare add nothing, so the
        // definition's order remains.
        QTest::newRow("entries of nothing shown")
            << QByteArray("menu = \"A\"\n subMenu = empty, \"E\"\n subMenu = std_realtime, \"R\"\n")
            << QStringList{"T firstTbl", "T secondTbl", "T thirdTbl", "C warm", "C crank"};
    }
    void shownOrder()
    {
        QFETCH(QByteArray, menus);
        QFETCH(QStringList, order);
        const QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // The section header is added even when the row has no menus, so that row tests an empty
        // section.
        const IniFile definition = parseText(dir, kObjects + "[Menu]\n" + menus);
        QStringList shown;
        // The letter in front tells the kinds apart, so a curve listed as a table would fail even
        // with the right id.
        for (const ShownTarget &target : tablesAndCurvesByMenus(definition))
            shown.append((target.kind == ShownTarget::Kind::Table ? QStringLiteral("T ") : QStringLiteral("C ")) + target.id);
        QCOMPARE(shown, order);
    }
};

QTEST_GUILESS_MAIN(MenuOrderTest)
#include "tst_menuorder.moc"
