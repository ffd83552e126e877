/*
 * Checks the inflating functions on streams from qCompress and zlibCompress, intact, damaged and
 * cut short. Failure shows in two ways: the forms that return data give an empty optional, while
 * the forms that feed a sink throw InflateError. Sources hand out views of a buffer and signal the
 * end of input with an empty one. The size cap is inclusive, so several checks pass the exact data
 * size as the limit, and one byte less to provoke the refusal.
 */
#include "base/Deflate.h"

#include <QRandomGenerator>
#include <QTest>

using namespace vl;

// The cap for tests that are not about the cap; the bomb row also uses it as its data size.
constexpr qsizetype kLimit = 64LL * 1024 * 1024;

namespace {

// Raw deflate data of the system's zlib.
QByteArray rawOf(const QByteArray &data, int level)
{
    const QByteArray stream = qCompress(data, level);
    // qCompress puts a four-byte length before the zlib stream, which has a two-byte header and a
    // four-byte checksum: 6 bytes go at the front and 4 at the back, so a 30-byte result leaves
    // bytes 6 to 25. data must not be empty, as qCompress then gives only the length.
    return stream.mid(6, stream.size() - 10);
}

// Inflates with the source handing out pieces of the given size and the
// output collected piece by piece.
QByteArray inflateInPieces(const QByteArray &raw, qsizetype pieceSize, qint64 limit, InflateResult *result = nullptr)
{
    qsizetype at = 0;
    const InflateSource source = [&] {
        // Once all input is given, at equals raw.size() and the slice has length 0, which is the
        // end signal.
        const QByteArrayView piece = QByteArrayView(raw).sliced(at, std::min(pieceSize, raw.size() - at));
        at += piece.size();
        return piece;
    };
    QByteArray out;
    const InflateSink sink = [&](QByteArrayView piece) { out.append(piece); };
    const InflateResult r = inflateRaw(source, sink, limit);
    if (result)
        *result = r;
    return out;
}

} // namespace

class DeflateTest : public QObject
{
    Q_OBJECT

private slots:
    void zlibRoundTrips_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<int>("level");
        QByteArray random(200000, '\0');
        QRandomGenerator generator(12345);
        for (char &c : random)
            c = char(generator.bounded(256));
        QByteArray text;
        for (int i = 0; i < 20000; ++i)
            text += "line " + QByteArray::number(i % 97) + " of a tuning view <tuneComp type=\"Gauge\"/>\n";
        QTest::newRow("empty") << QByteArray() << 9;
        QTest::newRow("one byte") << QByteArray("x") << 9;
        // Level 0 stores without compressing, which takes the inflater through stored blocks.
        QTest::newRow("random, stored blocks") << random << 0;
        QTest::newRow("random, level 9") << random << 9;
        QTest::newRow("text, fast") << text << 1;
        QTest::newRow("text, level 9") << text << 9;
        QTest::newRow("long runs") << QByteArray(300000, 'a') + QByteArray(70000, 'b') << 6;
    }

    void zlibRoundTrips()
    {
        QFETCH(QByteArray, data);
        QFETCH(int, level);
        // Streams of the system's own zlib, with the length prefix removed.
        const QByteArray stream = qCompress(data, level).mid(4);
        // qCompress gives no zlib stream for empty data, so this row uses the one from
        // zlibCompress and accepts either a refusal or empty output.
        if (data.isEmpty())
            QVERIFY(!zlibInflate(zlibCompress(data), kLimit).has_value() || zlibInflate(zlibCompress(data), kLimit)->isEmpty());
        else
            QCOMPARE(zlibInflate(stream, kLimit).value_or("failed"), data);
        // The added byte keeps the input non-empty on each row; "failed" stands in for a refusal
        // so that QCOMPARE can report it.
        QCOMPARE(zlibInflate(zlibCompress(data + "!"), kLimit).value_or("failed"), data + "!");
    }

    void damagedStreams()
    {
        const QByteArray data = QByteArray(5000, 'q') + "tail of the data";
        const QByteArray stream = zlibCompress(data);
        QVERIFY(zlibInflate(stream, kLimit).has_value());
        QByteArray badChecksum = stream;
        badChecksum[badChecksum.size() - 1] = char(badChecksum.at(badChecksum.size() - 1) ^ 1);
        QVERIFY(!zlibInflate(badChecksum, kLimit));
        QVERIFY(!zlibInflate(stream.left(stream.size() - 5), kLimit));
        QVERIFY(!zlibInflate(stream.left(8), kLimit));
        QByteArray badHeader = stream;
        // The two header bytes, read as one big-endian number, must be a multiple of 31; changing
        // the lowest bit breaks that.
        badHeader[1] = char(badHeader.at(1) ^ 0x01);
        QVERIFY(!zlibInflate(badHeader, kLimit));
        QVERIFY(!zlibInflate("not zlib at all", kLimit));
        QVERIFY(!zlibInflate(QByteArray(), kLimit));
        // Spares the header and the checksum and damages one byte in three between them, one at a
        // time. A refusal and capped output both pass: what counts is that the inflater returns
        // and keeps to the limit.
        for (int i = 2; i < stream.size() - 4; i += 3) {
            QByteArray flipped = stream;
            flipped[i] = char(flipped.at(i) ^ 0x5A);
            const auto result = zlibInflate(flipped, kLimit);
            QVERIFY(!result || result->size() <= 64 * 1024 * 1024);
        }
    }


    // A small stream that inflates beyond the cap gives no data.
    void inflateCap()
    {
        const QByteArray zeros(1 << 20, '\0');
        const QByteArray stream = zlibCompress(zeros);
        QVERIFY(stream.size() < 2000);
        // The cap is inclusive: 1 MiB of output passes at 1 << 20 and is refused at one less.
        QCOMPARE(zlibInflate(stream, 1 << 20)->size(), 1 << 20);
        QVERIFY(!zlibInflate(stream, (1 << 20) - 1));
        QVERIFY(!zlibInflate(qCompress(zeros, 0).mid(4), 1000)); // stored blocks too

    }

    // The streaming form gives the same data whatever the size of the input
    // pieces, and reports where the deflate data ended.
    void streamsInPieces_data()
    {
        QTest::addColumn<int>("pieceSize");
        QTest::newRow("one byte") << 1;
        QTest::newRow("seven bytes") << 7;
        QTest::newRow("whole") << (1 << 30);
    }

    void streamsInPieces()
    {
        QFETCH(int, pieceSize);
        QByteArray text;
        for (int i = 0; i < 60000; ++i)
            text += "row " + QByteArray::number(i % 1013) + ";";
        QByteArray random(100000, '\0');
        QRandomGenerator generator(7);
        for (char &c : random)
            c = char(generator.bounded(256));
        for (const QByteArray &data : {text, random, text + random + text}) {
            for (const int level : {0, 1, 9}) {
                const QByteArray raw = rawOf(data, level);
                InflateResult result;
                // The trailing bytes come from the same source, so inputUsed equal to raw.size()
                // shows that the count stops at the end of the deflate data, not at the end of
                // what was handed out.
                QCOMPARE(inflateInPieces(raw + "trailing bytes", pieceSize, data.size(), &result), data);
                QCOMPARE(result.outputSize, qint64(data.size()));
                QCOMPARE(result.inputUsed, qint64(raw.size()));
                QCOMPARE(inflateRaw(raw, data.size()).value_or("failed"), data);
            }
        }
    }

    // The output stops at the cap: the sink never sees more, and the refusal
    // comes after about as much work as the cap allows.
    void streamingCapStopsOutput()
    {
        const QByteArray raw = rawOf(QByteArray(64 * 1024 * 1024, '\0'), 9);
        qint64 seen = 0;
        bool given = false;
        const InflateSource source = [&] {
            // One piece holds the whole input; the second call signals the end.
            if (given)
                return QByteArrayView();
            given = true;
            return QByteArrayView(raw);
        };
        const InflateSink sink = [&](QByteArrayView piece) { seen += piece.size(); };
        QVERIFY_THROWS_EXCEPTION(InflateError, inflateRaw(source, sink, 1000000));
        // Counted by the sink, because the throw leaves no result to inspect.
        QVERIFY(seen <= 1000000);
        QVERIFY(!inflateRaw(raw.left(raw.size() - 1), 64 * 1024 * 1024)); // cut short
    }
    // A zlib stream streamed to a sink: the whole data, its checksum checked
    // once the data ends, and no byte past the cap.
    void zlibStreamToSink()
    {
        QByteArray text;
        for (int i = 0; i < 50000; ++i)
            text += "row " + QByteArray::number(i) + "\n";
        const QByteArray stream = zlibCompress(text);
        // Returns out only if zlibInflate does not throw; what the sink collected before a failure
        // is dropped with it.
        const auto streamed = [](const QByteArray &bytes, qint64 limit) {
            QByteArray out;
            bool given = false;
            const InflateSource source = [&] {
                if (given)
                    return QByteArrayView();
                given = true;
                return QByteArrayView(bytes);
            };
            zlibInflate(source, [&](QByteArrayView piece) { out.append(piece); }, limit);
            return out;
        };
        QCOMPARE(streamed(stream, text.size()), text);
        QByteArray badChecksum = stream;
        badChecksum[badChecksum.size() - 1] = char(badChecksum.at(badChecksum.size() - 1) ^ 1);
        QVERIFY_THROWS_EXCEPTION(InflateError, streamed(badChecksum, text.size()));
        QVERIFY_THROWS_EXCEPTION(InflateError, streamed(stream, text.size() - 1));
    }

    // The head of a stream: no more output than asked for, the whole data
    // when it is shorter, none when the stream breaks before the head ends;
    // damage after the head does not count.
    void streamHead_data()
    {
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<qsizetype>("length");
        QTest::addColumn<QByteArray>("head");
        QByteArray text;
        for (int i = 0; i < 50000; ++i)
            text += "row " + QByteArray::number(i) + "\n";
        const QByteArray stream = zlibCompress(text);
        QByteArray badChecksum = stream;
        badChecksum[badChecksum.size() - 1] = char(badChecksum.at(badChecksum.size() - 1) ^ 1);
        QTest::newRow("first bytes") << stream << qsizetype(10) << text.first(10);
        // The text has 488,890 bytes, so 300,000 lies inside it and the head still ends before the
        // checksum.
        QTest::newRow("past a piece") << stream << qsizetype(300000) << text.first(300000);
        QTest::newRow("shorter data") << zlibCompress("short") << qsizetype(4096) << QByteArray("short");
        QTest::newRow("broken checksum, head only") << badChecksum << qsizetype(64) << text.first(64);
        // Inflating it all would give 64 MiB; only the 65,536 bytes asked for may come back.
        QTest::newRow("a bomb, head only") << zlibCompress(QByteArray(kLimit, ' ')) << qsizetype(65536)
                                           << QByteArray(65536, ' ');
    }

    void streamHead()
    {
        QFETCH(QByteArray, stream);
        QFETCH(qsizetype, length);
        QFETCH(QByteArray, head);
        QCOMPARE(zlibInflateHead(stream, length).value_or("failed"), head);
    }

    void streamHeadOfDamagedStreams()
    {
        QVERIFY(!zlibInflateHead("not zlib at all", 16));
        // Eight bytes are the two header bytes and six of deflate data, which break off before the
        // head of 4096 is full.
        QVERIFY(!zlibInflateHead(zlibCompress(QByteArray(5000, 'q')).left(8), 4096));
        QByteArray badChecksum = zlibCompress("whole");
        badChecksum[badChecksum.size() - 1] = char(badChecksum.at(badChecksum.size() - 1) ^ 1);
        QVERIFY(!zlibInflateHead(badChecksum, 4096)); // the whole data read: its checksum counts
    }
};

// The class with Q_OBJECT is defined in this source file, so its moc output has to be included
// after it.
QTEST_GUILESS_MAIN(DeflateTest)
#include "tst_deflate.moc"
