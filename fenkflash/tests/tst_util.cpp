// Errors, text formatting, paths, the sleep and the CRC.

#include "Clock.h"
#include "FlashTestSupport.h"

#include <cerrno>
#include <clocale>
#include <csignal>
#include <ctime>
#include <sys/time.h>

using namespace fenkflash;

class TestUtil : public QObject {
    Q_OBJECT

private slots:
    void formatsAnyLength()
    {
        QCOMPARE(formatString("%s", ""), std::string());
        const std::string longText(700, 'x');
        QCOMPARE(formatString("<%s>", longText.c_str()), "<" + longText + ">");
        QCOMPARE(formatString("0x%08X", 0x8000000u), std::string("0x08000000"));
    }

    // System errors read the same under any locale: the failure classes
    // and the trace match these texts.
    void systemErrorsAreEnglishUnderAnyLocale()
    {
        const std::string before = std::setlocale(LC_MESSAGES, nullptr);
        const bool german = std::setlocale(LC_MESSAGES, "de_DE.UTF-8") != nullptr;
        QCOMPARE(systemErrorText(ENOENT), std::string("No such file or directory"));
        QCOMPARE(systemErrorText(EPIPE), std::string("Broken pipe"));
        QCOMPARE(systemErrorText(-7), std::string("Unknown error -7"));
        std::setlocale(LC_MESSAGES, before.c_str());
        if (!german)
            QSKIP("de_DE.UTF-8 is not installed: checked under the current locale only");
    }

    void sleepRequest_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<qint64>("wholeSeconds");
        QTest::addColumn<qint64>("nanoseconds");
        QTest::newRow("one and a half") << 1.5 << qint64(1) << qint64(500000000);
        QTest::newRow("below a second") << 0.25 << qint64(0) << qint64(250000000);
        QTest::newRow("beyond 2^63 seconds") << 1e30 << qint64(std::numeric_limits<time_t>::max()) << qint64(0);
    }
    void sleepRequest()
    {
        QFETCH(double, seconds);
        const timespec request = detail::sleepRequest(seconds);
        QCOMPARE(qint64(request.tv_sec), FETCHED(qint64, wholeSeconds));
        QCOMPARE(qint64(request.tv_nsec), FETCHED(qint64, nanoseconds));
    }

    void sleepOfNothingReturnsAtOnce()
    {
        detail::VirtualClock clock;
        detail::ScopedClock installed(clock);
        const double before = monotonicSeconds();
        sleepSeconds(0);
        sleepSeconds(-1);
        QCOMPARE(monotonicSeconds(), before);
        sleepSeconds(2.5);
        QCOMPARE(monotonicSeconds(), before + 2.5);
    }

    void signalDoesNotShortenSleep()
    {
        struct sigaction action {};
        action.sa_handler = [](int) {};
        sigaction(SIGALRM, &action, nullptr); // no SA_RESTART: nanosleep sees EINTR
        itimerval timer{};
        timer.it_value.tv_usec = 20000;
        setitimer(ITIMER_REAL, &timer, nullptr);
        const double before = monotonicSeconds();
        sleepSeconds(0.12);
        QVERIFY(monotonicSeconds() - before >= 0.12);
        signal(SIGALRM, SIG_DFL);
    }

    void joinPath_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("joined");
        QTest::newRow("empty folder") << "" << "a.log";
        QTest::newRow("dot folder") << "." << "a.log";
        QTest::newRow("plain folder") << "/tmp" << "/tmp/a.log";
        QTest::newRow("trailing slash") << "/tmp/" << "/tmp/a.log";
        QTest::newRow("root") << "/" << "/a.log";
        QTest::newRow("trailing backslash") << "c:\\x\\" << "c:\\x\\a.log";
    }
    void joinPath()
    {
        QFETCH(QString, folder);
        QCOMPARE(QString::fromStdString(fenkflash::joinPath(folder.toStdString(), "a.log")), FETCHED(QString, joined));
    }

    void fileNameOf_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("name");
        QTest::newRow("mixed separators") << "a\\b/c\\d.hex" << "d.hex";
        QTest::newRow("ends in separator") << "/tmp/" << "";
        QTest::newRow("no separator") << "fw.bin" << "fw.bin";
    }
    void fileNameOf()
    {
        QFETCH(QString, path);
        QCOMPARE(QString::fromStdString(fenkflash::fileNameOf(path.toStdString())), FETCHED(QString, name));
    }

    void isIniNamed_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("upper-case extension") << "rusefi_f407.INI" << true;
        QTest::newRow("upper-case prefix") << "RUSEFI_f407.ini" << false;
        QTest::newRow("backup suffix") << "rusefi_f407.ini.bak" << false;
        QTest::newRow("just the extension") << ".ini" << false;
    }
    void isIniNamed()
    {
        QFETCH(QString, name);
        QCOMPARE(fenkflash::isIniNamed(name.toStdString(), "rusefi_"), FETCHED(bool, accepted));
    }

    void regularFilesOnly()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath("f.bin");
        QFile(file).open(QIODevice::WriteOnly);
        QVERIFY(isRegularFile(file.toStdString()));
        QVERIFY(!isRegularFile(dir.path().toStdString()));
        QVERIFY(!isRegularFile(dir.filePath("missing").toStdString()));
        QVERIFY(!isRegularFile("/dev/null"));
    }

    void executableDirIsTheProgramFolder()
    {
        QCOMPARE(QString::fromStdString(executableDir()), QCoreApplication::applicationDirPath());
    }

    void crc32_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<uint>("crc");
        QTest::newRow("no bytes") << QByteArray() << 0u;
        QTest::newRow("check string") << QByteArray("123456789") << 0xCBF43926u;
        QTest::newRow("fox") << QByteArray("The quick brown fox jumps over the lazy dog") << 0x414FA339u;
    }
    void crc32()
    {
        QFETCH(QByteArray, bytes);
        QCOMPARE(uint(fenkflash::crc32(reinterpret_cast<const std::uint8_t *>(bytes.constData()), bytes.size())),
                 FETCHED(uint, crc));
    }

    void errorFamily()
    {
        bool caught = false;
        try {
            throw IoError("x");
        } catch (const FlashError &) {
            caught = true;
        }
        QVERIFY(caught);
        bool escaped = false;
        try {
            try {
                throw FramingError("TS response CRC mismatch");
            } catch (const ProtocolError &) {
                QFAIL("a framing error is not a protocol error");
            }
        } catch (const FlashError &error) {
            escaped = true;
            QCOMPARE(std::string(error.what()), std::string("TS response CRC mismatch"));
        }
        QVERIFY(escaped);
    }
};

QTEST_GUILESS_MAIN(TestUtil)
#include "tst_util.moc"
