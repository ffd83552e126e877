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
        const Choices none = project.tune->chosen;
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
        const Choices stepped = project.tune->chosen;
        TableEditorController *tableUndo = step == QLatin1String("curve point") ? nullptr : &table;
        const auto undo = [&] { tableUndo ? tableUndo->undo() : curve.undo(); };
        const auto redo = [&] { tableUndo ? tableUndo->redo() : curve.redo(); };
        undo();
        QCOMPARE(project.pageImages().value(2), before);
        QCOMPARE(project.tune->chosen, none);
        redo();
        QCOMPARE(project.tune->chosen, stepped);
        undo();
        QCOMPARE(project.tune->chosen, none);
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
        QCOMPARE(project.tune->chosen, Choices());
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
        const Choices chosen = project.tune->chosen;
        QCOMPARE(chosen.value(QStringLiteral("veTable")).size(), 1);
        // The ECU takes the page and acknowledges it; no burn.
        project.holdEcuBytes(2, 0, project.pageImages().value(2));
        QVERIFY(project.holdsSentNotBurned());
        const Choices sent = project.tune->sentNotBurned;
        QCOMPARE(sent, chosen);
        QVERIFY(table.commitCellText(1, 1, ecu));
        QCOMPARE(project.tune->chosen, Choices());
        QVERIFY(!project.holdsSentNotBurned());
        table.undo();
        QCOMPARE(project.tune->chosen, chosen);
        QCOMPARE(Choices(project.tune->sentNotBurned), sent);
        QVERIFY(project.holdsSentNotBurned());
        table.redo();
        QCOMPARE(project.tune->chosen, Choices());
        QVERIFY(!project.holdsSentNotBurned());
        table.undo();
        QCOMPARE(project.tune->chosen, chosen);
        QCOMPARE(Choices(project.tune->sentNotBurned), sent);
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
        QCOMPARE(project.tune->chosen, word);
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
        QCOMPARE(project.tune->chosen, word);
        QVERIFY(table.commitCellText(high.first, high.second, QStringLiteral("51")));
        QCOMPARE(project.tune->chosen, Choices());
        table.undo();
        QCOMPARE(project.pageImages().value(1).mid(10, 2), QByteArray("\x32\x65"));
        QCOMPARE(project.tune->chosen, word);
        table.redo();
        QCOMPARE(project.tune->chosen, Choices());
        table.undo();
        table.undo();
        QCOMPARE(project.pageImages().value(1).mid(10, 2), QByteArray("\x64\x65"));
        QCOMPARE(project.tune->chosen, word);
    }
};

QTEST_MAIN(EditChoicesTest)
#include "tst_editchoices.moc"
