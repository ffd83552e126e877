// A single-precision element given −0 through the edit commands keeps the
// bytes of −0 (0x80000000) in the saved tune, and the next command reads it
// as −0; +0 given over it stores +0 again.

#include "AgentRunner.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>

namespace {

QString definition()
{
    return agentFixture("agent-f32.ini");
}

// The bytes the saved tune holds for page 1 from `offset` on.
QByteArray savedBytes(const QString &project, int offset, int size)
{
    QFile file(QFileInfo(project).dir().filePath("Agent.vltune"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QJsonObject pages = QJsonDocument::fromJson(file.readAll()).object().value("pages").toObject();
    return QByteArray::fromBase64(pages.value("1").toString().toLatin1()).mid(offset, size);
}

} // namespace

class AgentSignedZeroTest : public QObject
{
    Q_OBJECT

private slots:
    void aZeroIsStoredWithItsSign_data()
    {
        QTest::addColumn<QList<QStringList>>("edits"); // each an edit command's own arguments
        QTest::addColumn<int>("offset");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("get");          // the command that reads it back
        QTest::addColumn<QByteArray>("answer");        // what its answer holds
        const QByteArray minus = QByteArray::fromHex("00000080");
        const QByteArray plus = QByteArray::fromHex("00000000");
        const QStringList getTrim{"get-scalar", "--name", "trimF"};
        QTest::newRow("set-scalar -0") << QList<QStringList>{{"set-scalar", "--name", "trimF", "--value", "-0"}} << 40
                                       << minus << getTrim << QByteArray("\"value\": -0,");
        QTest::newRow("set-field -0.0") << QList<QStringList>{{"set-field", "--name", "trimF", "--value", "-0.0"}}
                                        << 40 << minus << QStringList{"get-field", "--name", "trimF"}
                                        << QByteArray("\"scalarValue\": -0,");
        QTest::newRow("set-field of an array element")
            << QList<QStringList>{{"set-field", "--name", "curveY", "--index", "1", "--value", "-0"}} << 28 << minus
            << QStringList{"get-field", "--name", "curveY"} << QByteArray("0,\n      -0,\n      0");
        QTest::newRow("set-table-cell")
            << QList<QStringList>{{"set-table-cell", "--id", "accelTbl", "--row", "0", "--col", "1", "--value", "-0"}}
            << 4 << minus << QStringList{"get-table", "--id", "accelTbl"} << QByteArray("-0");
        QTest::newRow("+0 over -0") << QList<QStringList>{{"set-scalar", "--name", "trimF", "--value", "-0"},
                                                          {"set-scalar", "--name", "trimF", "--value", "0"}}
                                    << 40 << plus << getTrim << QByteArray("\"value\": 0,");
        QTest::newRow("-0 given back") << QList<QStringList>{{"set-scalar", "--name", "trimF", "--value", "-0"},
                                                             {"set-scalar", "--name", "trimF", "--value", "-0.00"}}
                                       << 40 << minus << getTrim << QByteArray("\"value\": -0,");
    }

    void aZeroIsStoredWithItsSign()
    {
        QFETCH(QList<QStringList>, edits);
        QFETCH(int, offset);
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, get);
        QFETCH(QByteArray, answer);
        QTemporaryDir dir;
        const QString project = createAgentProject(dir, definition());
        for (const QStringList &edit : edits) {
            const CliRun run = runCli(edit + QStringList{"-p", project, "--offline"});
            QVERIFY2(run.exitCode == 0, run.out.constData());
        }
        QCOMPARE(savedBytes(project, offset, 4).toHex(), bytes.toHex());
        const CliRun run = runCli(get + QStringList{"-p", project});
        QVERIFY2(run.exitCode == 0, run.out.constData());
        // Read back without a word of bytes that disagree with the fields.
        QVERIFY2(!envelope(run).contains("notes"), run.out.constData());
        QVERIFY2(run.out.contains(answer), run.out.constData());
    }
};

QTEST_GUILESS_MAIN(AgentSignedZeroTest)
#include "tst_agentsignedzero.moc"
