#include "comms/CommandTemplate.h"

#include <QTest>

using namespace vl::comms;

class CommandTemplateTest : public QObject
{
    Q_OBJECT

private slots:
    void expand_data()
    {
        QTest::addColumn<QString>("commandTemplate");
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("count");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("endianness");
        QTest::addColumn<QByteArray>("expected");
        const QByteArray abc = QByteArray::fromHex("aabbcc");
        QTest::newRow("chunk write, little") << "C%2i%2o%2c%v" << "\\x00\\x01" << 0x1234 << 3 << abc << "little"
                                             << QByteArray::fromHex("43000134120300aabbcc");
        QTest::newRow("chunk write, big") << "C%2i%2o%2c%v" << "\\x00\\x01" << 0x1234 << 3 << abc << "big"
                                          << QByteArray::fromHex("43000112340003aabbcc");
        QTest::newRow("byte order text in capitals") << "%2o" << "" << 1 << 0 << QByteArray() << "LITTLE"
                                                     << QByteArray::fromHex("0100");
        QTest::newRow("empty byte order is big") << "%2o" << "" << 1 << 0 << QByteArray() << ""
                                                 << QByteArray::fromHex("0001");
        QTest::newRow("identifier padded") << "C%2i%2o%2c%v" << "\\x05" << 1 << 1 << QByteArray::fromHex("10")
                                           << "little" << QByteArray::fromHex("4300050100010010");
        QTest::newRow("longer identifier kept") << "%1i" << "abc" << 0 << 0 << QByteArray() << "little"
                                                << QByteArray("abc");
        QTest::newRow("missing identifier is zeros") << "r%2i" << "" << 0 << 0 << QByteArray() << "little"
                                                     << QByteArray::fromHex("720000");
        QTest::newRow("escape and can id") << "W\\x80$tsCanId%2i%2o%2c%v" << "ab" << 1 << 2
                                           << QByteArray::fromHex("0102") << "little"
                                           << QByteArray::fromHex("5780006162010002000102");
        QTest::newRow("escaped can id") << "\\$tsCanIdX" << "" << 0 << 0 << QByteArray() << "little"
                                        << QByteArray::fromHex("0058");
        QTest::newRow("widthless and unknown letters") << "w%o%c%v%z%" << "" << 5 << 2 << QByteArray::fromHex("dead")
                                                       << "little" << QByteArray::fromHex("77dead");
        QTest::newRow("ends inside digits") << "R%2i%2o%2" << "\\x00\\x01" << 7 << 8 << QByteArray() << "little"
                                            << QByteArray::fromHex("5200010700");
        QTest::newRow("unconvertible escape") << "\\xZZ" << "" << 0 << 0 << QByteArray() << "little"
                                              << QByteArray("\\xZZ");
        QTest::newRow("escape too close to the end") << "a\\x4" << "" << 0 << 0 << QByteArray() << "little"
                                                     << QByteArray("a\\x4");
        QTest::newRow("wide count carries sign") << "%6c" << "" << 0 << -2 << QByteArray() << "big"
                                                 << QByteArray::fromHex("fffffffffffe");
        QTest::newRow("wide offset") << "%6o" << "" << 0x01020304 << 0 << QByteArray() << "little"
                                     << QByteArray::fromHex("040302010000");
        QTest::newRow("one byte offset cut") << "%1o" << "" << 0x1234 << 0 << QByteArray() << "big"
                                             << QByteArray::fromHex("34");
        QTest::newRow("character outside latin-1") << QString::fromUtf8("\u0141") << "" << 0 << 0 << QByteArray()
                                                   << "little" << QByteArray::fromHex("41");
    }

    void expand()
    {
        QFETCH(QString, commandTemplate);
        QFETCH(QString, identifier);
        QFETCH(int, offset);
        QFETCH(int, count);
        QFETCH(QByteArray, data);
        QFETCH(QString, endianness);
        QFETCH(QByteArray, expected);
        const std::optional<QByteArray> optionalData = data.isEmpty() ? std::nullopt : std::optional(data);
        QCOMPARE(expandCommandTemplate(commandTemplate, identifier, offset, count, optionalData, endianness, 0),
                 expected);
    }

    void decode_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("empty") << "" << QByteArray();
        QTest::newRow("escapes") << "\\x56\\x21" << QByteArray::fromHex("5621");
        QTest::newRow("percent is plain") << "Q%2i" << QByteArray("Q%2i");
        QTest::newRow("can id") << "r$tsCanId" << QByteArray::fromHex("7200");
    }

    void decode()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, expected);
        QCOMPARE(decodeCommand(text, 0), expected);
    }
};

QTEST_GUILESS_MAIN(CommandTemplateTest)
#include "tst_commandtemplate.moc"
