// The firmware self-test's inputs: the signature of the test build, the
// image that names it, and the local rule command that never splices the
// rule file's path into the shell text.

#include "selftest/firmware/FirmwareFixtures.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// Qt Test calls the private slots in turn, and a slot with a _data twin runs once for each row
// that twin adds.
class FirmwareFixturesTest : public QObject
{
    Q_OBJECT

private slots:
    // Only the text after the last dot gives way to 42424242, so 2024.01 survives in the first
    // row. With no dot, the whole string is replaced, and empty input still yields the number.
    void testSignature_data()
    {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("expected");
        QTest::newRow("after the last dot") << "rusEFI master.2024.01.xyz" << "rusEFI master.2024.01.42424242";
        QTest::newRow("no dot") << "rusEFI master" << "42424242";
        QTest::newRow("ends in a dot") << "rusEFI build." << "rusEFI build.42424242";
        QTest::newRow("empty") << "" << "42424242";
    }

    void testSignature()
    {
        QFETCH(QString, current);
        QTEST(firmwareTestSignature(current), "expected");
    }

    void imageLayout()
    {
        const QString signature = QStringLiteral("rusEFI build.42424242");
        const QByteArray image = firmwareTestImage(signature);
        // A failed QCOMPARE returns from the slot, so the reads below stay within the 4096 bytes.
        QCOMPARE(image.size(), 4096);
        QCOMPARE(image.left(8), QByteArray::fromHex("0000012041000008"));
        const QByteArray text = signature.toUtf8();
        QCOMPARE(image.mid(64, text.size()), text);
        QCOMPARE(image.at(64 + text.size()), '\0');
        // Here the text is 21 bytes long, filling 64 to 84 with its terminator at 85. Bytes 8 to
        // 63 and 86 to 4095 must hold the filler, and a failure prints the offset.
        for (int i = 8; i < image.size(); ++i) {
            if (i >= 64 && i <= 64 + text.size())
                continue;
            QVERIFY2(image.at(i) == char(0x55), qPrintable(QString::number(i)));
        }
    }

    void definitionSignatureReplaced()
    {
        // The signature appears under two keys, so replacing just the first match would fail.
        const QByteArray definition = "signature = \"rusEFI a.1\"\nsignature2 = \"rusEFI a.1\"\n";
        QCOMPARE(firmwareTestDefinition(definition, "rusEFI a.1", "rusEFI a.42424242"),
                 QByteArray("signature = \"rusEFI a.42424242\"\nsignature2 = \"rusEFI a.42424242\"\n"));
    }

    void localRuleCommand_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("expected");
        const QString rules = QStringLiteral("/etc/udev/rules.d/70-x.rules");
        // Three changes are expected: sudo goes, the path becomes a quoted "$1", and everything
        // from && on is dropped.
        QTest::newRow("program's form")
            << "printf '%s\\n' 'RULE' | sudo tee " + rules + " >/dev/null && sudo udevadm control --reload-rules"
            << "printf '%s\\n' 'RULE' | tee \"$1\" >/dev/null";
        QTest::newRow("no chain") << "sudo tee " + rules << "tee \"$1\"";
    }

    void localRuleCommand()
    {
        QFETCH(QString, command);
        // The leading :: is needed because this slot has the same name and would hide the free
        // function.
        QTEST(::localRuleCommand(command, QStringLiteral("/etc/udev/rules.d/70-x.rules")), "expected");
    }

    // A rule file whose name holds shell text is written as a plain file:
    // the name reaches the shell as an argument only.
    void ruleFileNameIsNeverShellText()
    {
        QTemporaryDir folder;
        // The quote in the name would close a single-quoted string, so pasted into the command it
        // would run touch.
        const QString hostile = folder.filePath(QStringLiteral("rule'; touch pwned; echo '"));
        const QString command =
            ::localRuleCommand(QStringLiteral("printf '%s\\n' 'RULE' | sudo tee /r >/dev/null && sudo true"),
                               QStringLiteral("/r"));
        QProcess shell;
        // A stray touch would create pwned in this folder, where the last check looks.
        shell.setWorkingDirectory(folder.path());
        shell.start(QStringLiteral("/bin/sh"), localRuleArguments(command, hostile));
        // This is false if the shell fails to start or runs past five seconds.
        QVERIFY(shell.waitForFinished(5000));
        QFile written(hostile);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(written.readAll(), QByteArray("RULE\n"));
        QVERIFY(!QFile::exists(folder.filePath(QStringLiteral("pwned"))));
    }
};

// The macro supplies a main with no GUI application, so no display is needed.
QTEST_GUILESS_MAIN(FirmwareFixturesTest)
#include "tst_firmwarefixtures.moc"
