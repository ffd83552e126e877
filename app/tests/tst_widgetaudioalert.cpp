// The image widget's audio alert, played into the null output of a private
// sound server: the latch of a one-shot alert, below-alerts, repeat
// intervals, the stops on hiding, edit mode and closing the project, a
// missing file and its recovery, and file names that are not URL-safe.
// Run with VL_AUDIO_NO_DEVICE set (a second test entry) it checks the alert
// without any output device: the message shows and nothing crashes.

#include "NullAudioSink.h"
#include "ViewProject.h"

#include "appcontroller/AppController.h"
#include "dashboard/DashboardController.h"
#include "project/ProjectManager.h"

#include <QDataStream>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <cmath>

namespace {

const QByteArray kHost = R"(
Item {
    id: host
    property var record: ({})
    property bool editing: false
    property bool shown: true
    DashboardWidgetItem {
        objectName: "item"
        widgetData: host.record
        scaleFactor: 1
        editMode: host.editing
        visible: host.shown
    }
})";

// A second of a quiet tone as 16-bit mono PCM at 8 kHz.
QByteArray wave()
{
    const int rate = 8000;
    QByteArray samples;
    for (int i = 0; i < rate; ++i) {
        const qint16 s = qint16(2000 * std::sin(2 * M_PI * 440 * i / rate));
        samples.append(reinterpret_cast<const char *>(&s), 2);
    }
    QByteArray out;
    QDataStream stream(&out, QIODevice::WriteOnly);
    stream.setByteOrder(QDataStream::LittleEndian);
    stream.writeRawData("RIFF", 4);
    stream << quint32(36 + samples.size());
    stream.writeRawData("WAVEfmt ", 8);
    stream << quint32(16) << quint16(1) << quint16(1) << quint32(rate) << quint32(rate * 2) << quint16(2)
           << quint16(16);
    stream.writeRawData("data", 4);
    stream << quint32(samples.size());
    stream.writeRawData(samples.constData(), int(samples.size()));
    return out;
}

} // namespace

class WidgetAudioAlertTest : public QObject
{
    Q_OBJECT

    NullAudioSink sink;
    bool noDevice = qEnvironmentVariableIsSet("VL_AUDIO_NO_DEVICE");
    QmlViewFixture *f = nullptr;
    QQuickItem *host = nullptr;
    QQuickItem *item = nullptr;
    QString id;
    QVariantMap base;
    QString sound;

    DashboardController *dashboard() { return f->services.app.dashboard(); }

    QVariantMap record(const QVariantMap &keys)
    {
        QVariantMap map = base;
        map.insert({{"audioAlertEnabled", true}, {"audioAlertPath", sound}, {"audioAlertThreshold", 50},
                    {"audioAlertAboveThreshold", true}, {"audioAlertRepeat", false}, {"channel", "0 * 1"}});
        map.insert(keys);
        return map;
    }
    bool show(const QVariantMap &map)
    {
        host = f->show(kHost, {300, 200});
        if (!host)
            return false;
        host->setProperty("record", map);
        item = QmlViewFixture::findItem(host, "item");
        return item && QTest::qWaitFor([&] { return item->property("liveReady").toBool(); });
    }
    QObject *part(const QString &prefix) const { return QmlViewFixture::find<QObject>(host, prefix + id); }
    QObject *player() const { return part("widgetAudioPlayer:"); }
    QDir projectFolder() const { return QFileInfo(f->services.app.projectManager().projectPath).absoluteDir(); }
    bool playing() const { return player() && player()->property("playbackState").toInt() == 1; }
    void setValue(double value) { item->setProperty("liveValue", value); }

private slots:
    void initTestCase()
    {
        qputenv("QT_MEDIA_BACKEND", "ffmpeg");
        if (noDevice) {
            // No server to find: a runtime folder of our own, empty.
            static QTemporaryDir empty;
            qputenv("XDG_RUNTIME_DIR", empty.path().toLocal8Bit());
            qputenv("PULSE_SERVER", "unix:" + empty.path().toLocal8Bit() + "/none");
        } else if (!sink.start()) {
            QSKIP("no sound server to play into");
        }
    }
    void init()
    {
        f = new QmlViewFixture;
        QVERIFY(openViewProject(*f, QStringLiteral("widgetlist-ecu.ini")));
        id = dashboard()->addWidget(QStringLiteral("Image"), QString());
        base = dashboard()->widgetById(id);
        // In the project's folder: a path outside it is never loaded.
        sound = projectFolder().filePath(QStringLiteral("alert #1 %20 sound.wav"));
        QFile file(sound);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(wave());
    }
    void cleanup()
    {
        QVERIFY2(f->warnings.isEmpty(), qPrintable(f->warnings.join(u'\n')));
        delete f;
        f = nullptr;
    }

    // Above at 50: 49 silent, 50 sounds, 51 not again, 49 stops at once, 50
    // sounds again. Below at 50: 50 silent, 49 sounds. The file's name holds
    // "#", "%" and spaces.
    void latch()
    {
        if (noDevice)
            QSKIP("needs an output");
        QVERIFY(show(record({})));
        QVERIFY(player());
        QSignalSpy states(player(), SIGNAL(playbackStateChanged(QMediaPlayer::PlaybackState)));
        const auto starts = [&] {
            int n = 0;
            for (const QList<QVariant> &args : states)
                n += args.at(0).toInt() == 1;
            return n;
        };
        setValue(49);
        QVERIFY(!playing());
        setValue(50);
        QTRY_VERIFY(playing());
        setValue(51);
        QCOMPARE(starts(), 1);
        setValue(49);
        QVERIFY(!playing());
        setValue(50);
        QTRY_COMPARE(starts(), 2);
        QCOMPARE(part("widgetAudioAlert:")->property("errorText").toString(), QString());
        QVERIFY(!QmlViewFixture::findItem(host, "widgetAudioError:" + id)->isVisible());

        host->setProperty("record", record({{"audioAlertAboveThreshold", false}}));
        setValue(50);
        QTRY_VERIFY(!playing());
        setValue(49);
        QTRY_VERIFY(playing());
    }

    void interval_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<int>("milliseconds");
        QTest::newRow("0.3 s") << 0.3 << 300;
        QTest::newRow("0.05 s") << 0.05 << 100;
        QTest::newRow("0 s") << 0.0 << 100;
        QTest::newRow("2.5 s") << 2.5 << 2500;
    }
    void interval()
    {
        QFETCH(double, seconds);
        QFETCH(int, milliseconds);
        if (noDevice)
            QSKIP("needs an output");
        QVERIFY(show(record({{"audioAlertRepeat", true}, {"audioAlertRepeatIntervalSeconds", seconds}})));
        QObject *repeats = part("widgetAudioRepeat:");
        QCOMPARE(repeats->property("interval").toInt(), milliseconds);
        QVERIFY(!repeats->property("running").toBool());
        setValue(60);
        QVERIFY(repeats->property("running").toBool());
        if (milliseconds == 300) {
            // The crossing and then every 300 ms: three starts within 820 ms.
            QSignalSpy states(player(), SIGNAL(playbackStateChanged(QMediaPlayer::PlaybackState)));
            QTest::qWait(820);
            int starts = 0;
            for (const QList<QVariant> &args : states)
                starts += args.at(0).toInt() == 1;
            QCOMPARE(starts, 2); // the two ticks after the first start
        }
        setValue(0);
        QVERIFY(!repeats->property("running").toBool());
        QVERIFY(!playing());
    }

    // Hiding, edit mode and closing the project stop the alert; showing it
    // again in range sounds at once.
    void stops()
    {
        if (noDevice)
            QSKIP("needs an output");
        QVERIFY(show(record({{"audioAlertRepeat", true}, {"audioAlertRepeatIntervalSeconds", 1}})));
        setValue(80);
        QTRY_VERIFY(playing());
        host->setProperty("shown", false);
        QVERIFY(!playing());
        QVERIFY(!part("widgetAudioRepeat:")->property("running").toBool());
        host->setProperty("shown", true);
        setValue(80); // the item refreshed its value from the channel when shown
        QTRY_VERIFY(playing());
        host->setProperty("editing", true);
        QVERIFY(!playing());
        host->setProperty("editing", false);
        QTRY_VERIFY(playing());
        f->services.app.closeProject();
        QTRY_VERIFY(!playing());
        // Disabling the alert leaves no player behind.
        host->setProperty("record", record({{"audioAlertEnabled", false}}));
        QTRY_VERIFY(!part("widgetAudioPlayer:"));
        QVERIFY(!part("widgetAudioRepeat:"));
    }

    // A missing file shows the message and never repeats; a playable file
    // clears it.
    void missingFile()
    {
        if (noDevice)
            QSKIP("needs an output");
        const QString missing = projectFolder().filePath(QStringLiteral("gone.wav"));
        QVERIFY(show(record({{"audioAlertPath", missing}, {"audioAlertRepeat", true}})));
        setValue(70);
        QObject *alert = part("widgetAudioAlert:");
        QTRY_VERIFY(!alert->property("errorText").toString().isEmpty());
        QVERIFY(QmlViewFixture::findItem(host, "widgetAudioError:" + id)->isVisible());
        QVERIFY(!part("widgetAudioRepeat:")->property("running").toBool());
        host->setProperty("record", record({{"audioAlertRepeat", true}}));
        QTRY_COMPARE(alert->property("errorText").toString(), QString());
        QVERIFY(part("widgetAudioRepeat:")->property("running").toBool());
    }

    // Without an output device: no player, the message, no crash.
    void withoutDevice()
    {
        if (!noDevice)
            QSKIP("run with VL_AUDIO_NO_DEVICE");
        QVERIFY(show(record({{"audioAlertRepeat", true}})));
        setValue(70);
        QObject *alert = part("widgetAudioAlert:");
        QCOMPARE(alert->property("errorText").toString(), QStringLiteral("No audio output device"));
        QVERIFY(!player());
        QVERIFY(QmlViewFixture::findItem(host, "widgetAudioError:" + id)->isVisible());
        QVERIFY(!part("widgetAudioRepeat:")->property("running").toBool());
        QTest::qWait(300);
        setValue(10);
        setValue(70);
    }
};

QTEST_MAIN(WidgetAudioAlertTest)
#include "tst_widgetaudioalert.moc"
