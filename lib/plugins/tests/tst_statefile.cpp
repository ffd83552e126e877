// The hosts' plug-in state files are read and written back whole: a file
// that does not read whole is kept aside before the first write, and what
// the program writes itself always reads.

#include "plugins/PanelStateStore.h"
#include "plugins/ReadHost.h"
#include "plugins/StateFile.h"

#include "KeptAside.h"
#include "SpecialFiles.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <sys/sysmacros.h>

using namespace vl::plugins;

class TestStateFile : public QObject
{
    Q_OBJECT

private slots:
    void faults_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("fault");
        QTest::newRow("settings") << QByteArray("; note\n[a]\nk=v\n\n[b]\nx = 1\n") << QString();
        QTest::newRow("continued value") << QByteArray("[a]\nk=one \\\n  two\n") << QString();
        QTest::newRow("section not closed") << QByteArray("[abc\nk=v\n") << "line 1 is not a setting";
        QTest::newRow("line without a value") << QByteArray("k=v\nbroken\n") << "line 2 is not a setting";
        QTest::newRow("not text") << QByteArray("k=\xff\xfe\n") << "it is not UTF-8 text";
        QTest::newRow("NUL") << QByteArray("k=v\0w\n", 6) << "it is not UTF-8 text";
    }

    void faults()
    {
        QFETCH(QByteArray, text);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("state.ini"));
        QCOMPARE(stateFileFault(path), QString()); // not there
        QVERIFY(putFileBytes(path, text));
        QTEST(stateFileFault(path), "fault");
    }

    // What the store writes, nested values, line breaks and all, reads whole.
    void writtenStateReads()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("plugin-panels.ini"));
        {
            PanelStateStore store(path);
            store.setValue(QStringLiteral("dev.a/x"),
                           QVariantMap{{QStringLiteral("values"), QVariantMap{{QStringLiteral("t"), "two\nlines ü ="}}},
                                       {QStringLiteral("visible"), true}});
            store.setValue(QStringLiteral("key with spaces"), QStringLiteral("[not a section]"));
        }
        QCOMPARE(stateFileFault(path), QString());
        const PanelStateStore again(path);
        QCOMPARE(again.setAsideNote(), QString());
        QCOMPARE(again.value(QStringLiteral("key with spaces")).toString(), QStringLiteral("[not a section]"));
    }

    void unreadableFilesAreKeptAside_data()
    {
        QTest::addColumn<bool>("panels");
        QTest::newRow("panel states") << true;
        QTest::newRow("plug-in settings") << false;
    }

    void unreadableFilesAreKeptAside()
    {
        QFETCH(bool, panels);
        QTemporaryDir dir;
        const QString path = dir.filePath(panels ? QStringLiteral("plugin-panels.ini") : QStringLiteral("plugin-settings.ini"));
        const QByteArray broken("[dev.a\nstate=kept\n");
        QVERIFY(putFileBytes(path, broken));
        QString note;
        if (panels) {
            PanelStateStore store(path);
            note = store.setAsideNote();
            QVERIFY(store.keys().isEmpty());
            store.setValue(QStringLiteral("dev.b/y"), 1);
        } else {
            ReadHost host(nullptr, path);
            note = host.settingsSetAside();
            QSettings(path, QSettings::IniFormat).setValue(QStringLiteral("g/k"), QStringLiteral("v"));
        }
        const QStringList kept = keptAsideCopies(path);
        QCOMPARE(kept.size(), 1);
        QCOMPARE(bytesOnDisk(kept.first()), broken);
        QVERIFY2(note.startsWith((panels ? QStringLiteral("The plug-in panel state file ")
                                         : QStringLiteral("The plug-in settings file "))
                                 + path + QStringLiteral(" could not be read (line 1 is not a setting). It is kept as ")
                                 + kept.first()),
                 qPrintable(note));
        QVERIFY(QFileInfo::exists(path)); // the later write made a new file
        QCOMPARE(stateFileFault(path), QString());
    }

    // A panel state file the store may not replace (made read-only, or a
    // link to a pipe or a device) stays what it was through the writes.
    void aFileNotToReplaceStays_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("read-only") << "read-only";
        QTest::newRow("a link to a pipe") << "pipe";
        QTest::newRow("a link to a device") << "device";
    }

    void aFileNotToReplaceStays()
    {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("plugin-panels.ini"));
        const QString node = kind == QLatin1String("read-only") ? path : dir.filePath(QStringLiteral("node"));
        const QByteArray name = QFile::encodeName(node);
        if (kind == QLatin1String("read-only")) {
            QVERIFY(putFileBytes(path, "[dev.a]\nstate=kept\n"));
            QVERIFY(::chmod(name.constData(), 0444) == 0);
        } else if (kind == QLatin1String("pipe")) {
            QVERIFY(makeSpecialFile(node, SpecialFile::Pipe));
        } else if (::mknod(name.constData(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
            QSKIP("only the superuser can make a device like /dev/null in the test folder");
        }
        if (node != path)
            QVERIFY(QFile::link(node, path));
        struct stat before {};
        QVERIFY(::lstat(name.constData(), &before) == 0);
        {
            PanelStateStore store(path);
            store.setValue(QStringLiteral("dev.b/y"), 1);
            store.flush();
            QCOMPARE(store.value(QStringLiteral("dev.b/y")).toInt(), 1);
        }
        struct stat after {};
        QVERIFY(::lstat(name.constData(), &after) == 0);
        QCOMPARE(after.st_ino, before.st_ino);
        QCOMPARE(after.st_mode, before.st_mode);
        if (kind == QLatin1String("read-only"))
            QCOMPARE(bytesOnDisk(path), QByteArray("[dev.a]\nstate=kept\n"));
        else
            QVERIFY(QFileInfo(path).isSymLink());
    }
};

QTEST_GUILESS_MAIN(TestStateFile)
#include "tst_statefile.moc"
