// A save first compares the project's files with what the project last read
// or wrote there: a change another program made is never written over
// untold, a read-only file is never replaced, and the save that follows
// Work Offline writes only what it changes.

#include "project/ProjectManager.h"

#include "base/FileIo.h"

#include "FileSystemUser.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <fcntl.h>
#include <csignal>
#include <cstring>

#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace vl::project;

namespace {

const QString kDefinition = QStringLiteral(VL_FIXTURE_DIR "/small-ecu.ini");

QByteArray readAll(const QString &path)
{
    return vl::readFileLimited(path).bytes;
}

// Another program's write: the file replaced with other bytes (or, in
// place, rewritten).
void writeAsAnotherProgram(const QString &path, const QByteArray &bytes, bool inPlace)
{
    if (!inPlace)
        QVERIFY(QFile::remove(path));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

struct Fixture {
    QTemporaryDir dir;
    ProjectManager manager;
    QString projectFile;
    QString tuneFile;

    Fixture()
    {
        manager.clock = [] { return QStringLiteral("2026-01-01T10:00:00.000Z"); };
        manager.createProject("P", kDefinition, dir.path(), IniSettings());
        // Later saves stamp another time, so that a written file shows.
        manager.clock = [] { return QStringLiteral("2026-01-01T10:30:00.000Z"); };
        projectFile = manager.projectPath;
        tuneFile = changeSuffix(projectFile, ".vltune");
    }
};

// What another manager on the same project (the command-line tool) saves.
void setElsewhere(const QString &projectFile, const QString &field, double value)
{
    ProjectManager other;
    other.clock = [] { return QStringLiteral("2026-01-01T11:00:00.000Z"); };
    other.openProject(projectFile);
    other.setValue(field, 0, value);
    other.save();
}

// Version 2, effective, with the right to bind low ports: never carried
// over to new bytes. Only the superuser may give it.
bool giveCapability(const QString &path)
{
    const QByteArray capability("\x01\x00\x00\x02\x00\x04\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
                                "\x00\x00\x00\x00",
                                20);
    return ::setxattr(QFile::encodeName(path).constData(), "security.capability", capability.constData(),
                      size_t(capability.size()), 0)
           == 0;
}

} // namespace

class SaveChecksTest : public QObject
{
    Q_OBJECT

private slots:
    void changeByAnotherProgramIsNotWrittenOver_data()
    {
        QTest::addColumn<bool>("tuneFile"); // else the project file
        QTest::addColumn<bool>("inPlace");
        QTest::newRow("tune replaced") << true << false;
        QTest::newRow("tune rewritten in place") << true << true;
        QTest::newRow("project replaced") << false << false;
        QTest::newRow("project rewritten in place") << false << true;
    }

    void oneByteChangedIsNotWrittenOver_data()
    {
        QTest::addColumn<bool>("tuneFile"); // else the project file
        QTest::addColumn<bool>("changedBack");
        // The project opened again from what it saved: the tune file's
        // text is then the one the first save copies lines from.
        QTest::addColumn<bool>("reopened");
        QTest::newRow("a byte of the tune") << true << false << false;
        QTest::newRow("a byte of the project") << false << false << false;
        QTest::newRow("a byte of the tune, changed back") << true << true << false;
        QTest::newRow("a byte of the tune read") << true << false << true;
        QTest::newRow("a byte of the tune read, changed back") << true << true << true;
    }

    // Another program's change of a single byte, the size and the time of
    // the file kept as they were: only its content tells it, and it is not
    // written over. Changed back, the file holds what the project read.
    void oneByteChangedIsNotWrittenOver()
    {
        QFETCH(bool, tuneFile);
        QFETCH(bool, changedBack);
        QFETCH(bool, reopened);
        Fixture f;
        if (reopened) {
            // Saved after a read, so that the text read next is as a save
            // writes it.
            for (const double value : {9.0, 9.25}) {
                f.manager.setValue("reqFuel", 0, value);
                f.manager.save();
                f.manager.openProject(f.projectFile);
            }
        }
        f.manager.setValue("reqFuel", 0, 9.5);
        const QString path = tuneFile ? f.tuneFile : f.projectFile;
        const QByteArray ours = readAll(path);
        struct stat before {};
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &before), 0);
        QByteArray theirs = ours;
        // A time stamp's hour, 10 → 11.
        const qsizetype at = theirs.lastIndexOf("T10:") + 2;
        QVERIFY(at > 1);
        theirs[at] = '1';
        writeAsAnotherProgram(path, theirs, true);
        if (changedBack)
            writeAsAnotherProgram(path, ours, true);
        const timespec times[2] = {before.st_atim, before.st_mtim};
        QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
        if (changedBack) {
            f.manager.save();
            QVERIFY(!f.manager.hasUnsavedTuneChanges());
            return;
        }
        QVERIFY_THROWS_EXCEPTION(ChangedOnDiskError, f.manager.save());
        QCOMPARE(readAll(path), theirs);
        QVERIFY(f.manager.hasUnsavedTuneChanges());
    }

    void changeByAnotherProgramIsNotWrittenOver()
    {
        QFETCH(bool, tuneFile);
        QFETCH(bool, inPlace);
        Fixture f;
        f.manager.setValue("reqFuel", 0, 9.5);
        const QString path = tuneFile ? f.tuneFile : f.projectFile;
        QByteArray theirs = readAll(path);
        theirs.replace("2026-01-01T10:00:00.000Z", "2026-01-01T12:34:56.000Z");
        writeAsAnotherProgram(path, theirs, inPlace);
        const QByteArray otherFile = readAll(tuneFile ? f.projectFile : f.tuneFile);
        int saves = 0;
        f.manager.saved = [&saves] { ++saves; };

        QStringList files;
        QString message;
        try {
            f.manager.save();
        } catch (const ChangedOnDiskError &error) {
            files = error.changedFiles;
            message = QString::fromUtf8(error.what());
        }
        QCOMPARE(files, QStringList{path});
        QCOMPARE(message, QFileInfo(path).fileName()
                              + " was changed by another program since the project read it; nothing was saved, so "
                                "that change is kept.");
        // Neither file was written: theirs stays, and so does the other.
        QCOMPARE(readAll(path), theirs);
        QCOMPARE(readAll(tuneFile ? f.projectFile : f.tuneFile), otherFile);
        QCOMPARE(saves, 0);
        QVERIFY(f.manager.hasUnsavedTuneChanges());

        // The user's "keep mine" writes over it; the next save is plain.
        f.manager.saveOverwriting(files);
        QCOMPARE(saves, 1);
        QVERIFY(readAll(path) != theirs);
        ProjectManager reopened;
        reopened.openProject(f.projectFile);
        QCOMPARE(reopened.value("reqFuel", 0), f.manager.value("reqFuel", 0));
        f.manager.save();
        QCOMPARE(saves, 2);
    }

    // The same bytes written again, a file only touched, or one removed:
    // nothing another program made is lost by the save.
    void sameContentOrRemovedFileIsSaved_data()
    {
        QTest::addColumn<QString>("what");
        QTest::newRow("same bytes, new file") << "same";
        QTest::newRow("touched") << "touch";
        QTest::newRow("removed") << "removed";
    }

    void sameContentOrRemovedFileIsSaved()
    {
        QFETCH(QString, what);
        Fixture f;
        const QByteArray bytes = readAll(f.tuneFile);
        if (what == "same")
            writeAsAnotherProgram(f.tuneFile, bytes, false);
        else if (what == "touch") {
            QFile file(f.tuneFile);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime));
        }
        else
            QVERIFY(QFile::remove(f.tuneFile));
        f.manager.setValue("reqFuel", 0, 9.5);
        f.manager.save();
        QVERIFY(!f.manager.hasUnsavedTuneChanges());
        ProjectManager reopened;
        reopened.openProject(f.projectFile);
        QCOMPARE(reopened.value("reqFuel", 0), f.manager.value("reqFuel", 0));
    }

    // A tune file made after the project was opened without one is another
    // program's.
    void tuneMadeMeanwhileIsNotWrittenOver()
    {
        Fixture f;
        QVERIFY(QFile::remove(f.tuneFile));
        ProjectManager window;
        window.clock = f.manager.clock;
        window.openProject(f.projectFile);
        f.manager.setValue("reqFuel", 0, 3.0);
        f.manager.saveTune(); // another program writes the missing file
        const QByteArray theirs = readAll(f.tuneFile);
        QCOMPARE(thrownText([&] { window.save(); }),
                 "P.vltune was made by another program since the project was opened; nothing was saved, so that "
                 "change is kept.");
        QCOMPARE(readAll(f.tuneFile), theirs);
    }

    // One manager's save after another's (the window after the command-line
    // tool): the later is refused, whichever file it touches.
    void twoManagersOnOneProject()
    {
        Fixture f;
        ProjectManager window;
        window.clock = f.manager.clock;
        window.openProject(f.projectFile);
        setElsewhere(f.projectFile, "reqFuel", 4.4);
        const QByteArray theirs = readAll(f.tuneFile);
        QVERIFY_THROWS_EXCEPTION(ChangedOnDiskError, window.save());
        QVERIFY_THROWS_EXCEPTION(ChangedOnDiskError, window.saveTune());
        QCOMPARE(readAll(f.tuneFile), theirs);
        // Reopened, the window holds theirs and saves again.
        window.openProject(f.projectFile);
        QCOMPARE(window.value("reqFuel", 0), 4.4);
        window.save();
    }

    // The tune alone is written by a step that changed only the tune.
    void saveTuneLeavesTheProjectFile()
    {
        Fixture f;
        const QByteArray project = readAll(f.projectFile);
        f.manager.setValue("reqFuel", 0, 7.0);
        f.manager.saveTune();
        QCOMPARE(readAll(f.projectFile), project);
        QVERIFY(!f.manager.hasUnsavedTuneChanges());
        ProjectManager reopened;
        reopened.openProject(f.projectFile);
        QCOMPARE(reopened.value("reqFuel", 0), 7.0);
    }

    void readOnlyFileIsNotReplaced_data()
    {
        QTest::addColumn<bool>("tuneFile");
        QTest::newRow("tune") << true;
        QTest::newRow("project") << false;
    }

    void readOnlyFileIsNotReplaced()
    {
        QFETCH(bool, tuneFile);
        Fixture f;
        const QString path = tuneFile ? f.tuneFile : f.projectFile;
        const QString other = tuneFile ? f.projectFile : f.tuneFile;
        const QByteArray otherBytes = readAll(other);
        const QFileDevice::Permissions readOnly = QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
        QVERIFY(QFile::setPermissions(path, readOnly));
        const QByteArray before = readAll(path);
        f.manager.setValue("reqFuel", 0, 9.5);
        const QString kind = tuneFile ? "tune file" : "project file";
        QCOMPARE(thrownText([&] { f.manager.save(); }),
                 "Cannot write " + kind + ": " + path
                     + " is read-only; it was left as it is. Make it writable, or save elsewhere.");
        QCOMPARE(readAll(path), before);
        QVERIFY(!(QFile::permissions(path) & QFileDevice::WriteOwner));
        // Not even the user's "keep mine" replaces it; the other file is
        // not written either.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, f.manager.saveOverwriting({path}));
        QCOMPARE(readAll(path), before);
        QCOMPARE(readAll(other), otherBytes);
        QVERIFY(!(QFile::permissions(path) & QFileDevice::WriteOwner));
    }

    // Work Offline writes its flag; the tune goes with it only where that
    // loses nothing, and the note says why it did not.
    void workOfflineWritesOnlyWhatItChanges_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<bool>("tuneWritten");
        QTest::addColumn<QString>("note");
        QTest::newRow("nothing unsaved") << "none" << true << "";
        QTest::newRow("an unsaved edit")
            << "edit" << false
            << "The tune file was left as it is: the tune holds changes not saved yet, which wait for Save Project.";
        QTest::newRow("tune changed meanwhile")
            << "other" << false
            << "The tune file was left as it is: P.vltune was changed by another program since the project read it.";
    }

    void workOfflineWritesOnlyWhatItChanges()
    {
        QFETCH(QString, before);
        QFETCH(bool, tuneWritten);
        QFETCH(QString, note);
        Fixture f;
        f.manager.clock = [] { return QStringLiteral("2026-01-01T13:00:00.000Z"); };
        const double stored = f.manager.value("reqFuel", 0);
        if (before == "edit") {
            f.manager.setValue("reqFuel", 0, 9.5);
        } else if (before == "other") {
            // The project file is that tool's too: it changed the tune only.
            ProjectManager tool;
            tool.clock = f.manager.clock;
            tool.openProject(f.projectFile);
            tool.setValue("reqFuel", 0, 4.4);
            tool.saveTune();
        }
        const QByteArray tune = readAll(f.tuneFile);
        int saves = 0;
        f.manager.saved = [&saves] { ++saves; };
        for (const bool offline : {true, false}) {
            f.manager.setWorkOffline(offline);
            QCOMPARE(f.manager.workOfflineNote(), note);
            ProjectManager reopened;
            reopened.openProject(f.projectFile);
            QCOMPARE(reopened.project->workOffline, offline);
            if (tuneWritten)
                QVERIFY(readAll(f.tuneFile).contains("2026-01-01T13:00:00.000Z"));
            else
                QCOMPARE(readAll(f.tuneFile), tune);
            QCOMPARE(reopened.value("reqFuel", 0), before == "other" ? 4.4 : stored);
        }
        QCOMPARE(saves, tuneWritten ? 2 : 0);
        QCOMPARE(f.manager.hasUnsavedTuneChanges(), before == "edit");
    }

    // The project file changed by another program: the flag is held for the
    // session, nothing is written, and the refusal names the file.
    void workOfflineOverAChangedProjectFile()
    {
        Fixture f;
        QByteArray theirs = readAll(f.projectFile);
        theirs.append('\n');
        writeAsAnotherProgram(f.projectFile, theirs, false);
        const QByteArray tune = readAll(f.tuneFile);
        QVERIFY_THROWS_EXCEPTION(ChangedOnDiskError, f.manager.setWorkOffline(true));
        QVERIFY(f.manager.project->workOffline);
        QCOMPARE(readAll(f.projectFile), theirs);
        QCOMPARE(readAll(f.tuneFile), tune);
    }

    // "Keep mine" writes over the change of the files it was told of, and
    // no other: a project file another program changed is still refused,
    // and the tune alone never writes the project file.
    void overwritingNamesItsFile()
    {
        Fixture f;
        f.manager.setValue("reqFuel", 0, 9.5);
        QByteArray theirs = readAll(f.projectFile);
        theirs.append('\n');
        writeAsAnotherProgram(f.projectFile, theirs, false);
        writeAsAnotherProgram(f.tuneFile, readAll(f.tuneFile) + "\n", false);
        const QByteArray tuneBefore = readAll(f.tuneFile);

        QStringList refused;
        try {
            f.manager.saveOverwriting({f.tuneFile});
        } catch (const ChangedOnDiskError &error) {
            refused = error.changedFiles;
        }
        QCOMPARE(refused, QStringList{f.projectFile});
        QCOMPARE(readAll(f.projectFile), theirs);
        QCOMPARE(readAll(f.tuneFile), tuneBefore);

        f.manager.saveTuneOverwriting();
        QCOMPARE(readAll(f.projectFile), theirs);
        QVERIFY(readAll(f.tuneFile) != tuneBefore);
        QVERIFY(!f.manager.hasUnsavedTuneChanges());
        ProjectManager reader;
        reader.openProject(f.projectFile);
        QCOMPARE(reader.value("reqFuel", 0), 9.5);
    }

    // A save that cannot write the tune writes neither file, and says why
    // in the system's words.
    void aFailedSaveWritesNeitherFile_data()
    {
        QTest::addColumn<QString>("blocked"); // "tune folder", "project folder", "file size"
        QTest::addColumn<QString>("reason");
        QTest::newRow("tune turned into a folder") << "tune folder" << "it is a folder";
        QTest::newRow("project turned into a folder") << "project folder" << "it is a folder";
        QTest::newRow("past the size the system allows")
            << "file size" << QString::fromLocal8Bit(std::strerror(EFBIG));
    }

    void aFailedSaveWritesNeitherFile()
    {
        QFETCH(QString, blocked);
        QFETCH(QString, reason);
        Fixture f;
        f.manager.setValue("reqFuel", 0, 9.5);
        const QByteArray project = readAll(f.projectFile);
        const QByteArray tune = readAll(f.tuneFile);
        QString path = f.tuneFile;
        QString kind = "tune file";
        QString error;
        if (blocked == "file size") {
            // The project file fits under the limit, the tune does not: a
            // save that wrote one before the other would write the project.
            QVERIFY(project.size() + 200 < tune.size());
            struct sigaction ignore {};
            ignore.sa_handler = SIG_IGN;
            struct sigaction previous {};
            sigaction(SIGXFSZ, &ignore, &previous);
            struct rlimit before {};
            getrlimit(RLIMIT_FSIZE, &before);
            struct rlimit cap = before;
            cap.rlim_cur = rlim_t(project.size() + 100);
            setrlimit(RLIMIT_FSIZE, &cap);
            error = thrownText([&] { f.manager.save(); });
            setrlimit(RLIMIT_FSIZE, &before);
            sigaction(SIGXFSZ, &previous, nullptr);
        } else {
            if (blocked == "project folder") {
                path = f.projectFile;
                kind = "project file";
            }
            // Another program's change, which the user's "keep mine" writes
            // over: the folder in the file's place refuses it.
            QVERIFY(QFile::remove(path));
            QVERIFY(QDir().mkdir(path));
            error = thrownText([&] { f.manager.saveOverwriting({path}); });
        }
        QCOMPARE(error, "Cannot write " + kind + ": " + path + " (" + reason + ")");
        if (blocked != "project folder")
            QCOMPARE(readAll(f.projectFile), project);
        if (blocked != "tune folder")
            QCOMPARE(readAll(f.tuneFile), tune);
        QVERIFY(f.manager.hasUnsavedTuneChanges());
        // No half-written file is left beside them.
        QCOMPARE(QDir(f.dir.path()).entryList({"P.vl*.*"}, QDir::Files | QDir::Dirs | QDir::Hidden), QStringList());
    }

    // A new project never takes the place of a tune that stands without
    // its project file: the create is refused, naming it, and the folder
    // stays as it was.
    void createRefusesATuneStandingAlone()
    {
        QTemporaryDir dir;
        const QString tune = dir.filePath("P.vltune");
        {
            QFile file(tune);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(R"({"fields":{"idleTarget":{"name":"idleTarget","scalarValue":2500}}})");
        }
        const QByteArray before = readAll(tune);
        ProjectManager manager;
        manager.clock = [] { return QStringLiteral("2026-01-01T10:00:00.000Z"); };
        QCOMPARE(thrownText([&] { manager.createProject("P", kDefinition, dir.path(), IniSettings()); }),
                 "A tune file is already there: " + tune + ". Move it away, or choose another name or folder.");
        QVERIFY(!manager.project);
        QCOMPARE(readAll(tune), before);
        QVERIFY(!QFileInfo::exists(dir.filePath("P.vlproj")));
        QVERIFY(!QFileInfo::exists(dir.filePath("mainController.ini")));
    }

    // Nor of the definition another project in the folder reads: a second
    // project with a definition of its own is refused, and the first keeps
    // its definition byte for byte; one with the same definition shares it.
    void createKeepsTheDefinitionAnotherProjectReads()
    {
        QTemporaryDir dir;
        ProjectManager first;
        first.clock = [] { return QStringLiteral("2026-01-01T10:00:00.000Z"); };
        first.createProject("First", kDefinition, dir.path(), IniSettings());
        const QString copy = dir.filePath("mainController.ini");
        QByteArray own = readAll(copy);
        own.replace("signature", "; the tuner's own note\nsignature");
        {
            QFile file(copy);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(own);
        }
        ProjectManager second;
        second.clock = first.clock;
        QCOMPARE(thrownText([&] { second.createProject("Second", kDefinition, dir.path(), IniSettings()); }),
                 "A definition is already there: " + copy
                     + ", and another project in this folder may read it. Choose another folder.");
        QVERIFY(!second.project);
        QCOMPARE(readAll(copy), own);
        QVERIFY(!QFileInfo::exists(dir.filePath("Second.vlproj")));
        QVERIFY(!QFileInfo::exists(dir.filePath("Second.vltune")));

        QTemporaryDir shared;
        ProjectManager one;
        one.createProject("One", kDefinition, shared.path(), IniSettings());
        const QByteArray definition = readAll(shared.filePath("mainController.ini"));
        ProjectManager two;
        two.createProject("Two", kDefinition, shared.path(), IniSettings());
        QVERIFY(two.project);
        QCOMPARE(readAll(shared.filePath("mainController.ini")), definition);
    }

    // The tune file cannot take its name after the project file took its
    // own (here a mount on the tune's name refuses the rename): the failure
    // says which file was written, and the project counts that file as its
    // own, so the next save is made as usual.
    void aFailureAfterTheFirstFileSaysWhichWasWritten()
    {
        Fixture f;
        f.manager.setValue("reqFuel", 0, 9.5);
        const QByteArray project = readAll(f.projectFile);
        const QByteArray tune = readAll(f.tuneFile);
        const QByteArray name = QFile::encodeName(f.tuneFile);
        if (::mount(name.constData(), name.constData(), nullptr, MS_BIND, nullptr) != 0)
            QSKIP("this user cannot mount a file on another");
        QString error;
        {
            const auto unmount = qScopeGuard([&] { ::umount(name.constData()); });
            error = thrownText([&] { f.manager.save(); });
        }
        QCOMPARE(error, "Cannot write tune file: " + f.tuneFile + " (" + QString::fromLocal8Bit(std::strerror(EBUSY))
                            + "). P.vlproj was written; P.vltune was left as it was.");
        QVERIFY(readAll(f.projectFile) != project);
        QCOMPARE(readAll(f.tuneFile), tune);
        QVERIFY(f.manager.hasUnsavedTuneChanges());
        f.manager.save();
        QVERIFY(!f.manager.hasUnsavedTuneChanges());
        ProjectManager reader;
        reader.openProject(f.projectFile);
        QCOMPARE(reader.value("reqFuel", 0), 9.5);
    }

    // A save as a user the system does not let give the new files the old
    // ones' owner: the save names, for each file, what it could not keep,
    // and tells it by the time saved is called; the next save, which
    // replaces that user's own files, has nothing to tell.
    void aSaveNamesWhatEachFileCouldNotKeep_data()
    {
        QTest::addColumn<bool>("projectOfAnother");
        QTest::addColumn<bool>("tuneOfAnother");
        QTest::addColumn<bool>("tuneOnly");
        QTest::addColumn<QString>("note");
        const QString owner = QStringLiteral("its owner (%1)").arg(QString::fromLocal8Bit(std::strerror(EPERM)));
        QTest::newRow("the tune another user's")
            << false << true << false << "P.vltune was saved without keeping " + owner + ".";
        QTest::newRow("both another user's")
            << true << true << false
            << "P.vlproj was saved without keeping " + owner + ". P.vltune was saved without keeping " + owner + ".";
        QTest::newRow("the project another user's")
            << true << false << false << "P.vlproj was saved without keeping " + owner + ".";
        QTest::newRow("the tune alone saved")
            << true << true << true << "P.vltune was saved without keeping " + owner + ".";
        QTest::newRow("both the saver's") << false << false << false << "";
    }

    void aSaveNamesWhatEachFileCouldNotKeep()
    {
        QFETCH(bool, projectOfAnother);
        QFETCH(bool, tuneOfAnother);
        QFETCH(bool, tuneOnly);
        QFETCH(QString, note);
        if (::geteuid() != 0)
            QSKIP("only the superuser can make files of another user to save");
        Fixture f;
        QVERIFY(::chmod(QFile::encodeName(f.dir.path()).constData(), 0777) == 0);
        for (const QString &path : {f.projectFile, f.tuneFile}) {
            const bool another = path == f.projectFile ? projectOfAnother : tuneOfAnother;
            QVERIFY(::chown(QFile::encodeName(path).constData(), another ? 4242 : 4243, 0) == 0);
            QVERIFY(::chmod(QFile::encodeName(path).constData(), 0666) == 0);
        }
        f.manager.openProject(f.projectFile);
        f.manager.setValue("reqFuel", 0, 9.5);
        QString told = QStringLiteral("not called");
        f.manager.filesWritten = [&] { told = f.manager.takeNotKeptNote(); };
        const auto saveAsTheSaver = [&] {
            FileSystemUser saver(4243);
            QVERIFY(saver.active());
            if (tuneOnly)
                f.manager.saveTune();
            else
                f.manager.save();
        };
        saveAsTheSaver();
        QCOMPARE(told, note);
        saveAsTheSaver();
        QCOMPARE(told, QString());
        ProjectManager reader;
        reader.openProject(f.projectFile);
        QCOMPARE(reader.value("reqFuel", 0), 9.5);
    }

    // The project's settings file is written in the background; what its
    // write could not keep is told by the next save of the project.
    void aSaveNamesWhatTheSettingsFileCouldNotKeep()
    {
        Fixture f;
        f.manager.setSetting(QStringLiteral("note"), QStringLiteral("one"));
        f.manager.save();
        const QString settingsFile = changeSuffix(f.projectFile, ".vlsettings");
        QVERIFY(QFileInfo::exists(settingsFile));
        // Version 2, effective, with the right to bind low ports: never
        // carried over to new bytes.
        const QByteArray capability("\x01\x00\x00\x02\x00\x04\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
                                    "\x00\x00\x00\x00",
                                    20);
        if (::setxattr(QFile::encodeName(settingsFile).constData(), "security.capability", capability.constData(),
                       size_t(capability.size()), 0)
            != 0)
            QSKIP("only the superuser can give a file capabilities");
        f.manager.setSetting(QStringLiteral("note"), QStringLiteral("two"));
        f.manager.save();
        QCOMPARE(f.manager.takeNotKeptNote(),
                 QStringLiteral("P.vlsettings was saved without keeping its capabilities."));
        f.manager.save();
        QCOMPARE(f.manager.takeNotKeptNote(), QString());
    }

    // Every write of the project's files, that of the project file alone
    // too, keeps what it could not keep until it is taken: a step that
    // writes again before it tells loses nothing of the first write, and
    // each loss is told once.
    void whatEveryWriteCouldNotKeepWaitsUntilTaken_data()
    {
        QTest::addColumn<QString>("write");
        QTest::addColumn<bool>("inTune"); // the file that loses, else the project file
        for (const bool inTune : {true, false}) {
            const char *file = inTune ? "tune" : "project";
            for (const char *write : {"save", "keep mine", "connection settings", "configuration settings",
                                      "work offline"})
                QTest::newRow(qPrintable(QStringLiteral("%1, %2 file").arg(QLatin1String(write), QLatin1String(file))))
                    << QString::fromLatin1(write) << inTune;
        }
        QTest::newRow("tune alone") << "tune" << true;
        QTest::newRow("tune alone over another's change") << "tune overwriting" << true;
        QTest::newRow("work offline with changes not saved, project file alone") << "work offline, changes waiting"
                                                                                  << false;
    }

    void whatEveryWriteCouldNotKeepWaitsUntilTaken()
    {
        QFETCH(QString, write);
        QFETCH(bool, inTune);
        Fixture f;
        const QString losing = inTune ? f.tuneFile : f.projectFile;
        if (!giveCapability(losing))
            QSKIP("only the superuser can give a file capabilities");
        int writes = 0;
        f.manager.filesWritten = [&writes] { ++writes; };
        if (write == QLatin1String("work offline, changes waiting"))
            f.manager.setValue("reqFuel", 0, 9.5);
        if (write == QLatin1String("save"))
            f.manager.save();
        else if (write == QLatin1String("keep mine"))
            f.manager.saveOverwriting({losing});
        else if (write == QLatin1String("connection settings"))
            f.manager.setConnectionSettings(f.manager.project->connection);
        else if (write == QLatin1String("configuration settings"))
            f.manager.applySettingGroupSelections({});
        else if (write.startsWith(QLatin1String("work offline")))
            f.manager.setWorkOffline(true);
        else if (write == QLatin1String("tune"))
            f.manager.saveTune();
        else
            f.manager.saveTuneOverwriting();
        QCOMPARE(writes, 1);
        const QString sentence = QFileInfo(losing).fileName() + " was saved without keeping its capabilities.";
        // The step's next write keeps all; the first one's loss still waits.
        f.manager.saveTune();
        QCOMPARE(writes, 2);
        QCOMPARE(f.manager.takeNotKeptNote(), sentence);
        QCOMPARE(f.manager.takeNotKeptNote(), QString());
    }

    // Two writes that lost the same before either was told: it is told once.
    void aLossMetTwiceIsToldOnce()
    {
        Fixture f;
        for (int write = 0; write < 2; ++write) {
            if (!giveCapability(f.tuneFile))
                QSKIP("only the superuser can give a file capabilities");
            f.manager.saveTune();
        }
        QCOMPARE(f.manager.takeNotKeptNote(), QStringLiteral("P.vltune was saved without keeping its capabilities."));
    }

    // A project folder that cannot be made: the create says why.
    void createSaysWhyTheDefinitionWasNotCopied()
    {
        QTemporaryDir dir;
        const QString blocker = dir.filePath("file");
        {
            QFile file(blocker);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        const QString folder = blocker + "/P";
        ProjectManager manager;
        manager.clock = [] { return QStringLiteral("2026-01-01T10:00:00.000Z"); };
        QCOMPARE(thrownText([&] { manager.createProject("P", kDefinition, folder, IniSettings()); }),
                 "Cannot copy INI into project folder: " + folder + "/mainController.ini (the folder " + folder
                     + " could not be made)");
        QVERIFY(!manager.project);
    }
};

QTEST_GUILESS_MAIN(SaveChecksTest)
#include "tst_savechecks.moc"
