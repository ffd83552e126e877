// The content digest: the two seeds' XXH64 digests of the reference
// algorithm, the same however the bytes are given, and another digest for
// any one byte changed, wherever it lies.

#include "base/ContentDigest.h"

#include <QTest>

namespace {

QByteArray patterned(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char((i * 7) % 251);
    return bytes;
}

} // namespace

class ContentDigestTest : public QObject
{
    Q_OBJECT

private slots:
    void readsAsTheReference_data()
    {
        QTest::addColumn<qsizetype>("size");
        QTest::addColumn<QByteArray>("digest");
        // The reference library's XXH64 of the patterned bytes under each seed.
        const std::pair<qsizetype, const char *> known[] = {
            {0, "ef46db3751d8e999c4349fc93c010000"},     {1, "e934a84adb052768126bb57a12364aa5"},
            {3, "9ff70a635a6209abd169d7c1cb5e443f"},     {4, "ae5acdc00a55ac41aeec91bdfd4f8a43"},
            {7, "d734a6b26f3da63e60bf31abf53f85dd"},     {8, "87116b3365b924ebcfcfd09b165b3edb"},
            {31, "0f187c62b1e722b774a5c408b232704d"},    {32, "91b0cb0931a8c629ffed706a1999bb4f"},
            {33, "931b043cf8d65b945d3268a30eb755d3"},    {63, "575186c12dcebcfdb9bf8b1566e96b86"},
            {64, "ab64977b5af9d0228be4947af978f6e7"},    {100, "b7fe1d84b2f23a05ce428a94b53f3338"},
            {65541, "15313f02d2c89c85c65816614e092870"},
        };
        for (const auto &[size, digest] : known)
            QTest::addRow("%lld bytes", qlonglong(size)) << size << QByteArray::fromHex(digest);
    }

    // Given whole, or in pieces of any size.
    void readsAsTheReference()
    {
        QFETCH(qsizetype, size);
        QFETCH(QByteArray, digest);
        const QByteArray bytes = patterned(size);
        QCOMPARE(vl::ContentDigest::of(bytes), digest);
        for (const qsizetype piece : {1, 5, 31, 32, 33, 4096}) {
            vl::ContentDigest pieces;
            for (qsizetype at = 0; at < size; at += piece)
                pieces.add(QByteArrayView(bytes.constData() + at, std::min(piece, size - at)));
            QCOMPARE(pieces.result(), digest);
        }
        vl::ContentDigest again;
        again.add("left over");
        again.result();
        again.add(bytes);
        QCOMPARE(again.result(), digest);
    }

    // Every byte counts: in the stripes, in the last words and in the last
    // bytes, at each length around a stripe's.
    void anyOneByteChangedChangesIt()
    {
        for (const qsizetype size : {1, 7, 8, 12, 31, 32, 33, 64, 95, 200}) {
            const QByteArray bytes = patterned(size);
            const QByteArray digest = vl::ContentDigest::of(bytes);
            for (qsizetype at = 0; at < size; ++at) {
                for (const int flip : {0x01, 0x80, 0xff}) {
                    QByteArray changed = bytes;
                    changed[at] = char(changed[at] ^ flip);
                    QVERIFY2(vl::ContentDigest::of(changed) != digest,
                             qPrintable(QStringLiteral("%1 bytes, byte %2").arg(size).arg(at)));
                }
            }
            QVERIFY(vl::ContentDigest::of(bytes + '\0') != digest);
            QVERIFY(vl::ContentDigest::of(bytes.left(size - 1)) != digest);
        }
    }
};

QTEST_GUILESS_MAIN(ContentDigestTest)
#include "tst_contentdigest.moc"
