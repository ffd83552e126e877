// The background writer of project settings files: order, a queued write
// replaced by a later one of the same file, failures reported once, and
// nothing lost when the writer ends.

#include "project/ProjectDocument.h"
#include "project/SettingsWriter.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <mutex>

using vl::project::ProjectSettings;
using vl::project::SettingsWriter;

namespace {

ProjectSettings settingsWith(const QString &value)
{
    ProjectSettings settings;
    settings.insertOrAssign(QStringLiteral("n"), value);
    return settings;
}

// A file writer that records "path=value" and holds its first write until
// released, so that the test can queue behind it.
struct HeldWrites {
    std::mutex mutex;
    std::condition_variable changed;
    QStringList written;
    bool firstStarted = false;
    bool released = false;

    SettingsWriter::WriteFile writer()
    {
        return [this](const QString &path, const ProjectSettings &settings) {
            std::unique_lock lock(mutex);
            if (!firstStarted) {
                firstStarted = true;
                changed.notify_all();
                changed.wait(lock, [this] { return released; });
            }
            if (path.startsWith(QLatin1String("bad")))
                throw std::runtime_error("Cannot write settings file: " + path.toStdString());
            written.append(path + QLatin1Char('=') + *settings.find(QStringLiteral("n")));
            return QString();
        };
    }
    void waitForFirst()
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [this] { return firstStarted; });
    }
    void release()
    {
        std::lock_guard lock(mutex);
        released = true;
        changed.notify_all();
    }
};

QString thrownText(const std::function<void()> &action)
{
    try {
        action();
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    }
    return {};
}

} // namespace

class SettingsWriterTest : public QObject
{
    Q_OBJECT

private slots:
    // While "a" is being written, a second and third write of "a" wait; the
    // third replaces the second and goes behind "b" and "c".
    void writesInOrderAndReplacesQueuedWritesOfAFile()
    {
        HeldWrites held;
        SettingsWriter writer(held.writer());
        writer.write("a", settingsWith("1"));
        held.waitForFirst();
        writer.write("b", settingsWith("1"));
        writer.write("a", settingsWith("2"));
        writer.write("c", settingsWith("1"));
        writer.write("a", settingsWith("3"));
        held.release();
        writer.flush();
        QCOMPARE(held.written, QStringList({"a=1", "b=1", "c=1", "a=3"}));
        QCOMPARE(writer.writesDone(), 4);
    }

    // A failure is kept until reported, once; the writes after it go on.
    void failedWriteIsReportedOnce()
    {
        HeldWrites held;
        SettingsWriter writer(held.writer());
        writer.write("ok", settingsWith("1"));
        held.waitForFirst();
        writer.write("bad1", settingsWith("1"));
        writer.write("bad2", settingsWith("1"));
        writer.write("ok", settingsWith("2"));
        held.release();
        QCOMPARE(thrownText([&] { writer.flush(); }), QStringLiteral("Cannot write settings file: bad1"));
        QCOMPARE(thrownText([&] { writer.flush(); }), QString());
        QCOMPARE(held.written, QStringList({"ok=1", "ok=2"}));

        writer.write("bad3", settingsWith("1"));
        QTRY_COMPARE(writer.writesDone(), 5);
        QCOMPARE(writer.takeError(), std::optional<QString>("Cannot write settings file: bad3"));
        QCOMPARE(writer.takeError(), std::optional<QString>());
    }

    // The real file writer: the last settings reach the file even when the
    // writer ends right after queueing them.
    void endingWritesWhatIsQueued()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("P.vlsettings");
        {
            SettingsWriter writer;
            for (int i = 0; i < 50; ++i)
                writer.write(path, settingsWith(QString::number(i)));
        }
        const ProjectSettings stored = vl::project::loadSettingsFile(path);
        QVERIFY(stored.find("n"));
        QCOMPARE(*stored.find("n"), QStringLiteral("49"));

        SettingsWriter writer;
        writer.write(dir.filePath("missing/P.vlsettings"), settingsWith("1"));
        QCOMPARE(thrownText([&] { writer.flush(); }),
                 "Cannot write settings file: " + dir.filePath("missing/P.vlsettings") + " (its folder "
                     + dir.filePath("missing") + " does not exist)");
    }
};

QTEST_GUILESS_MAIN(SettingsWriterTest)
#include "tst_settingswriter.moc"
