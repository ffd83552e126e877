// The user's key bindings: which combinations are accepted, how they are
// normalised and stored with the project, and the text of a captured key.

#include "AppFixture.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// The tests compare these texts in full, so a reworded message has to be changed here too. The
// F2-F35 range concerns keys pressed without Ctrl, Alt or Meta: F1 alone is refused, Alt+F1 is
// accepted.
const QString kUseModifier = QStringLiteral("Use Ctrl, Alt or an F-key (F2-F35); plain keys edit tables.");
const QString kNotValid = QStringLiteral("Not a valid shortcut.");

} // namespace

// QtTest runs each private slot as a test, and a slot ending in _data supplies the rows of its
// namesake. Every test builds its own AppFixture, so no binding carries over. setMenuShortcut
// answers with an empty string on success and with the text for the user on refusal.
class MenuShortcutsTest : public QObject
{
    Q_OBJECT

private slots:
    void setMenuShortcut_data();
    void setMenuShortcut();
    void bindingsAreStoredSortedAndCompact();
    void aCombinationBelongsToOneEntry();
    void removingAnUnboundKeyStillSaves();
    void withoutAProjectNothingIsBound();
    void unreadableStoredValueReadsEmpty();
    void keySequenceText_data();
    void keySequenceText();
};

void MenuShortcutsTest::setMenuShortcut_data()
{
    QTest::addColumn<QString>("sequence");
    QTest::addColumn<QString>("result");
    QTest::addColumn<QString>("stored"); // the binding afterwards; empty: none

    QTest::newRow("F2") << "F2" << "" << "F2";
    // Shift does not count as the modifier a letter needs, yet it may accompany an F-key:
    // Shift+F12 passes here, while Shift+K is refused below.
    QTest::newRow("Shift+F12") << "Shift+F12" << "" << "Shift+F12";
    QTest::newRow("F35") << "F35" << "" << "F35";
    QTest::newRow("Alt+F1") << "Alt+F1" << "" << "Alt+F1";
    QTest::newRow("Meta+K") << "Meta+K" << "" << "Meta+K";
    QTest::newRow("Ctrl+Shift+S") << "Ctrl+Shift+S" << "" << "Ctrl+Shift+S";
    QTest::newRow("lower case is normalised") << "ctrl+shift+f5" << "" << "Ctrl+Shift+F5";
    QTest::newRow("plain letter") << "K" << kUseModifier << "";
    QTest::newRow("Shift with a letter") << "Shift+K" << kUseModifier << "";
    QTest::newRow("F1 alone") << "F1" << kUseModifier << "";
    QTest::newRow("reserved") << "Ctrl+S" << "Ctrl+S is already used by Velmora." << "";
    // The reserved check sees the normalised form, so lower case does not get past it and the
    // message still spells Ctrl+S.
    QTest::newRow("reserved in lower case") << "ctrl+s" << "Ctrl+S is already used by Velmora." << "";
    QTest::newRow("reserved Ctrl+A") << "Ctrl+A" << "Ctrl+A is already used by Velmora." << "";
    QTest::newRow("two chords") << "Ctrl+K, Ctrl+S" << kNotValid << "";
    QTest::newRow("no key") << "Ctrl+Nothing" << kNotValid << "";
    QTest::newRow("modifier only") << "Ctrl+" << kNotValid << "";
}

void MenuShortcutsTest::setMenuShortcut()
{
    QFETCH(QString, sequence);
    QFETCH(QString, result);
    QFETCH(QString, stored);
    AppFixture fixture;
    QVERIFY(fixture.createProject(QStringLiteral("Keys")));
    // The spy starts after the project is created, so signals sent during creation are not
    // counted.
    QSignalSpy menus(fixture.app.get(), &AppController::menusChanged);

    QCOMPARE(fixture.app->setMenuShortcut(QStringLiteral("cmd:save-project"), sequence), result);

    // An accepted binding announces itself exactly once; a refused one must stay silent and, as
    // the map below shows, leave nothing bound.
    QCOMPARE(menus.size(), result.isEmpty() ? 1 : 0);
    const QVariantMap expected =
        stored.isEmpty() ? QVariantMap{} : QVariantMap{{QStringLiteral("cmd:save-project"), stored}};
    QCOMPARE(fixture.app->menuShortcuts(), expected);
}

void MenuShortcutsTest::bindingsAreStoredSortedAndCompact()
{
    AppFixture fixture;
    QVERIFY(fixture.createProject(QStringLiteral("Keys")));
    AppController &app = *fixture.app;
    // The entries are bound in the order nav, cmd, plugin, but the stored JSON lists them as cmd,
    // nav, plugin. The text is compared whole, so key order and the absence of spaces both matter.
    QCOMPARE(app.setMenuShortcut(QStringLiteral("nav:veTable1Tbl"), QStringLiteral("Alt+V")), QString());
    QCOMPARE(app.setMenuShortcut(QStringLiteral("cmd:console"), QStringLiteral("F4")), QString());
    QCOMPARE(app.setMenuShortcut(QStringLiteral("plugin:dyno"), QStringLiteral("Ctrl+D")), QString());

    QCOMPARE(app.projectManager().setting(QStringLiteral("menuShortcuts")),
             QStringLiteral(R"({"cmd:console":"F4","nav:veTable1Tbl":"Alt+V","plugin:dyno":"Ctrl+D"})"));

    // An empty sequence removes the entry's binding and counts as success; the other two stay as
    // they were.
    QCOMPARE(app.setMenuShortcut(QStringLiteral("cmd:console"), QString()), QString());
    QCOMPARE(app.projectManager().setting(QStringLiteral("menuShortcuts")),
             QStringLiteral(R"({"nav:veTable1Tbl":"Alt+V","plugin:dyno":"Ctrl+D"})"));

    // The bindings travel with the project.
    const QString path = app.projectManager().projectPath;
    // The path was copied before this call because the project is needed again after closing. In
    // between, the map must read empty.
    app.closeProject();
    QCOMPARE(app.menuShortcuts(), QVariantMap());
    QVERIFY(app.openProject(path));
    QCOMPARE(app.menuShortcuts().value(QStringLiteral("plugin:dyno")).toString(), QStringLiteral("Ctrl+D"));
}

void MenuShortcutsTest::aCombinationBelongsToOneEntry()
{
    AppFixture fixture;
    QVERIFY(fixture.createProject(QStringLiteral("Keys")));
    AppController &app = *fixture.app;
    QCOMPARE(app.setMenuShortcut(QStringLiteral("cmd:save-project"), QStringLiteral("Ctrl+Shift+S")), QString());
    QSignalSpy menus(&app, &AppController::menusChanged);

    // The lower-case spelling collides with the stored Ctrl+Shift+S because the comparison uses
    // the normalised form, which the message quotes as well.
    QCOMPARE(app.setMenuShortcut(QStringLiteral("nav:veTable1Tbl"), QStringLiteral("ctrl+shift+s")),
             QStringLiteral("Ctrl+Shift+S is already bound to another menu entry."));
    QCOMPARE(menus.size(), 0);
    // Binding an entry again to the combination it already has is no conflict. The next call moves
    // it to Alt+S, which frees Ctrl+Shift+S for the nav entry; in another order the last call
    // would be refused.
    QCOMPARE(app.setMenuShortcut(QStringLiteral("cmd:save-project"), QStringLiteral("Ctrl+Shift+S")), QString());
    QCOMPARE(app.setMenuShortcut(QStringLiteral("cmd:save-project"), QStringLiteral("Alt+S")), QString());
    QCOMPARE(app.setMenuShortcut(QStringLiteral("nav:veTable1Tbl"), QStringLiteral("Ctrl+Shift+S")), QString());
    QCOMPARE(app.menuShortcuts(), (QVariantMap{{QStringLiteral("cmd:save-project"), QStringLiteral("Alt+S")},
                                               {QStringLiteral("nav:veTable1Tbl"), QStringLiteral("Ctrl+Shift+S")}}));
}

void MenuShortcutsTest::removingAnUnboundKeyStillSaves()
{
    AppFixture fixture;
    QVERIFY(fixture.createProject(QStringLiteral("Keys")));
    QSignalSpy menus(fixture.app.get(), &AppController::menusChanged);

    QCOMPARE(fixture.app->setMenuShortcut(QStringLiteral("cmd:notes"), QString()), QString());

    // Although nothing was bound, the removal succeeds, signals once and writes an empty JSON
    // object to the setting.
    QCOMPARE(menus.size(), 1);
    QCOMPARE(fixture.app->projectManager().setting(QStringLiteral("menuShortcuts")), QStringLiteral("{}"));
}

void MenuShortcutsTest::withoutAProjectNothingIsBound()
{
    AppFixture fixture;
    QSignalSpy menus(fixture.app.get(), &AppController::menusChanged);
    // Both a binding and a removal are refused without a project, so the check for a project
    // applies to the empty sequence too.
    for (const QString &sequence : {QStringLiteral("Ctrl+K"), QString()})
        QCOMPARE(fixture.app->setMenuShortcut(QStringLiteral("cmd:notes"), sequence),
                 QStringLiteral("Open a project first; shortcuts are saved with the project."));
    QCOMPARE(menus.size(), 0);
    QCOMPARE(fixture.app->menuShortcuts(), QVariantMap());
}

void MenuShortcutsTest::unreadableStoredValueReadsEmpty()
{
    AppFixture fixture;
    QVERIFY(fixture.createProject(QStringLiteral("Keys")));
    AppController &app = *fixture.app;
    // The first text is broken JSON; the second is valid JSON but an array, not an object. Both
    // read as no bindings.
    for (const QString &stored : {QStringLiteral("{not json"), QStringLiteral(R"(["Ctrl+K"])")}) {
        app.projectManager().setSetting(QStringLiteral("menuShortcuts"), stored);
        QCOMPARE(app.menuShortcuts(), QVariantMap());
    }
    // An unreadable value does not block later bindings: the next one replaces it with a proper
    // object.
    QCOMPARE(app.setMenuShortcut(QStringLiteral("cmd:notes"), QStringLiteral("Ctrl+K")), QString());
    QCOMPARE(app.projectManager().setting(QStringLiteral("menuShortcuts")), QStringLiteral(R"({"cmd:notes":"Ctrl+K"})"));
}

void MenuShortcutsTest::keySequenceText_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("text");

    QTest::newRow("no key") << 0 << int(Qt::ControlModifier) << "";
    QTest::newRow("Shift alone") << int(Qt::Key_Shift) << int(Qt::ShiftModifier) << "";
    QTest::newRow("Control alone") << int(Qt::Key_Control) << int(Qt::ControlModifier) << "";
    QTest::newRow("Meta alone") << int(Qt::Key_Meta) << int(Qt::MetaModifier) << "";
    QTest::newRow("Alt alone") << int(Qt::Key_Alt) << int(Qt::AltModifier) << "";
    // The keypad flag is dropped, so keypad 5 and main 5 give the same text, with or without Ctrl.
    QTest::newRow("keypad 5") << int(Qt::Key_5) << int(Qt::KeypadModifier) << "5";
    QTest::newRow("Ctrl and keypad 5") << int(Qt::Key_5) << int(Qt::ControlModifier | Qt::KeypadModifier) << "Ctrl+5";
    QTest::newRow("main 5") << int(Qt::Key_5) << 0 << "5";
    QTest::newRow("Ctrl+Shift+F5") << int(Qt::Key_F5) << int(Qt::ControlModifier | Qt::ShiftModifier)
                                   << "Ctrl+Shift+F5";
    QTest::newRow("plain letter") << int(Qt::Key_K) << 0 << "K";
}

void MenuShortcutsTest::keySequenceText()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, text);
    // No project is created here: turning a key into text does not depend on one.
    AppFixture fixture;
    QCOMPARE(fixture.app->keySequenceText(key, modifiers), text);
}

QTEST_MAIN(MenuShortcutsTest)
#include "tst_menushortcuts.moc"
