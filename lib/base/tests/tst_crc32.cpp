/*
 * Checks crc32 against fixed values and crc32Update against crc32. The update function works on
 * the bare register, which the caller starts at all ones and complements at the end, while crc32
 * does both itself.
 */
#include "base/Crc32.h"

#include <QTest>

using namespace vl;

class Crc32Test : public QObject
{
    Q_OBJECT

private slots:
    void vectors_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<quint32>("crc");
        QByteArray ascending, mod7;
        for (int i = 0; i < 256; ++i)
            ascending.append(char(i));
        for (int i = 0; i < 1024; ++i)
            mod7.append(char((i * 7) % 256));
        QTest::newRow("empty") << QByteArray() << 0x00000000U;
        // Not 0 like the empty input: the register's all-ones start makes leading zero bytes
        // count.
        QTest::newRow("zero byte") << QByteArray(1, '\0') << 0xD202EF8DU;
        QTest::newRow("check value") << QByteArray("123456789") << 0xCBF43926U;
        QTest::newRow("ascending") << ascending << 0x29058C73U;
        QTest::newRow("mod7") << mod7 << 0x28D29E67U;
        QTest::newRow("ff-64") << QByteArray(64, char(0xFF)) << 0x0F6187BAU;
    }

    void vectors()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(quint32, crc);
        QCOMPARE(crc32(bytes), crc);
        QCOMPARE(crc32(bytes.constData(), bytes.size()), crc);
    }

    // A null pointer is allowed as long as the count is zero or negative; the register then keeps
    // its value.
    void negativeCountReadsNothing()
    {
        QCOMPARE(crc32(nullptr, -5), 0U);
        QCOMPARE(crc32(nullptr, 0), 0U);
        quint32 reg = 0x12345678U;
        crc32Update(reg, nullptr, 0);
        crc32Update(reg, nullptr, -1);
        QCOMPARE(reg, 0x12345678U);
    }

    void streamingEqualsOneShot()
    {
        QByteArray a, b;
        for (int i = 0; i < 100; ++i)
            a.append(char(i));
        for (int i = 255; i >= 206; --i)
            b.append(char(i));
        quint32 reg = 0xFFFFFFFFU;
        crc32Update(reg, a.constData(), a.size());
        crc32Update(reg, b.constData(), b.size());
        // a holds 0 to 99 and b 255 down to 206, 150 bytes in all; the split must not change the
        // result.
        QCOMPARE(~reg, 0x0189988FU);
        QCOMPARE(crc32(a + b), 0x0189988FU);
    }
};

QTEST_GUILESS_MAIN(Crc32Test)
#include "tst_crc32.moc"
