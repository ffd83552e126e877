#pragma once

// What a test does to a project's files between an unsaved edit and the
// step that leaves the project, so that the step's save fails, and what it
// reads back: each way of breaking the save by name, the files kept aside,
// the values on disk.

#include "project/ProjectManager.h"
#include "project/SettingsWriter.h"

#include "base/FileIo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <csignal>

#include <sys/resource.h>
#include <sys/stat.h>

inline QByteArray bytesOf(const QString &path)
{
    return vl::readFileLimited(path).bytes;
}

// What the command-line tool does for "set-scalar --offline": the project
// read, one value set, the tune written.
inline void setAsAnotherProgram(const QString &projectFile, const QString &field, double value)
{
    vl::project::ProjectManager tool;
    tool.openProject(projectFile);
    tool.setValue(field, 0, value);
    tool.saveTune();
}

inline double valueOnDisk(const QString &projectFile, const QString &field)
{
    vl::project::ProjectManager reader;
    reader.openProject(projectFile);
    return reader.value(field, 0);
}

// What the window does to the project's files between the edit and the
// step that leaves the project: each makes its save fail.
inline void breakTheSave(const QString &how, const QString &projectFile)
{
    // What the project queued to write in the background is written first,
    // as it is long before a user breaks anything.
    vl::project::SettingsWriter::shared().wait();
    const QString tuneFile = vl::project::changeSuffix(projectFile, QStringLiteral(".vltune"));
    if (how == QLatin1String("read-only tune")) {
        QVERIFY(QFile::setPermissions(tuneFile, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
    } else if (how == QLatin1String("read-only project")) {
        QVERIFY(QFile::setPermissions(projectFile, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
    } else if (how == QLatin1String("tune a link")) {
        const QString elsewhere = projectFile + QStringLiteral(".elsewhere");
        QVERIFY(QFile::rename(tuneFile, elsewhere));
        QVERIFY(QFile::link(elsewhere, tuneFile));
    } else if (how == QLatin1String("project deleted")) {
        QVERIFY(QFile::remove(projectFile));
    } else if (how == QLatin1String("project renamed")) {
        QVERIFY(QFile::rename(projectFile, projectFile + QStringLiteral(".moved")));
    } else if (how == QLatin1String("project a dangling link")) {
        QVERIFY(QFile::remove(projectFile));
        QVERIFY(QFile::link(projectFile + QStringLiteral(".gone"), projectFile));
    } else if (how == QLatin1String("folder deleted")) {
        QVERIFY(QDir(QFileInfo(projectFile).absolutePath()).removeRecursively());
    } else if (how == QLatin1String("folder moved")) {
        const QString folder = QFileInfo(projectFile).absolutePath();
        QVERIFY(QDir().rename(folder, folder + QStringLiteral(" moved")));
    } else if (how == QLatin1String("tune a folder")) {
        // Another program put a folder where the tune file was.
        QVERIFY(QFile::remove(tuneFile));
        QVERIFY(QDir().mkdir(tuneFile));
    } else if (how == QLatin1String("tune a link to a FIFO")) {
        const QByteArray fifo = QFile::encodeName(projectFile + QStringLiteral(".fifo"));
        QCOMPARE(::mkfifo(fifo.constData(), 0600), 0);
        QVERIFY(QFile::remove(tuneFile));
        QVERIFY(QFile::link(QFile::decodeName(fifo), tuneFile));
    } else if (how == QLatin1String("tune a link to a device")) {
        QVERIFY(QFile::remove(tuneFile));
        QVERIFY(QFile::link(QStringLiteral("/dev/null"), tuneFile));
    } else if (how == QLatin1String("read-only folder")) {
        QVERIFY(QFile::setPermissions(QFileInfo(projectFile).absolutePath(),
                                      QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup
                                          | QFileDevice::ExeGroup));
    } else if (how == QLatin1String("full file system")) {
        // No file may grow past a few bytes: every write that needs more
        // fails as on a full disk (the test lifts the limit afterwards).
        std::signal(SIGXFSZ, SIG_IGN);
        const struct rlimit small {16, RLIM_INFINITY};
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
    } else if (how == QLatin1String("changed by another program")) {
        setAsAnotherProgram(projectFile, QStringLiteral("rpmLimit"), 4321);
    } else {
        QVERIFY2(how == QLatin1String("nothing"), qPrintable(how));
    }
}

// The MSQ files put aside beside the project.
inline QStringList keptBeside(const QString &projectFile)
{
    const QFileInfo project(projectFile);
    return QDir(project.absolutePath())
        .entryList({project.completeBaseName() + QStringLiteral(" unsaved *.msq")}, QDir::Files, QDir::Name);
}

// Undoes what breakTheSave did to the system (not to the files): the
// size limit of "full file system", and a folder made read-only.
inline void mendTheSystem(const QString &projectFile)
{
    const struct rlimit unlimited {RLIM_INFINITY, RLIM_INFINITY};
    ::setrlimit(RLIMIT_FSIZE, &unlimited);
    const QString folder = QFileInfo(projectFile).absolutePath();
    if (QFileInfo::exists(folder))
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}
