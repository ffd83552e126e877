// What the table and curve editors leave chosen in the project's record:
// an edit chooses the cells it leaves other than the ECU's bytes, and its
// undo (a typed cell, a smoothed selection, a curve point) gives back the
// record as it was with the bytes, on a project read from the ECU and on
// one that never was.

#include "editors/CurveEditorController.h"
#include "editors/TableEditorController.h"

#include "project/ProjectManager.h"

#include <QTemporaryDir>
#include <QTest>

using Choices = QHash<QString, QSet<qint32>>;

namespace {

const QString kDefinition = QStringLiteral(VL_FIXTURE_DIR "/tables-ecu.ini");

// A project on the table fixture whose VE cells hold a slope (so a
// smoothed selection changes them): read from an ECU that holds them when
// `read`, else as a tune file holds them.
bool openProject(vl::project::ProjectManager &project, const QString &folder, bool read)
{
    project.createProject(QStringLiteral("Choices"), kDefinition, folder, {});
    if (!project.definition || !project.tune)
        return false;
    vl::tune::PageImages pages = project.pageImages();
    QByteArray &page = pages[2];
    for (int i = 0; i < 256; ++i)
        page[i] = char(20 + (i % 16) * 3 + (i / 16) * 5 + (i % 3) * 7);
    for (int i = 0; i < 16; ++i) {
        page[256 + i] = char(10 + i * 10);
        page[272 + i] = char(10 + i * 6);
    }
    const vl::tune::Tune decoded = project.codec.decodePages(pages, *project.definition);
    if (read) {
        project.takeEcuTune(decoded);
    } else {
        // The same numbers, as a tune file holds them.
        for (const auto &[name, value] : decoded.fields)
            project.tune->fields.insertOrAssign(name, value);
    }
    project.notifyTuneChanged();
    return (project.ecuRecord() != nullptr) == read && project.tune->chosen.isEmpty();
}

} // namespace

class EditChoicesTest : public QObject
{
    Q_OBJECT

private slots:
    void anUndoGivesBackTheRecord_data()
    {
        QTest::addColumn<bool>("read");
        QTest::addColumn<QString>("step");
        for (const bool read : {true, false}) {
            const char *project = read ? "read from the ECU" : "never read";
            for (const char *step : {"typed cell", "smoothed selection", "curve point"})
                QTest::addRow("%s, %s", step, project) << read << QString::fromLatin1(step);
        }
    }

    void anUndoGivesBackTheRecord()
    {
        QFETCH(bool, read);
        QFETCH(QString, step);
        QTemporaryDir dir;
        vl::project::ProjectManager project;
        QVERIFY(openProject(project, dir.path(), read));
        TableEditorController table(&project, nullptr, nullptr);
        QVERIFY(table.load(QStringLiteral("veTbl")));
        CurveEditorController curve(&project, nullptr);
        QVERIFY(curve.load(QStringLiteral("loadCurve")));
        const Choices none = project.tune->chosen.table();
        QCOMPARE(none, Choices());
        const QByteArray before = project.pageImages().value(2);

        if (step == QLatin1String("typed cell")) {
            QVERIFY(table.commitCellText(1, 1, QStringLiteral("99")));
            QCOMPARE(project.tune->chosen.value(QStringLiteral("veTable")).size(), 1);
        } else if (step == QLatin1String("smoothed selection")) {
            table.selectCell(2, 2, false);
            table.selectCell(4, 4, true);
            table.smoothSelected();
            QVERIFY(!project.tune->chosen.value(QStringLiteral("veTable")).isEmpty());
        } else {
            QVERIFY(curve.setYValue(3, 77));
            QCOMPARE(project.tune->chosen.value(QStringLiteral("veLoadBins")), QSet<qint32>{3});
        }
        QVERIFY(project.pageImages().value(2) != before);
        const Choices stepped = project.tune->chosen.table();
        TableEditorController *tableUndo = step == QLatin1String("curve point") ? nullptr : &table;
        const auto undo = [&] { tableUndo ? tableUndo->undo() : curve.undo(); };
        const auto redo = [&] { tableUndo ? tableUndo->redo() : curve.redo(); };
        undo();
        QCOMPARE(project.pageImages().value(2), before);
        QCOMPARE(project.tune->chosen.table(), none);
        redo();
        QCOMPARE(project.tune->chosen.table(), stepped);
        undo();
        QCOMPARE(project.tune->chosen.table(), none);
    }

    // A cell typed back to the ECU's number ends its choice; one typed to
    // another number than the ECU's is chosen.
    void aCellGivenBackIsNoChoice()
    {
        QTemporaryDir dir;
        vl::project::ProjectManager project;
        QVERIFY(openProject(project, dir.path(), true));
        TableEditorController table(&project, nullptr, nullptr);
        QVERIFY(table.load(QStringLiteral("veTbl")));
        const QString ecu = table.displayText(1, 1);
        QVERIFY(table.commitCellText(1, 1, QStringLiteral("99")));
        QVERIFY(!project.tune->chosen.isEmpty());
        QVERIFY(table.commitCellText(1, 1, ecu));
        QCOMPARE(project.tune->chosen.table(), Choices());
    }

    // A cell the ECU took into its working memory and has not burned, typed
    // back to the ECU's number (no choice then), comes back with its mark
    // on an Undo: the ECU still holds the chosen number unburned, so a read
    // keeps the choice and the next burn writes it. A Redo ends both again.
    void anUndoOfAGiveBackKeepsTheSentMark_data()
    {
        QTest::addColumn<bool>("read");
        QTest::addRow("read from the ECU") << true;
        QTest::addRow("never read") << false;
    }

    void anUndoOfAGiveBackKeepsTheSentMark()
    {
        QFETCH(bool, read);
        QTemporaryDir dir;
        vl::project::ProjectManager project;
        QVERIFY(openProject(project, dir.path(), read));
        TableEditorController table(&project, nullptr, nullptr);
        QVERIFY(table.load(QStringLiteral("veTbl")));
        const QString ecu = table.displayText(1, 1);
        QVERIFY(table.commitCellText(1, 1, QStringLiteral("99")));
        const Choices chosen = project.tune->chosen.table();
        QCOMPARE(chosen.value(QStringLiteral("veTable")).size(), 1);
        // The ECU takes the page and acknowledges it; no burn.
        project.holdEcuBytes(2, 0, project.pageImages().value(2));
        QVERIFY(project.holdsSentNotBurned());
        const Choices sent = project.tune->chosen.sentTable();
        QCOMPARE(sent, chosen);
        QVERIFY(table.commitCellText(1, 1, ecu));
        QCOMPARE(project.tune->chosen.table(), Choices());
        QVERIFY(!project.holdsSentNotBurned());
        table.undo();
        QCOMPARE(project.tune->chosen.table(), chosen);
        QCOMPARE(Choices(project.tune->chosen.sentTable()), sent);
        QVERIFY(project.holdsSentNotBurned());
        table.redo();
        QCOMPARE(project.tune->chosen.table(), Choices());
        QVERIFY(!project.holdsSentNotBurned());
        table.undo();
        QCOMPARE(project.tune->chosen.table(), chosen);
        QCOMPARE(Choices(project.tune->chosen.sentTable()), sent);
    }

    // An element the ECU took into its working memory and has not burned
    // keeps its mark through a step that leaves it chosen: the step did not
    // reach the ECU, whose working memory may still hold what was sent. A
    // read that finds the ECU holding the project's number again then keeps
    // the choice, typed away and back to the sent number, as one write or
    // in a group of writes.
    void aStepThatKeepsAChoiceKeepsItsSentMark_data()
    {
        QTest::addColumn<bool>("read");
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("group");
        for (const bool read : {true, false}) {
            const char *project = read ? "read from the ECU" : "never read";
            QTest::addRow("table cell, %s", project) << read << QStringLiteral("veTable") << 17 << false;
            QTest::addRow("table cell in a group, %s", project) << read << QStringLiteral("veTable") << 17 << true;
            QTest::addRow("scalar, %s", project) << read << QStringLiteral("rpmLimit") << 0 << false;
            QTest::addRow("scalar in a group, %s", project) << read << QStringLiteral("rpmLimit") << 0 << true;
        }
    }

    void aStepThatKeepsAChoiceKeepsItsSentMark()
    {
        QFETCH(bool, read);
        QFETCH(QString, field);
        QFETCH(int, index);
        QFETCH(bool, group);
        QTemporaryDir dir;
        vl::project::ProjectManager project;
        QVERIFY(openProject(project, dir.path(), read));
        const int page = project.findField(field).page;
        const auto set = [&](double number) {
            if (group)
                project.beginEditGroup();
            project.setValue(field, index, number);
            if (group)
                project.endEditGroup();
        };
        const Choices one{{field, {index}}};
        set(99);
        QCOMPARE(project.tune->chosen.table(), one);
        // The ECU takes the page and acknowledges it; no burn.
        project.holdEcuBytes(page, 0, project.pageImages().value(page));
        const QByteArray sent = project.pageImages().value(page);
        QCOMPARE(Choices(project.tune->chosen.sentTable()), one);
        set(120);
        QCOMPARE(project.tune->chosen.table(), one);
        QCOMPARE(Choices(project.tune->chosen.sentTable()), one);
        set(99);
        QCOMPARE(project.tune->chosen.table(), one);
        QCOMPARE(Choices(project.tune->chosen.sentTable()), one);
        // A read finds the ECU's working memory holding the sent number: its
        // flash may not, and the choice stays for the burn.
        project.holdPageBytes({{page, sent}});
        QCOMPARE(project.tune->chosen.table(), one);
        QCOMPARE(Choices(project.tune->chosen.sentTable()), one);
        // Only an acknowledged burn ends it.
        project.ecuBurned();
        QCOMPARE(Choices(project.tune->chosen.sentTable()), Choices());
    }

    // A word over two of the table's cells, chosen and then given back cell
    // by cell in the table editor, is no choice any more; the undo of the
    // second cell gives the word its choice back with the bytes, and a redo
    // ends it again.
    void aWordGivenBackCellByCellIsNoChoice()
    {
        QTemporaryDir dir;
        vl::project::ProjectManager project;
        project.createProject(QStringLiteral("Words"), QStringLiteral(VL_SOURCE_DIR "/lib/project/tests/fixtures/word-aliases.ini"), dir.path(),
                              {});
        QVERIFY(project.definition && project.tune);
        // The ECU's table bytes 48 … 59.
        vl::tune::PageImages pages = project.pageImages();
        for (int i = 8; i < 20; ++i)
            pages[1][i] = char(40 + i);
        project.takeEcuTune(project.codec.decodePages(pages, *project.definition));
        project.notifyTuneChanged();
        QVERIFY(project.ecuRecord());
        project.setValue(QStringLiteral("veWords"), 1, 100 + 256 * 101);
        const Choices word{{QStringLiteral("veWords"), {1}}};
        QCOMPARE(project.tune->chosen.table(), word);
        TableEditorController table(&project, nullptr, nullptr);
        QVERIFY(table.load(QStringLiteral("veTable1Tbl")));
        // The cells under the word, wherever the editor shows them.
        const auto cellShowing = [&](const QString &text) -> std::pair<int, int> {
            for (int row = 0; row < 8; ++row) {
                for (int col = 0; col < 8; ++col) {
                    if (table.displayText(row, col) == text)
                        return {row, col};
                }
            }
            return {-1, -1};
        };
        const auto low = cellShowing(QStringLiteral("100"));
        const auto high = cellShowing(QStringLiteral("101"));
        QVERIFY(low.first >= 0 && high.first >= 0);
        QVERIFY(table.commitCellText(low.first, low.second, QStringLiteral("50")));
        QCOMPARE(project.tune->chosen.table(), word);
        QVERIFY(table.commitCellText(high.first, high.second, QStringLiteral("51")));
        QCOMPARE(project.tune->chosen.table(), Choices());
        table.undo();
        QCOMPARE(project.pageImages().value(1).mid(10, 2), QByteArray("\x32\x65"));
        QCOMPARE(project.tune->chosen.table(), word);
        table.redo();
        QCOMPARE(project.tune->chosen.table(), Choices());
        table.undo();
        table.undo();
        QCOMPARE(project.pageImages().value(1).mid(10, 2), QByteArray("\x64\x65"));
        QCOMPARE(project.tune->chosen.table(), word);
    }
};

QTEST_MAIN(EditChoicesTest)
#include "tst_editchoices.moc"
