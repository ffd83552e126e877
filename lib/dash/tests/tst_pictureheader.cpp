// The picture header reader: the canvas a GIF's frames are composed on and
// the frames it holds, the pictures an icon holds within the entries an
// icon may name, and the sentence of a picture that cannot be shown.

#include "PictureFixtures.h"

#include "dash/PictureHeader.h"

#include <QTest>

using namespace vl::dash;
using namespace pictureFixtures;

class TstPictureHeader : public QObject
{
    Q_OBJECT

private slots:
    // Each frame is composed on the whole logical screen, however small
    // the frame; a frame that reaches past the screen grows the canvas.
    void gifsDecodeToTheirCanvas_data()
    {
        QTest::addColumn<QByteArray>("gif");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<qint64>("frames");
        QTest::addColumn<bool>("animated");
        QTest::newRow("5000 x 5000 screen, 100 frames of one pixel")
            << onePixelFramesGif({5000, 5000}, 100) << QSize(5000, 5000) << qint64(100) << true;
        QTest::newRow("8000 x 8000 screen, 3 frames") << onePixelFramesGif({8000, 8000}, 3, {10, 10}, {100, 100})
                                                      << QSize(8000, 8000) << qint64(3) << true;
        QTest::newRow("a still of 300 x 200") << onePixelFramesGif({300, 200}, 1) << QSize(300, 200) << qint64(1)
                                              << false;
        QTest::newRow("frames past a screen of 0 x 0")
            << onePixelFramesGif({0, 0}, 2, {600, 400}) << QSize(601, 401) << qint64(2) << true;
        QByteArray cut = onePixelFramesGif({640, 480}, 10);
        cut.chop(96); // within the codes of the sixth
        QTest::newRow("cut inside its sixth frame") << cut << QSize(640, 480) << qint64(6) << true;
        // A walk over millions of blocks stops: the file holds as many
        // frames as its size allows, and so does not play.
        QByteArray blocks = onePixelFramesGif({64, 64}, 1);
        blocks.chop(4); // the codes' end and the trailer
        for (int i = 0; i < (1 << 22); ++i)
            blocks += QByteArray("\x01\x01", 2);
        QTest::newRow("four million blocks") << blocks << QSize(64, 64) << qint64(blocks.size() / 12) << true;
        QTest::newRow("header alone") << onePixelFramesGif({64, 64}, 0).left(13) << QSize(64, 64) << qint64(1)
                                      << false;
    }
    void gifsDecodeToTheirCanvas()
    {
        QFETCH(QByteArray, gif);
        QFETCH(QSize, size);
        QFETCH(qint64, frames);
        QFETCH(bool, animated);
        const std::optional<DecodedPicture> read = readPictureHeader(gif);
        QVERIFY(read);
        QCOMPARE(read->size, size);
        QCOMPARE(read->frames, frames);
        QCOMPARE(read->animated, animated);
        QCOMPARE(read->allFramesBytes(), qint64(size.width()) * size.height() * 4 * frames);
    }

    // The walk through a GIF counts its blocks, which the page bound weighs:
    // a comment of many one-byte blocks counts each of them, and a file too
    // long to walk to its end as many as its bytes may hold.
    void gifWalksCountTheirBlocks_data()
    {
        QTest::addColumn<QByteArray>("gif");
        QTest::addColumn<qint64>("least");
        QTest::addColumn<qint64>("most");
        QTest::newRow("a still") << onePixelFramesGif({300, 200}, 1) << qint64(1) << qint64(8);
        QTest::newRow("a comment of 100,000 blocks") << longCommentGif(100000) << qint64(100000) << qint64(100008);
        const QByteArray past = longCommentGif((qsizetype(1) << 22) + 1000);
        QTest::newRow("past the walk's end") << past << qint64(past.size() / 2) << qint64(past.size() / 2);
    }
    void gifWalksCountTheirBlocks()
    {
        QFETCH(QByteArray, gif);
        QFETCH(qint64, least);
        QFETCH(qint64, most);
        const std::optional<DecodedPicture> read = readPictureHeader(gif);
        QVERIFY(read);
        QVERIFY2(read->steps >= least && read->steps <= most, qPrintable(QString::number(read->steps)));
    }

    // An icon names at most kMaxIconEntries pictures: one that names more
    // is refused without its entries being read; one within is measured
    // from its largest entry.
    void iconsOfManyEntries_data()
    {
        QTest::addColumn<int>("entries");
        QTest::addColumn<bool>("refused");
        QTest::newRow("one") << 1 << false;
        QTest::newRow("at the bound") << kMaxIconEntries << false;
        QTest::newRow("one past the bound") << kMaxIconEntries + 1 << true;
        QTest::newRow("65,535") << 65535 << true;
    }
    void iconsOfManyEntries()
    {
        QFETCH(int, entries);
        QFETCH(bool, refused);
        const std::optional<DecodedPicture> read = readPictureHeader(iconOfEntries(entries));
        QVERIFY(read);
        QCOMPARE(read->iconEntries, entries);
        const QString sentence = pictureRefusal(*read, 128LL * 1024 * 1024);
        if (refused) {
            QCOMPARE(sentence, QStringLiteral("This picture cannot be shown: its icon directory names %1 pictures, "
                                              "more than the %2 an icon holds.")
                                   .arg(entries)
                                   .arg(kMaxIconEntries));
        } else {
            QCOMPARE(sentence, QString());
            QCOMPARE(read->size, QSize(16, 16));
        }
    }

    // Other formats are the image reader's; any bytes give an answer.
    void otherBytes_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("PNG") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
        QTest::newRow("an icon of no entries") << QByteArray("\0\0\1\0\0\0", 6);
        QTest::newRow("GIF signature alone") << QByteArray("GIF89a");
    }
    void otherBytes()
    {
        QFETCH(QByteArray, bytes);
        QVERIFY(!readPictureHeader(bytes));
    }

    // An icon entry that points past the file, or a directory cut short,
    // reads what is there.
    void iconsCutShort()
    {
        QByteArray icon = iconOfEntries(3);
        icon.truncate(6 + 16 * 2 + 5);
        const std::optional<DecodedPicture> read = readPictureHeader(icon);
        QVERIFY(read);
        QCOMPARE(read->size, QSize(16, 16));
    }

    // The sentence gives the picture's bytes and the bound in one unit.
    void sentenceInOneUnit()
    {
        DecodedPicture decoded{QSize(6000, 6000)};
        QCOMPARE(pictureRefusal(decoded, 128LL * 1024 * 1024),
                 QStringLiteral("This picture cannot be shown: it decodes to 6000 x 6000 pixels (138 MiB), more than "
                                "the 128 MiB a picture may take."));
        decoded.size = QSize(5793, 5792);
        QCOMPARE(pictureRefusal(decoded, 128LL * 1024 * 1024), QString());
    }
};

QTEST_APPLESS_MAIN(TstPictureHeader)
#include "tst_pictureheader.moc"
