/*
 * Checks how the tune service turns page reads, writes, burns, signature and version queries into
 * bytes on the wire, and how it judges the answers. A scripted connection hands out queued replies
 * in order and logs what was written, while a fake clock stands in for real waiting. The service
 * asks for the protocol with "F" before its first protocol-dependent command on a connection, so
 * such tests queue that answer first, then one reply per expected framed command. Plain-protocol
 * writes get no reply queued, because they are judged by the bytes sent. Expected write counts
 * include the "F" unless the log was cleared after it.
 */
#include "FakeClock.h"
#include "ReplyFrames.h"
#include "TestDefinition.h"

#include "comms/EcuCommandService.h"
#include "comms/ScriptedEcuConnection.h"
#include "comms/TuneCommsService.h"

#include "base/Crc32.h"

#include <QTest>

using namespace vl::comms;

namespace {

// Answers to the "F" query: the first selects length-and-CRC frames, the second plain bytes. The
// service remembers the choice, so a test queues one of these once, ahead of all other replies.
const QByteArray kFramed("001");
const QByteArray kLegacy("002");

// Builds expected frames with the same function the service side offers, so these comparisons
// check payloads and order. The framing itself is pinned by literal bytes in
// writePageChunksAndBurn and buildChunkWriteCommand.
QByteArray frame(const QByteArray &payload)
{
    return EcuCommandService::frameCommand(payload);
}

// Low byte first, as offsets and lengths travel in the test commands: 300 is 0x012C and becomes 2C
// 01. Bits above the lowest 16 are dropped.
QByteArray le16(int value)
{
    // Starting from a QByteArray makes the + append a byte; two plain chars would be added as
    // integers.
    return QByteArray(1, char(value & 0xFF)) + char((value >> 8) & 0xFF);
}

} // namespace

class TuneCommsServiceTest : public QObject
{
    Q_OBJECT

private:
    // Held by value because the command service receives its address; init() resets it in place
    // rather than replacing it.
    FakeClock m_clock;
    // The three pointers are owned by the fixture: created in init(), deleted in cleanup().
    ScriptedEcuConnection *m_link = nullptr;
    EcuCommandService *m_commands = nullptr;
    TuneCommsService *m_service = nullptr;

    // Appends behind replies not yet consumed, so a leftover from an earlier step would be taken
    // as the answer to the next command.
    void queue(std::initializer_list<QByteArray> replies)
    {
        for (const QByteArray &reply : replies)
            m_link->replies.enqueue(reply);
    }

    // The framed protocol made known, as the session does before page reads.
    void forceFramed()
    {
        queue({kFramed});
        m_service->forceCrcProtocol(m_link);
        // Dropping the logged query lets tests index their own commands from 0.
        m_link->writes.clear();
    }

private slots:
    // Qt Test runs this before every test function and every data row, so no row inherits a cached
    // protocol, queued replies or elapsed fake time.
    void init()
    {
        m_clock = FakeClock();
        m_link = new ScriptedEcuConnection;
        m_link->open();
        // Starts without a connection; the tests hand the link to each service call instead.
        m_commands = new EcuCommandService(nullptr, &m_clock);
        m_service = new TuneCommsService(m_commands);
    }

    void cleanup()
    {
        // Reverse order of creation: the service was built on the command object, so it goes
        // first.
        delete m_service;
        delete m_commands;
        delete m_link;
    }

    // Only an answer that begins with the full "001" selects framing. Extra bytes after it do no
    // harm, while "00" or silence falls back to the plain protocol.
    void protocolQuery_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("framed");
        QTest::newRow("001") << QByteArray("001") << true;
        QTest::newRow("001 and more") << QByteArray("001xyz") << true;
        QTest::newRow("002") << QByteArray("002") << false;
        QTest::newRow("short") << QByteArray("00") << false;
        QTest::newRow("silent") << QByteArray() << false;
    }

    void protocolQuery()
    {
        QFETCH(QByteArray, answer);
        QFETCH(bool, framed);
        queue({answer});
        QCOMPARE(m_service->queryCrcProtocol(m_link), framed);
        QCOMPARE(m_link->writes, QList<QByteArray>{"F"});
        // The bound is 570 on the fake clock and holds for the silent row as well, so a missing
        // answer cannot stall the query for longer.
        QVERIFY(m_clock.now <= 50 + 500 + 20);
    }

    void protocolIsCachedPerConnection()
    {
        queue({kFramed, replyFrame(0, "v1"), replyFrame(0, "v2")});
        const vl::ini::IniFile definition = testDefinition({});
        QCOMPARE(m_service->readVersionInfo(m_link, definition), QStringLiteral("v1"));
        QCOMPARE(m_service->readVersionInfo(m_link, definition), QStringLiteral("v2"));
        // One "F" ahead of two version commands proves that the second read used the remembered
        // protocol.
        QCOMPARE(m_link->writes, (QList<QByteArray>{"F", frame("V"), frame("V")}));

        // After the reset the same link is asked again and may answer differently: now "V" goes
        // out unframed and the raw reply loses its line end.
        m_service->resetProtocolCache();
        queue({kLegacy, QByteArray("raw\r\n")});
        QCOMPARE(m_service->readVersionInfo(m_link, definition), QStringLiteral("raw"));
        // Skips the three writes already checked above.
        QCOMPARE(m_link->writes.mid(3), (QList<QByteArray>{"F", "V"}));

        // The first link is known as plain at this point. Sharing that result would send a bare
        // "V" here without asking, so the "F" shows that the cache belongs to one connection.
        ScriptedEcuConnection other;
        other.open();
        other.replies << kFramed << replyFrame(0, "other");
        QCOMPARE(m_service->readVersionInfo(&other, definition), QStringLiteral("other"));
        QCOMPARE(other.writes.first(), QByteArray("F"));
    }

    // The write count includes "F". With a usable "Q" answer, "S" is still asked, giving F, Q, S =
    // 3; the "S" answer wins only in the Speeduino row. The two-character answers are rejected:
    // "ab" and "xy" use up both tries of "Q", then "S" delivers, giving 4.
    void signature_data()
    {
        QTest::addColumn<QList<QByteArray>>("answers");
        QTest::addColumn<QString>("signature");
        QTest::addColumn<int>("writes");
        QTest::newRow("Q preferred") << QList<QByteArray>{"QSig-123", "SSig-456"} << "QSig-123" << 3;
        QTest::newRow("Speeduino S wins") << QList<QByteArray>{"speeduino 202501", "Speeduino 2025.01.6"}
                                          << "Speeduino 2025.01.6" << 3;
        QTest::newRow("short Q answers") << QList<QByteArray>{"ab", "xy", "RealSig"} << "RealSig" << 4;
        // The explicit length of 7 keeps the embedded NUL and the line end; built from the bare
        // literal, the array would stop at the NUL.
        QTest::newRow("trailing line end") << QList<QByteArray>{QByteArray("Sig1\0\r\n", 7), "Sig2"} << "Sig1" << 3;
    }

    void signature()
    {
        QFETCH(QList<QByteArray>, answers);
        QFETCH(QString, signature);
        QFETCH(int, writes);
        queue({kFramed});
        // Every answer is framed separately because each one replies to its own command.
        for (const QByteArray &answer : answers)
            queue({replyFrame(0, answer)});
        QCOMPARE(m_service->readSignature(m_link).value_or(QString()), signature);
        QCOMPARE(m_link->writes.size(), writes);
    }

    // With nothing queued after the protocol answer, both commands stay unanswered. Each is tried
    // twice, "Q" before "S", and the result is empty rather than an empty string.
    void noSignature()
    {
        queue({kFramed});
        QVERIFY(!m_service->readSignature(m_link).has_value());
        QCOMPARE(m_link->writes, (QList<QByteArray>{"F", frame("Q"), frame("Q"), frame("S"), frame("S")}));
    }

    // A match on "Q" ends the check after F and Q, so "S" is not sent. Otherwise "S" gets its
    // chance, making 3 writes. Spaces around the expected text and a trailing NUL in the answer do
    // not prevent a match.
    void verifySignature_data()
    {
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QList<QByteArray>>("answers");
        QTest::addColumn<bool>("match");
        QTest::addColumn<int>("writes");
        QTest::newRow("Q matches trimmed") << " SigMatch " << QList<QByteArray>{QByteArray("SigMatch\0", 9)} << true << 2;
        QTest::newRow("S matches") << "SigMatch" << QList<QByteArray>{"Nope1234", "SigMatch"} << true << 3;
        QTest::newRow("neither") << "SigMatch" << QList<QByteArray>{"Wrong111", "Wrong222"} << false << 3;
    }

    void verifySignature()
    {
        QFETCH(QString, expected);
        QFETCH(QList<QByteArray>, answers);
        QFETCH(bool, match);
        QFETCH(int, writes);
        TestDefinitionShape shape;
        shape.signature = expected;
        queue({kFramed});
        for (const QByteArray &answer : answers)
            queue({replyFrame(0, answer)});
        QCOMPARE(m_service->verifySignature(m_link, testDefinition(shape)), match);
        QCOMPARE(m_link->writes.size(), writes);
    }

    void versionQueryText()
    {
        vl::ini::IniFile definition = testDefinition({});
        // The doubled backslashes leave eight characters of escape text in the definition. The
        // service must turn them into the two bytes 56 21 before framing, as the last check shows.
        definition.VersionInfo = QStringLiteral("\\x56\\x21");
        queue({kFramed, replyFrame(0, QByteArray("fw-1.2.3\0\r\n", 11))});
        QCOMPARE(m_service->readVersionInfo(m_link, definition), QStringLiteral("fw-1.2.3"));
        QCOMPARE(m_link->writes.last(), frame(QByteArray::fromHex("5621")));
    }

    // Separates a real error text from answers that mean no error: "0", blanks, unprintable bytes
    // and NULs. In a real text only the line end is removed, so " fault " keeps its spaces.
    void configError_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("hasError");
        QTest::newRow("text") << QByteArray("Sensor fault!") << "Sensor fault!" << true;
        QTest::newRow("untrimmed") << QByteArray(" fault \r\n") << " fault " << true;
        QTest::newRow("zero") << QByteArray("0") << QString() << false;
        QTest::newRow("blank") << QByteArray("  \r\n") << QString() << false;
        QTest::newRow("binary") << QByteArray::fromHex("0102ff") << QString() << false;
        QTest::newRow("only NUL") << QByteArray(3, '\0') << QString() << false;
    }

    void configError()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QString, error);
        QFETCH(bool, hasError);
        queue({kFramed, replyFrame(0, answer)});
        // An empty optional means no error, so presence and text are checked separately; value_or
        // alone could not tell a missing text from an empty one.
        const std::optional<QString> result = m_service->readConfigError(m_link, testDefinition({}));
        QCOMPARE(result.has_value(), hasError);
        QCOMPARE(result.value_or(QString()), error);
        QCOMPARE(m_link->writes.last(), frame("e"));
    }

    // Page reads in chunks of the blocking factor, bounded to 1..32767.
    void readPageChunks_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("blockingFactor");
        QTest::addColumn<QList<int>>("chunks");
        QTest::newRow("600 by 256") << 600 << 256 << QList<int>{256, 256, 88};
        QTest::newRow("100 by 40") << 100 << 40 << QList<int>{40, 40, 20};
        // A factor of 0 falls back to chunks of 256, so 300 splits into 256 + 44. In the next row
        // 50000 is capped at 32767, which leaves 33000 - 32767 = 233.
        QTest::newRow("unset factor") << 300 << 0 << QList<int>{256, 44};
        QTest::newRow("capped factor") << 33000 << 50000 << QList<int>{32767, 233};
    }

    void readPageChunks()
    {
        QFETCH(int, size);
        QFETCH(int, blockingFactor);
        QFETCH(QList<int>, chunks);
        TestDefinitionShape shape;
        shape.pageSizes = {size};
        shape.blockingFactor = blockingFactor;
        const QByteArray page = pattern(size, 11);
        forceFramed();
        int offset = 0;
        // Cuts the replies to the exact lengths the service should request, since an answer of
        // another length is refused.
        for (const int chunk : chunks) {
            queue({replyFrame(0, page.mid(offset, chunk))});
            offset += chunk;
        }
        QList<qint64> progress;
        const std::optional<QByteArray> read = m_service->readPage(m_link, testDefinition(shape), 0,
                                                                   [&](qint64 done, qint64 total) {
                                                                       // A failing check here leaves only the callback; the
                                                                       // read carries on, but the test is still marked as
                                                                       // failed.
                                                                       QCOMPARE(total, qint64(size));
                                                                       progress << done;
                                                                   });
        QVERIFY(read.has_value());
        QCOMPARE(*read, page);
        QCOMPARE(m_link->writes.size(), chunks.size());
        offset = 0;
        for (int i = 0; i < chunks.size(); ++i) {
            // Page index 0 travels as 00 01, followed by offset and length, low byte first. The
            // second chunk of the 600-byte row is therefore 52 00 01 00 01 00 01: offset 256,
            // length 256.
            QCOMPARE(m_link->writes.at(i), frame("R" + QByteArray::fromHex("0001") + le16(offset) + le16(chunks[i])));
            offset += chunks[i];
            // Progress is cumulative and follows each finished chunk: 256, 512, 600 for the first
            // row.
            QCOMPARE(progress.at(i), qint64(offset));
        }
    }

    void readPageRetriesThenThrows()
    {
        TestDefinitionShape shape;
        shape.pageSizes = {32};
        shape.blockingFactor = 64;
        const QByteArray good = replyFrame(0, pattern(32, 55));
        QByteArray bad = good;
        // Inverting every bit guarantees that the last byte differs, whatever the pattern
        // produced, so the frame is sure to be damaged.
        bad[bad.size() - 1] = char(~bad.back());

        forceFramed();
        // One damaged reply is absorbed: the same chunk is requested again and the caller sees
        // only the good data.
        queue({bad, good});
        QCOMPARE(m_service->readPage(m_link, testDefinition(shape), 0).value_or(QByteArray()), pattern(32, 55));
        QCOMPARE(m_link->writes.size(), 2);

        m_link->writes.clear();
        // Three damaged replies exhaust the attempts. The read then throws instead of returning an
        // empty optional, which is kept for pages that are skipped.
        queue({bad, bad, bad});
        try {
            m_service->readPage(m_link, testDefinition(shape), 0);
            QFAIL("no exception");
        } catch (const std::runtime_error &error) {
            // Messages count pages from 1, while the call takes an index from 0.
            QCOMPARE(QString::fromUtf8(error.what()), QStringLiteral("Failed to read page 1 at offset 0"));
        }
        QCOMPARE(m_link->writes.size(), 3);

        // A short answer (status 0x83 carries no data) fails the length check.
        shape.pageSizes = {16, 16};
        m_link->writes.clear();
        queue({replyFrame(0x83, {}), replyFrame(0x83, {}), replyFrame(0x83, {})});
        try {
            m_service->readPage(m_link, testDefinition(shape), 1);
            QFAIL("no exception");
        } catch (const std::runtime_error &error) {
            QCOMPARE(QString::fromUtf8(error.what()), QStringLiteral("Failed to read page 2 at offset 0"));
        }
    }

    // Each row makes the page unreadable by definition or index. That gives an empty optional, not
    // an exception.
    void readPageSkips_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<QString>("readCommand");
        QTest::addColumn<int>("pageIndex");
        QTest::newRow("size 0") << 0 << "R%2i%2o%2c" << 0;
        QTest::newRow("no read command") << 100 << "" << 0;
        QTest::newRow("index beyond sizes") << 100 << "R%2i%2o%2c" << 1;
        QTest::newRow("negative index") << 100 << "R%2i%2o%2c" << -1;
    }

    void readPageSkips()
    {
        QFETCH(int, size);
        QFETCH(QString, readCommand);
        QFETCH(int, pageIndex);
        TestDefinitionShape shape;
        shape.pageSizes = {size};
        shape.pageReadCommand = readCommand;
        QVERIFY(!m_service->readPage(m_link, testDefinition(shape), pageIndex).has_value());
        // No protocol answer was queued; the empty log shows that the refusal comes before even
        // the "F" query.
        QVERIFY(m_link->writes.isEmpty());
    }

    void legacyReadPage()
    {
        TestDefinitionShape shape;
        shape.pageSizes = {10};
        // In the plain protocol the page bytes arrive bare, without status, length or CRC, so only
        // their number can show that the answer is complete.
        queue({kLegacy, pattern(10, 3)});
        QCOMPARE(m_service->readPage(m_link, testDefinition(shape), 0).value_or(QByteArray()), pattern(10, 3));
        QCOMPARE(m_link->writes.last(), QByteArray("R") + QByteArray::fromHex("0001") + le16(0) + le16(10));

        m_link->writes.clear();
        // The protocol is still cached as plain, so this reply goes straight to the page read.
        queue({pattern(6, 3)}); // too few bytes: ten empty reads end the wait
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, m_service->readPage(m_link, testDefinition(shape), 0));
    }

    void readPagesLeavesOutEmptyPages()
    {
        TestDefinitionShape shape;
        shape.pageSizes = {16, 0, 8};
        forceFramed();
        // Two replies suffice for three pages because the page of size 0 is not requested.
        queue({replyFrame(0, pattern(16, 1)), replyFrame(0, pattern(8, 2))});
        QList<std::pair<qint64, qint64>> progress;
        const PageImages pages =
            m_service->readPages(m_link, testDefinition(shape), [&](qint64 done, qint64 total) {
                progress.append({done, total});
            });
        // Keys count from 1 and keep the page's place in the definition: the 8-byte page stays 3
        // although page 2 is missing.
        QCOMPARE(pages.keys(), (QList<int>{1, 3}));
        QCOMPARE(pages.value(3), pattern(8, 2));
        // The total is 16 + 0 + 8 = 24. Reading several pages also reports a 0 before any data,
        // which a single readPage does not.
        QCOMPARE(progress.first(), (std::pair<qint64, qint64>(0, 24)));
        QCOMPARE(progress.last(), (std::pair<qint64, qint64>(24, 24)));
    }

    void writePageChunksAndBurn()
    {
        TestDefinitionShape shape;
        shape.pageSizes = {250};
        shape.blockingFactor = 100;
        const QByteArray data = pattern(250, 77);
        // Protocol answer, one status 0 for each of the chunks of 100, 100 and 50 bytes, then
        // status 4 for the burn.
        queue({kFramed, replyFrame(0, {}), replyFrame(0, {}), replyFrame(0, {}), replyFrame(4, {})});
        const PageWriteResult result = m_service->writePage(m_link, testDefinition(shape), 0, data, true);
        QVERIFY2(result.ok(), qPrintable(result.errorMessage));
        QVERIFY(result.written);
        QVERIFY(result.burned);
        QCOMPARE(m_link->writes.size(), 5);
        // Index 2 is the second chunk, after "F" and the first: offset 100 and length 100 each
        // travel as 64 00.
        QCOMPARE(m_link->writes.at(2),
                 frame("C" + QByteArray::fromHex("0001") + le16(100) + le16(100) + data.mid(100, 100)));
        // Literal bytes check the framing independently of frame(): length 00 03, high byte first,
        // then the payload 42 00 01, then four CRC bytes.
        QCOMPARE(m_link->writes.at(4), QByteArray::fromHex("0003420001fb58b02a"));
    }

    void writePageCutToPageSize()
    {
        TestDefinitionShape shape;
        shape.pageSizes = {10};
        shape.blockingFactor = 100;
        queue({kFramed, replyFrame(0, {})});
        const PageWriteResult result = m_service->writePage(m_link, testDefinition(shape), 0, pattern(20, 88), false);
        QVERIFY(result.ok());
        QVERIFY(!result.burned);
        QCOMPARE(m_link->writes.size(), 2);
        // 23 bytes: a 2-byte length, 7 bytes of command head (letter, page, offset, data length),
        // 10 data bytes and a 4-byte CRC. Data beyond the page size is cut off, not refused.
        QCOMPARE(m_link->writes.at(1).size(), 2 + 7 + 10 + 4);
    }

    // A failed burn is reported and the page stays not burned. Status 0x83
    // is a success for the command layer, but a burn the ECU does not know
    // burned nothing.
    void failedBurnIsReported_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error");
        QTest::newRow("underrun") << 0x80 << "Failed to burn page 1: TS_RESPONSE_UNDERRUN";
        QTest::newRow("unknown command") << 0x83 << "Failed to burn page 1: Unknown command (status 0x83)";
    }

    void failedBurnIsReported()
    {
        QFETCH(int, status);
        QFETCH(QString, error);
        TestDefinitionShape shape;
        shape.pageSizes = {16};
        queue({kFramed, replyFrame(0, {}), replyFrame(quint8(status), {})});
        const PageWriteResult result = m_service->writePage(m_link, testDefinition(shape), 0, pattern(16, 99), true);
        // The chunk was acknowledged, so the page counts as written even though the burn failed;
        // callers have to look at both flags.
        QVERIFY(result.written);
        QVERIFY(!result.burned);
        QCOMPARE(result.errorMessage, error);
        // "F", one chunk and one burn: a burn refused with a status is not sent again.
        QCOMPARE(m_link->writes.size(), 3);

        // The direct call reports the same failure through its return value alone. The protocol is
        // already known, so one reply is enough.
        queue({replyFrame(quint8(status), {})});
        QVERIFY(!m_service->burnPage(m_link, testDefinition(shape), 0));
    }

    // A chunk that is not acknowledged is reported; the other chunks still go
    // out, but a page with a missing chunk is never burned. A chunk the ECU
    // answers with 0x83 (unknown command) was not taken either.
    void failedChunkKeepsPageFromBurn_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error");
        QTest::newRow("out of range") << 0x84 << "Failed to write page 1 at offset 10: TS_RESPONSE_OUT_OF_RANGE";
        QTest::newRow("unknown command") << 0x83 << "Failed to write page 1 at offset 10: Unknown command (status 0x83)";
    }

    void failedChunkKeepsPageFromBurn()
    {
        QFETCH(int, status);
        QFETCH(QString, error);
        TestDefinitionShape shape;
        shape.pageSizes = {30};
        shape.blockingFactor = 10;
        // The final burn reply is meant to stay unused. With it queued, a burn sent by mistake
        // would appear to succeed and be caught by the checks below.
        queue({kFramed, replyFrame(0, {}), replyFrame(quint8(status), {}), replyFrame(0, {}), replyFrame(4, {})});
        const PageWriteResult result = m_service->writePage(m_link, testDefinition(shape), 0, pattern(30, 5), true);
        QVERIFY(!result.written);
        QVERIFY(!result.burned);
        QCOMPARE(result.errorMessage, error);
        QCOMPARE(m_link->writes.size(), 4); // "F" and three chunks, no burn
        // A burn frame starts with its payload length 00 03. The last chunk carries 7 + 10 = 17
        // bytes and so starts with 00 11.
        QVERIFY(!m_link->writes.last().startsWith(QByteArray::fromHex("0003")));
    }

    void writePagesReportsEachPage()
    {
        TestDefinitionShape shape;
        shape.pageSizes = {8, 8};
        // The order of replies fixes the order of work: write page 1, burn page 1, write page 2,
        // burn page 2. The last burn fails and leaves the result of page 1 intact.
        queue({kFramed, replyFrame(0, {}), replyFrame(4, {}), replyFrame(0, {}), replyFrame(0x80, {})});
        PageImages pages;
        // Inserted in reverse on purpose; the last check shows that page 1 still goes out first.
        pages.insert(2, pattern(8, 2));
        pages.insert(1, pattern(8, 1));
        const PagesWriteResult result = m_service->writePages(m_link, testDefinition(shape), pages, true);
        QVERIFY(result.pages.value(1).burned);
        QVERIFY(!result.pages.value(2).burned);
        QCOMPARE(result.errorMessage, QStringLiteral("Failed to burn page 2: TS_RESPONSE_UNDERRUN"));
        QVERIFY(m_link->writes.at(1).contains(pattern(8, 1)));
    }

    // Without a chunk template there is nothing to send, so every path refuses before the protocol
    // query, and the requested burn is left out too.
    void writeWithoutTemplateSendsNothing()
    {
        TestDefinitionShape shape;
        shape.pageSizes = {16};
        shape.pageChunkWrite.clear();
        const PageWriteResult result = m_service->writePage(m_link, testDefinition(shape), 0, pattern(16, 1), true);
        QVERIFY(!result.written);
        QVERIFY(!result.burned);
        QVERIFY(!m_service->writeChunk(m_link, testDefinition(shape), 0, 0, "x"));
        QVERIFY(m_link->writes.isEmpty());
        QVERIFY(!TuneCommsService::buildChunkWriteCommand(testDefinition(shape), 0, 0, "x").has_value());
    }

    void legacyWritePage()
    {
        TestDefinitionShape shape;
        shape.pageSizes = {60};
        shape.blockingFactor = 32;
        const QByteArray data = pattern(60, 13);
        // No acknowledgements are queued: plain writes and burns succeed as soon as the link takes
        // all their bytes.
        queue({kLegacy});
        const PageWriteResult result = m_service->writePage(m_link, testDefinition(shape), 0, data, true);
        QVERIFY(result.ok() && result.written && result.burned);
        // The 60 bytes split at 32. The first head has offset 0 and length 20 00; the second has
        // offset 20 00 and length 1C 00, which is 28.
        QCOMPARE(m_link->writes,
                 (QList<QByteArray>{"F", QByteArray::fromHex("43000100002000") + data.left(32),
                                    QByteArray::fromHex("43000120001c00") + data.mid(32), QByteArray::fromHex("420001")}));
    }

    // An empty reply stands for no reply at all, as the plain protocol expects none. Status 0x83
    // must count as a failure here, although the command layer accepts it.
    void writeChunk_data()
    {
        QTest::addColumn<QByteArray>("protocol");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("result");
        QTest::newRow("acknowledged") << kFramed << replyFrame(0, {}) << true;
        QTest::newRow("out of range") << kFramed << replyFrame(0x84, {}) << false;
        QTest::newRow("unknown command") << kFramed << replyFrame(0x83, {}) << false;
        QTest::newRow("legacy") << kLegacy << QByteArray() << true;
    }

    void writeChunk()
    {
        QFETCH(QByteArray, protocol);
        QFETCH(QByteArray, reply);
        QFETCH(bool, result);
        queue({protocol});
        if (!reply.isEmpty())
            queue({reply});
        QCOMPARE(m_service->writeChunk(m_link, testDefinition({}), 0, 258, QByteArray::fromHex("aabb")), result);
        // Offset 258 is 0x0102 and travels as 02 01, so swapped bytes would show; the data length
        // 2 follows as 02 00.
        const QByteArray payload = QByteArray::fromHex("43000102010200aabb");
        QCOMPARE(m_link->writes.last(), protocol == kFramed ? frame(payload) : payload);
    }

    void legacyShortWriteIsAFailure()
    {
        queue({kLegacy});
        // Settles the protocol while writes still succeed, so the failures below can only come
        // from the chunk and the burn.
        QVERIFY(m_service->usesCrcProtocol(m_link) == false);
        // The link now reports 2 bytes taken per write, fewer than the 10 of the chunk or the 3 of
        // the burn.
        m_link->writeResult = 2;
        QVERIFY(!m_service->writeChunk(m_link, testDefinition({}), 0, 0, "abc"));
        QVERIFY(!m_service->burnPage(m_link, testDefinition({}), 0));
    }

    // Nothing to burn is a success, not an error: callers get true both without a burn command and
    // for index 5 of the default definition, and the link stays silent.
    void burnWithoutCommandCountsAsDone()
    {
        TestDefinitionShape shape;
        shape.burnCommand.clear();
        QVERIFY(m_service->burnPage(m_link, testDefinition(shape), 0));
        QVERIFY(m_service->burnPage(m_link, testDefinition({}), 5));
        QVERIFY(m_link->writes.isEmpty());
    }

    void burnWaitsForActivation()
    {
        vl::ini::IniFile definition = testDefinition({});
        definition.PageActivationDelay = 250;
        queue({kFramed, replyFrame(4, {})});
        QVERIFY(m_service->burnPage(m_link, definition, 0));
        // Measured as time slept on the fake clock, so the test itself does not wait.
        QVERIFY(m_clock.slept >= 250);
    }

    void pageCrc()
    {
        TestDefinitionShape shape;
        shape.pageSizes = {300};
        shape.crc32CheckCommand = QStringLiteral("k%2i%2o%2c");
        const vl::ini::IniFile definition = testDefinition(shape);
        const QByteArray page = pattern(300, 4);
        const quint32 crc = vl::crc32(page);
        QByteArray answer;
        // Builds the answer high byte first, unlike the offsets and lengths in the request:
        // 0x12345678 becomes 12 34 56 78.
        for (int shift = 24; shift >= 0; shift -= 8)
            answer.append(char((crc >> shift) & 0xFF));
        queue({kFramed, replyFrame(0, answer)});
        QCOMPARE(m_service->readPageCrc(m_link, definition, 0).value_or(0), crc);
        // The check covers the whole page in one request, offset 0 and length 300, without
        // splitting by the blocking factor.
        QCOMPARE(m_link->writes.last(), frame("k" + QByteArray::fromHex("0001") + le16(0) + le16(300)));

        // Two bytes cannot hold a 32-bit CRC, so the answer is dropped rather than padded.
        queue({replyFrame(0, "ab")});
        QVERIFY(!m_service->readPageCrc(m_link, definition, 0).has_value());
        m_link->writes.clear();
        QVERIFY(!m_service->readPageCrc(m_link, definition, 1).has_value());
        QVERIFY(!m_service->readPageCrc(m_link, testDefinition({}), 0).has_value()); // no template
        QVERIFY(m_link->writes.isEmpty());

        m_service->resetProtocolCache();
        queue({kLegacy});
        QVERIFY(!m_service->readPageCrc(m_link, definition, 0).has_value());
        // In the plain protocol the CRC command is not sent at all; only the protocol query
        // reaches the link.
        QCOMPARE(m_link->writes, QList<QByteArray>{"F"});
    }

    // Console text bypasses the protocol choice: no "F" goes first, the command is sent bare with
    // a line feed added, and the reply loses its line end.
    void consoleCommand()
    {
        queue({QByteArray("console says hi\n")});
        QCOMPARE(m_service->sendConsoleCommand(m_link, QStringLiteral("help"), 500).value_or(QString()),
                 QStringLiteral("console says hi"));
        QCOMPARE(m_link->writes, QList<QByteArray>{"help\n"});
    }

    void buildChunkWriteCommand()
    {
        TestDefinitionShape shape;
        const std::optional<QByteArray> command =
            TuneCommsService::buildChunkWriteCommand(testDefinition(shape), 0, 0x1234, QByteArray::fromHex("aabbcc"));
        // Length 00 0A counts the 10 payload bytes only, not itself or the CRC. Then come 43, page
        // 00 01, offset 0x1234 as 34 12, data length 03 00, the data and the CRC.
        QCOMPARE(command.value_or(QByteArray()).toHex(), QByteArray("000a43000134120300aabbcc4e33ad14"));
        QVERIFY(!TuneCommsService::buildChunkWriteCommand(testDefinition(shape), 3, 0, "x").has_value());
        // 70000 bytes exceed 65535, the largest value a 16-bit length can hold, so the builder
        // refuses instead of sending a wrapped length.
        QVERIFY(!TuneCommsService::buildChunkWriteCommand(testDefinition(shape), 0, 0, QByteArray(70000, 'x'))
                     .has_value());
    }
};

// Runs the tests with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TuneCommsServiceTest)
#include "tst_tunecommsservice.moc"
