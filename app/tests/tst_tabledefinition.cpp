// Every table and curve of a definition loads into its view offscreen
// without a QML warning, and online with the simulated ECU a value typed
// into the VE table, its undo and a rebin leave the ECU's pages equal to the
// tune's. VL_DEFINITION names the definition by an absolute path; without
// it the test's own fixture is used.

#include "QmlViewFixture.h"

#include "DefinitionUnderTest.h"

#include "editors/CurveEditorController.h"
#include "editors/TableEditorController.h"

#include "base/NumberText.h"

#include <QRegularExpression>

#include <cstdio>

// Drives the table and curve editors with a real definition, in tests that share only the
// definition path resolved by initTestCase. Each test builds its own QmlViewFixture, creates a
// project from that path, and loads editors by the ids listed in the parsed definition. Loading
// tests wait for rendered frames after each load, because QML warnings arise while the view takes
// in the new content. The edit test sends real key events and rebin calls, then polls until the
// simulated ECU's pages match the tune's, since edits reach the ECU some time after the tune has
// changed.
class TableDefinitionTest : public QObject
{
    Q_OBJECT

private:
    QString definition;

    // Returns false both when the project is refused and when the connection isn't up in time, so
    // callers can't tell the two apart. The project goes below the fixture's own home folder,
    // which keeps test runs from sharing project files.
    bool openProject(QmlViewFixture &fixture)
    {
        const QString folder = QDir(fixture.home.path()).filePath(QStringLiteral("projects"));
        QDir().mkpath(folder);
        AppController &app = fixture.services.app;
        if (!app.createProject(QStringLiteral("Definition"), folder, QString(), definition,
                               {{QStringLiteral("protocol"), QStringLiteral("Mock")}}))
            return false;
        // qWaitFor keeps processing events while it polls, so the connection can make progress; a
        // plain sleep on this thread would hold it up. It returns as soon as the status matches,
        // and 20 seconds is only the upper limit.
        return QTest::qWaitFor([&] { return app.connectionStatus() == QLatin1String("Connected"); }, 20000);
    }

    // sendEvent delivers synchronously, so the view's key handlers have run by the time this
    // returns. That is why veEditsReachTheEcu can compare the cell's text straight after a key,
    // without waiting.
    static void key(QQuickWindow *window, int key, const QString &text, Qt::KeyboardModifiers modifiers = {})
    {
        QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
        QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
        QCoreApplication::sendEvent(window, &press);
        QCoreApplication::sendEvent(window, &release);
    }

private slots:
    void initTestCase()
    {
        // By default Qt quits the application when its last visible window closes. Tests here open
        // windows of their own one after another, and the later ones still need a running
        // application.
        QGuiApplication::setQuitOnLastWindowClosed(false);
        // A non-empty refusal is the reason why no definition can be used. Failing in initTestCase
        // makes Qt Test skip the test functions, so none of them runs with an empty path.
        const auto [path, refusal] = chosenDefinition(QStringLiteral("tables-ecu.ini"));
        if (!refusal.isEmpty())
            QFAIL(qPrintable(refusal));
        definition = path;
    }

    void everyTableAndCurveLoadsIntoItsView()
    {
        QmlViewFixture fixture;
        QVERIFY(openProject(fixture));
        AppController &app = fixture.services.app;
        const vl::ini::IniFile &ini = *app.projectManager().definition;
        // Both views share one scene: tables take y 0 to 700 and curves 700 to 1200, which fills
        // the 900 x 1200 window without overlap. Either editor's load is therefore drawn while the
        // other view stays alive beside it.
        QQuickItem *root = fixture.show("Item {\n"
                                        "    TableEditorView { objectName: \"tables\"; width: 900; height: 700 }\n"
                                        "    CurveEditorView { objectName: \"curves\"; y: 700; width: 900; height: 500 }\n"
                                        "}",
                                        {900, 1200});
        QVERIFY2(root, qPrintable(fixture.warnings.join(QLatin1Char('\n'))));
        // Refused ids are collected instead of failing at the first one, so a single run names
        // every table and curve that doesn't load.
        QStringList refused;
        int tables = 0;
        for (qsizetype i = 0; i < ini.Tables.size(); ++i) {
            const QString id = ini.Tables.at(i).first;
            if (!app.tableEditor()->load(id)) {
                refused << id;
                continue;
            }
            ++tables;
            // Waiting for a frame per load makes the view bind and draw this table before the next
            // one replaces it. Without the wait, several loads could collapse into one frame and
            // hide a warning.
            QVERIFY(fixture.nextFrame());
        }
        int curves = 0;
        for (qsizetype i = 0; i < ini.Curves.size(); ++i) {
            const QString id = ini.Curves.at(i).first;
            if (!app.curveEditor()->load(id)) {
                refused << id;
                continue;
            }
            ++curves;
            QVERIFY(fixture.nextFrame());
        }
        // The counts show how much the definition really covered, as empty lists would leave both
        // loops without a single pass. The flush puts the line out now, ahead of the checks below.
        std::printf("tables: %d, curves: %d\n", tables, curves);
        std::fflush(stdout);
        QVERIFY2(refused.isEmpty(), qPrintable(QStringLiteral("not loaded: ") + refused.join(QStringLiteral(", "))));
        QVERIFY2(fixture.warnings.isEmpty(), qPrintable(fixture.warnings.join(QLatin1Char('\n'))));
    }

    // Every table and curve drawn at 1280x800 in Dark and Light into
    // <build>/test-artifacts/tables-all/, without a QML warning.
    void everyTableAndCurveDrawn()
    {
        QmlViewFixture fixture;
        QVERIFY(openDefinitionProject(fixture, definition, false));
        AppController &app = fixture.services.app;
        const vl::ini::IniFile &ini = *app.projectManager().definition;
        const QString folder =
            QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("test-artifacts/tables-all"));
        QDir().mkpath(folder);
        for (const char *theme : {"Dark", "Light"}) {
            fixture.services.theme.setThemeName(QString::fromLatin1(theme));
            for (const bool curves : {false, true}) {
                // The view is created anew for each pair of theme and editor kind, after the theme
                // name is set, so it starts out with the theme it is drawn in.
                QQuickItem *view = fixture.show(curves ? "CurveEditorView {}" : "TableEditorView {}", {1280, 800});
                QVERIFY2(view, qPrintable(fixture.warnings.join(QLatin1Char('\n'))));
                const qsizetype count = curves ? ini.Curves.size() : ini.Tables.size();
                for (qsizetype i = 0; i < count; ++i) {
                    const QString id = curves ? ini.Curves.at(i).first : ini.Tables.at(i).first;
                    // A refused id is passed over here because everyTableAndCurveLoadsIntoItsView
                    // already reports it; this test is about drawing.
                    if (!(curves ? app.curveEditor()->load(id) : app.tableEditor()->load(id)))
                        continue;
                    QVERIFY(fixture.nextFrame());
                    QVERIFY(fixture.nextFrame());
                    fixture.window->grabWindow().save(
                        QDir(folder).filePath(QStringLiteral("%1-%2.png").arg(id, QString::fromLatin1(theme))));
                    // Checked after each picture rather than once at the end, so the failure names
                    // the id that was on show when the warning turned up.
                    if (!fixture.warnings.isEmpty())
                        QFAIL(qPrintable(id + QStringLiteral(": ") + fixture.warnings.join(QLatin1Char('\n'))));
                }
            }
        }
    }

    // A typed VE cell, its undo and a rebin, each followed until the ECU's
    // pages equal the tune's.
    void veEditsReachTheEcu()
    {
        QmlViewFixture fixture;
        QVERIFY(openProject(fixture));
        AppController &app = fixture.services.app;
        const vl::ini::IniFile &ini = *app.projectManager().definition;
        QString ve;
        // Takes the first table, in definition order, whose id starts with "ve" in any case. The
        // loop ends at the first match because ve is then no longer empty.
        for (qsizetype i = 0; i < ini.Tables.size() && ve.isEmpty(); ++i) {
            if (ini.Tables.at(i).first.startsWith(QLatin1String("ve"), Qt::CaseInsensitive))
                ve = ini.Tables.at(i).first;
        }
        QVERIFY2(!ve.isEmpty(), "the definition has no VE table");
        EcuPages ecu;
        // Installed before the first edit, with the page images as they stand at this point, so
        // every later comparison covers all the edits made below.
        ecu.install(app.commsController(), app.projectManager().pageImages());
        TableEditorController *editor = app.tableEditor();
        QVERIFY(editor->load(ve));
        QQuickItem *view = fixture.show("TableEditorView {}", {900, 700});
        QVERIFY(view && fixture.nextFrame());
        // Both sides are read again on each call. QTRY_VERIFY_WITH_TIMEOUT evaluates this
        // repeatedly, and images captured once could never become equal.
        const auto ecuEqualsTune = [&] { return ecu.current() == app.projectManager().pageImages(); };

        editor->selectCell(2, 2, false);
        // The window passes key events to the item with active focus, so without this the typed
        // digit wouldn't reach the table view.
        view->forceActiveFocus();
        const QString before = editor->cellEditText(2, 2);
        // The typed value must differ from the current one, or the edit and its undo would prove
        // nothing: "7.0" gives 8, anything else gives 7. One digit also needs just one key press,
        // found as Key_0 + 7 = Key_7.
        const int typed = before.toDouble() == 7 ? 8 : 7;
        key(fixture.window.get(), Qt::Key_0 + typed, QString::number(typed));
        key(fixture.window.get(), Qt::Key_Return, QStringLiteral("\r"));
        // The cell shows the typed value with its own decimals ("7.0" in a
        // table of one decimal).
        const qsizetype point = before.indexOf(QLatin1Char('.'));
        // The decimals are counted from the old text: "45.0" has its point at index 2, so 4 - 2 -
        // 1 = 1 decimal and 7 is expected as "7.0". Without a point, "45" gives 0 decimals and
        // "7".
        QCOMPARE(editor->cellEditText(2, 2), vl::fixedText(typed, point < 0 ? 0 : int(before.size() - point - 1)));
        QTRY_VERIFY_WITH_TIMEOUT(ecuEqualsTune(), 10000);

        // Text 0x1a is the control character that goes with Ctrl+Z. A single undo has to bring
        // back the exact old text, so the typed value must count as one step.
        key(fixture.window.get(), Qt::Key_Z, QStringLiteral("\x1a"), Qt::ControlModifier);
        QCOMPARE(editor->cellEditText(2, 2), before);
        QTRY_VERIFY_WITH_TIMEOUT(ecuEqualsTune(), 10000);

        QVariantMap axes;
        // Called by name through the meta-object system, as QML would call it. A changed name or
        // signature thus fails here at run time, not when the test is built.
        QVERIFY(QMetaObject::invokeMethod(editor, "rebinData", Q_RETURN_ARG(QVariantMap, axes)));
        // Only the lengths of these lists matter, because spread replaces their values below.
        // Three breakpoints are the minimum, as the last rebin reads x[2].
        QVariantList x = axes.value(QStringLiteral("x")).toList();
        QVariantList y = axes.value(QStringLiteral("y")).toList();
        QVERIFY2(x.size() >= 3 && y.size() >= 3, "no axes of three breakpoints to rebin");
        // A fresh project's axes are all zero, which no rebin accepts: both
        // axes are spread evenly over their fields' ranges, so the values
        // are resampled onto new breakpoints.
        const vl::ini::IniTable *table = nullptr;
        for (qsizetype i = 0; i < ini.Tables.size() && !table; ++i) {
            if (ini.Tables.at(i).first == ve)
                table = &ini.Tables.at(i).second;
        }
        QVERIFY(table);
        // An axis whose upper limit is a tune value (a fresh tune holds 0
        // there) gets that value raised to its own maximum first.
        const auto widen = [&](const QString &field) {
            // A field that is unknown or has no expression for its maximum offers no tune value to
            // raise, so it is left alone.
            const vl::ini::IniField *known = app.projectManager().findField(field).field;
            if (!known || !known->MaxExpression)
                return;
            // Picks the identifiers out of the limit's expression: "rpmLimit * 2" yields rpmLimit,
            // while the number starts with no letter and is skipped. Words that turn out not to be
            // numeric tune fields are dropped by the check on limit.
            static const QRegularExpression word(QStringLiteral("[A-Za-z_]\\w*"));
            for (auto match = word.globalMatch(*known->MaxExpression); match.hasNext();) {
                const QString name = match.next().captured(0);
                const QVariantMap limit = app.tuneFieldInfo(name);
                if (!limit.isEmpty() && !limit.value(QStringLiteral("isString")).toBool())
                    app.setTuneFieldValue(name, limit.value(QStringLiteral("max")).toDouble());
            }
        };
        // Gives count values strictly between the limits: for 0 to 8000 and a count of 3, step is
        // 8000 / 4 = 2000 and the result 2000, 4000, 6000. Dividing by count + 1 keeps both ends
        // out, and the values rise as long as the maximum is above the minimum.
        const auto spread = [&](const QString &field, qsizetype count) {
            if (app.tuneFieldInfo(field).value(QStringLiteral("max")).toDouble() <= 0)
                widen(field);
            // Read only after widen, since raising the tune value can change this field's maximum.
            const QVariantMap info = app.tuneFieldInfo(field);
            const double low = info.value(QStringLiteral("min")).toDouble();
            const double high = info.value(QStringLiteral("max")).toDouble();
            const double step = (high - low) / double(count + 1);
            QVariantList out;
            for (qsizetype i = 0; i < count; ++i)
                out << low + step * double(i + 1);
            return out;
        };
        // With flipXy on, the editor's x axis carries the table's Y bins. Each axis must be spread
        // over the range of the field it really stands for, while its length stays that of the
        // displayed axis.
        const bool flipped = app.tableOrientation().value(QStringLiteral("flipXy")).toBool();
        x = spread(flipped ? table->YBinVariable : table->XBinVariable, x.size());
        y = spread(flipped ? table->XBinVariable : table->YBinVariable, y.size());
        QString applied;
        // rebin answers with a message, and an empty one means the axes were accepted.
        // invokeMethod's own result only says that the call took place.
        QVERIFY(QMetaObject::invokeMethod(editor, "rebin", Q_RETURN_ARG(QString, applied), Q_ARG(QVariantList, x),
                                          Q_ARG(QVariantList, y), Q_ARG(bool, false)));
        QCOMPARE(applied, QString());
        QTRY_VERIFY_WITH_TIMEOUT(ecuEqualsTune(), 10000);
        // Then the second X breakpoint moves a quarter of the way towards the
        // third and the values are resampled.
        x[1] = x[0].toDouble() + (x[2].toDouble() - x[0].toDouble()) / 4;
        QString message;
        // The new x[1] is measured from the first breakpoint: 2000, 4000, 6000 gives 2000 + 4000 /
        // 4 = 3000. It stays between its neighbours, so the axis still rises, but its spacing is
        // now uneven.
        QVERIFY(QMetaObject::invokeMethod(editor, "rebin", Q_RETURN_ARG(QString, message), Q_ARG(QVariantList, x),
                                          Q_ARG(QVariantList, y), Q_ARG(bool, true)));
        QCOMPARE(message, QString());
        QTRY_VERIFY_WITH_TIMEOUT(ecuEqualsTune(), 10000);
    }
};

// The Q_OBJECT class is declared in a .cpp file, so its moc output has to be included after it for
// the meta-object to be compiled in.
QTEST_MAIN(TableDefinitionTest)
#include "tst_tabledefinition.moc"
