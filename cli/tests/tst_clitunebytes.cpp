// The bytes of the tune file velmora-cli writes, pinned: a fixed sequence of
// its commands (every set command, offline and against velmora-sim-ecu,
// read-tune, sync, burn, read-tune --replace) on a project of the agent
// fixture, each command a process of its own. After each, the tune file
// with its times of day put aside ("lastSaved", "writeTimestamp", which
// the clock gives) is compared with the references kept in
// fixtures/tune-bytes/: its SHA-256 after each command, the file after the
// last in full.
//
// To write the references anew (only where what a save writes is meant to
// change), run this test once with VL_WRITE_TUNE_REFERENCES=1 in the
// environment, and read the difference before committing it.

#include "SimulatedEcu.h"

#include <QCryptographicHash>
#include <QRegularExpression>

namespace {

const QString kReferences = QStringLiteral(VL_FIXTURE_DIR "/tune-bytes/");

// The text with the times the clock gave put aside.
QByteArray withoutTimes(QByteArray text)
{
    static const QRegularExpression times(QStringLiteral("\"(lastSaved|writeTimestamp)\": \"[^\"]*\""));
    return QString::fromUtf8(text).replace(times, QStringLiteral("\"\\1\": \"(time)\"")).toUtf8();
}

bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

void compareWithReference(const QString &name, const QByteArray &actual)
{
    const QString path = kReferences + name;
    if (qEnvironmentVariableIntValue("VL_WRITE_TUNE_REFERENCES") == 1) {
        QVERIFY2(writeBytes(path, actual), qPrintable(path));
        return;
    }
    QFile file(path);
    QVERIFY2(file.open(QIODevice::ReadOnly),
             qPrintable(QStringLiteral("no reference %1; write it with VL_WRITE_TUNE_REFERENCES=1").arg(path)));
    if (file.readAll() != actual) {
        const QString kept = QDir::temp().filePath(QStringLiteral("tune-bytes-") + name);
        writeBytes(kept, actual);
        QFAIL(qPrintable(QStringLiteral("%1 differs from its reference; the text written now is in %2")
                             .arg(path, kept)));
    }
}

} // namespace

class CliTuneBytesTest : public QObject
{
    Q_OBJECT

private slots:
    void theCommandsWriteTheSameBytes()
    {
        const QString definition = agentFixture(QStringLiteral("agent-ecu.ini"));
        SimEcu ecu(definition);
        QVERIFY(ecu.port() > 0);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString project = createAgentProject(dir, definition);
        QVERIFY(QFileInfo::exists(project));
        QVERIFY(useBridge(project, ecu.port()));
        const QString tune = QString(project).replace(QStringLiteral(".vlproj"), QStringLiteral(".vltune"));
        // The ECU holds numbers of its own, written by another tool.
        {
            EcuPages link(ecu.port(), definition);
            vl::comms::PageImages pages = link.read();
            QVERIFY(pages.contains(1) && pages.contains(2));
            pages[1][0] = char(60);
            pages[1][8] = char(90);
            pages[2][7] = char(180);
            QVERIFY(link.write(pages));
        }
        const QString offline = QStringLiteral("--offline");
        const std::vector<QStringList> commands{
            {"save", offline},
            {"set-scalar", "--name", "reqFuel", "--value", "7.3", offline},
            {"set-field", "--name", "veRpm", "--index", "2", "--value", "3100", offline},
            {"set-bits", "--name", "mode", "--value", "Auto", offline},
            {"set-table-cell", "--id", "veTable1", "--row", "1", "--col", "2", "--value", "77", offline},
            {"set-table", "--id", "veTable1", "--values", "[[10,20,30,40],[50,60,70,80],[90,100,110,120]]", offline},
            {"set-curve-point", "--id", "wueCurve", "--index", "3", "--value", "140", offline},
            {"set-curve", "--id", "wueCurve", "--values", "[180,170,160,150,140,130]", offline},
            {"set-scalar", "--name", "trim", "--value", "-0", offline},
            {"read-tune"},
            {"set-scalar", "--name", "rpmLimit", "--value", "6100"},
            {"set-table-cell", "--id", "veTable1", "--row", "0", "--col", "0", "--value", "90"},
            {"sync"},
            {"set-scalar", "--name", "trim", "--value", "-7"},
            {"burn"},
            {"set-field", "--name", "wueRates", "--index", "1", "--value", "200", offline},
            {"read-tune"},
            {"read-tune", "--replace"},
            {"set-scalar", "--name", "reqFuel", "--value", "0", offline},
        };
        QStringList steps;
        QByteArray last;
        for (const QStringList &command : commands) {
            QStringList arguments{command.front(), QStringLiteral("-p"), project};
            arguments += command.mid(1);
            const CliRun run = runCli(arguments);
            QVERIFY2(run.exitCode == 0, qPrintable(arguments.join(u' ') + QStringLiteral(": ") + run.out + run.err));
            last = withoutTimes(contents(tune));
            steps.append(command.join(u' ') + QStringLiteral(": ")
                         + QString::fromLatin1(QCryptographicHash::hash(last, QCryptographicHash::Sha256).toHex()));
        }
        compareWithReference(QStringLiteral("agent-commands.vltune"), last);
        compareWithReference(QStringLiteral("agent-commands.steps"), steps.join(u'\n').toUtf8() + '\n');
    }
};

QTEST_GUILESS_MAIN(CliTuneBytesTest)
#include "tst_clitunebytes.moc"
