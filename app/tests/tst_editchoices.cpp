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

using Choices = QMap<QString, QSet<qint32>>;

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
        QTest::newRow("read from the ECU") << true;
        QTest::newRow("never read") << false;
    }

    void anUndoGivesBackTheRecord()
    {
        QFETCH(bool, read);
        QTemporaryDir dir;
        vl::project::ProjectManager project;
        QVERIFY(openProject(project, dir.path(), read));
        TableEditorController table(&project, nullptr, nullptr);
        QVERIFY(table.load(QStringLiteral("veTbl")));
        const Choices none = project.tune->chosen;
        QCOMPARE(none, Choices());

        // A typed cell, its undo and its redo.
        QVERIFY(table.commitCellText(1, 1, QStringLiteral("99")));
        const Choices typed = project.tune->chosen;
        QCOMPARE(typed.value(QStringLiteral("veTable")).size(), 1);
        table.undo();
        QCOMPARE(project.tune->chosen, none);
        table.redo();
        QCOMPARE(project.tune->chosen, typed);
        table.undo();
        QCOMPARE(project.tune->chosen, none);

        // A smoothed selection: the cells it changed are chosen, and none
        // once it is undone.
        table.selectCell(2, 2, false);
        table.selectCell(4, 4, true);
        const QByteArray before = project.pageImages().value(2);
        table.smoothSelected();
        QVERIFY(project.pageImages().value(2) != before);
        QVERIFY(!project.tune->chosen.value(QStringLiteral("veTable")).isEmpty());
        table.undo();
        QCOMPARE(project.pageImages().value(2), before);
        QCOMPARE(project.tune->chosen, none);

        // A curve point and its undo.
        CurveEditorController curve(&project, nullptr);
        QVERIFY(curve.load(QStringLiteral("loadCurve")));
        QVERIFY(curve.setYValue(3, 77));
        QCOMPARE(project.tune->chosen.value(QStringLiteral("veLoadBins")), QSet<qint32>{3});
        curve.undo();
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
};

QTEST_MAIN(EditChoicesTest)
#include "tst_editchoices.moc"
