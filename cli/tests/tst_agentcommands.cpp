/*
 * Runs the command-line tool step by step and checks what a caller can see of it: exit code,
 * standard output, standard error and the files left on disk. Slots ending in _data supply rows of
 * arguments and expected answers, which the slot of the same name runs. An edit is proved by a
 * second command that reads the value back from the saved project. Some slots share the project
 * made in initTestCase, so its values carry over from one to the next; those that need exact
 * starting values, another definition or altered files create their own project in a temporary
 * folder. Many refusal tests also compare the tune file's bytes before and after, because an error
 * answer alone does not prove that nothing was written.
 */
#include "AgentRunner.h"
#include "SpecialFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>

#include <cmath>
#include <tuple>
#include <utility>

#include <sys/xattr.h>

namespace {

// A file that is missing or cannot be opened gives the same empty array as a file of 0 bytes.
// Where a before-and-after comparison must mean something, first check that the bytes are not
// empty, as unusableDefinitionCopyFailsEveryCommand does.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What list-fields gives for a field: {key, number} and {key, formula text}.
using ListedNumbers = QList<std::pair<QString, double>>;
using ListedFormulas = QList<std::pair<QString, QString>>;

// Asks get-scalar and does not look at the exit code. When the answer holds no numeric "value",
// because the command failed or the field is an array, the result is -12345, so that the caller's
// comparison fails instead of meeting a plausible 0.
double scalarOf(const QString &project, const QString &name)
{
    const CliRun run = runCli({"get-scalar", "-p", project, "--name", name});
    return resultData(run).value("value").toDouble(-12345);
}

QJsonArray arrayOf(const QString &project, const QString &name)
{
    const CliRun run = runCli({"get-field", "-p", project, "--name", name});
    return resultData(run).value("arrayValues").toArray();
}

// The count of tables comes from the open-project answer. It reads as 0 when the command fails or
// the key is absent, and the table tests then skip themselves rather than fail.
bool definitionHasTables(const QString &project)
{
    return resultData(runCli({"open-project", "-p", project})).value("tables").toInt() > 0;
}

} // namespace

// Qt Test calls initTestCase first and then the test slots in the order they are declared, all on
// one object. Slots that use m_project therefore see what earlier slots stored in it. A new slot
// there should set its own starting value, or be placed with care: some expected texts count on
// values that later slots change.
class AgentCommandsTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Path of the shared project file inside m_dir, set by initTestCase. The tune lies beside it
    // under the same base name, which is why tests get its path by replacing ".vlproj" with
    // ".vltune". Both go when m_dir is destroyed.
    QString m_project;

private slots:
    // When a check fails in initTestCase, Qt Test runs none of the test slots. createAgentProject
    // only prints a warning when the command fails and returns the path all the same, so the check
    // that the file exists is what stops the run.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_project = createAgentProject(m_dir);
        QVERIFY(QFile::exists(m_project));
    }

    // ---- option grammar ---------------------------------------------------
    void argumentErrors_data()
    {
        // The rows expect a complaint about the arguments even though "x" is given as the project.
        // The option grammar is thus checked before the project is looked for; otherwise these
        // runs would answer that the file is missing.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("save without project") << QStringList{"save"} << QByteArray("Option '--project' is required.\n");
        QTest::newRow("create without name") << QStringList{"create-project"}
                                             << QByteArray("Option '--name' is required.\n");
        QTest::newRow("stray word") << QStringList{"get-scalar", "-p", "x", "--name", "rpm", "stray"}
                                    << QByteArray("Unrecognized argument 'stray' for command 'get-scalar'.\n");
        // This row and the next ones fix how narrow the short form is: the letter's case counts,
        // the value must be an entry of its own, and neither a lone "--" nor an unknown letter is
        // passed over in silence.
        QTest::newRow("capital P") << QStringList{"save", "-P", "x"}
                                   << QByteArray("Unrecognized argument '-P' for command 'save'.\n");
        QTest::newRow("glued short option") << QStringList{"save", "-pfile"}
                                            << QByteArray("Unrecognized argument '-pfile' for command 'save'.\n");
        QTest::newRow("lone dashes") << QStringList{"save", "--"}
                                     << QByteArray("Unrecognized argument '--' for command 'save'.\n");
        QTest::newRow("other letter") << QStringList{"save", "-x", "1"}
                                      << QByteArray("Unrecognized argument '-x' for command 'save'.\n");
        QTest::newRow("-p at the end") << QStringList{"save", "-p"}
                                       << QByteArray("Option '--project' requires a value.\n");
        // "--name=rpm" is not split at the equals sign. The whole entry counts as one option and
        // takes the next entry, "--value", as its value, which leaves "5" as a word that belongs
        // to nothing. The message names that word, not the missing name.
        QTest::newRow("name=value takes the next entry")
            << QStringList{"set-scalar", "--name=rpm", "--value", "5"}
            << QByteArray("Unrecognized argument '5' for command 'set-scalar'.\n");
        // The options --row, --col and --value are all missing from this command. The answer is
        // one line about the first of them, so a caller who adds options one by one meets the
        // messages in a fixed order.
        QTest::newRow("first missing option only") << QStringList{"set-table-cell", "-p", "x", "--id", "t"}
                                                   << QByteArray("Option '--row' is required.\n");
    }

    // Standard error is compared as a whole, so a usage text or a second message added to it would
    // fail the row. Standard output has to stay empty: a grammar error is told as a plain line and
    // not as a JSON envelope.
    void argumentErrors()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, line);
        const CliRun run = runCli(arguments);
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.err, line);
        QCOMPARE(run.out, QByteArray());
    }

    // Command words are matched by letter case, so "Save" is no command and the run ends in the
    // usage text with exit code 1. That text is no JSON object, which is why envelope() comes back
    // empty.
    void unknownWordShowsUsage()
    {
        const CliRun run = runCli({"Save", "-p", m_project});
        QCOMPARE(run.exitCode, 1);
        QVERIFY(envelope(run).isEmpty());
    }

    void optionsAreTakenAsGiven_data()
    {
        // The rows read m_project while the table is being filled, which works because
        // initTestCase has already run by then. The second column says whether the answer is
        // expected in text form or as JSON.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("text");
        const QString p = m_project;
        // "-p" and "--project" set the same option, and a later one replaces an earlier one. The
        // run succeeds only if "/nowhere" has been dropped in favour of the real path.
        QTest::newRow("last project wins") << QStringList{"open-project", "-p", "/nowhere", "--project", p} << false;
        QTest::newRow("offline anywhere") << QStringList{"--offline", "open-project"} << false;
        QTest::newRow("offline twice") << QStringList{"open-project", "--offline", "-p", p, "--offline"} << false;
        QTest::newRow("-f text") << QStringList{"open-project", "-p", p, "-f", "text"} << true;
        // Only the exact lower-case "text" selects the text form. "TEXT" here and "xml" in the
        // next row are not refused; they fall back to JSON, so a mistyped format still gives an
        // answer that a program can read.
        QTest::newRow("--format TEXT is json") << QStringList{"open-project", "-p", p, "--format", "TEXT"} << false;
        QTest::newRow("unknown format is json") << QStringList{"open-project", "-p", p, "-f", "xml"} << false;
        QTest::newRow("last format wins") << QStringList{"open-project", "-p", p, "-f", "text", "-f", "json"}
                                          << false;
        // An unknown long option is passed over together with the entry after it. If "red" were
        // not taken as the value of "--colour", it would be left as a stray word and the command
        // would be refused, as in argumentErrors.
        QTest::newRow("unused options ignored") << QStringList{"open-project", "-p", p, "--colour", "red"} << false;
    }

    void optionsAreTakenAsGiven()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, text);
        // The row that begins with "--offline" names no project, so its arguments are replaced as
        // a whole: the run puts the switch between the command word and the project option. The
        // row's own list serves only to recognise it here.
        if (arguments.first() == QLatin1String("--offline"))
            arguments = QStringList{"open-project", "--offline", "-p", m_project};
        const CliRun run = runCli(arguments);
        QCOMPARE(run.exitCode, 0);
        if (text) {
            // The text form is compared from its first character, which fixes the order of its
            // lines and not just their presence. In the connection block an unset port is still
            // listed, with a blank after the colon and nothing behind it.
            QVERIFY(run.out.startsWith("name: Agent\niniSignature: agent 1.0\npages: 2\n"));
            QVERIFY(run.out.contains("connection:\n  protocol: Serial\n  port: \n  baudRate: 115200\n"));
        } else {
            QCOMPARE(envelope(run).value("success").toBool(), true);
            QCOMPARE(envelope(run).value("command").toString(), QString("open-project"));
        }
    }

    void valueMayLookLikeAnOption()
    {
        // "--value -5" and "--value --offline" store the text as the value.
        CliRun run = runCli({"set-scalar", "-p", m_project, "--name", "trim", "--value", "-5", "--offline"});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(scalarOf(m_project, "trim"), -5.0);
        run = runCli({"set-scalar", "-p", m_project, "--name", "trim", "--value", "--offline"});
        QCOMPARE(run.exitCode, 1);
        // The message quotes "--offline" as the text that is no number. That proves the entry was
        // taken as the value of "--value" and not as the switch of the same name.
        QCOMPARE(envelope(run).value("error").toString(), QString("Option '--value' must be a number, not '--offline'"));
    }

    // ---- result output ------------------------------------------------------
    void failuresFollowTheFormat()
    {
        // The same failure is told in two places: the JSON form writes its envelope to standard
        // output, while the text form leaves standard output empty and writes an ERROR line to
        // standard error. The exit code is 1 in both.
        CliRun run = runCli({"open-project", "-p", "missing/None.vlproj"});
        QCOMPARE(run.exitCode, 1);
        // The path is given relative to the working directory, but the message names it in full.
        // The expected text is built from the test's own working directory, so the tool has to be
        // started in that same directory.
        const QString absolute = QDir::toNativeSeparators(QDir::current().absoluteFilePath("missing/None.vlproj"));
        QCOMPARE(run.out, QByteArray("{\n  \"success\": false,\n  \"command\": \"open-project\",\n  \"error\": \"Project "
                                     "file not found: ")
                              + absolute.toUtf8() + "\"\n}\n");
        run = runCli({"open-project", "-p", "missing/None.vlproj", "-f", "text"});
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.out, QByteArray());
        QCOMPARE(run.err, "ERROR [open-project]: Project file not found: " + absolute.toUtf8() + "\n");
    }

    // A project whose definition copy cannot be read, or holds no
    // definition, is not opened: every command fails with the reason and the
    // tune file stays as it was.
    void unusableDefinitionCopyFailsEveryCommand_data()
    {
        // A broken definition copy must stop the commands that only read as well as those that
        // write. The rows pair each command with each kind of broken copy, and the reason column
        // holds the start of the message, to which the body adds the path of the copy.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("copy"); // "pipe", or the copy's bytes
        QTest::addColumn<QByteArray>("reason");
        // Each list ends where the project path belongs, after "-p" for the agent commands and as
        // a plain argument for dump-project, so the body can append the path without knowing the
        // command. The number is the exit code: 1 for the agent commands and 2 for the dump
        // command.
        const QList<QPair<QStringList, int>> commands{
            {{"open-project", "-p"}, 1},
            {{"save", "-p"}, 1},
            {{"list-tables", "-p"}, 1},
            {{"set-scalar", "--name", "trim", "--value", "3", "--offline", "-p"}, 1},
            {{"dump-project"}, 2}, // the dump commands' failure
        };
        const QByteArray noDefinition = "INI: not an ECU definition (no signature and no page): ";
        // The head of a program, with a stray "=" and an unclosed section.
        static const char garbage[] = "\x7f" "ELF\x02\x01\x01\0\0\0 = [\n;;\n";
        // A named pipe with no writer would block a plain open for reading, so it has to be turned
        // away by its file type. The garbage holds zero bytes inside; its length is given
        // explicitly, less the closing zero of the literal, or the data would end at the first of
        // them.
        const QList<std::tuple<const char *, QByteArray, QByteArray>> copies{
            {"named pipe", "pipe", "INI: not a regular file: "},
            {"0 bytes", QByteArray(), noDefinition},
            {"garbage", QByteArray(garbage, sizeof garbage - 1), noDefinition},
        };
        // Five commands times three copies make 15 rows. The row's name joins the command word and
        // the kind of copy, which tells a failing pair at once.
        for (const auto &[words, exitCode] : commands) {
            for (const auto &[kind, copy, reason] : copies)
                QTest::addRow("%s, %s", qPrintable(words.first()), kind) << words << exitCode << copy << reason;
        }
    }

    void unusableDefinitionCopyFailsEveryCommand()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QByteArray, copy);
        QFETCH(QByteArray, reason);
        QTemporaryDir dir;
        const QString project = createAgentProject(dir);
        const QString ini = QFileInfo(project).dir().filePath("mainController.ini");
        // The good copy made by create-project has to go first: a pipe cannot be created under a
        // name that is taken. The removal is checked too, since a copy left standing would make
        // the commands succeed.
        QVERIFY(QFile::remove(ini));
        if (copy == "pipe") {
            QVERIFY(makeSpecialFile(ini, SpecialFile::Pipe));
        } else {
            QFile file(ini);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(copy), copy.size());
        }
        // Both files are read before the run so that they can be compared afterwards. The check
        // that the tune is not empty matters because two empty readings would also compare as
        // equal.
        const QString tunePath = QString(project).replace(".vlproj", ".vltune");
        const QByteArray tune = readAll(tunePath);
        QVERIFY(!tune.isEmpty());
        const QByteArray projectFile = readAll(project);

        arguments << project;
        // dump-project takes an output path after the project. The last check of this test looks
        // for that very file, so a failed dump must not leave an empty or half-written result
        // behind.
        if (arguments.first() == "dump-project")
            arguments << dir.filePath("dump.json");
        const CliRun run = runCli(arguments);
        QCOMPARE(run.exitCode, exitCode);
        // Agent commands answer on standard output while dump commands report on standard error.
        // The two are joined so that one check serves both kinds, and the path is looked for right
        // behind the reason.
        QVERIFY2((run.out + run.err).contains(reason + ini.toUtf8()), run.out + run.err);
        QCOMPARE(readAll(tunePath), tune);
        QCOMPARE(readAll(project), projectFile);
        QVERIFY(!QFile::exists(dir.filePath("dump.json")));
    }

    void saveInTextForm()
    {
        const QByteArray tuneBefore = readAll(QString(m_project).replace(".vlproj", ".vltune"));
        const CliRun run = runCli({"save", "-p", m_project, "-f", "text"});
        QCOMPARE(run.exitCode, 0);
        // In the text form a boolean is written "True" with a capital, unlike the lower-case true
        // of the JSON form. The whole output is compared, so an additional line would fail here.
        QCOMPARE(run.out, "projectFile: " + QDir::toNativeSeparators(m_project).toUtf8() + "\nsaved: True\n");
        QVERIFY(!tuneBefore.isEmpty());
    }

    // ---- project commands -----------------------------------------------------
    void createProjectReportsTheNewProject()
    {
        // None of the three folder levels exists beforehand, so create-project has to make the
        // whole path. Only the absolute, native form of the path is expected in the answer.
        QTemporaryDir dir;
        const QString folder = dir.filePath("deep/er/folder");
        const CliRun run = runCli({"create-project", "--name", "Fresh", "--ini", agentFixture("agent-ecu.ini"),
                                   "--folder", folder});
        QCOMPARE(run.exitCode, 0);
        const QJsonObject data = resultData(run);
        // The number of keys is fixed on purpose: a key added to the answer fails this test until
        // it is checked here as well.
        QCOMPARE(data.keys().size(), 4);
        QCOMPARE(data.value("name").toString(), QString("Fresh"));
        QCOMPARE(data.value("projectFile").toString(), QDir::toNativeSeparators(folder + "/Fresh.vlproj"));
        QCOMPARE(data.value("iniSignature").toString(), QString("agent 1.0"));
        QCOMPARE(data.value("fields").toInt(), 11); // every field of both pages
        QVERIFY(QFile::exists(folder + "/mainController.ini"));
    }

    void createProjectRefusals_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("ini");
        QTest::addColumn<QString>("error");
        const QString ini = agentFixture("agent-ecu.ini");
        // As in failuresFollowTheFormat, the missing file is named by its full path although it
        // was given as a relative one.
        const QString absent = QDir::toNativeSeparators(QDir::current().absoluteFilePath("no/such.ini"));
        QTest::newRow("relative ini missing") << "P" << "no/such.ini" << "INI file not found: " + absent;
        // The name becomes part of a file name, so anything that could lead out of the folder or
        // name no file is refused. The backslash is refused as well, even though it is an ordinary
        // character in file names on this platform.
        for (const char *name : {"../Escape", "sub/Escape", "..", ".", "", "a\\b"}) {
            QTest::newRow(name) << QString(name) << ini
                                << QString("Invalid project name '%1': it must be a plain file name without folder "
                                           "separators")
                                       .arg(name);
        }
    }

    void createProjectRefusals()
    {
        QFETCH(QString, name);
        QFETCH(QString, ini);
        QFETCH(QString, error);
        QTemporaryDir dir;
        const CliRun run = runCli({"create-project", "--name", name, "--ini", ini, "--folder", dir.filePath("in")});
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(envelope(run).value("error").toString(), error);
        // The target is the subfolder "in". If "../Escape" were accepted, its file would land in
        // dir itself, and a folder made too early would show as "in". An empty listing of dir
        // rules out both at once.
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    }

    // A definition that holds none makes no project: a folder the command
    // would have made is not left behind, one that was there keeps what it
    // held.
    void createProjectOnNoDefinitionLeavesNothing_data()
    {
        // The two contents are crossed with a folder that exists and one that does not, giving
        // four rows. Both contents are definitions without signature or page, so one message
        // serves them all.
        QTest::addColumn<QByteArray>("definition");
        QTest::addColumn<bool>("folderExists");
        // The head of a program, with a stray "=" and an unclosed section.
        static const char garbage[] = "\x7f" "ELF\x02\x01\x01\0\0\0 = [\n;;\n";
        for (const bool exists : {false, true}) {
            const char *folder = exists ? "existing folder" : "new folder";
            QTest::addRow("0 bytes, %s", folder) << QByteArray() << exists;
            QTest::addRow("garbage, %s", folder) << QByteArray(garbage, sizeof garbage - 1) << exists;
        }
    }

    void createProjectOnNoDefinitionLeavesNothing()
    {
        QFETCH(QByteArray, definition);
        QFETCH(bool, folderExists);
        QTemporaryDir dir;
        const QString ini = dir.filePath("source.ini");
        {
            // The inner block destroys the QFile before the tool runs. Its destructor closes the
            // file and so flushes the buffered bytes; without that the tool could find the file
            // empty or incomplete.
            QFile file(ini);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(definition), definition.size());
        }
        // In the new-folder case two levels are missing, "new" and "new/project". Both have to be
        // gone after the refusal: the listing of dir at the end may hold nothing but source.ini.
        const QString folder = dir.filePath(folderExists ? "project" : "new/project");
        const QByteArray earlierCopy = readAll(agentFixture("agent-ecu.ini"));
        // The existing folder gets a sound definition copy under the name create-project writes
        // its own copy to. A command that copied first and checked afterwards would replace it,
        // and the comparison of the bytes would show that.
        if (folderExists) {
            QVERIFY(QDir().mkpath(folder));
            QFile copy(folder + "/mainController.ini");
            QVERIFY(copy.open(QIODevice::WriteOnly));
            QCOMPARE(copy.write(earlierCopy), earlierCopy.size());
        }
        const CliRun run = runCli({"create-project", "--name", "P", "--ini", ini, "--folder", folder});
        QCOMPARE(run.exitCode, 1);
        // Named by the file the user gave, not by the copy that was never made.
        QCOMPARE(envelope(run).value("error").toString(),
                 "INI: not an ECU definition (no signature and no page): " + ini);
        // The listings include hidden entries, so a temporary file with a leading dot that was
        // left behind counts as a failure too.
        if (folderExists) {
            QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                     QStringList{"mainController.ini"});
            QCOMPARE(readAll(folder + "/mainController.ini"), earlierCopy);
        } else {
            QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                     QStringList{"source.ini"});
        }
    }

    // A tune standing in the folder without its project is never replaced
    // by a new one: the create is refused, naming it.
    void createProjectKeepsATuneStandingAlone()
    {
        QTemporaryDir dir;
        const QString project = createAgentProject(dir);
        // A new tune would not hold 12.3, so after this edit a replaced tune differs in its bytes
        // from the one kept. Without the edit, a tune written anew could look the same and the
        // test would prove nothing.
        QCOMPARE(runCli({"set-scalar", "-p", project, "--name", "reqFuel", "--value", "12.3", "--offline"}).exitCode, 0);
        QVERIFY(QFile::remove(project));
        const QString tuneFile = dir.filePath("project/Agent.vltune");
        const QByteArray tune = readAll(tuneFile);
        const CliRun run = runCli({"create-project", "--name", "Agent", "--ini", agentFixture("agent-ecu.ini"),
                                   "--folder", dir.filePath("project")});
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(envelope(run).value("success").toBool(), false);
        QCOMPARE(envelope(run).value("error").toString(),
                 "A tune file is already there: " + QDir::toNativeSeparators(tuneFile)
                     + ". Move it away, or choose another name or folder.");
        QCOMPARE(readAll(tuneFile), tune);
        // The project file that was removed above must not come back either. Otherwise the refusal
        // would leave a new project standing over the old tune.
        QVERIFY(!QFileInfo::exists(project));
    }

    // --overwrite-changed writes the tune over another program's change of
    // it, and only the tune: the project file a value edit does not change
    // is never written.
    void overwriteChangedWritesTheTuneOnly()
    {
        QTemporaryDir dir;
        const QString project = createAgentProject(dir);
        // The project file is read as create-project left it. The edit below has to store its
        // number in the tune and still leave these bytes as they are, which shows that the option
        // does not widen what is written.
        const QByteArray projectBytes = readAll(project);
        const CliRun run = runCli({"set-scalar", "-p", project, "--name", "reqFuel", "--value", "11.5", "--offline",
                                   "--overwrite-changed"});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(readAll(project), projectBytes);
        QCOMPARE(scalarOf(project, "reqFuel"), 11.5);
    }

    void createProjectTwiceKeepsTheFirst()
    {
        QTemporaryDir dir;
        const QString project = createAgentProject(dir);
        QCOMPARE(runCli({"set-scalar", "-p", project, "--name", "reqFuel", "--value", "12.3", "--offline"}).exitCode, 0);
        const QByteArray tune = readAll(dir.filePath("project/Agent.vltune"));
        const CliRun run = runCli({"create-project", "--name", "Agent", "--ini", agentFixture("agent-ecu.ini"),
                                   "--folder", dir.filePath("project")});
        // Here the project and its tune are both in the folder, and the answer names the project.
        // The message about a tune that stands alone belongs to
        // createProjectKeepsATuneStandingAlone, where the project file is gone.
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(envelope(run).value("error").toString(),
                 "Project already exists: " + QDir::toNativeSeparators(project)
                     + ". Open it, or choose another name or folder.");
        QCOMPARE(readAll(dir.filePath("project/Agent.vltune")), tune);
        QCOMPARE(scalarOf(project, "reqFuel"), 12.3);
    }

    // ---- scalar, field and bit edits --------------------------------------------
    void editsReadBack_data()
    {
        // The edit is one full command without the project option, which the body adds. The field
        // column repeats the name as the definition spells it, because the value is read back
        // under that spelling.
        QTest::addColumn<QStringList>("edit");
        QTest::addColumn<QString>("field");
        QTest::addColumn<double>("stored");
        QTest::newRow("letter case of the name") << QStringList{"set-scalar", "--name", "REQFUEL", "--value", "2.5"}
                                                 << "reqFuel" << 2.5;
        // reqFuel is stored in steps of 0.1: 2.34 is 23.4 steps, which is rounded to 23 and reads
        // as 2.3.
        QTest::newRow("rounded to the storage step")
            << QStringList{"set-scalar", "--name", "reqFuel", "--value", "2.34"} << "reqFuel" << 2.3;
        // A number outside the limits is not an error. It is stored at the nearest limit, here
        // 9000 for 12000, and the command ends with 0; the answer's newValue is how the caller
        // learns of it.
        QTest::newRow("held to the high limit")
            << QStringList{"set-scalar", "--name", "rpmLimit", "--value", "12000"} << "rpmLimit" << 9000.0;
        QTest::newRow("held to the low limit") << QStringList{"set-scalar", "--name", "trim", "--value", "-99"}
                                               << "trim" << -20.0;
        // Blanks around the number and an exponent are both accepted: " 6.5e3 " is 6500.
        QTest::newRow("exponent and blanks") << QStringList{"set-scalar", "--name", "rpmLimit", "--value", " 6.5e3 "}
                                             << "rpmLimit" << 6500.0;
        // No --index is given, so set-field writes element 0, which for a scalar is the whole
        // field. The name is typed in lower case to show that set-field, like set-scalar, does not
        // look at letter case.
        QTest::newRow("set-field element 0") << QStringList{"set-field", "--name", "rpmlimit", "--value", "7000"}
                                             << "rpmLimit" << 7000.0;
    }

    void editsReadBack()
    {
        QFETCH(QStringList, edit);
        QFETCH(QString, field);
        QFETCH(double, stored);
        const CliRun run = runCli(edit + QStringList{"-p", m_project, "--offline"});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.err, QByteArray());
        QCOMPARE(resultData(run).value("saved").toBool(), true);
        // The answer gives the number stored, not the one asked for.
        QCOMPARE(resultData(run).value("newValue").toDouble(), stored);
        // QCOMPARE takes two doubles as equal when they differ by a tiny relative amount. So 23
        // steps of 0.1, which do not give exactly the double written as 2.3, still match the
        // expected number.
        QCOMPARE(scalarOf(m_project, field), stored);
    }

    // A number rounded to its storage's step never reads past the field's
    // limits: 255 over steps of 4 is stored as 252, not 256, by every edit
    // command, and a number the limit held is told with its bound.
    void roundingStaysInsideTheLimits_data()
    {
        QTest::addColumn<QStringList>("edit");
        QTest::addColumn<double>("stored");
        QTest::addColumn<QString>("note");
        // In steps of 4, the maximum 255 is 63.75 steps. The nearest whole step is 64, which would
        // read 256 and lie past the limit, so step 63 is kept and reads 252. The note names both
        // the bound and the number kept.
        const QString held = QStringLiteral("%1: 300 is above its maximum 255; 252 kept.");
        QTest::newRow("set-field past the maximum")
            << QStringList{"set-field", "--name", "eventCount", "--value", "300"} << 252.0 << held.arg("eventCount");
        // Typing the maximum itself stores 252 too, but no note is expected: the limit did not
        // hold anything back, and a change made by rounding alone is not told.
        QTest::newRow("set-field at the maximum")
            << QStringList{"set-field", "--name", "eventCount", "--value", "255"} << 252.0 << QString();
        QTest::newRow("set-scalar past the maximum")
            << QStringList{"set-scalar", "--name", "eventCount", "--value", "300"} << 252.0 << held.arg("eventCount");
        // Element 3 of this two-column table is the second cell of the second row. The note counts
        // rows and columns from 1, while the --row and --col options of set-table-cell count from
        // 0, as the next row shows.
        QTest::newRow("set-field of a cell")
            << QStringList{"set-field", "--name", "eventTable", "--index", "3", "--value", "300"} << 252.0
            << held.arg("Event Table, row 2 from the top, column 2 at eventBins 0 kPa, eventBins 0 kPa");
        QTest::newRow("set-table-cell")
            << QStringList{"set-table-cell", "--id", "eventTbl", "--row", "1", "--col", "1", "--value", "255"} << 252.0
            << QString();
    }

    void roundingStaysInsideTheLimits()
    {
        QFETCH(QStringList, edit);
        QFETCH(double, stored);
        QFETCH(QString, note);
        QTemporaryDir dir;
        const QString project = createAgentProject(dir, agentFixture("quarter-steps.ini"));
        const CliRun run = runCli(edit + QStringList{"-p", project, "--offline"});
        QCOMPARE(run.exitCode, 0);
        // "eventTable" is the field and "eventTbl" the id of the table shown over it, so both
        // edits end in the same array. Row 1, column 1 is element 1 * 2 + 1 = 3, the one read back
        // below.
        const bool cell = edit.contains("eventTable") || edit.contains("eventTbl");
        if (edit.front() != "set-table-cell")
            QCOMPARE(resultData(run).value("newValue").toDouble(), stored);
        QCOMPARE(resultData(run).value("note").toString(), note);
        QCOMPARE(cell ? arrayOf(project, "eventTable").at(3).toDouble() : scalarOf(project, "eventCount"), stored);
    }

    void setScalarReportsOldValueAndUnits()
    {
        // The first command only sets a known old value. Earlier slots have changed rpmLimit in
        // the shared project, so the 5000 expected below cannot be taken for granted.
        runCli({"set-scalar", "-p", m_project, "--name", "rpmLimit", "--value", "5000"});
        const CliRun run = runCli({"set-scalar", "-p", m_project, "--name", "RpmLimit", "--value", "5100"});
        QCOMPARE(run.exitCode, 0);
        // The answer is compared byte for byte, which fixes the order of the keys and the
        // indentation. The name is given back as it was typed, "RpmLimit", and not as the
        // definition spells it.
        QCOMPARE(run.out, QByteArray("{\n  \"success\": true,\n  \"command\": \"set-scalar\",\n  \"data\": {\n    "
                                     "\"name\": \"RpmLimit\",\n    \"oldValue\": 5000,\n    \"newValue\": 5100,\n    "
                                     "\"units\": \"rpm\",\n    \"saved\": true\n  }\n}\n"));
    }

    void setFieldWritesOneElement()
    {
        // Index 11 is the last of the 12 elements, the third row and fourth column of this 3 by 4
        // table. An index that counted from 1 would miss it.
        const CliRun run = runCli({"set-field", "-p", m_project, "--name", "veTable", "--index", "11", "--value", "77"});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(resultData(run).value("index").toInt(), 11);
        const QJsonArray cells = arrayOf(m_project, "veTable");
        QCOMPARE(cells.size(), 12);
        QCOMPARE(cells.at(11).toDouble(), 77.0);
        // The neighbour still has the 0 of a new tune, so the write touched one element only. This
        // counts on no earlier slot having written to element 10 of the shared project.
        QCOMPARE(cells.at(10).toDouble(), 0.0);
    }

    // Two tables over the same bytes: an edit of either moves the other,
    // the project saved between the commands.
    void aliasedTablesFollowEachOther()
    {
        QTemporaryDir dir;
        const QString project = createAgentProject(dir, agentFixture("shared-tables.ini"));
        QCOMPARE(runCli({"set-field", "-p", project, "--name", "lambdaTable", "--index", "0", "--value", "0.85"})
                     .exitCode,
                 0);
        // The lambda table's step is 1/147, so 0.85 is 124.95 steps and is stored as 125. The AFR
        // table reads the same byte in steps of 0.1, which gives 12.5 and not the 12.495 that
        // exact arithmetic would give.
        QCOMPARE(arrayOf(project, "afrTable").at(0).toDouble(), 12.5);
        QCOMPARE(runCli({"set-field", "-p", project, "--name", "afrTable", "--index", "1", "--value", "14.7"})
                     .exitCode,
                 0);
        // The other direction: 14.7 typed in the AFR table is stored as 147, which the lambda
        // table reads as 147 of its own steps. Element 0 still has its 125, so the second edit did
        // not rewrite the rest of the table.
        QCOMPARE(arrayOf(project, "lambdaTable").at(1).toDouble(), 147 * 0.006802721088435374);
        QCOMPARE(arrayOf(project, "lambdaTable").at(0).toDouble(), 125 * 0.006802721088435374);
    }

    // Limits given as arithmetic on the tune are reported and held as they
    // evaluate on it, like the scale they go with.
    void limitsFollowTheTune()
    {
        QTemporaryDir dir;
        const QString project = createAgentProject(dir, agentFixture("stoich-limits.ini"));
        // A new tune's ratio is 0: the lambda limit's scale gives no number,
        // so its edit waits for the ratio and its limits are not reported.
        const QString waiting =
            "ego_min_lambda waits for stoich: its scale gives no number while stoich is 0.";
        const CliRun refused = runCli({"set-scalar", "-p", project, "--name", "ego_min_lambda", "--value", "0.8"});
        QCOMPARE(refused.exitCode, 1);
        QCOMPARE(envelope(refused).value("error").toString(), waiting);
        // ego_min_afr reads the same stored number in plain AFR steps. It needs no ratio to be
        // read, so it can show that the refused lambda edit left that number at 0.
        QCOMPARE(scalarOf(project, "ego_min_afr"), 0.0);
        // Both query commands have to leave out the limits rather than give a 0 or a number
        // without meaning, and both give the same sentence as the refused edit.
        for (const char *command : {"get-field", "get-scalar"}) {
            const QJsonObject unset = resultData(runCli({command, "-p", project, "--name", "ego_min_lambda"}));
            QVERIFY(!unset.contains("min"));
            QVERIFY(!unset.contains("max"));
            QCOMPARE(unset.value("note").toString(), waiting);
        }
        QCOMPARE(runCli({"set-scalar", "-p", project, "--name", "stoich", "--value", "14.7"}).exitCode, 0);
        QVERIFY(!resultData(runCli({"get-field", "-p", project, "--name", "ego_min_lambda"})).contains("note"));
        const QJsonObject limits = resultData(runCli({"get-scalar", "-p", project, "--name", "ego_min_lambda"}));
        // The limits are 7 and 25 divided by the ratio. With 14.7 that is about 0.476 and 1.701,
        // and both move whenever the ratio is edited.
        QCOMPARE(limits.value("min").toDouble(), 7 / 14.7);
        QCOMPARE(limits.value("max").toDouble(), 25 / 14.7);
        QCOMPARE(resultData(runCli({"get-field", "-p", project, "--name", "ego_min_lambda"})).value("max").toDouble(),
                 25 / 14.7);
        const CliRun set = runCli({"set-scalar", "-p", project, "--name", "ego_min_lambda", "--value", "0.8"});
        QCOMPARE(set.exitCode, 0);
        // The number stored, in the ratio's steps, as the field shows it.
        QVERIFY(std::fabs(resultData(set).value("newValue").toDouble() - 11.8 / 14.7) < 1e-9);
        // With the ratio 14.7 one step is 0.1 / 14.7. The 0.8 asked for is 117.6 steps and is
        // stored as 118, so the AFR field reads 11.8 and the lambda field about 0.8027.
        QCOMPARE(scalarOf(project, "ego_min_afr"), 11.8);
    }

    // Limits that name formulas of the definition hold what the formula
    // gives on the tune as it is: a value inside them is stored as typed; a
    // value past them is stored as held and the answer says so, its
    // newValue the number stored. A limit that moved since the element
    // took its number holds a write of that very number, or of one of its
    // step, as it holds any other.
    void formulaLimitsHoldAndTell_data()
    {
        // The commands in the first column run one after the other and bring the tune into the
        // state that the limit's formula reads. The edit then meets that limit, and the remaining
        // columns say what is stored, where, and which note comes with it.
        QTest::addColumn<QList<QStringList>>("before");
        QTest::addColumn<QStringList>("edit");
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("index");
        QTest::addColumn<double>("stored");
        QTest::addColumn<QString>("note");
        // This row and the next two type numbers that lie inside the limits their formulas give.
        // They must be stored unchanged and without a note; a formula taken as 0 would show itself
        // here.
        QTest::newRow("idle minimum") << QList<QStringList>{}
                                      << QStringList{"set-scalar", "--name", "iacCLminValue", "--value", "50"}
                                      << "iacCLminValue" << 0 << 50.0 << "";
        QTest::newRow("negative advance")
            << QList<QStringList>{} << QStringList{"set-field", "--name", "advTable2", "--index", "0", "--value", "-10"}
            << "advTable2" << 0 << -10.0 << "";
        QTest::newRow("boost duty")
            << QList<QStringList>{} << QStringList{"set-field", "--name", "boostTable", "--index", "2", "--value", "50"}
            << "boostTable" << 2 << 50.0 << "";
        // The homing steps of 30 give a maximum of 30 - 3 = 27, so 50 is held there. The note
        // names the fields that the limit follows, which tells the user what to change to allow
        // more.
        QTest::newRow("idle steps past their limit")
            << QList<QStringList>{{"set-bits", "--name", "iacAlgorithm", "--value", "5"},
                                  {"set-scalar", "--name", "iacStepHome", "--value", "30"}}
            << QStringList{"set-scalar", "--name", "iacCLmaxValue", "--value", "50"} << "iacCLmaxValue" << 0 << 27.0
            << "Maximum idle: 50 is above its maximum 27, which follows iacAlgorithm and iacStepHome; 27 kept.";
        QTest::newRow("steps past the homing steps")
            << QList<QStringList>{{"set-scalar", "--name", "iacStepHome", "--value", "30"}}
            << QStringList{"set-scalar", "--name", "iacMaxSteps", "--value", "411"} << "iacMaxSteps" << 0 << 27.0
            << "iacMaxSteps: 411 is above its maximum 27, which follows iacStepHome; 27 kept.";
        // Homing steps 0 put the maximum below what the byte holds: the
        // maximum held the number, and the byte keeps its least.
        QTest::newRow("steps while homing steps are 0")
            << QList<QStringList>{{"set-scalar", "--name", "iacStepHome", "--value", "0"}}
            << QStringList{"set-scalar", "--name", "iacMaxSteps", "--value", "10"} << "iacMaxSteps" << 0 << 0.0
            << "iacMaxSteps: 10 is above its maximum -3, which follows iacStepHome and lies below its storage minimum "
               "0; 0 kept.";
        // Row 0, column 1 is element 1 of the array. boostType still has its starting value, under
        // which the maximum is 100.
        QTest::newRow("a table cell past its limit")
            << QList<QStringList>{}
            << QStringList{"set-table-cell", "--id", "boostTbl", "--row", "0", "--col", "1", "--value", "134"}
            << "boostTable" << 1 << 100.0
            << "Boost Duty / Target, row 1 from the top, column 2 at loadBins 0 kPa, loadBins 0 kPa: 134 is above its "
               "maximum 100, which follows boostType; 100 kept.";
        // The order of these three edits matters. Homing steps of 240 allow up to 237, so 201 is
        // stored; lowering them to 99 afterwards moves the maximum to 96 and leaves 201 above it.
        // With the last edit first, 201 would never get in.
        const QList<QStringList> maximumMoved{{"set-scalar", "--name", "iacStepHome", "--value", "240"},
                                              {"set-scalar", "--name", "iacMaxSteps", "--value", "201"},
                                              {"set-scalar", "--name", "iacStepHome", "--value", "99"}};
        const QString movedNote = QStringLiteral("iacMaxSteps: %1 is above its maximum 96, which follows iacStepHome; "
                                                 "96 kept.");
        // The field counts in steps of 3, so 200 and 202 both round to 201, the very number held.
        // They are still treated as new numbers and held at 96, like the plain 150: what counts is
        // the number typed, not the one it would round to.
        for (const char *asked : {"200", "202", "150"}) {
            QTest::addRow("steps of the number held past a moved maximum, %s", asked)
                << maximumMoved << QStringList{"set-scalar", "--name", "iacMaxSteps", "--value", asked}
                << "iacMaxSteps" << 0 << 96.0 << movedNote.arg(QString::fromLatin1(asked));
        }
        // The number held itself leaves the element as it is held.
        QTest::newRow("the number held past a moved maximum")
            << maximumMoved << QStringList{"set-scalar", "--name", "iacMaxSteps", "--value", "201"} << "iacMaxSteps" << 0
            << 201.0 << "iacMaxSteps: holds 201, above its maximum 96, which follows iacStepHome; left as held.";
        // While boostType is 1 the table takes 300; set back to 0, its maximum is 100 again.
        // Writing the same 300 once more changes nothing, so the cell is left as it is held and
        // the note says that it lies above the limit.
        QTest::newRow("a cell given back past a moved maximum")
            << QList<QStringList>{{"set-bits", "--name", "boostType", "--value", "1"},
                                  {"set-table-cell", "--id", "boostTbl", "--row", "1", "--col", "1", "--value", "300"},
                                  {"set-bits", "--name", "boostType", "--value", "0"}}
            << QStringList{"set-table-cell", "--id", "boostTbl", "--row", "1", "--col", "1", "--value", "300"}
            << "boostTable" << 3 << 300.0
            << "Boost Duty / Target, row 2 from the top, column 2 at loadBins 0 kPa, loadBins 0 kPa: holds 300, above "
               "its maximum 100, which follows boostType; left as held.";
        // A whole table given back as get-table gives it: every cell is left
        // as it is held, those past the moved maximum told so.
        QTest::newRow("a whole table given back past a moved maximum")
            << QList<QStringList>{{"set-bits", "--name", "boostType", "--value", "1"},
                                  {"set-table", "--id", "boostTbl", "--values", "[[300,210],[50,300]]"},
                                  {"set-bits", "--name", "boostType", "--value", "0"}}
            << QStringList{"set-table", "--id", "boostTbl", "--values", "[[300,210],[50,300]]"} << "boostTable" << 2
            << 50.0
            << "Boost Duty / Target: 3 values lie above its maximum 100, which follows boostType; left as held.";
        // The same case through set-field on an array. With spark2Mode 1 the maximum is 215 and
        // 200 fits; with 2 the maximum is 70. Typing 200 again leaves the element alone instead of
        // cutting it to 70.
        QTest::newRow("an element given back past a moved maximum")
            << QList<QStringList>{{"set-bits", "--name", "spark2Mode", "--value", "1"},
                                  {"set-field", "--name", "advTable2", "--index", "3", "--value", "200"},
                                  {"set-bits", "--name", "spark2Mode", "--value", "2"}}
            << QStringList{"set-field", "--name", "advTable2", "--index", "3", "--value", "200"} << "advTable2" << 3
            << 200.0 << "advTable2: holds 200, above its maximum 70, which follows spark2Mode; left as held.";
    }

    void formulaLimitsHoldAndTell()
    {
        QFETCH(QList<QStringList>, before);
        QFETCH(QStringList, edit);
        QFETCH(QString, field);
        QFETCH(int, index);
        QFETCH(double, stored);
        QFETCH(QString, note);
        QTemporaryDir dir;
        const QString project =
            createAgentProject(dir, projectFixture("formula-limits.ini"));
        // Each preparing command has to succeed. If one failed unnoticed, the limit would not have
        // moved and the edit would be judged against the wrong bound.
        for (const QStringList &command : std::as_const(before))
            QCOMPARE(runCli(command + QStringList{"-p", project, "--offline"}).exitCode, 0);
        const CliRun run = runCli(edit + QStringList{"-p", project, "--offline"});
        QCOMPARE(run.exitCode, 0);
        const QJsonObject answer = resultData(run);
        // Of the edits in these rows, set-table alone answers without a newValue, since it writes
        // many cells. For the others the key has to be there, so the comparison under the next
        // condition cannot be skipped by accident.
        QCOMPARE(answer.contains("newValue"), edit.front() != "set-table");
        if (answer.contains("newValue"))
            QCOMPARE(answer.value("newValue").toDouble(), stored);
        QCOMPARE(answer.value("note").toString(), note);
        // With nothing to tell, the key has to be missing altogether. The comparison above would
        // also accept an empty note, since an absent key reads as an empty text.
        QCOMPARE(answer.contains("note"), !note.isEmpty());
        // The prefix "set-table" also covers set-table-cell. These edits and set-field write
        // arrays and are read back by element; the set-scalar rows are read as scalars, for which
        // index is not used.
        const double value = edit.front().startsWith("set-field") || edit.front().startsWith("set-table")
                                 ? arrayOf(project, field).at(index).toDouble()
                                 : scalarOf(project, field);
        QCOMPARE(value, stored);
    }

    // Every set command tells a number its storage held where the field's
    // own limits let it through, in the words of a limit's note; newValue
    // is the number stored, and rounding to a step is not told.
    void storageHoldsAreTold_data()
    {
        // The notes keep two bounds apart. "Its maximum" is the limit that the definition gives
        // the field, while "its storage maximum" is the largest number its bytes or bits can hold.
        QTest::addColumn<QStringList>("edit");
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("index");
        QTest::addColumn<double>("stored");
        QTest::addColumn<QString>("note");
        const QString wideByte = QStringLiteral("Wide byte: 300 is above its storage maximum 255; 255 kept.");
        QTest::newRow("set-scalar") << QStringList{"set-scalar", "--name", "wideByte", "--value", "300"} << "wideByte"
                                    << 0 << 255.0 << wideByte;
        // 25.54 is 255.4 steps of 0.1 and is stored as 255, which reads 25.5. That is rounding to
        // the nearest step, not a bound that held the number, so no note comes with it.
        QTest::newRow("set-scalar, rounded")
            << QStringList{"set-scalar", "--name", "tenths", "--value", "25.54"} << "tenths" << 0 << 25.5 << "";
        // Two things are told in one note: the field's own maximum cannot be worked out and so
        // holds nothing, and the storage then held the number at 255.
        QTest::newRow("set-scalar, unknown limit")
            << QStringList{"set-scalar", "--name", "unknownLimit", "--value", "300"} << "unknownLimit" << 0 << 255.0
            << "unknownLimit: its maximum gives no number, so it holds nothing; 300 is above its storage maximum 255; "
               "255 kept.";
        // -7 meets the field's own minimum of 0 first, so the note speaks of its minimum and not
        // of the storage.
        QTest::newRow("set-field") << QStringList{"set-field", "--name", "wideCells", "--index", "1", "--value", "-7"}
                                   << "wideCells" << 1 << 0.0
                                   << "Wide Cells, row 1 from the top, column 2 at cellBins 0 rpm, cellBins 0 rpm: -7 is "
                                      "below its minimum 0; 0 kept.";
        QTest::newRow("set-field, the storage")
            << QStringList{"set-field", "--name", "wideCells", "--index", "1", "--value", "999"} << "wideCells" << 1
            << 255.0
            << "Wide Cells, row 1 from the top, column 2 at cellBins 0 rpm, cellBins 0 rpm: 999 is above its storage "
               "maximum 255; 255 kept.";
        // Three bits hold 0 to 7. The number 12 is held at 7; cutting it down to its lowest three
        // bits would have stored 4 instead.
        QTest::newRow("set-bits") << QStringList{"set-bits", "--name", "threeBits", "--value", "12"} << "threeBits" << 0
                                  << 7.0 << "threeBits: 12 is above its storage maximum 7; 7 kept.";
        // Of the four cells, 300 and 400 are past 255. They asked for different numbers, so the
        // note counts the values instead of naming one; the cell read back is the last, where 400
        // became 255.
        QTest::newRow("set-table")
            << QStringList{"set-table", "--id", "cellsTbl", "--values", "[[300,10],[20,400]]"} << "wideCells" << 3
            << 255.0 << "Wide Cells: 2 values are above its storage maximum 255; 255 kept.";
        QTest::newRow("set-table-cell")
            << QStringList{"set-table-cell", "--id", "cellsTbl", "--row", "1", "--col", "0", "--value", "256"}
            << "wideCells" << 2 << 255.0
            << "Wide Cells, row 2 from the top, column 1 at cellBins 0 rpm, cellBins 0 rpm: 256 is above its storage "
               "maximum 255; 255 kept.";
        // Here both points asked for the same 70000, so the note can name the number and adds in
        // how many cells it was held. Compare the set-table row above, where the numbers differ.
        QTest::newRow("set-curve") << QStringList{"set-curve", "--id", "wideCurve", "--values", "[70000,70000]"}
                                   << "curveValues" << 1 << 65535.0
                                   << "Wide Curve: 70000 is above its storage maximum 65535; 65535 kept in 2 cells.";
        // 65535.4 is a little above the largest number that the storage holds, yet it rounds to
        // exactly that number. This counts as rounding and is not told.
        QTest::newRow("set-curve-point")
            << QStringList{"set-curve-point", "--id", "wideCurve", "--index", "0", "--value", "65535.4"}
            << "curveValues" << 0 << 65535.0 << "";
    }

    void storageHoldsAreTold()
    {
        QFETCH(QStringList, edit);
        QFETCH(QString, field);
        QFETCH(int, index);
        QFETCH(double, stored);
        QFETCH(QString, note);
        QTemporaryDir dir;
        const QString project =
            createAgentProject(dir, projectFixture("storage-holds.ini"));
        const CliRun run = runCli(edit + QStringList{"-p", project, "--offline"});
        QCOMPARE(run.exitCode, 0);
        const QJsonObject answer = resultData(run);
        // set-table and set-curve write several elements, so newValue is compared only where the
        // answer has it. The value read back at the end covers every row either way.
        if (answer.contains("newValue"))
            QCOMPARE(answer.value("newValue").toDouble(), stored);
        QCOMPARE(answer.value("note").toString(), note);
        QCOMPARE(answer.contains("note"), !note.isEmpty());
        if (edit.front() == "set-bits") {
            // A bits field reads back as the label of the number it holds.
            const QJsonObject read = resultData(runCli({"get-field", "-p", project, "--name", field}));
            // The test counts on the fixture naming its options by single letters from A on. The
            // stored number 7 has to read back as 'A' + 7, which is "H".
            QCOMPARE(read.value("enumValue").toString(), QString(QChar(u'A' + int(stored))));
            return;
        }
        // Bits edits have returned above, so only set-scalar is left to read as a scalar. The
        // other rows go into arrays, where index picks the element that the row is about.
        const double value = edit.front() == "set-scalar" ? scalarOf(project, field)
                                                          : arrayOf(project, field).at(index).toDouble();
        QCOMPARE(value, stored);
    }

    // A limit that names nothing the definition knows gives no number: the
    // field reports no limit and says why, and its storage alone bounds it;
    // a set says the limit held nothing.
    void unknownLimitIsTold()
    {
        QTemporaryDir dir;
        const QString project =
            createAgentProject(dir, projectFixture("formula-limits.ini"));
        const QJsonObject field = resultData(runCli({"get-scalar", "-p", project, "--name", "unknownLimited"}));
        QVERIFY(!field.contains("max"));
        QCOMPARE(field.value("note").toString(), QString("unknownLimited: its limits give no number."));
        const CliRun run = runCli({"set-scalar", "-p", project, "--name", "unknownLimited", "--value", "200", "--offline"});
        // 200 fits the storage and is stored as typed, yet a note is expected. The user is told
        // that the limit they may be counting on is not in force, even when no number was changed.
        QCOMPARE(resultData(run).value("note").toString(),
                 QString("unknownLimited: its maximum gives no number, so it holds nothing; 200 kept."));
        QCOMPARE(scalarOf(project, "unknownLimited"), 200.0);
    }

    // A scale that nests parentheses past the arithmetic bound refuses its
    // definition with one sentence in every command that reads it, however
    // deep it goes, also when it replaced a project's copy of its
    // definition; at the bound every command gives what the plain scale
    // gives.
    void deepScaleIsRefusedWithOneSentence_data()
    {
        // An empty error column marks the row in which the deep definition must work. The last row
        // is far past the bound and must get the same sentence, so that the depth is refused
        // before it can use up the call stack.
        QTest::addColumn<int>("levels");
        QTest::addColumn<QString>("error");
        const QString refused = QStringLiteral("INI: the scale of ego_min_lambda nests parentheses deeper than 256 levels");
        QTest::newRow("at the bound") << 256 << QString();
        QTest::newRow("one level more") << 257 << refused;
        QTest::newRow("100,000 levels") << 100000 << refused;
    }

    void deepScaleIsRefusedWithOneSentence()
    {
        QFETCH(int, levels);
        QFETCH(QString, error);
        QTemporaryDir dir;
        const QString plain = agentFixture("stoich-limits.ini");
        const QByteArray scale = "{0.1 / stoich}";
        QByteArray text = readAll(plain);
        // Without this check a fixture with a changed scale would leave the replacement with
        // nothing to do, and the row at the bound would compare the plain definition with itself.
        QVERIFY(text.contains(scale));
        text.replace(scale, "{" + QByteArray(levels, '(') + "0.1 / stoich" + QByteArray(levels, ')') + "}");
        const QString deep = dir.filePath("deep.ini");
        const QString image = dir.filePath("image.bin");
        // The image fills the fixture's one page of 8 bytes.
        const QByteArray pageBytes("\x93\x50\0\0\x46\x08\x2a\0", 8);
        for (const auto &[path, bytes] : {std::pair{deep, text}, std::pair{image, pageBytes}}) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        }
        // A project made on the plain definition, whose copy of it is then
        // replaced by the deep one.
        // Its ratio is set first, so that the lambda scale gives a number.
        const QString project = createAgentProject(dir, plain);
        QCOMPARE(runCli({"set-scalar", "-p", project, "--name", "stoich", "--value", "14.7"}).exitCode, 0);
        // QFile::copy does not overwrite a file that exists, so the good copy has to be removed
        // before the deep definition can take its place.
        QVERIFY(QFile::remove(dir.filePath("project/mainController.ini")));
        QVERIFY(QFile::copy(deep, dir.filePath("project/mainController.ini")));

        // The two results are judged further down. They cover two ways in: a project whose copy of
        // the definition has turned bad, and a new project made straight from the deep file.
        const CliRun set = runCli({"set-scalar", "-p", project, "--name", "ego_min_lambda", "--value", "0.8"});
        const CliRun created = runCli({"create-project", "--name", "Deep", "--ini", deep, "--folder",
                                       dir.filePath("deep")});
        // The dump commands read the definition file directly, without a project. The plain
        // definition is dumped from the same image beside it, and at the bound the two outputs
        // must be equal byte for byte.
        for (const char *dump : {"dump-tunefields", "dump-msq-export"}) {
            const CliRun run = runCli({dump, deep, image, dir.filePath("out")});
            const CliRun expected = runCli({dump, plain, image, dir.filePath("plain")});
            if (error.isEmpty()) {
                QCOMPARE(run.exitCode, 0);
                QCOMPARE(readAll(dir.filePath("out")), readAll(dir.filePath("plain")));
            } else {
                // The same sentence comes in the manner of the dump commands: on standard error
                // after "ERROR: " and with exit code 2, where the agent commands put it in the
                // envelope and end with 1.
                QCOMPARE(run.exitCode, 2);
                QCOMPARE(run.err, "ERROR: " + error.toUtf8() + "\n");
            }
        }
        if (error.isEmpty()) {
            QCOMPARE(set.exitCode, 0);
            QCOMPARE(created.exitCode, 0);
            // A second temporary folder is needed because createAgentProject uses the same
            // subfolder and project name each time. In dir it would meet the project that is
            // already there.
            QTemporaryDir plainDir;
            const QString plainProject = createAgentProject(plainDir, plain);
            QCOMPARE(runCli({"set-scalar", "-p", plainProject, "--name", "stoich", "--value", "14.7"}).exitCode, 0);
            // The answer of set-scalar names no path, so the outputs of two projects in different
            // folders can be compared as they are.
            QCOMPARE(runCli({"set-scalar", "-p", plainProject, "--name", "ego_min_lambda", "--value", "0.8"}).out,
                     set.out);
            QCOMPARE(scalarOf(project, "ego_min_afr"), scalarOf(plainProject, "ego_min_afr"));
        } else {
            QCOMPARE(set.exitCode, 1);
            QCOMPARE(envelope(set).value("error").toString(), error);
            QCOMPARE(envelope(created).value("error").toString(), error);
        }
    }

    // A new ratio keeps the lambda table's bytes: the saved table reads
    // what those bytes mean under it, and the AFR table over them stays.
    void ratioChangeKeepsTheLambdaBytes()
    {
        QTemporaryDir dir;
        const QString project = createAgentProject(dir, agentFixture("stoich-limits.ini"));
        QCOMPARE(runCli({"set-scalar", "-p", project, "--name", "stoich", "--value", "8.7"}).exitCode, 0);
        QCOMPARE(runCli({"set-field", "-p", project, "--name", "afrTable", "--index", "0", "--value", "22.1"})
                     .exitCode,
                 0);
        // 22.1 typed in the AFR table is stored as 221. Under the ratio 8.7 the lambda table reads
        // it as 221 * 0.1 / 8.7, about 2.54; after the change to 14.7 the same byte reads about
        // 1.503.
        QCOMPARE(arrayOf(project, "lambdaTable").at(0).toDouble(), 221 * (0.1 / 8.7));
        QCOMPARE(runCli({"set-scalar", "-p", project, "--name", "stoich", "--value", "14.7"}).exitCode, 0);
        QCOMPARE(arrayOf(project, "lambdaTable").at(0).toDouble(), 221 * (0.1 / 14.7));
        QCOMPARE(arrayOf(project, "afrTable").at(0).toDouble(), 22.1);

        // One lambda cell typed changes that cell's byte only.
        QCOMPARE(runCli({"set-field", "-p", project, "--name", "afrTable", "--index", "1", "--value", "13.0"})
                     .exitCode,
                 0);
        // The edit before this one left 130 in the cell, so a change to 140 can only come from
        // here. The 0.95 asked for is 139.65 steps of 0.1 / 14.7, which is rounded to 140.
        QCOMPARE(runCli({"set-field", "-p", project, "--name", "lambdaTable", "--index", "1", "--value", "0.95"})
                     .exitCode,
                 0);
        // Element 0 is looked at again beside the edited one. If the whole lambda table were
        // converted back and stored, its 22.1 could have moved.
        const QJsonArray afr = arrayOf(project, "afrTable");
        QCOMPARE(afr.at(0).toDouble(), 22.1);
        QCOMPARE(afr.at(1).toDouble(), 14.0); // 0.95 / (0.1 / 14.7) gives byte 140
    }

    void bitsEdits_data()
    {
        // A value may be a number or the text of an option, and the text is matched without regard
        // to letter case. In the last row 7 does not fit two bits and is held at 3, which has a
        // label of its own.
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("newValue");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("stored");
        QTest::newRow("number with label") << "2" << 2 << "Auto" << "Auto";
        QTest::newRow("label as written") << "Launch" << 3 << "Launch" << "Launch";
        QTest::newRow("label in another case") << "on" << 1 << "On" << "On";
        QTest::newRow("held to two bits") << "7" << 3 << "Launch" << "Launch";
    }

    void bitsEdits()
    {
        QFETCH(QString, value);
        QFETCH(int, newValue);
        QFETCH(QString, label);
        QFETCH(QString, stored);
        // The rows share one project, so the field is first set back to 0. The old value and its
        // label "Off", checked below, depend on it.
        runCli({"set-bits", "-p", m_project, "--name", "mode", "--value", "0"});
        const CliRun run = runCli({"set-bits", "-p", m_project, "--name", "mode", "--value", value});
        QCOMPARE(run.exitCode, 0);
        const QJsonObject data = resultData(run);
        QCOMPARE(data.value("oldValue").toInt(), 0);
        QCOMPARE(data.value("oldLabel").toString(), QString("Off"));
        QCOMPARE(data.value("newValue").toInt(), newValue);
        QCOMPARE(data.contains("newLabel"), !label.isEmpty());
        QCOMPARE(data.value("newLabel").toString(), label);
        const CliRun back = runCli({"get-field", "-p", m_project, "--name", "mode"});
        QCOMPARE(resultData(back).value("enumValue").toString(), stored);
        // For a bits field get-field gives the option's text under "enumValue" and no
        // "scalarValue", so a reader cannot take the field for a plain number.
        QVERIFY(!resultData(back).contains("scalarValue"));
        // get-scalar gives the number stored and the option it names.
        const QJsonObject scalar = resultData(runCli({"get-scalar", "-p", m_project, "--name", "mode"}));
        // The fallback of -1 keeps a missing "value" from passing as 0; no row stores -1.
        QCOMPARE(scalar.value("value").toInt(-1), newValue);
        QCOMPARE(scalar.value("option").toString(), stored);
        QCOMPARE(scalar.value("type").toString(), QString("Bits"));
    }

    // The number a set stored is answered as the field shows it: 14.7, not
    // the 14.700000000000001 its step of 0.1 reads as a double.
    void newValueIsInTheFieldsDigits_data()
    {
        QTest::addColumn<QStringList>("edit");
        QTest::newRow("set-scalar") << QStringList{"set-scalar", "--name", "reqFuel", "--value", "14.7"};
        QTest::newRow("set-field") << QStringList{"set-field", "--name", "reqFuel", "--index", "0", "--value", "14.7"};
    }

    void newValueIsInTheFieldsDigits()
    {
        QFETCH(QStringList, edit);
        QTemporaryDir dir;
        const QString project = createAgentProject(dir);
        const CliRun run = runCli(edit + QStringList{"-p", project, "--offline"});
        QCOMPARE(run.exitCode, 0);
        // The text is searched because QCOMPARE would take 14.7 and 14.700000000000001 as equal.
        // The comma in the pattern ends the number, so the longer form does not match.
        QVERIFY2(run.out.contains("\"newValue\": 14.7,"), run.out.constData());
    }

    // A bits field holds only its options: every command that writes one
    // refuses a number none names, with the options, and writes nothing.
    void bitsHoldOnlyTheirOptions_data()
    {
        // These numbers are refused, whereas bitsEdits sees 7 held at 3. There every number the
        // two bits can hold has a label; here the options end at 2, and the row with 3 tries the
        // first number past them.
        QTest::addColumn<QStringList>("edit");
        QTest::newRow("set-bits") << QStringList{"set-bits", "--name", "stage", "--value", "5"};
        QTest::newRow("set-bits past the options") << QStringList{"set-bits", "--name", "stage", "--value", "3"};
        QTest::newRow("set-scalar") << QStringList{"set-scalar", "--name", "stage", "--value", "6"};
        QTest::newRow("set-field") << QStringList{"set-field", "--name", "stage", "--index", "0", "--value", "7"};
    }

    void bitsHoldOnlyTheirOptions()
    {
        QFETCH(QStringList, edit);
        QTemporaryDir dir;
        const QString project = createAgentProject(dir, agentFixture("bits-readings.ini"));
        // The field is set to 1 first, which differs from the 0 of a new tune. After the refusal,
        // reading 1 shows that the old number was kept and not cleared.
        QCOMPARE(runCli({"set-bits", "-p", project, "--name", "stage", "--value", "1"}).exitCode, 0);
        const QByteArray tune = readAll(dir.filePath("project/Agent.vltune"));
        const CliRun run = runCli(edit + QStringList{"-p", project});
        QCOMPARE(run.exitCode, 1);
        const QString error = envelope(run).value("error").toString();
        QVERIFY2(error.contains(QStringLiteral(" is none of them: 0 \"Idle\", 1 \"Cruise\", 2 \"Boost\". Nothing was "
                                               "written.")),
                 qPrintable(error));
        QCOMPARE(readAll(dir.filePath("project/Agent.vltune")), tune);
        QCOMPARE(resultData(runCli({"get-scalar", "-p", project, "--name", "stage"})).value("value").toInt(), 1);
    }

    // A bits field whose number names no option reads as its number alone,
    // in get-scalar as in sync.
    void bitsWithoutOptionsReadAsTheirNumber()
    {
        // flags lists no options, so the rule that bitsHoldOnlyTheirOptions checks does not apply
        // to it and any number that fits is stored.
        const CliRun run = runCli({"set-bits", "-p", m_project, "--name", "flags", "--value", "5"});
        QCOMPARE(run.exitCode, 0);
        const QJsonObject scalar = resultData(runCli({"get-scalar", "-p", m_project, "--name", "flags"}));
        QCOMPARE(scalar.value("value").toInt(-1), 5);
        QVERIFY(!scalar.contains("option"));
        QCOMPARE(scalar.value("type").toString(), QString("Bits"));
    }

    // Every bits field reads as its number, with the option the definition
    // names for that number where it names one: after an option was stored,
    // a number no option names reads as that number alone, in get-field as
    // in get-scalar.
    void bitsFieldsReadAsTheirNumberAndOption_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("option");
        QTest::newRow("every number named") << "mode" << 2 << "Auto";
        QTest::newRow("a named number") << "stage" << 2 << "Boost";
        QTest::newRow("no options") << "flags" << 5 << "";
    }

    void bitsFieldsReadAsTheirNumberAndOption()
    {
        QFETCH(QString, field);
        QFETCH(int, number);
        QFETCH(QString, option);
        QTemporaryDir dir;
        const QString project = createAgentProject(dir, agentFixture("bits-readings.ini"));
        // Two numbers are written one after the other. If the option's text were kept apart from
        // the number, the reading after the second write could still show the label of 1.
        QCOMPARE(runCli({"set-bits", "-p", project, "--name", field, "--value", "1"}).exitCode, 0);
        QCOMPARE(runCli({"set-bits", "-p", project, "--name", field, "--value", QString::number(number)}).exitCode, 0);
        const QJsonObject read = resultData(runCli({"get-field", "-p", project, "--name", field}));
        QCOMPARE(read.value("type").toString(), QString("Bits"));
        QCOMPARE(read.value("bitsRawValue").toInt(-1), number);
        // A number without an option has no "enumValue" at all. An empty text under that key would
        // pass the next comparison, so its presence is checked separately.
        QCOMPARE(read.contains("enumValue"), !option.isEmpty());
        QCOMPARE(read.value("enumValue").toString(), option);
        QVERIFY(!read.contains("scalarValue"));
        const QJsonObject scalar = resultData(runCli({"get-scalar", "-p", project, "--name", field}));
        QCOMPARE(scalar.value("value").toInt(-1), number);
        QCOMPARE(scalar.contains("option"), !option.isEmpty());
        QCOMPARE(scalar.value("option").toString(), option);
    }

    void badEditsAreRefusedAndWriteNothing_data()
    {
        QTest::addColumn<QStringList>("edit");
        QTest::addColumn<QString>("error");
        QTest::newRow("not a number") << QStringList{"set-scalar", "--name", "reqFuel", "--value", "abc"}
                                      << "Option '--value' must be a number, not 'abc'";
        QTest::newRow("empty value") << QStringList{"set-scalar", "--name", "reqFuel", "--value", ""}
                                     << "Option '--value' must be a number, not ''";
        // The lower-case "nan" is no number to the tool, and "inf" in the next row is none either.
        // The exact spellings "NaN" and "Infinity" in the rows after that get past this check and
        // are then compared with what the element holds.
        QTest::newRow("nan") << QStringList{"set-field", "--name", "reqFuel", "--value", "nan"}
                             << "Option '--value' must be a number, not 'nan'";
        QTest::newRow("infinity") << QStringList{"set-scalar", "--name", "reqFuel", "--value", "inf"}
                                  << "Option '--value' must be a number, not 'inf'";
        // The texts get-field gives for no finite number are taken only
        // where the element holds that very value.
        QTest::newRow("NaN over a number") << QStringList{"set-scalar", "--name", "trim", "--value", "NaN"}
                                           << "Value at trim is NaN, which only an element that holds it already "
                                              "takes (it holds %1)";
        // The expected text says that element 3 holds 0.000000. That is true only while the shared
        // project's table still has its starting value there: tableAndCurveEdits writes 4 into it
        // and has to stay behind this slot.
        QTest::newRow("Infinity over a number")
            << QStringList{"set-field", "--name", "veTable", "--index", "3", "--value", "Infinity"}
            << "Value at veTable[3] (VE Table, row 1 from the top, column 4 at veRpm 0 rpm, veLoad 0 kPa) is Infinity, "
               "which only an element that holds it already takes (it holds 0.000000)";
        QTest::newRow("unknown field") << QStringList{"set-scalar", "--name", "nothing", "--value", "1"}
                                       << "Field 'nothing' not found in INI";
        QTest::newRow("text field") << QStringList{"set-scalar", "--name", "tuneName", "--value", "1"}
                                    << "Field 'tuneName' holds text, not a number";
        QTest::newRow("index past the end")
            << QStringList{"set-field", "--name", "veTable", "--index", "12", "--value", "1"}
            << "Index 12 is outside veTable (0 to 11)";
        QTest::newRow("negative index") << QStringList{"set-field", "--name", "veTable", "--index", "-1", "--value", "1"}
                                        << "Index -1 is outside veTable (0 to 11)";
        // A scalar counts as a field of one element, so the range in the message runs from 0 to 0.
        QTest::newRow("index of a scalar") << QStringList{"set-field", "--name", "reqFuel", "--index", "1", "--value", "1"}
                                           << "Index 1 is outside reqFuel (0 to 0)";
        QTest::newRow("index not a number")
            << QStringList{"set-field", "--name", "veTable", "--index", "two", "--value", "1"}
            << "Option '--index' must be a whole number, not 'two'";
        QTest::newRow("bits label unknown") << QStringList{"set-bits", "--name", "mode", "--value", "Turbo"}
                                            << "Value 'Turbo' is neither a whole number nor an option of 'mode'";
        // A bits field takes whole numbers only. 1.5 is refused instead of being rounded, and the
        // message covers both readings of the text, as a number and as an option.
        QTest::newRow("bits fraction") << QStringList{"set-bits", "--name", "mode", "--value", "1.5"}
                                       << "Value '1.5' is neither a whole number nor an option of 'mode'";
    }

    void badEditsAreRefusedAndWriteNothing()
    {
        // In the row whose error holds "%1", the list runs command, "--name", field, so element 2
        // is the field to read. Its number is written with six decimals because the message writes
        // it that way, and it is read at run time since earlier slots have changed it.
        QFETCH(QStringList, edit);
        QFETCH(QString, error);
        const QString tunePath = QString(m_project).replace(".vlproj", ".vltune");
        const QByteArray before = readAll(tunePath);
        // A refusal that names the number held names it as it is now.
        if (error.contains("%1"))
            error = error.arg(QString::number(scalarOf(m_project, edit.at(2)), 'f', 6));
        const CliRun run = runCli(edit + QStringList{"-p", m_project});
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(envelope(run).value("error").toString(), error);
        QCOMPARE(readAll(tunePath), before);
    }

    // ---- queries --------------------------------------------------------------------
    void getFieldMatchesExactly()
    {
        // The set commands accept a name in any letter case, as editsReadBack shows, but get-field
        // does not. The message sends the reader to list-fields, where the exact spelling is
        // found.
        CliRun run = runCli({"get-field", "-p", m_project, "--name", "REQFUEL"});
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(envelope(run).value("error").toString(),
                 QString("Field 'REQFUEL' not found in tune. Use list-fields to see available fields."));
        // get-scalar on an array is no error. It answers the field's description with the type
        // "Array" and without a "value", which is why scalarOf needs its fallback.
        run = runCli({"get-scalar", "-p", m_project, "--name", "veTable"});
        QCOMPARE(run.exitCode, 0);
        const QJsonObject data = resultData(run);
        QCOMPARE(data.keys().size(), 6);
        QVERIFY(!data.contains("value"));
        QCOMPARE(data.value("type").toString(), QString("Array"));
        run = runCli({"get-field", "-p", m_project, "--name", "veTable"});
        QCOMPARE(resultData(run).value("rows").toInt(), 3);
        QCOMPARE(resultData(run).value("cols").toInt(), 4);
        QCOMPARE(resultData(run).value("max").toDouble(), 200.0);
    }

    // A settings file the tool cannot read (it never writes one) stays as it
    // is, for the program to keep aside at its next open, and every command
    // that opens the project says so in its answer, in either form, also
    // when the command then fails; a project that reads is told nothing.
    void unreadableSettingsAreLeftAndTold_data()
    {
        // The first row is no JSON at all. The other two are sound JSON in which a key that should
        // hold text holds something else, and the reason then names the key and what was found
        // there.
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("reason");
        QTest::newRow("trailing comma") << QByteArray("{\n  \"DashboardLayout\": \"{}\",\n}")
                                        << "(Failed to parse settings file: object is missing after a comma at line 3, column 2)";
        QTest::newRow("layout as an object")
            << QByteArray(R"({"DashboardLayout": {"pages": [{"name": "Mine"}]}})")
            << "(Failed to parse settings file: the value of \"DashboardLayout\" is an object where text belongs)";
        QTest::newRow("number for a text") << QByteArray(R"({"LastDialog": 7})")
                                           << "(Failed to parse settings file: the value of \"LastDialog\" is a number "
                                              "where text belongs)";
    }

    void unreadableSettingsAreLeftAndTold()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        const QString project = createAgentProject(dir);
        const QString settings = QFileInfo(project).absolutePath() + "/Agent.vlsettings";
        QFile file(settings);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        // Only the beginning of the note is fixed, up to the sentence that the file is left as it
        // is; what follows may change without failing the test.
        const QString told = "The project settings file " + QDir::toNativeSeparators(settings) + " could not be read "
                             + reason + ". It is left as it is; ";
        // The notes stand at the top level of the envelope, beside "data" and "error". That is why
        // a failed command, which has no data, can carry them as well.
        const auto notes = [](const CliRun &run) {
            return envelope(run).value("notes").toArray();
        };
        CliRun run = runCli({"get-field", "-p", project, "--name", "veTable"});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(notes(run).size(), 1);
        QVERIFY2(notes(run).at(0).toString().startsWith(told), run.out.constData());
        QCOMPARE(resultData(run).value("rows").toInt(), 3);
        run = runCli({"get-field", "-p", project, "--name", "NOSUCHFIELD"});
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(notes(run).at(0).toString().startsWith(told), run.out.constData());
        run = runCli({"set-scalar", "-p", project, "--name", "trim", "--value", "3", "--offline"});
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(notes(run).at(0).toString().startsWith(told), run.out.constData());
        // In the text form the note comes first, as a line of its own before the answer, so a
        // caller who parses this form has to expect it there.
        run = runCli({"get-field", "-p", project, "--name", "veTable", "-f", "text"});
        QVERIFY2(run.out.startsWith(("Note: " + told).toUtf8()), run.out.constData());
        // Nothing moved, nothing written.
        QCOMPARE(QDir(QFileInfo(settings).absolutePath()).entryList({"Agent.vlsettings*"}, QDir::Files),
                 QStringList{"Agent.vlsettings"});
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), bytes);
        file.close();

        // The same key is written again, now with text as its value. With a file that reads, the
        // "notes" key has to be missing altogether and not be an empty list.
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(R"({"DashboardLayout": "{}"})");
        file.close();
        run = runCli({"get-field", "-p", project, "--name", "veTable"});
        QVERIFY(!envelope(run).contains("notes"));
    }

    // A definition in UTF-8 with one byte UTF-8 does not allow is read as
    // Latin-1: create-project, every command on the project and the dump
    // commands say which line holds that byte, as the window does. One
    // written in Latin-1, or in UTF-8 throughout, is read as it is and
    // tells nothing.
    void aDefinitionReadAsLatin1SaysWhichLineMadeIt_data()
    {
        QTest::addColumn<QByteArray>("tail");
        QTest::addColumn<QString>("said"); // %1: the lines of the fixture
        // The bytes C2 B0 are the degree sign in UTF-8; read as Latin-1 they become two
        // characters. The byte FF cannot occur in UTF-8, so it turns the whole file to Latin-1 and
        // changes that text. The note therefore names both lines, the one with the bad byte and
        // the one that reads differently.
        QTest::newRow("UTF-8 with one bad byte")
            << QByteArray("\n; 20 \xC2\xB0""C\n; \xFF\n")
            << "line %2 holds the byte 0xFF, which no UTF-8 text holds, so its UTF-8 text reads otherwise "
               "(\"\u00b0\" on line %1 reads \"\u00c2\u00b0\")";
        QTest::newRow("the bad byte before the UTF-8 text")
            << QByteArray("\n; \xB0\n; 20 \xC2\xB0""C\n")
            << "line %1 holds the byte 0xB0, which no UTF-8 text holds, so its UTF-8 text reads otherwise "
               "(\"\u00b0\" on line %2 reads \"\u00c2\u00b0\")";
        // The literals are split before the "C" because a hex escape in C++ takes all hex digits
        // that follow. Written in one piece, "\xB0C" would be one escape and not a byte followed
        // by a letter.
        QTest::newRow("UTF-8 throughout") << QByteArray("\n; 20 \xC2\xB0""C\n") << QString();
        QTest::newRow("Latin-1 throughout") << QByteArray("\n; 20 \xB0""C\n") << QString();
    }
    void aDefinitionReadAsLatin1SaysWhichLineMadeIt()
    {
        QFETCH(QByteArray, tail);
        QFETCH(QString, said);
        QFile fixture(agentFixture("agent-ecu.ini"));
        QVERIFY(fixture.open(QIODevice::ReadOnly));
        QByteArray bytes = fixture.readAll();
        // With a newline at the end, the count of newlines is the count of lines. Each tail begins
        // with a newline of its own, so line N + 1 is empty and the two comment lines that may
        // follow are N + 2 and N + 3.
        if (!bytes.endsWith('\n'))
            bytes.append('\n');
        const qsizetype lines = bytes.count('\n');
        QTemporaryDir dir;
        const QString definition = dir.filePath("odd.ini");
        QFile file(definition);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes + tail);
        file.close();
        // %1 becomes the first comment line of the tail and %2 the second. Which of them holds the
        // bad byte differs between the first two rows, so each row puts the two marks where its
        // note needs them.
        const QString expected = said.isEmpty() ? said : said.arg(lines + 2).arg(lines + 3);
        // Exactly one note is expected, or none. The count matters because create-project both
        // reads the given file and makes a copy of it, and the same remark must not appear twice.
        const auto saysIt = [&](const QJsonArray &notes) {
            if (expected.isEmpty())
                return notes.isEmpty();
            return notes.size() == 1 && notes.at(0).toString().contains(" is read as Latin-1, one byte to a character: ")
                   && notes.at(0).toString().contains(expected);
        };

        CliRun run = runCli({"create-project", "--name", "Odd", "--ini", definition, "--folder", dir.filePath("project")});
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(saysIt(envelope(run).value("notes").toArray()), run.out.constData());
        const QString project = dir.filePath("project/Odd.vlproj");
        run = runCli({"get-field", "-p", project, "--name", "veTable"});
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(saysIt(envelope(run).value("notes").toArray()), run.out.constData());
        // The command fails for a reason that has nothing to do with the encoding, and the note
        // has to come with the failure as well.
        run = runCli({"get-field", "-p", project, "--name", "NOSUCHFIELD"});
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(saysIt(envelope(run).value("notes").toArray()), run.out.constData());
        run = runCli({"get-field", "-p", project, "--name", "veTable", "-f", "text"});
        QCOMPARE(run.out.startsWith("Note: "), !expected.isEmpty());
        QVERIFY2(run.out.contains(expected.toUtf8()), run.out.constData());

        // A dump command has no envelope to put the note in, so it goes to standard error and the
        // exit code stays 0. The file is named there without its folder.
        run = runCli({"dump-ini", "--sections", "constants", definition, dir.filePath("out.json")});
        QCOMPARE(run.exitCode, 0);
        if (expected.isEmpty())
            QVERIFY2(run.err.isEmpty(), run.err.constData());
        else
            QVERIFY2(run.err.startsWith("Note: odd.ini is read as Latin-1") && run.err.contains(expected.toUtf8()),
                     run.err.constData());
    }

    // A math channel of the project file longer than a formula may be is
    // named in the notes, with why, rather than left out without a word.
    void aMathChannelPastItsBoundIsNoted()
    {
        // The project file is edited as plain JSON to put in a channel that is too long, since the
        // test is about what happens when such a file is opened.
        QTemporaryDir dir;
        const QString project = createAgentProject(dir);
        QFile file(project);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
        file.close();
        QJsonObject channel;
        channel.insert("name", "longOne");
        // Five digits and 16380 blanks make 16385 characters, one more than the 16384 that are
        // allowed. The blanks count, although the formula would mean the same without them.
        channel.insert("expression", "14685" + QString(16380, u' '));
        root.insert("mathChannels", QJsonArray{channel});
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QJsonDocument(root).toJson());
        file.close();
        const CliRun run = runCli({"get-field", "-p", project, "--name", "veTable"});
        // The channel that is too long does not stop the command: the query is answered as usual
        // and the note comes beside it.
        QCOMPARE(run.exitCode, 0);
        const QJsonArray notes = envelope(run).value("notes").toArray();
        QVERIFY2(notes.size() == 1
                     && notes.at(0).toString().startsWith("The math channel longOne is 16385 characters long, more than "
                                                          "the 16384"),
                 run.out.constData());
    }

    // A command that saves tells what the files it wrote could not keep of
    // those they replaced (a file's capabilities never go to new bytes).
    void whatASaveCouldNotKeepIsNoted()
    {
        QTemporaryDir dir;
        const QString project = createAgentProject(dir);
        const QString tune = QFileInfo(project).absolutePath() + "/Agent.vltune";
        // Version 2, effective, with the right to bind low ports.
        const QByteArray capability("\x01\x00\x00\x02\x00\x04\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
                                    "\x00\x00\x00\x00",
                                    20);
        // setxattr returns 0 on success, and with 0 as its flags it sets the attribute whether or
        // not the file has it already. The lambda can therefore be used on the same file again.
        const auto giveCapability = [&](const QString &path) {
            return ::setxattr(QFile::encodeName(path).constData(), "security.capability", capability.constData(),
                              size_t(capability.size()), 0)
                   == 0;
        };
        const auto notes = [](const CliRun &run) { return envelope(run).value("notes").toArray(); };
        if (!giveCapability(project) || !giveCapability(tune))
            QSKIP("only the superuser can give a file capabilities");
        // A value edit writes the tune alone.
        CliRun run = runCli({"set-scalar", "-p", project, "--name", "trim", "--value", "3", "--offline"});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(notes(run), QJsonArray{"Agent.vltune was saved without keeping its capabilities."});
        // The edit above replaced the tune by a file without the attribute. It has to be given
        // again, or the save below would have nothing to lose on the tune and would name the
        // project file only.
        QVERIFY(giveCapability(tune));
        run = runCli({"save", "-p", project});
        QCOMPARE(run.exitCode, 0);
        // save writes both files, so both losses are told, in one note with the project file
        // first. A value edit, as above, names the tune alone.
        QCOMPARE(notes(run), QJsonArray{"Agent.vlproj was saved without keeping its capabilities. Agent.vltune was "
                                        "saved without keeping its capabilities."});
        // The files written by the save before this one have no capabilities, so a second save
        // loses nothing and there is nothing to tell.
        run = runCli({"save", "-p", project});
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(!envelope(run).contains("notes"), run.out.constData());
    }

    // The tune's value form marker that the program names is named by the
    // tool too.
    void unknownValueFormIsTold()
    {
        QTemporaryDir dir;
        const QString project = createAgentProject(dir);
        const QString tunePath = QFileInfo(project).absolutePath() + "/Agent.vltune";
        QFile file(tunePath);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
        file.close();
        // If the marker were stored under another name, the insert below would add a key that
        // means nothing and the test would check the wrong thing. This makes sure that it replaces
        // an existing one.
        QVERIFY(root.contains("valueForm"));
        root.insert("valueForm", "later");
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QJsonDocument(root).toJson());
        file.close();
        const CliRun run = runCli({"get-field", "-p", project, "--name", "veTable"});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(envelope(run).value("notes").toArray().at(0).toString(),
                 QString("The tune's value form marker in Agent.vltune is not one this version writes; its values were "
                         "read as written"));
    }

    // ---- listings ----------------------------------------------------------------------
    void listings()
    {
        // Each listing is checked by its count and by one or two entries. Without --page the
        // fields of both pages are listed, and the 11 expected then is the same number that
        // create-project reports.
        CliRun run = runCli({"list-fields", "-p", m_project, "--page", "2"});
        QCOMPARE(run.exitCode, 0);
        QJsonObject data = resultData(run);
        QCOMPARE(data.value("count").toInt(), 2);
        const QJsonObject first = data.value("fields").toArray().at(0).toObject();
        QCOMPARE(first.value("name").toString(), QString("wueBins"));
        QCOMPARE(first.value("page").toInt(), 2);
        QCOMPARE(first.value("translate").toDouble(), -40.0);
        QCOMPARE(first.value("shape").toArray(), QJsonArray({6}));
        // A page that is no number is not refused: no field lies on it, so the list is empty.
        run = runCli({"list-fields", "-p", m_project, "--page", "x"});
        QCOMPARE(resultData(run).value("count").toInt(), 0);
        run = runCli({"list-fields", "-p", m_project});
        data = resultData(run);
        QCOMPARE(data.value("count").toInt(), 11);
        QVERIFY(!data.value("fields").toArray().at(0).toObject().contains("shape"));

        run = runCli({"list-channels", "-p", m_project});
        QStringList names;
        for (const QJsonValue &channel : resultData(run).value("channels").toArray())
            names.append(channel.toObject().value("name").toString());
        // The whole list is compared, order included, and the expected names are in alphabetical
        // order.
        QCOMPARE(names, QStringList({"afr", "boost", "coolant", "lambda", "map", "rpm", "secl"}));

        // In the text form the entries of a list are numbered from 0 in brackets. The raw bytes of
        // a command are shown with their escapes as written characters, so the output stays
        // printable.
        run = runCli({"list-commands", "-p", m_project, "-f", "text"});
        QCOMPARE(run.out, QByteArray("count: 2\ncommands:\n  [0]:\n    name: cmd_reset\n    raw: \\x45\\x01\n  [1]:\n"
                                     "    name: cmd_testPulse\n    raw: \\x54\\x02\\x03\n"));
    }

    // A field whose scale or limits are formulas lists them as they read on
    // the tune now, each formula's text beside its number; a limit that
    // gives no number is not listed. The listed limit is the bound a write
    // past it is held at.
    void listedLimitsFollowTheTune_data()
    {
        // Each row states what the listing must give for one field after the preparing edits, and
        // optionally a write past one of the listed limits. The last column then names the key of
        // the limit that should have held it.
        QTest::addColumn<QList<QStringList>>("before");
        QTest::addColumn<QString>("field");
        // {key, number} of what the listing gives; NaN: the key is absent.
        QTest::addColumn<ListedNumbers>("numbers");
        // {key, formula text}; an empty text: the key is absent.
        QTest::addColumn<ListedFormulas>("formulas");
        // The write past the maximum (or below the minimum) and what it keeps.
        QTest::addColumn<QStringList>("write");
        QTest::addColumn<QString>("kept");
        const double none = qQNaN();
        QTest::newRow("formula scale and maximum, as the tune starts")
            << QList<QStringList>{} << "iacCLminValue"
            << ListedNumbers{{"scale", 1}, {"translate", 0}, {"min", 0}, {"max", 100}}
            << ListedFormulas{{"scaleFormula", "idleRes"}, {"translateFormula", ""},
                                                  {"minFormula", ""}, {"maxFormula", "idleResMax"}}
            << QStringList{"set-scalar", "--name", "iacCLminValue", "--value", "1000"} << "max";
        // The two settings are what the formulas read: with them the scale becomes 3 and the
        // maximum 99 - 3 = 96. A listing that gave the numbers of the starting tune would still
        // say 1 and 100.
        QTest::newRow("formula scale and maximum, after the setting they read")
            << QList<QStringList>{{"set-bits", "--name", "iacAlgorithm", "--value", "5"},
                                  {"set-scalar", "--name", "iacStepHome", "--value", "99"}}
            << "iacCLmaxValue"
            << ListedNumbers{{"scale", 3}, {"min", 0}, {"max", 96}}
            << ListedFormulas{{"scaleFormula", "idleRes"}, {"maxFormula", "idleResMax"}}
            << QStringList{"set-scalar", "--name", "iacCLmaxValue", "--value", "1000"} << "max";
        QTest::newRow("a maximum over a scalar")
            << QList<QStringList>{{"set-scalar", "--name", "iacStepHome", "--value", "240"}} << "iacMaxSteps"
            << ListedNumbers{{"scale", 3}, {"max", 237}}
            << ListedFormulas{{"scaleFormula", ""}, {"maxFormula", "iacStepHome-3"}}
            << QStringList{"set-scalar", "--name", "iacMaxSteps", "--value", "700"} << "max";
        // The one row that goes below a minimum: -30 is under the listed 0, so element 0 must end
        // at 0.
        QTest::newRow("an array's limits over a bits field")
            << QList<QStringList>{{"set-bits", "--name", "spark2Mode", "--value", "1"}} << "advTable2"
            << ListedNumbers{{"translate", -40}, {"min", 0}, {"max", 215}}
            << ListedFormulas{{"minFormula", "ign2ValuesMin"}, {"maxFormula", "ign2ValuesMax"}}
            << QStringList{"set-field", "--name", "advTable2", "--index", "0", "--value", "-30"} << "min";
        QTest::newRow("a formula scale through a PC variable's formula")
            << QList<QStringList>{{"set-bits", "--name", "spark2Mode", "--value", "1"}} << "pcScaled"
            << ListedNumbers{{"scale", 1}, {"max", 2000}}
            << ListedFormulas{{"scaleFormula", "pcStep"}, {"maxFormula", ""}}
            << QStringList{} << "";
        // boostType is 0 in a new tune, so the maximum divides by zero and gives no number. The
        // listing leaves it out but still gives the formula's text, and 200 is stored as asked
        // because no limit holds it.
        QTest::newRow("a maximum that gives no number")
            << QList<QStringList>{} << "dividedLimited"
            << ListedNumbers{{"min", 0}, {"max", none}}
            << ListedFormulas{{"maxFormula", "iacStepHome / boostType"}}
            << QStringList{"set-scalar", "--name", "dividedLimited", "--value", "200"} << "";
        QTest::newRow("plain limits")
            << QList<QStringList>{} << "iacStepHome"
            << ListedNumbers{{"scale", 3}, {"min", 0}, {"max", 765}}
            << ListedFormulas{{"scaleFormula", ""}, {"minFormula", ""}, {"maxFormula", ""}}
            << QStringList{} << "";
    }

    void listedLimitsFollowTheTune()
    {
        QFETCH(QList<QStringList>, before);
        QFETCH(QString, field);
        QFETCH(ListedNumbers, numbers);
        QFETCH(ListedFormulas, formulas);
        QFETCH(QStringList, write);
        QFETCH(QString, kept);
        QTemporaryDir dir;
        const QString project =
            createAgentProject(dir, projectFixture("formula-limits.ini"));
        for (const QStringList &command : std::as_const(before))
            QCOMPARE(runCli(command + QStringList{"-p", project, "--offline"}).exitCode, 0);
        const CliRun run = runCli({"list-fields", "-p", project});
        QCOMPARE(run.exitCode, 0);
        QJsonObject entry;
        for (const QJsonValue &listed : resultData(run).value("fields").toArray()) {
            if (listed.toObject().value("name").toString() == field)
                entry = listed.toObject();
        }
        // If no entry has the name, the loop leaves this object empty, and the checks for absent
        // keys below would then pass for the wrong reason.
        QVERIFY2(!entry.isEmpty(), qPrintable(field));
        for (const auto &[key, number] : std::as_const(numbers)) {
            // NaN is not equal to anything, itself included, so the mark for an absent key has to
            // be found with isnan. A comparison with == would never match it.
            if (std::isnan(number)) {
                QVERIFY2(!entry.contains(key), qPrintable(key));
                continue;
            }
            QVERIFY2(entry.value(key).isDouble(), qPrintable(key));
            QCOMPARE(entry.value(key).toDouble(), number);
        }
        for (const auto &[key, text] : std::as_const(formulas)) {
            QCOMPARE(entry.contains(key), !text.isEmpty());
            if (!text.isEmpty())
                QCOMPARE(entry.value(key).toString(), text);
        }
        if (write.isEmpty())
            return;
        const CliRun written = runCli(write + QStringList{"-p", project, "--offline"});
        QCOMPARE(written.exitCode, 0);
        const double asked = write.last().toDouble();
        const double held = write.front() == "set-scalar" ? scalarOf(project, field)
                                                          : arrayOf(project, field).at(0).toDouble();
        // The expected number comes from the listing itself and not from the row. This ties the
        // two together: the bound that list-fields shows must be the one that the write was held
        // at, for example 96 after a write of 1000.
        QCOMPARE(held, kept.isEmpty() ? asked : entry.value(kept).toDouble());
    }

    // A number the tune holds is given in JSON as the held double itself,
    // the shortest text that reads back as it; the text form shows it at
    // the field's own digits, as the program does. The number a set stored
    // (newValue) is given as the field shows it in both forms: 14.7, not
    // the 14.700000000000001 its step reads as.
    void heldNumbersAtTheirDigits_data()
    {
        // "held" is the number expected in the JSON form and "line" the whole line expected in the
        // text form. The rows with 147 * 0.1 expect the double 14.700000000000001 in JSON, while
        // the text form shows 14.7.
        QTest::addColumn<QList<QStringList>>("before");
        QTest::addColumn<QStringList>("command");
        QTest::addColumn<QString>("key");
        QTest::addColumn<double>("held");
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("set-scalar") << QList<QStringList>{}
                                    << QStringList{"set-scalar", "--name", "stoich", "--value", "14.7"} << "newValue"
                                    << 14.7 << QByteArray("newValue: 14.7");
        // oldValue and newValue follow different rules in JSON. The old one is the held double
        // with all its digits; the new one is given at the field's own digits, as the rows around
        // this one show.
        QTest::newRow("set-scalar, the old value")
            << QList<QStringList>{{"set-scalar", "--name", "stoich", "--value", "14.7"}}
            << QStringList{"set-scalar", "--name", "stoich", "--value", "15"} << "oldValue" << 147 * 0.1
            << QByteArray("oldValue: 14.7");
        QTest::newRow("set-field") << QList<QStringList>{}
                                   << QStringList{"set-field", "--name", "stoich", "--index", "0", "--value", "14.7"}
                                   << "newValue" << 14.7 << QByteArray("newValue: 14.7");
        QTest::newRow("set-field, digits a formula gives")
            << QList<QStringList>{{"set-scalar", "--name", "stoich", "--value", "14.7"}}
            << QStringList{"set-field", "--name", "lambdaTarget", "--index", "0", "--value", "0.57"} << "newValue"
            << 0.57 << QByteArray("newValue: 0.57");
        QTest::newRow("set-table-cell")
            << QList<QStringList>{}
            << QStringList{"set-table-cell", "--id", "afrTbl", "--row", "1", "--col", "0", "--value", "14.7"}
            << "newValue" << 14.7 << QByteArray("newValue: 14.7");
        QTest::newRow("set-curve-point")
            << QList<QStringList>{} << QStringList{"set-curve-point", "--id", "trimCrv", "--index", "1", "--value", "0.3"}
            << "newValue" << 0.3 << QByteArray("newValue: 0.3");
        QTest::newRow("get-scalar") << QList<QStringList>{{"set-scalar", "--name", "stoich", "--value", "14.7"}}
                                    << QStringList{"get-scalar", "--name", "stoich"} << "value" << 147 * 0.1
                                    << QByteArray("value: 14.7");
        QTest::newRow("get-field") << QList<QStringList>{{"set-scalar", "--name", "stoich", "--value", "14.7"}}
                                   << QStringList{"get-field", "--name", "stoich"} << "scalarValue" << 147 * 0.1
                                   << QByteArray("scalarValue: 14.7");
    }

    void heldNumbersAtTheirDigits()
    {
        QFETCH(QList<QStringList>, before);
        QFETCH(QStringList, command);
        QFETCH(QString, key);
        QFETCH(double, held);
        QFETCH(QByteArray, line);
        // Each row runs once for JSON and once for text, each time on a project of its own, so
        // that a set command in the first pass cannot change the old value that the second one
        // reports.
        for (const bool text : {false, true}) {
            QTemporaryDir dir;
            const QString project = createAgentProject(dir, agentFixture("held-digits.ini"));
            for (const QStringList &step : std::as_const(before))
                QCOMPARE(runCli(step + QStringList{"-p", project, "--offline"}).exitCode, 0);
            QStringList args = command + QStringList{"-p", project};
            // The switch keeps a set command from going to an ECU. The get commands in these rows
            // are run without it.
            if (command.front().startsWith("set-"))
                args << "--offline";
            if (text)
                args << "-f" << "text";
            const CliRun run = runCli(args);
            QCOMPARE(run.exitCode, 0);
            if (text) {
                // The output is split into lines and a whole line has to match. A search in the
                // full text would also find "value: 14.7" at the start of a longer number.
                QVERIFY2(run.out.split('\n').contains(line), run.out.constData());
                continue;
            }
            // The number as the row gives it, and no other.
            QCOMPARE(resultData(run).value(key).toDouble(), held);
            // The comparison above takes 14.7 and 14.700000000000001 as equal, so the printed text
            // is searched as well. The shortest form that reads back as the same double is what
            // the row's number should look like in the answer.
            QVERIFY2(run.out.contains('"' + key.toUtf8() + "\": " + QByteArray::number(held, 'g', QLocale::FloatingPointShortest)),
                     run.out.constData());
        }
    }

    // ---- table and curve edits ------------------------------------------------------------
    void tableAndCurveEdits()
    {
        if (!definitionHasTables(m_project))
            QSKIP("the definition parser does not read [TableEditor] and [CurveEditor] in this build");
        // Two rows are given for a table of three. A short list is allowed and fills the table
        // from row 0 on: 2 * 4 = 8 cells are written and the third row is left as it was.
        CliRun run = runCli({"set-table", "-p", m_project, "--id", "veTable1", "--values",
                             "[[1,2,3,4],[5,6,7,8]]"});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(resultData(run).value("cellsWritten").toInt(), 8);
        // Rows and columns count from 0, so this is the last cell of the 3 by 4 table. The 250
        // lies above the field's maximum and is stored as 200.
        run = runCli({"set-table-cell", "-p", m_project, "--id", "veTable1", "--row", "2", "--col", "3",
                      "--value", "250"});
        QCOMPARE(run.exitCode, 0);
        run = runCli({"get-table", "-p", m_project, "--id", "veTable1"});
        const QJsonArray rows = resultData(run).value("values").toArray();
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows.at(1).toArray(), QJsonArray({5, 6, 7, 8}));
        QCOMPARE(rows.at(2).toArray().at(3).toDouble(), 200.0); // held to the limit
        run = runCli({"set-curve", "-p", m_project, "--id", "wueCurve", "--values", "[180,160,140,120,110,100]"});
        QCOMPARE(run.exitCode, 0);
        run = runCli({"set-curve-point", "-p", m_project, "--id", "wueCurve", "--index", "5", "--value", "104"});
        QCOMPARE(run.exitCode, 0);
        run = runCli({"get-curve", "-p", m_project, "--id", "wueCurve"});
        // Only the last point differs from the list that set-curve wrote, so set-curve-point
        // changed one point and left the other five.
        QCOMPARE(resultData(run).value("yValues").toArray(), QJsonArray({180, 160, 140, 120, 110, 104}));
        QCOMPARE(resultData(run).value("xBins").toObject().value("variable").toString(), QString("wueBins"));
    }

    void badTableEditsAreRefused_data()
    {
        QTest::addColumn<QStringList>("edit");
        QTest::addColumn<QString>("error");
        // The outer array must hold arrays. A flat list gets the same message as text that is no
        // JSON at all, as in the next row.
        QTest::newRow("flat array") << QStringList{"set-table", "--id", "veTable1", "--values", "[1,2,3]"}
                                    << "Invalid JSON 2D array";
        QTest::newRow("not json") << QStringList{"set-table", "--id", "veTable1", "--values", "[[1,2"}
                                  << "Invalid JSON 2D array";
        // The second row is too short while the first is sound. Nothing of the first may be stored
        // either, which the comparison of the tune file in the test body checks. The message
        // counts rows from 0.
        QTest::newRow("short row") << QStringList{"set-table", "--id", "veTable1", "--values", "[[1,2,3,4],[5,6]]"}
                                   << "Row 1 has 2 values; table 'veTable1' has 4 columns";
        QTest::newRow("too many rows")
            << QStringList{"set-table", "--id", "veTable1", "--values", "[[1,2,3,4],[1,2,3,4],[1,2,3,4],[1,2,3,4]]"}
            << "Table 'veTable1' has 3 rows; 4 were given";
        // A number in quotes is not converted. The message places it by row and column, both
        // counted from 0, as the edit commands do.
        QTest::newRow("string cell") << QStringList{"set-table", "--id", "veTable1", "--values", "[[1,\"2\",3,4]]"}
                                     << "Value at row 0, column 1 is not a number";
        // Table ids are matched with their letter case, unlike the field names of the set
        // commands. The empty list of values does not matter, as the id is what the answer
        // complains about.
        QTest::newRow("case of the id") << QStringList{"set-table", "--id", "VETABLE1", "--values", "[]"}
                                        << "Table 'VETABLE1' not found in INI";
        QTest::newRow("column outside")
            << QStringList{"set-table-cell", "--id", "veTable1", "--row", "0", "--col", "4", "--value", "1"}
            << "Column 4 is outside veTable1 (0 to 3)";
        QTest::newRow("row outside")
            << QStringList{"set-table-cell", "--id", "veTable1", "--row", "3", "--col", "0", "--value", "1"}
            << "Row 3 is outside veTable1 (0 to 2)";
        QTest::newRow("negative row")
            << QStringList{"set-table-cell", "--id", "veTable1", "--row", "-1", "--col", "0", "--value", "1"}
            << "Row -1 is outside veTable1 (0 to 2)";
        QTest::newRow("cell not a number")
            << QStringList{"set-table-cell", "--id", "veTable1", "--row", "0", "--col", "0", "--value", "x"}
            << "Option '--value' must be a number, not 'x'";
        // A curve of six points takes fewer values than it has points but not more, just like the
        // rows of a table.
        QTest::newRow("curve too long") << QStringList{"set-curve", "--id", "wueCurve", "--values", "[1,2,3,4,5,6,7]"}
                                        << "Curve 'wueCurve' has 6 points; 7 were given";
        QTest::newRow("curve null point") << QStringList{"set-curve", "--id", "wueCurve", "--values", "[1,null]"}
                                          << "Value at index 1 is not a number";
        QTest::newRow("curve point outside")
            << QStringList{"set-curve-point", "--id", "wueCurve", "--index", "6", "--value", "1"}
            << "Index 6 is outside wueCurve (0 to 5)";
    }

    void badTableEditsAreRefused()
    {
        QFETCH(QStringList, edit);
        QFETCH(QString, error);
        if (!definitionHasTables(m_project))
            QSKIP("the definition parser does not read [TableEditor] and [CurveEditor] in this build");
        const QString tunePath = QString(m_project).replace(".vlproj", ".vltune");
        const QByteArray before = readAll(tunePath);
        // --offline is left out on purpose or not, the outcome is the same here: the edit is
        // refused, so there is nothing to save or to send.
        const CliRun run = runCli(edit + QStringList{"-p", m_project});
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(envelope(run).value("error").toString(), error);
        QCOMPARE(readAll(tunePath), before);
    }

    void unknownTableOrCurve()
    {
        CliRun run = runCli({"get-table", "-p", m_project, "--id", "nope"});
        QCOMPARE(run.exitCode, 1);
        // The query adds a hint on how to find the valid ids; the refusal of the edit below is the
        // bare sentence. Both texts are compared whole.
        QCOMPARE(envelope(run).value("error").toString(),
                 QString("Table 'nope' not found in INI. Use list-tables to see available tables."));
        run = runCli({"set-curve", "-p", m_project, "--id", "nope", "--values", "[]"});
        QCOMPARE(envelope(run).value("error").toString(), QString("Curve 'nope' not found in INI"));
    }

    // ---- the ECU write-back of an edit ---------------------------------------------------
    void serialWithoutPortPushesNothing()
    {
        // No --offline is given, so the edit may go on to the ECU. The shared project has the
        // Serial protocol with an empty port, and in that state the command must save, end with 0
        // and print no warning.
        const CliRun run = runCli({"set-scalar", "-p", m_project, "--name", "trim", "--value", "3"});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.err, QByteArray());
    }

    // ---- saves and the files on disk --------------------------------------

    // A value edit writes the tune alone; a read-only tune file is never
    // replaced, whatever the command is told, and the answer says why.
    void valueEditsWriteTheTuneOnly()
    {
        QTemporaryDir dir;
        const QString project = createAgentProject(dir);
        const QString tune = QFileInfo(project).absoluteDir().filePath("Agent.vltune");
        const QByteArray projectBytes = readAll(project);
        QCOMPARE(runCli({"set-scalar", "-p", project, "--name", "reqFuel", "--value", "11.5", "--offline"}).exitCode, 0);
        QCOMPARE(readAll(project), projectBytes);
        QCOMPARE(scalarOf(project, "reqFuel"), 11.5);

        // Only read rights are left on the file. On POSIX, renaming another file over it would
        // need no more than write permission on the folder, so the file's own permission has to be
        // respected for the refusal to happen.
        QVERIFY(QFile::setPermissions(tune, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
        const QByteArray tuneBytes = readAll(tune);
        // The second pass adds --overwrite-changed. That option is about another program's changes
        // to the tune; it does not permit writing to a file that is marked read-only, so both
        // passes expect the same answer.
        for (const QStringList &extra : {QStringList{}, QStringList{"--overwrite-changed"}}) {
            const CliRun run = runCli(QStringList{"set-scalar", "-p", project, "--name", "reqFuel", "--value", "9.5",
                                                  "--offline"}
                                      + extra);
            QCOMPARE(run.exitCode, 1);
            QCOMPARE(envelope(run).value("error").toString(),
                     "Cannot write tune file: " + QDir::toNativeSeparators(tune)
                         + " is read-only; it was left as it is. Make it writable, or save elsewhere.");
            QCOMPARE(readAll(tune), tuneBytes);
            // The tool must not give itself the right to write, not even for a moment that it
            // forgets to undo: the owner's write permission is still missing after the run.
            QVERIFY(!(QFile::permissions(tune) & QFileDevice::WriteOwner));
        }
        // The read-only tune can still be opened and read, and it holds the number from the first
        // edit, not the refused 9.5.
        QCOMPARE(scalarOf(project, "reqFuel"), 11.5);
    }
};

// This form of the main function runs the tests under a QCoreApplication, so they need no display.
// The .moc file is included below because a class with Q_OBJECT that is defined in a source file
// needs its generated code in the same file.
QTEST_GUILESS_MAIN(AgentCommandsTest)
#include "tst_agentcommands.moc"
