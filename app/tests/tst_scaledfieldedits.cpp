// Edits, online with the simulated ECU, of a lambda table and limit whose
// scale reads the stoichiometric ratio, over the bytes of an AFR table: a
// new ratio keeps their bytes, a typed cell sends that cell's byte only,
// an edit waits while the scale gives no number, and a number past a limit
// is kept as the limit holds it and said so where the user typed it.

#include "AppFixture.h"
#include "EditorTestSupport.h"

#include "editors/TableEditorController.h"
#include "tune/MsqReader.h"

#include <cmath>

namespace {

constexpr int kPage = 2;
constexpr int kRatio = 300;
constexpr int kTable = 304;

const QByteArray kLambdaFields = QByteArrayLiteral(
    "\n[Constants]\npage = 2\n"
    "   stoich         = scalar, U08, 300, \":1\", 0.1, 0, 0, 25.5, 1\n"
    "   ego_min_lambda = scalar, U08, 301, \"Lambda\", {0.1 / stoich}, 0, {7 / stoich}, {25 / stoich}, 3\n"
    "   afrTable       = array, U08, 304, [2x2], \"AFR\", 0.1, 0, 7, 25.5, 1\n"
    "   lambdaTable    = array, U08, 304, [2x2], \"Lambda\", { 0.1 / stoich }, 0, 0, 2, 3\n"
    "   lambdaX        = array, U08, 308, [2], \"rpm\", 100, 0, 0, 25500, 0\n"
    "   lambdaY        = array, U08, 310, [2], \"kPa\", 1, 0, 0, 255, 0\n"
    "\n[TableEditor]\n"
    "   table = lambdaTbl, lambdaMap, \"Lambda Table\", 2\n"
    "   xBins = lambdaX, rpm\n"
    "   yBins = lambdaY, map\n"
    "   zBins = lambdaTable\n"
    "   table = afrTbl, afrMap, \"AFR Table\", 2\n"
    "   xBins = lambdaX, rpm\n"
    "   yBins = lambdaY, map\n"
    "   zBins = afrTable\n"
    "\n[UserDefined]\n"
    "   dialog = engine, \"Engine Constants\"\n"
    "      field = \"Stoichiometric ratio\", stoich\n"
    "      field = \"Correct above\", ego_min_lambda\n");

struct LambdaProject {
    EcuPageMirror ecu;
    AppFixture fixture;
    TableEditorController *editor = nullptr;

    AppController &app() { return *fixture.app; }
    vl::project::ProjectManager &project() { return fixture.app->projectManager(); }
    QByteArray tunePage() { return project().pageImages().value(kPage); }

    bool open()
    {
        if (!fixture.createProjectWithSections(QStringLiteral("Lambda"), kLambdaFields)
            || !fixture.waitForStatus(QStringLiteral("Connected")))
            return false;
        ecu.install(app().commsController(), kPage, tunePage());
        editor = app().tableEditor();
        return true;
    }
    // Ratio 14.7, AFR cells of bytes 100, 110, 120 and 130.
    bool fill()
    {
        if (!app().setTuneFieldValue(QStringLiteral("stoich"), 14.7))
            return false;
        project().beginEditGroup();
        for (int i = 0; i < 4; ++i)
            project().setValue(QStringLiteral("afrTable"), i, 10 + i);
        project().endEditGroup();
        return ecuHoldsTune();
    }
    bool ecuHoldsTune()
    {
        return QTest::qWaitFor([&] { return ecu.current() == tunePage(); }, kSessionTimeoutMs);
    }
    // The offsets of the page whose bytes differ between two images.
    static QList<int> differing(const QByteArray &a, const QByteArray &b)
    {
        QList<int> offsets;
        for (int i = 0; i < std::min(a.size(), b.size()); ++i)
            if (a[i] != b[i])
                offsets << i;
        return offsets;
    }
};

} // namespace

class ScaledFieldEditsTest : public QObject
{
    Q_OBJECT

private slots:
    // The ratio 14.7 -> 14.0 through the dialog sends its own byte; then one
    // lambda cell typed in the editor sends that cell's byte: the AFR cells
    // keep theirs.
    void ratioAndOneCellSendTheirBytesOnly()
    {
        LambdaProject lambda;
        QVERIFY(lambda.open());
        QVERIFY(lambda.fill());
        const QByteArray start = lambda.ecu.current();

        QVERIFY(lambda.app().setTuneFieldValue(QStringLiteral("stoich"), 14.0));
        QVERIFY(lambda.ecuHoldsTune());
        QCOMPARE(LambdaProject::differing(start, lambda.ecu.current()), QList<int>{kRatio});
        for (int i = 0; i < 4; ++i)
            QVERIFY(std::fabs(lambda.project().value(QStringLiteral("lambdaTable"), i) - (100 + 10 * i) * (0.1 / 14.0))
                    < 1e-12);

        QVERIFY(lambda.editor->load(QStringLiteral("lambdaTbl")));
        const QByteArray beforeCell = lambda.ecu.current();
        QVERIFY(lambda.editor->commitCellText(1, 1, QStringLiteral("0.95")));
        QVERIFY(lambda.ecuHoldsTune());
        const QList<int> changed = LambdaProject::differing(beforeCell, lambda.ecu.current());
        QCOMPARE(changed.size(), 1);
        QVERIFY(changed.front() >= kTable && changed.front() < kTable + 4);
        QCOMPARE(int(quint8(lambda.ecu.current().at(changed.front()))), 133); // 0.95 / (0.1 / 14.0)
        const std::vector<double> afr = lambda.project().arrayValues(QStringLiteral("afrTable"));
        for (int i = 0; i < 4; ++i)
            QCOMPARE(afr[std::size_t(i)], (kTable + i == changed.front() ? 133 : 100 + 10 * i) * 0.1);
    }

    // A new project's ratio is 0: the lambda fields wait for it, in the
    // editor and in the dialog, and nothing reaches the ECU.
    void editsWaitForTheRatio()
    {
        LambdaProject lambda;
        QVERIFY(lambda.open());
        QVERIFY(lambda.ecuHoldsTune());
        const QByteArray start = lambda.ecu.current();

        QVERIFY(lambda.editor->load(QStringLiteral("lambdaTbl")));
        QVERIFY(!lambda.editor->commitCellText(1, 1, QStringLiteral("1.0")));
        QCOMPARE(lambda.app().statusMessage(),
                 QStringLiteral("Lambda Table (lambdaTable) waits for Stoichiometric ratio (stoich): its scale gives "
                                "no number while stoich is 0."));
        QVERIFY(!lambda.editor->canUndo());

        QVERIFY(!lambda.app().setTuneFieldValue(QStringLiteral("ego_min_lambda"), 0.8));
        QCOMPARE(lambda.app().statusMessage(),
                 QStringLiteral("Correct above (ego_min_lambda) waits for Stoichiometric ratio (stoich): its scale "
                                "gives no number while stoich is 0."));
        // An import of a file without the ratio skips the field and says why.
        vl::tune::MsqDocument document;
        vl::tune::MsqConstant limit;
        limit.name = QStringLiteral("ego_min_lambda");
        limit.numericValue = 0.8;
        limit.isNumeric = true;
        document.fields.insertOrAssign(limit.name, limit);
        lambda.app().importMsqDocument(document, {limit.name}, false, QString(), nullptr);
        QCOMPARE(lambda.app().statusMessage(),
                 QStringLiteral("Imported 0 field(s); skipped 1: Correct above. Correct above (ego_min_lambda) waits "
                                "for Stoichiometric ratio (stoich): its scale gives no number while stoich is 0."));

        QCOMPARE(lambda.tunePage(), start);
        QVERIFY(!lambda.project().isBurnPending());
    }

    // What an import's count leaves out is told: a number of the file its
    // storage held under the file's own ratio, and a field whose bytes a
    // field sharing them wrote first (counted once, named by its title).
    void anImportTellsWhatItsCountLeavesOut_data()
    {
        QTest::addColumn<double>("fileRatio"); // 0: the file holds none
        QTest::addColumn<QList<double>>("afr"); // empty: the file holds none
        QTest::addColumn<QList<double>>("lambda");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("restored"); // the same file as a restore point
        QTest::newRow("a lambda past its storage under the file's ratio")
            << 13.0 << QList<double>{} << QList<double>{2.5, 1, 1, 1}
            // The bound that held it is the file's, as its own ratio reads it.
            << "Imported 1 field(s). Lambda Table, row 1 from the top, column 1 at lambdaX 0 rpm, lambdaY 0 kPa: 2.5 "
               "is above its storage maximum 1.96153846, which follows the file's Stoichiometric ratio 13.0; "
               "1.734693878 kept."
            // The file's ratio is restored with it.
            << "Tune restored (2 field(s) changed). Lambda Table, row 1 from the top, column 1 at lambdaX 0 rpm, "
               "lambdaY 0 kPa: 2.5 is above its storage maximum 1.96153846; 1.96153846 kept.";
        QList<double> same;
        for (int i = 0; i < 4; ++i)
            same.append((110 + 10 * i) * 0.1 / 14.7);
        QTest::newRow("two fields over the same bytes")
            << 0.0 << QList<double>{11, 12, 13, 14} << same
            << "Imported 1 field(s); 1 more already held what the file gives, written with fields sharing their "
               "bytes: Lambda Table"
            << "Tune restored (1 field(s) changed); 1 more already held what the file gives, written with fields "
               "sharing their bytes: Lambda Table";
    }

    // The file of a document holding only its constants, on the table's page.
    static QByteArray msqText(const vl::tune::MsqDocument &document)
    {
        QByteArray text = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
                          "<msq xmlns=\"http://www.msefi.com/:msq\">\n"
                          "<versionInfo fileFormat=\"5.0\" nPages=\"1\" />\n"
                          "<page number=\"" + QByteArray::number(kPage) + "\">\n";
        for (const auto &[name, constant] : document.fields) {
            text += "<constant name=\"" + name.toLatin1() + "\"";
            if (constant.isArray) {
                text += " cols=\"1\" rows=\"" + QByteArray::number(constant.arrayValues->size()) + "\">";
                for (const double value : *constant.arrayValues)
                    text += " " + QByteArray::number(value, 'g', 17);
            } else {
                text += ">" + QByteArray::number(constant.numericValue, 'g', 17);
            }
            text += "</constant>\n";
        }
        return text + "</page>\n</msq>\n";
    }

    void anImportTellsWhatItsCountLeavesOut()
    {
        QFETCH(double, fileRatio);
        QFETCH(QList<double>, afr);
        QFETCH(QList<double>, lambda);
        QFETCH(QString, status);
        QFETCH(QString, restored);
        vl::tune::MsqDocument document;
        QStringList names;
        const auto add = [&](const QString &name, const QList<double> &values, double number) {
            vl::tune::MsqConstant constant;
            constant.name = name;
            if (values.isEmpty()) {
                constant.numericValue = number;
                constant.isNumeric = true;
            } else {
                constant.isArray = true;
                constant.arrayValues = values;
            }
            document.fields.insertOrAssign(name, constant);
        };
        if (fileRatio > 0)
            add(QStringLiteral("stoich"), {}, fileRatio);
        if (!afr.isEmpty()) {
            add(QStringLiteral("afrTable"), afr, 0);
            names.append(QStringLiteral("afrTable"));
        }
        add(QStringLiteral("lambdaTable"), lambda, 0);
        names.append(QStringLiteral("lambdaTable"));
        {
            LambdaProject project;
            QVERIFY(project.open());
            QVERIFY(project.fill());
            project.app().importMsqDocument(document, names, false, QString(), nullptr);
            QCOMPARE(project.app().statusMessage(), status);
        }
        // A restore of the same file tells what the import tells.
        LambdaProject project;
        QVERIFY(project.open());
        QVERIFY(project.fill());
        const QString point = project.fixture.projects.filePath(QStringLiteral("point.msq"));
        QFile file(point);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.write(msqText(document)) > 0);
        file.close();
        QVERIFY(project.app().restoreFromPoint(point));
        QCOMPARE(project.app().statusMessage(), restored);
    }

    // A number past a limit is kept as the limit holds it, and the status
    // text names the field, the limit and the value kept.
    void limitsAreToldWhereTheUserTyped()
    {
        LambdaProject lambda;
        QVERIFY(lambda.open());
        QVERIFY(lambda.fill());

        QVERIFY(lambda.editor->load(QStringLiteral("afrTbl")));
        lambda.editor->selectAll();
        lambda.editor->setSelectedValue(0.89);
        QCOMPARE(lambda.app().statusMessage(), QStringLiteral("AFR Table: 0.89 is below its minimum 7.0; 7.0 kept in 4 cells."));
        for (const double value : lambda.project().arrayValues(QStringLiteral("afrTable")))
            QCOMPARE(value, 7.0);

        lambda.editor->selectCell(1, 1, false);
        QVERIFY(lambda.editor->commitCellText(1, 1, QStringLiteral("80")));
        QCOMPARE(lambda.app().statusMessage(),
                 QStringLiteral("AFR Table, row 1 from the top, column 1 at lambdaX 0 rpm, lambdaY 0 kPa: 80 is above "
                                "its maximum 25.5; 25.5 kept."));

        QVERIFY(lambda.app().setTuneFieldValue(QStringLiteral("ego_min_lambda"), 5));
        QCOMPARE(lambda.app().statusMessage(),
                 QStringLiteral("Correct above: 5 is above its maximum 1.701, which follows Stoichiometric ratio; "
                                "1.701 kept."));
        QCOMPARE(lambda.project().value(QStringLiteral("ego_min_lambda"), 0), 250 * (0.1 / 14.7));
    }

    // A lambda typed into the lambda table puts the AFR table, over the same
    // bytes, below its own minimum: the status text says so where the user
    // typed it, with the AFR the bytes now read; the bytes are the lambda's.
    void otherViewOutsideItsLimitsIsToldWhereTheUserTyped()
    {
        LambdaProject lambda;
        QVERIFY(lambda.open());
        QVERIFY(lambda.fill());
        QVERIFY(lambda.editor->load(QStringLiteral("lambdaTbl")));
        lambda.editor->selectCell(1, 1, false);
        QVERIFY(lambda.editor->commitCellText(1, 1, QStringLiteral("0.3")));
        QCOMPARE(lambda.app().statusMessage(),
                 QStringLiteral("Lambda Table shares its bytes with AFR Table, which now reads 4.4, below its minimum 7.0."));
        QCOMPARE(lambda.tunePage().at(kTable), char(44));
        // A lambda the AFR table can read leaves nothing to tell.
        lambda.app().setStatusMessage(QString());
        QVERIFY(lambda.editor->commitCellText(1, 2, QStringLiteral("1.0")));
        QVERIFY(!lambda.app().statusMessage().contains(QLatin1String("shares its bytes")));
    }
};

QTEST_MAIN(ScaledFieldEditsTest)
#include "tst_scaledfieldedits.moc"
