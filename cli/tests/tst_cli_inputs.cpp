// Every velmora-cli command that reads an input file, given each kind of
// entry that holds no readable document in its place: a missing file, a
// folder, a named pipe without a writer, the character devices /dev/null and
// /dev/zero, a Unix socket and a file over every reader's size limit. Each
// command ends with an error that names the entry, exits with its failure
// code, waits on nothing and writes no output; the readable file in the
// same place still gives the command's output.

#include "AgentRunner.h"
#include "SpecialFiles.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace {

QString source(const char *relative)
{
    return QStringLiteral(VL_SOURCE_DIR "/") + QLatin1StringView(relative);
}

const QString kDefinition = source("cli/tests/fixtures/tunedump.ini");
const QString kImage = source("cli/tests/fixtures/tunedump-image.bin");
const QString kScript = source("cli/tests/fixtures/expr/empty.txt");
const QString kMsq = source("golden/msq/tunefields.msq");
const QString kLog = source("lib/mlg/tests/fixtures/all-types-v2.mlg");
const QString kProject = source("cli/tests/fixtures/project/folder/Sorted.vlproj");
const QString kLegacyDefinition = source("cli/tests/fixtures/project/legacy-ecu.ini");
const QString kLegacyImage = source("cli/tests/fixtures/project/legacy-ecu.bin");

// In the argument lists: "@" stands for the input under test, "#out" for the
// output file and "#folder" for a new project folder.
struct Command {
    const char *name;
    QStringList arguments;
    QString readable; // a readable input for "@"
    int failure;      // the exit code of a refused input
};

QList<Command> commands(const QString &agentProject)
{
    return {
        {"dump-ini", {"dump-ini", "@", "#out"}, kDefinition, 2},
        {"dump-expr definition", {"dump-expr", "@", kScript, "#out"}, kDefinition, 2},
        {"dump-expr script", {"dump-expr", kDefinition, "@", "#out"}, kScript, 2},
        {"dump-tunefields definition", {"dump-tunefields", "@", kImage, "#out"}, kDefinition, 2},
        {"dump-tunefields image", {"dump-tunefields", kDefinition, "@", "#out"}, kImage, 2},
        {"dump-msq", {"dump-msq", "@", "#out"}, kMsq, 2},
        {"dump-msq-export definition", {"dump-msq-export", "@", kImage, "#out"}, kDefinition, 2},
        {"dump-msq-export image", {"dump-msq-export", kDefinition, "@", "#out"}, kImage, 2},
        {"dump-tunediff definition", {"dump-tunediff", "@", kImage, kImage, "#out"}, kDefinition, 2},
        {"dump-tunediff image A", {"dump-tunediff", kDefinition, "@", kImage, "#out"}, kImage, 2},
        {"dump-tunediff image B", {"dump-tunediff", kDefinition, kImage, "@", "#out"}, kImage, 2},
        {"dump-mlg", {"dump-mlg", "@", "#out"}, kLog, 2},
        {"dump-project", {"dump-project", "@", "#out"}, kProject, 2},
        {"dump-project-legacy definition", {"dump-project-legacy", "@", kLegacyImage, "#out"}, kLegacyDefinition, 2},
        {"dump-project-legacy image", {"dump-project-legacy", kLegacyDefinition, "@", "#out"}, kLegacyImage, 2},
        // The hardware smoke ends with its own failure code before it looks
        // for a port; its readable case would need an ECU.
        {"ecu-smoke", {"ecu-smoke", "@"}, QString(), 1},
        // The agent commands answer with their own failure code and envelope.
        {"open-project", {"open-project", "-p", "@", "--offline"}, agentProject, 1},
        {"list-tables", {"list-tables", "-p", "@", "--offline"}, agentProject, 1},
        {"save", {"save", "-p", "@", "--offline"}, agentProject, 1},
        {"create-project", {"create-project", "--name", "New", "--ini", "@", "--folder", "#folder"}, kDefinition, 1},
    };
}

// Larger than the size limit of every reader of the commands above.
constexpr qint64 kOverEveryLimit = 2LL * 1024 * 1024 * 1024;

} // namespace

class CliInputsTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_project;
    QMap<QString, QString> m_inputs; // kind -> entry

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_project = createAgentProject(m_dir);
        QVERIFY(QFile::exists(m_project));

        m_inputs.insert("missing", m_dir.filePath("missing.input"));
        QVERIFY(QDir(m_dir.path()).mkdir("folder.input"));
        m_inputs.insert("folder", m_dir.filePath("folder.input"));
        m_inputs.insert("named pipe", m_dir.filePath("pipe.input"));
        QVERIFY(makeSpecialFile(m_inputs.value("named pipe"), SpecialFile::Pipe));
        m_inputs.insert("/dev/null", "/dev/null");
        m_inputs.insert("/dev/zero", "/dev/zero");
        m_inputs.insert("socket", m_dir.filePath("socket.input"));
        QVERIFY(makeSpecialFile(m_inputs.value("socket"), SpecialFile::Socket));
        // Sparse: the size is there, the blocks are not.
        m_inputs.insert("over the size limit", m_dir.filePath("large.input"));
        QFile large(m_inputs.value("over the size limit"));
        QVERIFY(large.open(QIODevice::WriteOnly));
        QVERIFY(large.resize(kOverEveryLimit));
    }

    void refusedInputEndsTheCommand_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("input");
        QTest::addColumn<int>("failure");
        for (const Command &command : commands(QString())) {
            for (auto kind = m_inputs.cbegin(); kind != m_inputs.cend(); ++kind) {
                QTest::addRow("%s, %s", command.name, qPrintable(kind.key()))
                    << command.arguments << kind.value() << command.failure;
            }
        }
    }

    void refusedInputEndsTheCommand()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, input);
        QFETCH(int, failure);
        const QString out = m_dir.filePath("never.out");
        const QString folder = m_dir.filePath("never-project");
        QFile::remove(out); // a failed row before this one may have left one
        arguments.replaceInStrings(QRegularExpression("^@$"), input);
        arguments.replaceInStrings(QRegularExpression("^#out$"), out);
        arguments.replaceInStrings(QRegularExpression("^#folder$"), folder);

        const CliRun run = runCli(arguments);
        QCOMPARE(run.exitCode, failure);
        if (failure == 2 || arguments.first() == "ecu-smoke") {
            QVERIFY2(run.err.startsWith("ERROR: ") && run.err.count('\n') == 1, run.err);
            QVERIFY2(run.err.contains(input.toUtf8()), run.err);
            QVERIFY2(run.out.isEmpty(), run.out);
        } else {
            const QJsonObject answer = envelope(run);
            QCOMPARE(answer.value("success").toBool(true), false);
            QVERIFY2(answer.value("error").toString().contains(input), run.out);
        }
        QVERIFY(!QFile::exists(out));
        QVERIFY(!QFile::exists(folder + "/New.vlproj"));
    }

    void readableInputGivesTheOutput_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("input");
        for (const Command &command : commands(m_project)) {
            if (!command.readable.isEmpty())
                QTest::newRow(command.name) << command.arguments << command.readable;
        }
    }

    void readableInputGivesTheOutput()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, input);
        const QString out = m_dir.filePath("readable.out");
        const QString folder = m_dir.filePath("readable-project");
        QFile::remove(out);
        arguments.replaceInStrings(QRegularExpression("^@$"), input);
        arguments.replaceInStrings(QRegularExpression("^#out$"), out);
        arguments.replaceInStrings(QRegularExpression("^#folder$"), folder);

        const CliRun run = runCli(arguments);
        QVERIFY2(run.exitCode == 0, run.out + run.err);
        if (arguments.contains(out))
            QVERIFY(QFileInfo(out).size() > 0);
        else
            QCOMPARE(envelope(run).value("success").toBool(false), true);
    }
};

QTEST_GUILESS_MAIN(CliInputsTest)
#include "tst_cli_inputs.moc"
