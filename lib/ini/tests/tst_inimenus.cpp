/*
 * Checks how menus are read from a definition and how their entries then give dialogs a title, a
 * path and a place. The fixture is parsed once into m_definition; the first tests pick entries out
 * of it by index, so they depend on the order of the entries in that file. The table-driven tests
 * after them look a target up in the same menus, or join given values into an entry with
 * parseMenuItem without any file. The menus are shared by all the tests, so the one that needs
 * extra dialogs adds them to its own copy.
 */
#include "ini/DialogTitle.h"
#include "ini/IniParser.h"

#include "IniFixtures.h"

#include <QTest>

using namespace vl::ini;

namespace {

QStringList labels(const std::vector<IniMenuItem> &items)
{
    // Takes the labels of one level; the entries inside a group have to be listed from its
    // SubItems.
    QStringList result;
    for (const IniMenuItem &item : items)
        result.append(item.Label);
    return result;
}

} // namespace

class IniMenusTest : public QObject
{
    Q_OBJECT

private:
    IniFile m_definition;

private slots:
    void initTestCase()
    {
        IniParser parser;
        m_definition = parser.parse(fixture("menus.ini"));
    }

    void menusInFileOrder()
    {
        QStringList names;
        for (const IniMenu &menu : m_definition.Menus)
            names.append(menu.Name);
        // Menu names keep their ampersand here, though a menu path drops it. The nameless menu
        // without entries keeps its place, which is why the tests below find "Groups" at index 2
        // and "Changes" at 3.
        QCOMPARE(names, QStringList({"&Settings", "", "Groups", "Changes"}));
        QVERIFY(m_definition.Menus[1].Items.empty());
    }

    void entries()
    {
        const std::vector<IniMenuItem> &items = m_definition.Menus[0].Items;
        // A failed QCOMPARE leaves the slot, so the indexes up to 8 below are used only when nine
        // entries are there.
        QCOMPARE(items.size(), size_t(9));

        QCOMPARE(items[0].Action, QString("fuelSettings")); // macro expanded
        QCOMPARE(items[0].Label, QString("Fuel &Settings"));
        QCOMPARE(items[0].Type, QString("Dialog"));
        // Page 0 is a number given in the entry; an entry without one has -1, so 0 can't be used
        // to mean "none".
        QCOMPARE(items[0].PageNumber, 0);
        QCOMPARE(items[0].Condition, QString("enableFuel"));
        QCOMPARE(items[0].VisibilityCondition, QString("showFuel"));
        // An entry outside the groups has identifier 0, and the groups count from 1.
        QCOMPARE(items[0].GroupId, qint64(0));

        // A separator is kept as an entry with a target and label of its own, so lookups by target
        // have to pass over it; the tables below check that they do.
        QCOMPARE(items[1].Type, QString("Separator"));
        QCOMPARE(items[1].Label, QString("-"));
        QCOMPARE(items[1].Action, QString("std_separator"));
        QCOMPARE(items[1].Condition, QString("sepCondition"));

        // A lone quoted label is target and label, quotes kept in the target.
        QCOMPARE(items[2].Action, QString("\"Only a label\""));
        QCOMPARE(items[2].Label, QString("\"Only a label\""));

        QCOMPARE(items[3].Action, QString("joined"));
        QCOMPARE(items[3].Label, QString("Joined Label"));
        QCOMPARE(items[3].Condition, QString("joinedCondition"));
        QCOMPARE(items[3].PageNumber, -1);

        QCOMPARE(items[4].PageNumber, 7);
        QCOMPARE(items[5].PageNumber, -1);
        QCOMPARE(items[6].PageNumber, -1);

        // Values without a brace between the label and the conditions are skipped.
        QCOMPARE(items[7].PageNumber, 2);
        QCOMPARE(items[7].Condition, QString("first"));
        QCOMPARE(items[7].VisibilityCondition, QString("second"));

        // The first ";" ends the value even inside quotes.
        QCOMPARE(items[8].Label, QString("A"));
        // The cut takes the rest of the line with it, so a condition written after the label is
        // lost too.
        QVERIFY(items[8].Condition.isEmpty());
    }

    void groups()
    {
        const std::vector<IniMenuItem> &items = m_definition.Menus[2].Items;
        // "After group" stands between the two groups on the same level: an entry can end a group,
        // and a later group of the same label doesn't join the earlier one.
        QCOMPARE(labels(items), QStringList({"Sensors", "After group", "Sensors", "Reopened"}));
        const IniMenuItem &first = items[0];
        QCOMPARE(first.Type, QString("Menu"));
        // A group opens nothing, so its target is empty. A lookup for an empty target must
        // therefore not match it.
        QVERIFY(first.Action.isEmpty());
        QVERIFY(first.Condition.isEmpty());
        QCOMPARE(first.GroupId, qint64(1));
        QCOMPARE(labels(first.SubItems), QStringList({"Child Renamed"}));
        QCOMPARE(first.SubItems[0].Action, QString("\"quotedTarget\""));

        // A second group of the same label gets its own identifier and the later children.
        const IniMenuItem &second = items[2];
        QCOMPARE(second.GroupId, qint64(2));
        QCOMPARE(labels(second.SubItems), QStringList({"Child Two"}));
        QCOMPARE(second.SubItems[0].PageNumber, 1);
        QCOMPARE(second.SubItems[0].Condition, QString("childCondition"));
        QVERIFY(second.SubItems[0].SubItems.empty());
    }

    void changesReachEverythingBefore()
    {
        // "Shared" went from both menus, "Doomed" with its child.
        for (const IniMenu &menu : m_definition.Menus) {
            // Looks at the top level of each menu, where a removed group would still show its own
            // label.
            for (const IniMenuItem &item : menu.Items) {
                QVERIFY(item.Label != QLatin1StringView("Shared"));
                QVERIFY(item.Label != QLatin1StringView("Doomed"));
            }
        }
        const std::vector<IniMenuItem> &items = m_definition.Menus[3].Items;
        QCOMPARE(labels(items), QStringList({"New Label", "Retarget", "Relabelled"}));
        // The entry has a new label but its old target, and the lookups below still find it by
        // "renameMe".
        QCOMPARE(items[0].Action, QString("renameMe"));
        QCOMPARE(items[1].Action, QString("newTarget"));
        QCOMPARE(items[2].Action, QString("otherTarget"));
    }

    // The text a dialog without a title is headed by.
    void menuTextOfATarget_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("text");
        QTest::newRow("mnemonic goes") << "fuelSettings" << "Fuel Settings";
        QTest::newRow("entry of a group") << "childTwo" << "Child Two";
        QTest::newRow("changed label") << "renameMe" << "New Label";
        // The separator's target does exist in the menus, with the label "-". A lookup that
        // compared targets alone would give that dash as a dialog's title.
        QTest::newRow("separator is no text") << "std_separator" << "";
        QTest::newRow("no entry") << "nowhere" << "";
        // Groups have an empty target as well, so without a check this row would give "Sensors".
        QTest::newRow("empty target") << "" << "";
    }
    void menuTextOfATarget()
    {
        QFETCH(QString, target);
        QFETCH(QString, text);
        QCOMPARE(menuTextOf(m_definition.Menus, target), text);
    }

    void menuPathOfATarget_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("path");
        QTest::newRow("entry of a menu") << "fuelSettings" << "Settings \u203a Fuel Settings";
        // The group's label stands between the menu and the entry, and the ampersands are gone
        // from the parts.
        QTest::newRow("entry of a group") << "childTwo" << "Groups \u203a Sensors \u203a Child Two";
        QTest::newRow("changed label") << "renameMe" << "Changes \u203a New Label";
        QTest::newRow("separator is no entry") << "std_separator" << "";
        QTest::newRow("no entry") << "nowhere" << "";
        QTest::newRow("empty target") << "" << "";
    }
    void menuPathOfATarget()
    {
        QFETCH(QString, target);
        QFETCH(QString, path);
        QCOMPARE(menuPathOf(m_definition.Menus, target), path);
    }

    // An item no entry opens is reached through the dialog that shows it.
    void menuPlaceOfAnItem_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("place");
        QTest::newRow("opened by an entry") << "fuelSettings" << "Settings \u203a Fuel Settings";
        QTest::newRow("panel of a dialog an entry opens") << "innerPanel" << "Settings \u203a Fuel Settings";
        // Found in two steps up: veTbl is shown by innerPanel, that by fuelSettings, and
        // fuelSettings has a menu entry, whose path is the answer.
        QTest::newRow("panel of a panel") << "veTbl" << "Settings \u203a Fuel Settings";
        QTest::newRow("panel of a dialog no entry opens") << "orphanTbl" << "";
        // loopTbl is shown by loopA, loopA by loopB, and loopB by loopA again. The search has to
        // notice a dialog it has already been through, or it would not end.
        QTest::newRow("dialogs showing each other") << "loopTbl" << "";
    }
    void menuPlaceOfAnItem()
    {
        QFETCH(QString, target);
        QFETCH(QString, place);
        // The slot runs once for each row of the table, so the dialogs go into a copy and the
        // other tests see the parsed definition unchanged.
        IniFile definition = m_definition;
        // Adds a dialog that shows the given panels. The map's key and the dialog's Name are set
        // to the same text, so it can be found by either.
        const auto holding = [&](const QString &name, const QStringList &panels) {
            IniDialog dialog;
            dialog.Name = name;
            for (const QString &panel : panels) {
                IniDialogItem item;
                item.Type = QStringLiteral("Panel");
                item.Action = panel;
                dialog.Items.push_back(item);
            }
            definition.Dialogs.insertOrAssign(name, dialog);
        };
        holding(QStringLiteral("fuelSettings"), {QStringLiteral("innerPanel")});
        holding(QStringLiteral("innerPanel"), {QStringLiteral("veTbl")});
        holding(QStringLiteral("unlisted"), {QStringLiteral("orphanTbl")});
        holding(QStringLiteral("loopA"), {QStringLiteral("loopB"), QStringLiteral("loopTbl")});
        holding(QStringLiteral("loopB"), {QStringLiteral("loopA")});
        QCOMPARE(menuPlaceOf(definition, target), place);
    }

    // Own title, else the menu entry's text, else the name.
    void dialogTitles_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("title");
        QTest::newRow("own title") << "fuelSettings" << "Fuel" << "Fuel";
        QTest::newRow("menu entry") << "fuelSettings" << "" << "Fuel Settings";
        // A title of spaces counts as missing; otherwise the dialog would have a heading that
        // looks empty.
        QTest::newRow("blank title is none") << "fuelSettings" << "  " << "Fuel Settings";
        QTest::newRow("entry of a group") << "childTwo" << "" << "Child Two";
        QTest::newRow("no entry: the name") << "nowhere" << "" << "nowhere";
    }
    void dialogTitles()
    {
        QFETCH(QString, name);
        QFETCH(QString, label);
        IniDialog dialog;
        dialog.Name = name;
        dialog.Label = label;
        // QTEST fetches the expected value itself from the column named here, so the name must
        // match the one in dialogTitles_data.
        QTEST(dialogTitle(m_definition, dialog), "title");
    }

    void mnemonics_data()
    {
        QTest::addColumn<QString>("written");
        QTest::addColumn<QString>("shown");
        QTest::newRow("mnemonic before a letter") << "&Tuning" << "Tuning";
        // The pair stands for one real ampersand. Simply removing the sign wherever it occurs
        // would lose it and leave "Limits  launch".
        QTest::newRow("doubled is one ampersand") << "Limits && launch" << "Limits & launch";
        QTest::newRow("trailing ampersand") << "Edit&" << "Edit";
    }
    void mnemonics()
    {
        QFETCH(QString, written);
        QFETCH(QString, shown);
        QCOMPARE(withoutMnemonics(written), shown);
    }

    void parseMenuItemForms_data()
    {
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("page");
        QTest::newRow("target only") << QStringList{"dlg"} << "dlg" << "dlg" << -1;
        // A quote at the start makes the value a bare label only when it stands alone. Here a
        // second value follows, so the first stays the target with its quotes, and the label loses
        // its spaces and quotes.
        QTest::newRow("leading quote is the usual form") << QStringList{"\"q\"x", " \"L\" "} << "\"q\"x" << "L" << -1;
        QTest::newRow("page with plus sign") << QStringList{"d", "L", " +3 "} << "d" << "L" << 3;
        // This is a list with one empty string in it, not an empty list: the entry comes out
        // blank, with no page.
        QTest::newRow("empty values") << QStringList{""} << "" << "" << -1;
    }
    void parseMenuItemForms()
    {
        QFETCH(QStringList, values);
        QFETCH(QString, action);
        QFETCH(QString, label);
        QFETCH(int, page);
        const IniMenuItem item = parseMenuItem(values);
        QCOMPARE(item.Action, action);
        QCOMPARE(item.Label, label);
        QCOMPARE(item.PageNumber, page);
    }
};

QTEST_GUILESS_MAIN(IniMenusTest)
#include "tst_inimenus.moc"
