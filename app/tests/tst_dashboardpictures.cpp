// Still pictures on the dashboard (PNG, JPEG, a GIF that does not play):
// each file is read once, in one pass, and decoded once for every widget
// that shows it at one size; it looks as the image element's own loader
// draws it at the same source size and clip, whatever the fill mode; and a
// picture past the decode bound is never decoded, whoever asks for it.

#include "ProcessReads.h"
#include "ViewProject.h"

#include "appcontroller/AppController.h"
#include "dashboard/DashboardController.h"
#include "dashboard/PictureDecode.h"
#include "dashboard/StillPictures.h"

#include <QBuffer>
#include <QImage>
#include <QRandomGenerator>

#include <functional>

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

// A picture beside the image element's own load of the same file, at the
// source size and clip the dashboard gives it.
const QByteArray kBeside = R"(
Item {
    id: host
    property string path: ""
    property int mode: 0
    property real boxWidth: 10
    property real boxHeight: 10
    DashboardPicture {
        id: ours
        objectName: "ours"
        width: host.boxWidth
        height: host.boxHeight
        path: host.path
        fillMode: host.mode
    }
    Image {
        objectName: "plain"
        x: 400
        width: host.boxWidth
        height: host.boxHeight
        fillMode: host.mode
        sourceSize: ours.load.size
        sourceClipRect: ours.load.clip
        source: ours.file
    }
})";

// A GIF of that size whose pixels are the colour indexes `index` gives
// (0 red, 1 blue, 2 black, 3 white), behind (or after) a comment of
// `commentBlocks` full blocks. Its codes are written uncompressed, a clear
// code before each pair of pixels, so each stays three bits wide.
QByteArray pictureGif(QSize size, const std::function<int(int, int)> &index, qsizetype commentBlocks = 0,
                      bool commentFirst = true)
{
    const auto le16 = [](QByteArray &bytes, int value) {
        bytes += char(value & 0xff);
        bytes += char((value >> 8) & 0xff);
    };
    QByteArray comment;
    if (commentBlocks > 0) {
        comment = QByteArray("\x21\xfe", 2);
        for (qsizetype i = 0; i < commentBlocks; ++i) {
            comment += char(255);
            comment += QByteArray(255, 'c');
        }
        comment += char(0);
    }
    QByteArray gif("GIF89a");
    le16(gif, size.width());
    le16(gif, size.height());
    gif += QByteArray("\x81\0\0", 3); // a global table of four colours
    gif += QByteArray("\xff\0\0\0\0\xff\0\0\0\xff\xff\xff", 12);
    if (commentFirst)
        gif += comment;
    gif += char(0x2c);
    le16(gif, 0);
    le16(gif, 0);
    le16(gif, size.width());
    le16(gif, size.height());
    gif += char(0);
    gif += char(2); // the least code size
    QByteArray codes;
    quint32 bits = 0;
    int held = 0;
    const auto put = [&](int code) {
        bits |= quint32(code) << held;
        held += 3;
        while (held >= 8) {
            codes += char(bits & 0xff);
            bits >>= 8;
            held -= 8;
        }
    };
    const int pixels = size.width() * size.height();
    for (int at = 0; at < pixels; ++at) {
        if (at % 2 == 0)
            put(4); // clear
        put(index(at % size.width(), at / size.width()));
    }
    put(5); // end
    if (held > 0)
        codes += char(bits & 0xff);
    for (qsizetype at = 0; at < codes.size(); at += 255) {
        const QByteArray block = codes.mid(at, 255);
        gif += char(block.size());
        gif += block;
    }
    gif += char(0);
    if (!commentFirst)
        gif += comment;
    gif += char(0x3b);
    return gif;
}

// Red on the left half, blue on the right.
int halves(int x, int width)
{
    return x < width / 2 ? 0 : 1;
}

QByteArray encoded(const QImage &image, const char *format, int quality = -1)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return buffer.data();
}

// A picture of that size that its format cannot squeeze: on the left half
// pixels of random reds, on the right of random blues, from a fixed seed.
QImage noisyHalves(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    QRandomGenerator random(20270103u);
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const int strong = 200 + int(random.bounded(56));
            const int weak = int(random.bounded(48));
            const int other = int(random.bounded(48));
            line[x] = x < size.width() / 2 ? qRgb(strong, weak, other) : qRgb(weak, other, strong);
        }
    }
    return image;
}

// A picture each of whose pixels tells where it lies: any other scale or
// part of it draws other pixels.
QImage placed(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgb(x * 255 / size.width(), y * 255 / size.height(), (x / 7 + y / 5) % 2 ? 255 : 0));
    }
    return image;
}

bool reddish(QRgb pixel)
{
    return qRed(pixel) > 150 && qBlue(pixel) < 100;
}
bool bluish(QRgb pixel)
{
    return qBlue(pixel) > 150 && qRed(pixel) < 100;
}

} // namespace

class DashboardPicturesTest : public QObject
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

    QVariantMap picture(const QString &name, int x)
    {
        const QString id = dashboard()->addWidget(QStringLiteral("Image"), QString());
        const QVariantMap props{{"x", x},           {"y", 0},  {"width", 200}, {"height", 150}, {"isStaticImage", true},
                                {"staticImagePath", name}, {"imageStretch", 0}};
        if (!dashboard()->applyWidgetProperties(id, props))
            qWarning("properties refused: %s", qPrintable(dashboard()->transferError()));
        return dashboard()->widgetById(id);
    }

    QQuickItem *stateImage(QQuickItem *host, const QVariantMap &record)
    {
        return QmlViewFixture::findItem(host, QStringLiteral("stateImage:%1:0").arg(record.value("id").toString()));
    }

    // Whether each widget's picture has loaded, one way or the other.
    bool allLoaded(QQuickItem *host, const QVariantList &records)
    {
        for (const QVariant &record : records) {
            QQuickItem *item = stateImage(host, record.toMap());
            if (!item || item->property("status").toInt() != 1) // Ready
                return false;
        }
        return true;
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

    // Widgets showing a still picture read its file once between them: no
    // walk over it beforehand for its size or frames (of a GIF the image
    // element's own loader walks all of it to count its frames, then reads
    // it again to decode the first), and one decode for all of them at one
    // size. The picture shows: red on its left, blue on its right.
    void aStillPictureIsReadOnce_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        const auto gif = [](bool commentFirst) {
            return pictureGif({16, 16}, [](int x, int) { return halves(x, 16); }, 16384, commentFirst); // 4 MiB
        };
        QTest::newRow("GIF, its frame behind the bulk of the file") << "still.gif" << gif(true);
        QTest::newRow("GIF, its frame before the bulk of the file") << "still.gif" << gif(false);
        QTest::newRow("PNG") << "still.png" << encoded(noisyHalves({1200, 1000}), "PNG");
        QTest::newRow("JPEG") << "still.jpg" << encoded(noisyHalves({1200, 1000}), "JPEG", 100);
    }
    void aStillPictureIsReadOnce()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QVERIFY(write(name, bytes));
        QImage small(8, 8, QImage::Format_RGB32);
        small.fill(Qt::darkGreen);
        QVERIFY(small.save(QDir(folder()).filePath(QStringLiteral("warm.png"))));
        // A widget shown first, so that what a view reads the first time it
        // draws a picture is not counted against the file.
        const QVariantList warm{picture(QStringLiteral("warm.png"), 600)};
        QQuickItem *host = f->show(kHost, {800, 600});
        QVERIFY(host);
        host->setProperty("records", warm);
        QTRY_VERIFY(allLoaded(host, warm));
        QVERIFY(f->nextFrame());

        QVariantList records = warm;
        for (int i = 0; i < 3; ++i)
            records.prepend(picture(name, 200 * (2 - i)));
        const qint64 before = bytesReadSoFar();
        if (before < 0)
            QSKIP("this system does not tell the bytes a process reads");
        const qint64 decodes = dashboardPicture::stillsDecoded();
        host->setProperty("records", records);
        QTRY_VERIFY(allLoaded(host, records));
        QVERIFY(f->nextFrame());
        const qint64 read = bytesReadSoFar() - before;
        // At most the file once, with room for what else the process reads
        // meanwhile.
        QVERIFY2(read < bytes.size() * 3 / 2,
                 qPrintable(QStringLiteral("%1 bytes read for a file of %2").arg(read).arg(bytes.size())));
        QCOMPARE(dashboardPicture::stillsDecoded() - decodes, qint64(1));

        // Fitted in the widget of 200 x 150 at the left of the window, its
        // halves meet at 100 across, whatever its shape.
        const QImage grab = f->window->grabWindow();
        QVERIFY2(reddish(grab.pixel(60, 75)), qPrintable(QColor(grab.pixel(60, 75)).name()));
        QVERIFY2(bluish(grab.pixel(140, 75)), qPrintable(QColor(grab.pixel(140, 75)).name()));
    }

    // Whatever the picture, its box and the fill mode, it draws as the image
    // element's own loader draws the same file at the source size and clip
    // the dashboard gives it: held at the same size, the same pixels.
    void aPictureLooksAsItsOwnLoadDrawsIt_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("fillMode");
        const QList<std::pair<const char *, QByteArray>> pictures{
            {"wide.png", encoded(placed({300, 120}), "PNG")},
            {"tall.png", encoded(placed({90, 260}), "PNG")},
            {"photo.jpg", encoded(placed({200, 150}), "JPEG", 90)},
            {"still.gif", pictureGif({64, 48}, [](int x, int y) { return halves(x, 64) * 2 + (x / 4 + y / 4) % 2; })}};
        const QList<std::pair<const char *, int>> modes{
            {"stretched", 0}, {"fitted", 1}, {"cropped", 2}, {"tiled", 3}, {"centred", 6}};
        for (const auto &[name, bytes] : pictures) {
            for (const auto &[mode, fill] : modes)
                QTest::addRow("%s, %s", name, mode) << QString::fromLatin1(name) << bytes << fill;
        }
    }
    void aPictureLooksAsItsOwnLoadDrawsIt()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(int, fillMode);
        QVERIFY(write(name, bytes));
        QQuickItem *host = f->show(kBeside, {800, 600});
        QVERIFY(host);
        QQuickItem *ours = QmlViewFixture::findItem(host, QStringLiteral("ours"));
        QQuickItem *plain = QmlViewFixture::findItem(host, QStringLiteral("plain"));
        QVERIFY(ours && plain);
        host->setProperty("mode", fillMode);
        host->setProperty("path", name);
        // Smaller than the picture, larger, and of another shape at part
        // pixels.
        for (const QSizeF &box : {QSizeF(50, 40), QSizeF(350, 300), QSizeF(123.5, 77.25), QSizeF(40, 200)}) {
            const QString where = QStringLiteral("in %1 x %2").arg(box.width()).arg(box.height());
            host->setProperty("boxWidth", box.width());
            host->setProperty("boxHeight", box.height());
            QTRY_VERIFY2(ours->property("status").toInt() == 1 && plain->property("status").toInt() == 1
                             && ours->property("file") == plain->property("source"),
                         qPrintable(where));
            QVERIFY(f->nextFrame());
            QCOMPARE(QSizeF(ours->implicitWidth(), ours->implicitHeight()),
                     QSizeF(plain->implicitWidth(), plain->implicitHeight()));
            const QImage grab = f->window->grabWindow();
            const QRect shown(0, 0, int(std::ceil(box.width())), int(std::ceil(box.height())));
            const QImage mine = grab.copy(shown);
            const QImage theirs = grab.copy(shown.translated(400, 0));
            QVERIFY2(mine == theirs, qPrintable(where));
            // Something of the picture is drawn.
            QVERIFY2(mine.pixel(shown.center()) != grab.pixel(399, 599), qPrintable(where));
        }
    }

    // A picture past the decode bound is never decoded, even where it is
    // asked for by a source handed out before it took the place of one
    // that was within it; a file that is no picture, or is gone, decodes
    // to nothing. The view tells the bound's own sentence for it.
    void aPicturePastTheBoundIsNeverDecoded_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("problem");
        // A screen of 60000 x 60000 over one pixel's frame: 13.4 GiB decoded.
        QByteArray huge = pictureGif({1, 1}, [](int, int) { return 0; });
        huge[6] = char(0x60);
        huge[7] = char(0xea);
        huge[8] = char(0x60);
        huge[9] = char(0xea);
        QTest::newRow("too large to decode") << huge << "it decodes to 60000 x 60000 pixels";
        QTest::newRow("no picture") << QByteArray("not a picture at all") << "is not a picture the program reads";
        QTest::newRow("gone") << QByteArray() << "is missing";
    }
    void aPicturePastTheBoundIsNeverDecoded()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, problem);
        const QString name = QStringLiteral("swapped.gif");
        const QString path = QDir(folder()).filePath(name);
        QVERIFY(write(name, pictureGif({4, 4}, [](int x, int) { return halves(x, 4); })));
        QQmlEngine engine;
        std::unique_ptr<StillPictures> pictures(StillPictures::create(&engine, nullptr));
        const QUrl source = pictures->source(dashboard()->pictureUrl(name), {}, 0);
        QVERIFY(!source.isEmpty());
        QCOMPARE(source.scheme(), QStringLiteral("image"));
        StillPictureProvider provider;
        const QString id = source.toString(QUrl::RemoveScheme | QUrl::RemoveAuthority).mid(1);
        QSize size;
        QCOMPARE(provider.requestImage(id, &size, {}).size(), QSize(4, 4));
        QCOMPARE(size, QSize(4, 4));

        if (bytes.isEmpty())
            QVERIFY(QFile::remove(path));
        else
            QVERIFY(write(name, bytes));
        const qint64 decodes = dashboardPicture::stillsDecoded();
        QVERIFY(provider.requestImage(id, &size, {}).isNull());
        if (!bytes.startsWith("GIF"))
            QVERIFY(dashboardPicture::stillsDecoded() - decodes <= 1);
        else
            QCOMPARE(dashboardPicture::stillsDecoded() - decodes, qint64(0));
        QVERIFY2(dashboard()->pictureProblem(name).contains(problem), qPrintable(dashboard()->pictureProblem(name)));
        QVERIFY(dashboard()->pictureUrl(name).isEmpty() == (problem != "is not a picture the program reads"));
    }

    // A picture is never scaled past the decode bound, whatever size its
    // source asks for; within it, it is held at the size asked for.
    void aSizePastTheBoundDecodesNothing_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("GIF") << "small.gif" << pictureGif({8, 4}, [](int x, int) { return halves(x, 8); });
        QTest::newRow("PNG") << "small.png" << encoded(placed({8, 4}), "PNG");
    }
    void aSizePastTheBoundDecodesNothing()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QVERIFY(write(name, bytes));
        const QString path = QDir(folder()).filePath(name);
        // Fitted: 60000 x 30000 pixels, 6.7 GiB.
        QVERIFY(dashboardPicture::decodeStill(path, {.size = QSize(60000, 0), .clip = {}, .fillMode = 1}).isNull());
        const QImage held = dashboardPicture::decodeStill(path, {.size = QSize(40, 0), .clip = {}, .fillMode = 1});
        QCOMPARE(held.size(), QSize(40, 20));
    }

    // The source of a picture names its file whatever characters its path
    // holds, and the same file at the same load always has the same source
    // (which the engine's picture cache holds once), another load another.
    void aSourceNamesItsFileWhateverItsPath_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << "plain.gif";
        QTest::newRow("a space, a dot and a hash") << "a b.c #1.gif";
        QTest::newRow("percent, question and ampersand") << "100% ?x&y=z.gif";
        QTest::newRow("beyond ASCII") << "Zündung ½.gif";
    }
    void aSourceNamesItsFileWhateverItsPath()
    {
        QFETCH(QString, name);
        QVERIFY(write(name, pictureGif({6, 2}, [](int x, int) { return halves(x, 6); })));
        QQmlEngine engine;
        std::unique_ptr<StillPictures> pictures(StillPictures::create(&engine, nullptr));
        const QUrl file = dashboard()->pictureUrl(name);
        QVERIFY(!file.isEmpty());
        const QVariantMap whole{{"size", QSize()}, {"clip", QRectF()}};
        const QVariantMap part{{"size", QSize()}, {"clip", QRectF(3, 0, 3, 2)}};
        const QUrl source = pictures->source(file, whole, 0);
        QCOMPARE(pictures->source(file, whole, 0), source);
        QVERIFY(pictures->source(file, part, 0) != source);
        QVERIFY(pictures->source(file, whole, 1) != source);
        StillPictureProvider provider;
        const auto image = [&provider](const QUrl &url) {
            QSize size;
            return provider.requestImage(url.toString(QUrl::RemoveScheme | QUrl::RemoveAuthority).mid(1), &size, {});
        };
        const QImage all = image(source);
        QCOMPARE(all.size(), QSize(6, 2));
        QVERIFY(reddish(all.pixel(0, 0)) && bluish(all.pixel(5, 1)));
        const QImage right = image(pictures->source(file, part, 0));
        QCOMPARE(right.size(), QSize(3, 2));
        QVERIFY(bluish(right.pixel(0, 0)));
    }
};

QTEST_MAIN(DashboardPicturesTest)
#include "tst_dashboardpictures.moc"
