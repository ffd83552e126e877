// One table stored in two units on the same bytes, through the program:
// an edit reaches the simulated ECU as typed, a reconnect finds nothing to
// settle, and a tune file whose two tables disagree is named on import and
// on open.

#include "AppFixture.h"

#include "comms/SimEcuConnection.h"

#include <QRegularExpression>

namespace {

constexpr double kLambdaScale = 0.006802721088435374;
constexpr int kTableOffset = 21952;
const QString kConnected = QStringLiteral("Connected");

// The application test definition with its table page grown to hold a
// target table given both in lambda and in AFR.
QByteArray sharedTableSections()
{
    return "\n[Constants]\npage = 2\n"
           "   lambdaTable = array, U08, 21952, [16x16], \"lambda\", 0.006802721088435374, 0, 0.6, 1.5, 2\n"
           "   afrTable    = array, U08, 21952, [16x16], \"afr\", 0.1, 0, 0, 25, 1\n";
}

bool createSharedTableProject(AppFixture &fixture, const QString &name)
{
    const QString path = fixture.projects.filePath(name + QStringLiteral("-ecu.ini"));
    QByteArray text = readFixture(QStringLiteral("app-ecu.ini"));
    text.replace("pageSize          = 32, 320", "pageSize          = 32, 22272");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text + sharedTableSections()) <= 0)
        return false;
    file.close();
    return fixture.app->createProject(name, fixture.projects.path(), QString(), path, AppFixture::mockConnection());
}

QByteArray simulatorPage(AppController &app, int pageNumber)
{
    QByteArray page;
    QMetaObject::invokeMethod(
        app.commsController(),
        [&] {
            if (vl::comms::SimEcuConnection *sim = app.commsController()->simulatedEcu())
                page = sim->pages.value(pageNumber);
        },
        Qt::BlockingQueuedConnection);
    return page;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray withConstant(QByteArray msq, const QString &name, const QString &content)
{
    const QRegularExpression element(QStringLiteral("<constant([^>]*)name=\"%1\"([^>]*)>[^<]*</constant>").arg(name));
    QString text = QString::fromUtf8(msq);
    text.replace(element, QStringLiteral("<constant\\1name=\"%1\"\\2>%3</constant>").arg(name, content));
    return text.toUtf8();
}

QString filled(double value)
{
    return QStringList(256, QString::number(value)).join(u' ');
}

} // namespace

class SharedTablesTest : public QObject
{
    Q_OBJECT

private slots:
    void editReachesEcuAndReconnectIsInSync()
    {
        AppFixture fixture;
        AppController &app = *fixture.app;
        QVERIFY(createSharedTableProject(fixture, QStringLiteral("Target")));
        QVERIFY(fixture.waitForStatus(kConnected));

        app.projectManager().setValue(QStringLiteral("lambdaTable"), 0, 0.85);
        QTRY_COMPARE_WITH_TIMEOUT(simulatorPage(app, 2).mid(kTableOffset, 1), QByteArray(1, char(125)),
                                  kSessionTimeoutMs);
        QCOMPARE(app.projectManager().value(QStringLiteral("afrTable"), 0), 12.5);

        app.setWorkOffline(true);
        QVERIFY(fixture.waitForStatus(QStringLiteral("Disconnected")));
        app.setWorkOffline(false);
        QVERIFY(fixture.waitForSettledSession());
        QVERIFY(!app.syncPending());
        QCOMPARE(app.connectionStatus(), kConnected);
    }

    // Both tables of one file disagree: the later one in the definition
    // decides the bytes, and the earlier one is named.
    void importOfDisagreeingTablesNamesTheLoser()
    {
        AppFixture fixture;
        AppController &app = *fixture.app;
        QVERIFY(createSharedTableProject(fixture, QStringLiteral("Import")));
        app.setWorkOffline(true);
        const QString exported = fixture.projects.filePath(QStringLiteral("base.msq"));
        QVERIFY(app.exportMsqFile(exported));
        QByteArray msq = withConstant(readAll(exported), QStringLiteral("lambdaTable"), filled(0.85));
        msq = withConstant(msq, QStringLiteral("afrTable"), filled(13));
        const QString path = fixture.projects.filePath(QStringLiteral("disagreeing.msq"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(msq);
        file.close();

        const QStringList fields = app.previewMsqImport(path).value(QStringLiteral("fields")).toStringList();
        QCOMPARE(fields, QStringList({"lambdaTable", "afrTable"}));
        QVERIFY(app.applyMsqImport(path, {QStringLiteral("afrTable"), QStringLiteral("lambdaTable")}, false));
        QCOMPARE(app.statusMessage(),
                 QStringLiteral("Imported 2 field(s); replaced by fields sharing their bytes: lambdaTable"));
        vl::project::ProjectManager &project = app.projectManager();
        QCOMPARE(project.value(QStringLiteral("afrTable"), 200), 13.0);
        QCOMPARE(project.value(QStringLiteral("lambdaTable"), 200), 130 * kLambdaScale);
        QCOMPARE(project.pageImages().value(2).at(kTableOffset + 200), char(130));
    }

    void openNamesFieldsMadeConsistent()
    {
        AppFixture fixture;
        AppController &app = *fixture.app;
        QVERIFY(createSharedTableProject(fixture, QStringLiteral("Reopen")));
        app.setWorkOffline(true);
        vl::project::ProjectManager &project = app.projectManager();
        // A tune document as an older program wrote it: the lambda edit
        // stored, the AFR table left stale over the same bytes.
        (*project.tune->fields.find(QStringLiteral("lambdaTable"))->arrayValues)[0] = 0.85;
        project.save();
        const QString path = project.projectPath;

        QVERIFY(app.openProject(path));
        QCOMPARE(app.statusMessage(),
                 QStringLiteral("Project loaded: Reopen; replaced by fields sharing their bytes: lambdaTable"));
        QCOMPARE(app.projectManager().value(QStringLiteral("lambdaTable"), 0), 0.0);
    }
};

QTEST_MAIN(SharedTablesTest)
#include "tst_sharedtables.moc"
