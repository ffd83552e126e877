// The trigger logger self-test's frames and definitions, checked byte for
// byte against the layouts worked out by hand, and the two definitions its
// smoke tests run on (five loggers, and four for the expected failure).

#include "selftest/analysis/ToothLoggerSmoke.h"

#include "ini/IniParser.h"

#include <QTest>

#include <cmath>

namespace {

int bigEndian16(const QByteArray &bytes, int at)
{
    return (quint8(bytes.at(at)) << 8) | quint8(bytes.at(at + 1));
}

} // namespace

class ToothLoggerSmokeTest : public QObject
{
    Q_OBJECT

private slots:
    // 341 records of flag 0x10 and a tooth time: 1111 us every 35th record
    // (the missing tooth), 555 us otherwise; one footer byte.
    void ms3Composite()
    {
        const QByteArray frame = ms3CompositeFrame();
        QCOMPARE(frame.size(), 1024);
        QCOMPARE(quint8(frame.at(0)), quint8(0x10));
        QCOMPARE(bigEndian16(frame, 1), 555);
        QCOMPARE(bigEndian16(frame, 3 * 34 + 1), 1111);
        QCOMPARE(bigEndian16(frame, 3 * 35 + 1), 555);
        QCOMPARE(bigEndian16(frame, 3 * 69 + 1), 1111);
        QCOMPARE(quint8(frame.at(1023)), quint8(0));
    }

    // Records of 100 + k, then the last-address field 297 (record 99) in
    // bytes 1021 and 1022, overwriting the tail of record 340.
    void ms3SyncError()
    {
        const QByteArray frame = ms3SyncErrorFrame();
        QCOMPARE(frame.size(), 1024);
        QCOMPARE(bigEndian16(frame, 1), 100);
        QCOMPARE(bigEndian16(frame, 3 * 100 + 1), 200);
        QCOMPARE(bigEndian16(frame, 3 * 339 + 1), 439);
        QCOMPARE(bigEndian16(frame, 1021), 297);
        QCOMPARE(quint8(frame.at(1020)), quint8(0x10));
        QCOMPARE(quint8(frame.at(1023)), quint8(0));
    }

    void oscilloscope_data()
    {
        QTest::addColumn<int>("k");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("second");
        QTest::newRow("0") << 0 << 128 << 0x00;
        QTest::newRow("1") << 1 << int(std::trunc(std::sin(0.1) * 100 + 128)) << 0xFF;
        QTest::newRow("16, near the top") << 16 << 227 << 0x00;
        QTest::newRow("47, near the bottom") << 47 << 28 << 0xFF;
        QTest::newRow("199") << 199 << int(std::trunc(std::sin(19.9) * 100 + 128)) << 0xFF;
    }

    void oscilloscope()
    {
        QFETCH(int, k);
        QFETCH(int, first);
        QFETCH(int, second);
        const QByteArray frame = oscilloscopeFrame();
        QCOMPARE(frame.size(), 400);
        QCOMPARE(int(quint8(frame.at(2 * k))), first);
        QCOMPARE(int(quint8(frame.at(2 * k + 1))), second);
    }

    void oscilloscopeLogger()
    {
        const vl::ini::IniFile definition = oscilloscopeDefinition();
        QCOMPARE(definition.LoggerDefinitions.size(), 1);
        const vl::ini::IniLoggerDefinition *scope = definition.LoggerDefinitions.find(QStringLiteral("triggerScope"));
        QVERIFY(scope);
        QCOMPARE(scope->Type, QStringLiteral("csv"));
        QCOMPARE(scope->DataReadCommand, QStringLiteral("l\\x06"));
        QCOMPARE(scope->RecordLength, 2);
        QCOMPARE(int(scope->RecordFields.size()), 2);
        QCOMPARE(scope->RecordFields[1].StartBit, 8);
        QCOMPARE(scope->RecordFields[1].Scale, QStringLiteral("{6.6 / 255}"));
        QVERIFY(definition.Signature.isEmpty());
    }

    void smokeDefinitions_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("loggers");
        QTest::newRow("demonstration") << QStringLiteral(VL_DEMO_INI) << 5;
        QTest::newRow("four loggers") << QStringLiteral(VL_FOUR_LOGGERS_INI) << 4;
    }

    void smokeDefinitions()
    {
        QFETCH(QString, path);
        QFETCH(int, loggers);
        const vl::ini::IniFile definition = vl::ini::IniParser().parse(path);
        QCOMPARE(int(definition.LoggerDefinitions.size()), loggers);
        QVERIFY(definition.LoggerDefinitions.find(QStringLiteral("compositeLogger")));
    }
};

QTEST_GUILESS_MAIN(ToothLoggerSmokeTest)
#include "tst_toothloggersmoke.moc"
