/*
 * Checks a SHA-256 hasher against known digests, through its one-call form and through add and
 * result. The same object is also used again after a result and after a move, since result both
 * returns the digest and clears the state.
 */
#include "base/Sha256.h"

#include <QTest>

using namespace vl;

class Sha256Test : public QObject
{
    Q_OBJECT

private slots:
    void vectors_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("hex");
        QTest::newRow("empty") << QByteArray()
                               << QByteArray("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
        QTest::newRow("abc") << QByteArray("abc")
                             << QByteArray("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
        // These 56 bytes fit one 64-byte block, but the padding byte and 8-byte length make 65,
        // which forces a second block.
        QTest::newRow("two blocks")
            << QByteArray("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")
            << QByteArray("248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
        QTest::newRow("a million a") << QByteArray(1000000, 'a')
                                     << QByteArray("cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
    }

    void vectors()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, hex);
        QCOMPARE(Sha256::hexOf(bytes), hex);
        // Given piece by piece, in pieces that straddle the blocks.
        Sha256 hash;
        // With pieces of 37 bytes the second covers bytes 37 to 73 and crosses the boundary at 64.
        // mid cuts the last piece short, and empty input adds nothing.
        for (qsizetype at = 0; at < bytes.size(); at += 37)
            hash.add(bytes.mid(at, 37));
        QCOMPARE(hash.result().toHex(), hex);
    }

    void startsOverAfterEachResult()
    {
        Sha256 hash;
        hash.add("abc");
        QCOMPARE(hash.result().size(), 32);
        // Nothing was added since the last result, so this is the digest of no bytes.
        QCOMPARE(hash.result().toHex(), QByteArray("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
        Sha256 moved = std::move(hash);
        moved.add("abc");
        QCOMPARE(moved.result().toHex(), QByteArray("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
    }
};

QTEST_GUILESS_MAIN(Sha256Test)
#include "tst_sha256.moc"
