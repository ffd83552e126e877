// dump-ecucmd: fixed vectors through the framed command layer, each against a
// fresh scripted connection, recording what was written, what came back and
// what was left unread.

#include "DumpEcuCommands.h"

#include "DumpOutput.h"
#include "TraceFrames.h"

#include "comms/EcuCommandService.h"
#include "comms/ScriptedEcuConnection.h"

namespace vl::cli {
namespace {

using comms::EcuCommandService;
using comms::ScriptedEcuConnection;
using json::JsonValue;

// One vector's opened connection and a command layer bound to it.
struct CommandRig {
    // The service is given the address of this rig's own link, so a rig must stay where it was
    // built: a copy's service would still point at the first link.
    CommandRig()
    {
        link.open();
        service.setConnection(&link);
    }

    // The link is declared before the service because members are destroyed in reverse order: the
    // service goes first and never outlives the connection it points to.
    ScriptedEcuConnection link;
    EcuCommandService service;
};

JsonValue namedRecord(const QString &name)
{
    JsonValue record = JsonValue::makeObject();
    record.insert(QStringLiteral("name"), name);
    return record;
}

// Call this after the vector's last command, since it reads the number of unread bytes at that
// moment. A count above zero means that the command left part of a reply behind.
void finish(JsonValue &vectors, JsonValue record, const CommandRig &rig)
{
    record.insert(QStringLiteral("bytesAvailableAfter"), rig.link.bytesAvailable());
    vectors.append(std::move(record));
}

// These vectors need no rig: the timeout and framing helpers are static, and the last vector is
// about a service without a link. Their records therefore have no "tx" or "bytesAvailableAfter".
void addFrameVectors(JsonValue &vectors)
{
    JsonValue scale = namedRecord(QStringLiteral("scale-timeout"));
    JsonValue values = JsonValue::makeArray();
    for (const int bytes : {0, 8000, 100000})
        values.append(EcuCommandService::scaleTimeout(bytes, 300, 500));
    scale.insert(QStringLiteral("values"), std::move(values));
    vectors.append(std::move(scale));

    // The write payload is built from hex because it holds a zero byte: as a plain C string, 57 00
    // 01 02 03 would end after the first byte.
    const struct {
        const char *name;
        QByteArray payload;
    } wraps[] = {
        {"wrap-empty", QByteArray()},
        {"wrap-signature", QByteArray("S")},
        {"wrap-write", QByteArray::fromHex("5700010203")},
    };
    for (const auto &wrap : wraps) {
        JsonValue record = namedRecord(QString::fromLatin1(wrap.name));
        record.insert(QStringLiteral("wrapped"), hexText(EcuCommandService::frameCommand(wrap.payload)));
        vectors.append(std::move(record));
    }

    // setConnection is left out here, so the recorded response is what the service returns when it
    // has nothing to send to.
    EcuCommandService unbound;
    JsonValue notConnected = namedRecord(QStringLiteral("not-connected"));
    notConnected.insert(QStringLiteral("response"), commandResultJson(unbound.sendFramed(QByteArray(1, '\x01'), 0, 100)));
    vectors.append(std::move(notConnected));
}

// One command against the scripted replies: "tx", "response", "bytesAvailableAfter".
void addCommandVector(JsonValue &vectors, const QString &name, const QList<QByteArray> &replies,
                      const QByteArray &payload, int expectedLength, int timeoutMs)
{
    CommandRig rig;
    // The replies have to be queued before the command, because sendCommand returns only with its
    // result and nothing could add them meanwhile.
    for (const QByteArray &reply : replies)
        rig.link.replies.enqueue(reply);
    const comms::EcuCommandResult result = rig.service.sendCommand(payload, expectedLength, timeoutMs);
    JsonValue record = namedRecord(name);
    record.insert(QStringLiteral("tx"), writesJson(rig.link));
    record.insert(QStringLiteral("response"), commandResultJson(result));
    finish(vectors, std::move(record), rig);
}

// Each vector sends three commands through one service, so whatever it keeps from one reply is in
// effect for the next. The first two replies use the mode and byte order of the pair, the third is
// a plain buildReplyFrame reply, which shows how the service copes when the framing changes
// between commands.
void addDetectionVectors(JsonValue &vectors)
{
    const struct {
        char mode;
        bool littleEndian;
    } pairs[] = {{'A', true}, {'B', false}, {'B', true}, {'C', false}, {'C', true}, {'D', false}, {'D', true}};
    for (const auto &pair : pairs) {
        CommandRig rig;
        // Queued in the order in which the commands below use them. Each text is five bytes long,
        // which matches the expected length of 5.
        rig.link.replies << buildModeReplyFrame(0, "Data1", pair.mode, pair.littleEndian)
                         << buildModeReplyFrame(0, "Data2", pair.mode, pair.littleEndian)
                         << buildReplyFrame(0, "Data3");
        // Mode B with littleEndian false, for example, is named "detect-B-be".
        JsonValue record = namedRecord(QStringLiteral("detect-%1-%2")
                                           .arg(QLatin1Char(pair.mode))
                                           .arg(pair.littleEndian ? QStringLiteral("le") : QStringLiteral("be")));
        // Three separate statements fix the order of the commands; as arguments of one call they
        // could run in any order and take each other's replies.
        const comms::EcuCommandResult first = rig.service.sendCommand("1", 5, 200);
        const comms::EcuCommandResult second = rig.service.sendCommand("2", 5, 200);
        const comms::EcuCommandResult third = rig.service.sendCommand("3", 5, 200);
        record.insert(QStringLiteral("tx"), writesJson(rig.link));
        record.insert(QStringLiteral("response1"), commandResultJson(first));
        record.insert(QStringLiteral("response2"), commandResultJson(second));
        record.insert(QStringLiteral("response3"), commandResultJson(third));
        finish(vectors, std::move(record), rig);
    }
}

void addReplyVectors(JsonValue &vectors)
{
    // The status is padded to two lower-case hex digits, so 0x04 is named "status-0x04" and 0x8D
    // "status-0x8d". Each reply has an empty payload, which leaves the status byte as the only
    // difference between the vectors.
    for (const int status : {0x80, 0x81, 0x82, 0x84, 0x8D, 0x99, 0x04, 0x83}) {
        addCommandVector(vectors, QStringLiteral("status-0x%1").arg(status, 2, 16, QLatin1Char('0')),
                         {buildReplyFrame(quint8(status), {})}, "q", 0, 200);
    }
    // These replies bypass buildReplyFrame: they are two raw bytes with nothing after them, which
    // read as a size are 0 and 65535.
    addCommandVector(vectors, QStringLiteral("invalid-size-zero"), {QByteArray::fromHex("0000")}, "q", 0, 200);
    addCommandVector(vectors, QStringLiteral("invalid-size-big"), {QByteArray::fromHex("ffff")}, "q", 0, 200);
    // The vectors that wait for bytes that never come use 50 ms instead of 200, as they may have
    // to wait the whole time.
    addCommandVector(vectors, QStringLiteral("timeout-no-response"), {}, "q", 0, 50);
    // Read as a big-endian size, 00 09 announces nine bytes, but only five follow.
    addCommandVector(vectors, QStringLiteral("timeout-partial"), {QByteArray::fromHex("00090102030405")}, "q", 0, 50);

    QByteArray garbage = buildReplyFrame(0, "Test");
    // Inverting all bits of the last byte is certain to change it, while the length and the
    // payload stay as built.
    garbage[garbage.size() - 1] = char(~garbage.back());
    addCommandVector(vectors, QStringLiteral("crc-garbage"), {garbage}, "q", 4, 200);

    CommandRig rig;
    // These bytes go straight into the read buffer, not into the reply queue, so they are waiting
    // before the command is written. If the service did not drop them, it would take aa bb for the
    // start of the reply.
    rig.link.readBuffer.append(QByteArray::fromHex("aabbcc"));
    rig.link.replies << buildReplyFrame(0, "Ok!");
    const comms::EcuCommandResult result = rig.service.sendCommand("S", 3, 200);
    JsonValue record = namedRecord(QStringLiteral("purge-stale"));
    record.insert(QStringLiteral("tx"), writesJson(rig.link));
    record.insert(QStringLiteral("response"), commandResultJson(result));
    finish(vectors, std::move(record), rig);
}

void addToBufferVectors(JsonValue &vectors)
{
    const struct {
        const char *name;
        QByteArray reply;
        int timeoutMs;
    } rows[] = {
        {"tobuffer-clamp", buildReplyFrame(0, QByteArray::fromHex("0102030405060708")), 200},
        {"tobuffer-nodata-status", buildReplyFrame(0x83, {}), 200},
        {"tobuffer-timeout", QByteArray(), 50},
    };
    for (const auto &row : rows) {
        CommandRig rig;
        // An empty row queues nothing at all; an empty array in the queue would be a reply without
        // bytes, which is another case.
        if (!row.reply.isEmpty())
            rig.link.replies << row.reply;
        // The buffer starts as zeros and is recorded in full, so bytes written outside the
        // intended range show up in "dest" as well.
        QByteArray dest(16, '\0');
        const int returned =
            rig.service.sendToBuffer(EcuCommandService::frameCommand("r"), dest, 2, 4, row.timeoutMs);
        JsonValue record = namedRecord(QString::fromLatin1(row.name));
        record.insert(QStringLiteral("tx"), writesJson(rig.link));
        record.insert(QStringLiteral("returned"), returned);
        record.insert(QStringLiteral("dest"), hexText(dest));
        finish(vectors, std::move(record), rig);
    }
}

void addLinkVectors(JsonValue &vectors)
{
    {
        CommandRig rig;
        // The link now reports that no byte was written. No reply is queued either, so the
        // response shows only how the service handles the failed write.
        rig.link.writeResult = 0;
        const comms::EcuCommandResult result = rig.service.sendFramed(EcuCommandService::frameCommand("S"), 0, 100);
        JsonValue record = namedRecord(QStringLiteral("short-write"));
        record.insert(QStringLiteral("tx"), writesJson(rig.link));
        record.insert(QStringLiteral("response"), commandResultJson(result));
        finish(vectors, std::move(record), rig);
    }
    {
        CommandRig rig;
        // This call gives no result to record, so the vector consists of the bytes written and the
        // count left unread.
        rig.service.sendWithoutResponse("b");
        JsonValue record = namedRecord(QStringLiteral("no-response-burn"));
        record.insert(QStringLiteral("tx"), writesJson(rig.link));
        finish(vectors, std::move(record), rig);
    }
    const struct {
        const char *name;
        QByteArray reply;
        int timeoutMs;
    } consoles[] = {{"console-ok", QByteArray("hello world\n"), 200}, {"console-timeout", QByteArray(), 50}};
    for (const auto &console : consoles) {
        CommandRig rig;
        if (!console.reply.isEmpty())
            rig.link.replies << console.reply;
        const std::optional<QString> text = rig.service.sendTextCommand(QStringLiteral("help"), console.timeoutMs);
        JsonValue record = namedRecord(QString::fromLatin1(console.name));
        record.insert(QStringLiteral("tx"), writesJson(rig.link));
        // A missing answer is written as JSON null, which keeps it apart from an answer that is an
        // empty string.
        record.insert(QStringLiteral("text"), text ? JsonValue(*text) : JsonValue());
        finish(vectors, std::move(record), rig);
    }
    const struct {
        const char *name;
        QByteArray reply;
    } resyncs[] = {{"resync-ok", QByteArray("AB")}, {"resync-dead", QByteArray()}};
    // The two rows differ only in whether any bytes answer the attempt; the result is a plain
    // bool, so "tx" is what shows how it was reached.
    for (const auto &resync : resyncs) {
        CommandRig rig;
        if (!resync.reply.isEmpty())
            rig.link.replies << resync.reply;
        const bool resynced = rig.service.resynchronize();
        JsonValue record = namedRecord(QString::fromLatin1(resync.name));
        record.insert(QStringLiteral("tx"), writesJson(rig.link));
        record.insert(QStringLiteral("resynced"), resynced);
        finish(vectors, std::move(record), rig);
    }
}

} // namespace

int dumpEcuCommands(const QStringList &args)
{
    JsonValue vectors = JsonValue::makeArray();
    addFrameVectors(vectors);
    // "TestSig" is seven bytes long, the same as the expected length passed here; change both
    // together.
    addCommandVector(vectors, QStringLiteral("roundtrip-A-BE"), {buildReplyFrame(0, "TestSig")}, "S", 7, 1000);
    addDetectionVectors(vectors);
    addReplyVectors(vectors);
    addToBufferVectors(vectors);
    addLinkVectors(vectors);

    JsonValue root = JsonValue::makeObject();
    root.insert(QStringLiteral("vectors"), std::move(vectors));
    // The file is written once, after all vectors have run, and the result of writing it is the
    // exit code of the command.
    return writeJsonFile(root, args.at(0));
}

} // namespace vl::cli
