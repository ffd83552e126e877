// Animated pictures on the dashboard: widgets that show the same GIF share
// one decode of it, each frame decoded once, and each widget plays the
// frames at its own pace, looping or stopping on the last frame as it is
// set; a file changed since is decoded again.

#include "ProcessReads.h"
#include "ViewProject.h"

#include "appcontroller/AppController.h"
#include "dashboard/AnimationFrames.h"
#include "dashboard/DashboardController.h"

#include <QMetaMethod>

namespace {

const QByteArray kHost = R"(
Item {
    id: host
    property var records: []
    Repeater {
        model: host.records
        DashboardWidgetItem {
            required property var modelData
            widgetData: modelData
            scaleFactor: 1
            editMode: false
        }
    }
})";

// A GIF of 8 x 8 with that many frames, each putting one pixel of its own
// colour on the screen, `delay` hundredths of a second apart, looping.
QByteArray countingGif(int frames, int delay)
{
    const auto le16 = [](QByteArray &bytes, int value) {
        bytes += char(value & 0xff);
        bytes += char((value >> 8) & 0xff);
    };
    QByteArray gif("GIF89a");
    le16(gif, 8);
    le16(gif, 8);
    gif += QByteArray("\x81\0\0", 3); // a global table of four colours
    gif += QByteArray("\0\0\0\xff\0\0\0\xff\0\0\0\xff", 12);
    gif += QByteArray("\x21\xff\x0bNETSCAPE2.0\x03\x01\0\0\0", 19);
    for (int i = 0; i < frames; ++i) {
        gif += QByteArray("\x21\xf9\x04\0", 4);
        le16(gif, delay);
        gif += QByteArray("\0\0", 2);
        gif += char(0x2c);
        le16(gif, i % 8);
        le16(gif, i / 8 % 8);
        le16(gif, 1);
        le16(gif, 1);
        gif += char(0);
        // One pixel of colour c: the codes clear, c and end, three bits each.
        const int colour = 1 + i % 3;
        gif += char(2);
        gif += char(2);
        gif += char(0x04 | (colour << 3) | (1 << 6));
        gif += char(0x01);
        gif += char(0);
    }
    gif += char(0x3b);
    return gif;
}

// The same frames behind (or after) a comment of `commentBlocks` full
// blocks: a file the decode must walk far to reach its frames, or whose
// frames all lie before the bulk of it.
QByteArray paddedGif(int frames, qsizetype commentBlocks, bool commentFirst)
{
    QByteArray comment("\x21\xfe", 2);
    for (qsizetype i = 0; i < commentBlocks; ++i) {
        comment += char(255);
        comment += QByteArray(255, 'c');
    }
    comment += char(0);
    QByteArray gif = countingGif(frames, 3);
    // After the screen, its colour table and the loop block.
    constexpr qsizetype kHead = 13 + 12 + 19;
    gif.insert(commentFirst ? kHead : gif.size() - 1, comment);
    return gif;
}

// Writes down every frame an item shows, as it changes.
class FrameRecorder : public QObject
{
    Q_OBJECT

public:
    QList<int> frames;

public slots:
    void changed() { frames << sender()->property("currentFrame").toInt(); }
};

} // namespace

class DashboardAnimationsTest : public QObject
{
    Q_OBJECT

    QmlViewFixture *f = nullptr;

    DashboardController *dashboard() { return f->services.app.dashboard(); }
    QString folder() const { return QFileInfo(f->services.app.projectManager().projectPath).absolutePath(); }

    bool write(const QString &name, const QByteArray &bytes)
    {
        QFile file(QDir(folder()).filePath(name));
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
    }

    QVariantMap picture(const QString &name, bool loops)
    {
        const QString id = dashboard()->addWidget(QStringLiteral("Image"), QString());
        const QVariantMap props{{"x", 0},           {"y", 0}, {"width", 200}, {"height", 150}, {"isStaticImage", true},
                                {"staticImagePath", name}, {"loopGif", loops}};
        if (!dashboard()->applyWidgetProperties(id, props))
            qWarning("properties refused: %s", qPrintable(dashboard()->transferError()));
        return dashboard()->widgetById(id);
    }

    QQuickItem *stateImage(QQuickItem *host, const QVariantMap &record)
    {
        return QmlViewFixture::findItem(host, QStringLiteral("stateImage:%1:0").arg(record.value("id").toString()));
    }

private slots:
    void init()
    {
        f = new QmlViewFixture;
        QVERIFY(openViewProject(*f, QStringLiteral("widgetlist-ecu.ini")));
        QVERIFY(dashboard()->hasLayout());
    }
    void cleanup()
    {
        QVERIFY2(f->warnings.isEmpty(), qPrintable(f->warnings.join(u'\n')));
        delete f;
        f = nullptr;
    }

    void widgetsShowingOnePictureShareOneDecode_data()
    {
        QTest::addColumn<int>("widgets");
        QTest::addColumn<int>("files");
        QTest::newRow("one widget") << 1 << 1;
        QTest::newRow("six widgets, one GIF") << 6 << 1;
        QTest::newRow("six widgets, two GIFs") << 6 << 2;
    }
    void widgetsShowingOnePictureShareOneDecode()
    {
        QFETCH(int, widgets);
        QFETCH(int, files);
        constexpr int kFrames = 6;
        for (int i = 0; i < files; ++i)
            QVERIFY(write(QStringLiteral("moving%1.gif").arg(i), countingGif(kFrames, 3 + i)));
        // The last of several widgets plays once; the others loop.
        QVariantList records;
        for (int i = 0; i < widgets; ++i)
            records << picture(QStringLiteral("moving%1.gif").arg(i % files), widgets == 1 || i < widgets - 1);
        const AnimationFrames::Work before = AnimationFrames::work();
        QQuickItem *host = f->show(kHost, {800, 600});
        QVERIFY(host);
        host->setProperty("records", records);

        std::vector<std::unique_ptr<FrameRecorder>> recorders;
        QList<QQuickItem *> items;
        for (const QVariant &record : std::as_const(records)) {
            QQuickItem *item = stateImage(host, record.toMap());
            QVERIFY(item);
            items << item;
            auto recorder = std::make_unique<FrameRecorder>();
            const QMetaProperty current = item->metaObject()->property(item->metaObject()->indexOfProperty("currentFrame"));
            QVERIFY(QObject::connect(item, current.notifySignal(), recorder.get(),
                                     recorder->metaObject()->method(recorder->metaObject()->indexOfSlot("changed()"))));
            recorders.push_back(std::move(recorder));
        }
        const auto loops = [&](int i) { return widgets == 1 || i < widgets - 1; };
        // Each looping widget has come round to its first frame again; the
        // one that plays once has stopped.
        const auto played = [&] {
            for (int i = 0; i < widgets; ++i) {
                const QList<int> &seen = recorders[std::size_t(i)]->frames;
                if (loops(i) ? !seen.contains(0) : items[i]->property("playing").toBool())
                    return false;
            }
            return true;
        };
        QVERIFY(QTest::qWaitFor(played, 30000));
        for (int i = 0; i < widgets; ++i) {
            const QList<int> &seen = recorders[std::size_t(i)]->frames;
            QCOMPARE(items[i]->property("frameCount").toInt(), kFrames);
            // Frame by frame, none left out.
            for (qsizetype at = 1; at < seen.size(); ++at)
                QVERIFY2(seen[at] == (seen[at - 1] + 1) % kFrames,
                         qPrintable(QStringLiteral("widget %1 went from frame %2 to %3").arg(i).arg(seen[at - 1]).arg(seen[at])));
            if (!loops(i)) {
                QCOMPARE(items[i]->property("currentFrame").toInt(), kFrames - 1);
                QVERIFY(!seen.contains(0));
            } else {
                QVERIFY(items[i]->property("playing").toBool());
            }
            QCOMPARE(items[i]->property("status").toInt(), 1); // Ready: a frame shows
        }
        const AnimationFrames::Work shown = AnimationFrames::work();
        QCOMPARE(shown.decoders - before.decoders, qint64(files));
        QCOMPARE(shown.frames - before.frames, qint64(files * kFrames));

        // All gone, the first file changed, one widget again: decoded anew.
        host->setProperty("records", QVariantList());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(write(QStringLiteral("moving0.gif"), countingGif(kFrames + 2, 3)));
        host->setProperty("records", QVariantList{records.first()});
        QQuickItem *again = stateImage(host, records.first().toMap());
        QVERIFY(again);
        QTRY_COMPARE(again->property("frameCount").toInt(), kFrames + 2);
        QTRY_COMPARE(again->property("currentFrame").toInt(), kFrames + 1);
        const AnimationFrames::Work changed = AnimationFrames::work();
        QCOMPARE(changed.decoders - shown.decoders, qint64(1));
        QCOMPARE(changed.frames - shown.frames, qint64(kFrames + 2));
    }

    // An animation that plays is read once, by its decode: nothing walks
    // the file beforehand to count its frames (the header reader's count,
    // measured where the file lies, is what it plays), and the decode tells
    // when the file holds fewer.
    void anAnimationIsReadOnceByItsDecode_data()
    {
        QTest::addColumn<bool>("commentFirst");
        QTest::newRow("frames behind the bulk of the file") << true;
        QTest::newRow("frames before the bulk of the file") << false;
    }
    void anAnimationIsReadOnceByItsDecode()
    {
        QFETCH(bool, commentFirst);
        constexpr int kFrames = 4;
        const QByteArray gif = paddedGif(kFrames, 16384, commentFirst); // 4 MiB
        QVERIFY(write(QStringLiteral("padded.gif"), gif));
        const QString path = QDir(folder()).filePath(QStringLiteral("padded.gif"));
        const qint64 before = bytesReadSoFar();
        if (before < 0)
            QSKIP("this system does not tell the bytes a process reads");
        const AnimationFrames::Work opened = AnimationFrames::work();
        QVERIFY(dashboard()->playsAnimated(QStringLiteral("padded.gif"), 200, 150));
        AnimationFrames frames;
        frames.setFile(QUrl::fromLocalFile(path));
        frames.componentComplete();
        QCOMPARE(frames.frameCount(), kFrames);
        for (int i = 0; i < kFrames; ++i)
            QVERIFY(frames.delay(i) >= 10);
        QCOMPARE(frames.frameCount(), kFrames);
        const qint64 read = bytesReadSoFar() - before;
        const AnimationFrames::Work decoded = AnimationFrames::work();
        QCOMPARE(decoded.decoders - opened.decoders, qint64(1));
        QCOMPARE(decoded.frames - opened.frames, qint64(kFrames));
        // At most the file once, with room for what else the process reads
        // meanwhile; a walk to count the frames reads it whole once more.
        QVERIFY2(read < gif.size() * 3 / 2,
                 qPrintable(QStringLiteral("%1 bytes read for a file of %2").arg(read).arg(gif.size())));
    }
};

QTEST_MAIN(DashboardAnimationsTest)
#include "tst_dashboardanimations.moc"
