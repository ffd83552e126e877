// dump-tunecomms: fixed vectors through the definition-driven tune transfer,
// each against a fresh scripted connection, recording what the service
// returned and every byte it wrote. The page read and write vectors of a
// whole tune use a definition and a raw image of the source tree's test
// data, found at the path fixed when the program was built.

#include "DumpTuneComms.h"

#include "CommsFixture.h"
#include "DumpOutput.h"
#include "TraceFrames.h"

#include "comms/EcuCommandService.h"
#include "comms/ScriptedEcuConnection.h"
#include "comms/TuneCommsService.h"

#include "base/FileIo.h"
#include "ini/IniParser.h"
#include "tune/Tune.h"
#include "tune/TuneCodec.h"

#include <QCryptographicHash>
#include <QFileInfo>

#include <functional>
#include <stdexcept>

namespace vl::cli {
namespace {

using comms::EcuCommandService;
using comms::ScriptedEcuConnection;
using comms::TuneCommsService;
using json::JsonValue;

// 16 MiB, the most that dumpTuneComms lets readFileLimited take for the test image.
constexpr qint64 kImageLimit = 16 * 1024 * 1024;
// Queued ahead of the other replies where the service has to find out the protocol itself; the
// replies after it are built as frames.
const QByteArray kFramedAnswer("001");
// The counterpart for the unframed protocol: what follows it in a vector is raw bytes, or nothing
// at all.
const QByteArray kLegacyAnswer("002");

// One vector's opened connection, a command layer bound to nothing and the
// service over it.
struct TuneCommsRig {
    // The link is opened here so that a vector can queue its replies and call the service at once.
    TuneCommsRig() { link.open(); }

    // Replies go out in the order they were queued, so a vector has to queue them in the order of
    // the requests it expects. An empty array is an entry of its own, not a missing one.
    void queue(const QByteArray &reply) { link.replies.enqueue(reply); }
    void queueFramed(quint8 status, const QByteArray &data = {}) { queue(buildReplyFrame(status, data)); }
    // "001", then the framed protocol forced on the connection.
    void force()
    {
        // The answer must be queued before the call, because forceCrcProtocol talks to the link
        // right away.
        queue(kFramedAnswer);
        service.forceCrcProtocol(&link);
    }
    // Each piece of bytes as one framed answer with status 0.
    void queuePieces(const QByteArray &bytes, int pieceSize)
    {
        // The last piece may be shorter: 600 bytes in pieces of 256 give frames with 256, 256 and
        // 88 bytes. Empty input queues nothing, and pieceSize must be above zero or the loop would
        // not advance.
        for (qsizetype offset = 0; offset < bytes.size(); offset += pieceSize)
            queueFramed(0, bytes.mid(offset, pieceSize));
    }

    // The order of the members matters: the service keeps the address of the command layer, which
    // must therefore be built first and destroyed last. For the same reason a rig is passed by
    // reference and not copied.
    ScriptedEcuConnection link;
    EcuCommandService commands;
    TuneCommsService service{&commands};
};

// Filled once by dumpTuneComms and then only read. Vectors parse the definition again from its
// path, so one that alters its page sizes does not affect the next.
struct TestData {
    QString definitionPath;
    QByteArray image;
};

JsonValue namedRecord(const QString &name)
{
    JsonValue record = JsonValue::makeObject();
    record.insert(QStringLiteral("name"), name);
    return record;
}

// No value becomes a default JsonValue, which keeps a missing answer apart from an empty text.
JsonValue optionalTextJson(const std::optional<QString> &text)
{
    return text ? JsonValue(*text) : JsonValue();
}

// Call this last, after the service has run: it takes the writes and the unread byte count from
// the link as they stand at that moment. Traffic from force() is part of the trace too, since the
// link is not cleared in between.
void finishTraceRecord(JsonValue &vectors, JsonValue record, const TuneCommsRig &rig)
{
    record.insert(QStringLiteral("tx"), writesJson(rig.link));
    record.insert(QStringLiteral("bytesAvailableAfter"), rig.link.bytesAvailable());
    vectors.append(std::move(record));
}

// The parsed test definition with the synthetic page commands.
ini::IniFile testDefinition(const TestData &data)
{
    // A file that cannot be read shows up in readError, not in the returned definition. The
    // exception ends the whole dump in dumpTuneComms, with no output file written.
    ini::IniParser parser;
    ini::IniFile definition = parser.parse(data.definitionPath);
    if (!parser.readError().isEmpty())
        throw std::runtime_error(parser.readError().toStdString());
    applySyntheticPageCommands(definition);
    return definition;
}

// The bytes of each page of the image, the pages laid end to end.
comms::PageImages imagePages(const ini::IniFile &definition, const QByteArray &image)
{
    // Pages are keyed from 1 while PageSizes counts from 0. Sizes 100 and 50 give page 1 the bytes
    // 0 to 99 and page 2 the bytes 100 to 149. The loop stops where the size list ends, and an
    // image that is too short gives shorter or empty pages instead of an error.
    comms::PageImages pages;
    qint64 start = 0;
    for (int index = 0; index < definition.NPages && size_t(index) < definition.PageSizes.size(); ++index) {
        const qint64 size = qMax(0, definition.PageSizes[size_t(index)]);
        pages.insert(index + 1, image.mid(start, size));
        start += size;
    }
    return pages;
}

// The change is applied to the plain fixture before the definition is built from it, so a vector
// states just what differs from the defaults. The callback runs inside this call, which is why
// callers may capture loop rows by reference.
ini::IniFile defaultDefinition(const std::function<void(CommsFixture &)> &change = {})
{
    CommsFixture fixture = defaultCommsFixture();
    if (change)
        change(fixture);
    return fixtureDefinition(fixture);
}

// The command builder is static and needs no connection, so these records hold the built bytes and
// no trace.
void addChunkCommandVectors(JsonValue &vectors)
{
    // The doubled backslashes leave the escapes as text, so the builder receives a backslash, an x
    // and two hex digits rather than the byte. The first two rows differ only in byte order, and
    // the offset 0x1234 has two unlike bytes, so a swap shows in the result.
    const struct {
        const char *name;
        const char *endianness;
        const char *chunkWrite;
        const char *identifier;
        int offset;
        const char *data;
    } rows[] = {
        {"chunkcmd-basic", "little", "C%2i%2o%2c%v", "\\x00\\x01", 0x1234, "aabbcc"},
        {"chunkcmd-bigendian", "big", "C%2i%2o%2c%v", "\\x00\\x01", 0x1234, "aabbcc"},
        {"chunkcmd-pad", "little", "C%2i%2o%2c%v", "\\x05", 1, "10"},
        {"chunkcmd-mixed", "little", "W\\x80$tsCanId%2i%2o%2c%v", "ab", 1, "0102"},
        {"chunkcmd-empty-format", "little", "", "\\x00\\x01", 0, "01"},
        {"chunkcmd-percent-edge", "little", "w%o%c%v%z%", "\\x00\\x01", 5, "dead"},
    };
    for (const auto &row : rows) {
        const ini::IniFile definition = defaultDefinition([&row](CommsFixture &fixture) {
            fixture.endianness = QString::fromLatin1(row.endianness);
            fixture.pageChunkWrite = QString::fromLatin1(row.chunkWrite);
            fixture.pageIdentifier = QString::fromLatin1(row.identifier);
        });
        const std::optional<QByteArray> wrapped = TuneCommsService::buildChunkWriteCommand(
            definition, 0, row.offset, QByteArray::fromHex(row.data));
        JsonValue record = namedRecord(QString::fromLatin1(row.name));
        // A builder that returns no command is recorded as an empty JsonValue, not as an empty hex
        // text.
        record.insert(QStringLiteral("wrapped"), wrapped ? JsonValue(hexText(*wrapped)) : JsonValue());
        vectors.append(std::move(record));
    }
}

void addVersionVectors(JsonValue &vectors)
{
    const ini::IniFile definition = defaultDefinition();
    const auto versionVector = [&](const char *name, const ini::IniFile &used,
                                   std::initializer_list<QByteArray> replies) {
        // A new rig for each call keeps a protocol found in one vector from being remembered in
        // the next.
        TuneCommsRig rig;
        for (const QByteArray &reply : replies)
            rig.queue(reply);
        JsonValue record = namedRecord(QString::fromLatin1(name));
        record.insert(QStringLiteral("version"), rig.service.readVersionInfo(&rig.link, used));
        finishTraceRecord(vectors, std::move(record), rig);
    };
    // The length is given because the text holds a zero byte, where a plain C string would end:
    // eight characters, the zero, CR and LF make 11.
    versionVector("version-crc", definition, {kFramedAnswer, buildReplyFrame(0, QByteArray("fw-1.2.3\0\r\n", 11))});
    versionVector("version-noncrc", definition, {kLegacyAnswer, QByteArray("raw-fw\r\n")});
    // The empty first reply stands where the protocol answer would be, and the text after it is
    // unframed.
    versionVector("version-crc-timeout", definition, {QByteArray(), QByteArray("tmo-fw")});
    versionVector("version-hex-escape",
                  defaultDefinition([](CommsFixture &fixture) { fixture.versionInfo = QStringLiteral("\\x56\\x21"); }),
                  {kFramedAnswer, buildReplyFrame(0, "hx")});

    {
        // Both reads share one rig and no second "001" is queued. The second read has to use the
        // remembered protocol; if it asked again, it would take the "f2" frame for the protocol
        // answer.
        TuneCommsRig rig;
        rig.force();
        rig.queueFramed(0, "f1");
        const QString first = rig.service.readVersionInfo(&rig.link, definition);
        rig.queueFramed(0, "f2");
        const QString second = rig.service.readVersionInfo(&rig.link, definition);
        JsonValue record = namedRecord(QStringLiteral("forcecrc-then-cached"));
        record.insert(QStringLiteral("v1"), first);
        record.insert(QStringLiteral("v2"), second);
        finishTraceRecord(vectors, std::move(record), rig);
    }
    {
        TuneCommsRig rig;
        rig.queue(kFramedAnswer);
        rig.queueFramed(0, "f1");
        const QString first = rig.service.readVersionInfo(&rig.link, definition);
        // After the reset the service has to ask for the protocol again, so another "001" goes in
        // front of the "f3" frame. Without it that frame would be used up as the protocol answer.
        rig.service.resetProtocolCache();
        rig.queue(kFramedAnswer);
        rig.queueFramed(0, "f3");
        const QString second = rig.service.readVersionInfo(&rig.link, definition);
        JsonValue record = namedRecord(QStringLiteral("reset-protocol-cache"));
        record.insert(QStringLiteral("v1"), first);
        record.insert(QStringLiteral("v2"), second);
        finishTraceRecord(vectors, std::move(record), rig);
    }
}

void addSignatureVectors(JsonValue &vectors)
{
    // The order in a row's list decides which request gets which answer. The last row puts two
    // answers of two characters before a full one, to record what is done with short replies.
    const struct {
        const char *name;
        std::vector<QByteArray> answers;
    } reads[] = {
        {"signature-q-preferred", {"QSig-123", "SSig-456"}},
        {"signature-speeduino-s", {"speeduino 202501", "Speeduino 2025.01.6"}},
        {"signature-short-retry", {"ab", "xy", "RealSig"}},
    };
    for (const auto &read : reads) {
        TuneCommsRig rig;
        rig.queue(kFramedAnswer);
        for (const QByteArray &answer : read.answers)
            rig.queueFramed(0, answer);
        JsonValue record = namedRecord(QString::fromLatin1(read.name));
        record.insert(QStringLiteral("signature"), optionalTextJson(rig.service.readSignature(&rig.link)));
        finishTraceRecord(vectors, std::move(record), rig);
    }

    // The first row has blanks around the signature on the definition side but not in the answer,
    // so it records how the comparison treats them. The other two need a second answer, because
    // the first one does not match.
    const struct {
        const char *name;
        const char *signature;
        std::vector<QByteArray> answers;
    } checks[] = {
        {"verify-sig-q-match", " SigMatch ", {"SigMatch"}},
        {"verify-sig-s-match", "SigMatch", {"Nope1234", "SigMatch"}},
        {"verify-sig-mismatch", "SigMatch", {"Wrong111", "Wrong222"}},
    };
    for (const auto &check : checks) {
        const ini::IniFile definition = defaultDefinition(
            [&check](CommsFixture &fixture) { fixture.signature = QString::fromLatin1(check.signature); });
        TuneCommsRig rig;
        rig.queue(kFramedAnswer);
        for (const QByteArray &answer : check.answers)
            rig.queueFramed(0, answer);
        JsonValue record = namedRecord(QString::fromLatin1(check.name));
        record.insert(QStringLiteral("match"), rig.service.verifySignature(&rig.link, definition));
        finishTraceRecord(vectors, std::move(record), rig);
    }
}

void addConfigErrorVectors(JsonValue &vectors)
{
    // Besides a normal message, the rows cover a lone "0", bytes that are not plain text, and
    // nothing but white space; the record shows which of them count as an error text.
    const struct {
        const char *name;
        QByteArray answer;
    } rows[] = {
        {"configerror-text", QByteArray("Sensor fault!")},
        {"configerror-zero", QByteArray("0")},
        {"configerror-binary", QByteArray::fromHex("0102ff")},
        {"configerror-whitespace", QByteArray("  \r\n")},
    };
    const ini::IniFile definition = defaultDefinition();
    for (const auto &row : rows) {
        TuneCommsRig rig;
        rig.queue(kFramedAnswer);
        rig.queueFramed(0, row.answer);
        JsonValue record = namedRecord(QString::fromLatin1(row.name));
        record.insert(QStringLiteral("error"), optionalTextJson(rig.service.readConfigError(&rig.link, definition)));
        finishTraceRecord(vectors, std::move(record), rig);
    }
}

// A missing page and an empty one give the same record here: length 0 and the hash of no bytes.
// Vectors that must tell them apart record has_value themselves. The hash stands in for the
// content, which can be 33000 bytes long.
void insertPage(JsonValue &record, const std::optional<QByteArray> &page)
{
    const QByteArray bytes = page.value_or(QByteArray());
    record.insert(QStringLiteral("pageLength"), bytes.size());
    record.insert(QStringLiteral("pageSha256"),
                  hexText(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256)));
}

void addReadPageVectors(JsonValue &vectors)
{
    // The replies come out as 256, 256 and 88 bytes for the first row, 40, 40 and 20 for the
    // second, 256 and 44 for the third, and 32767 and 233 for the last.
    const struct {
        const char *name;
        const char *endianness;
        qint32 size;
        qint32 blockingFactor;
        int seed;
    } rows[] = {
        {"readpage-le-chunked", "little", 600, 256, 11},
        {"readpage-be-chunked", "big", 100, 40, 22},
        {"readpage-default-chunk", "little", 300, 0, 33},
        {"readpage-cap-chunk", "little", 33000, 50000, 44},
    };
    for (const auto &row : rows) {
        const ini::IniFile definition = defaultDefinition([&row](CommsFixture &fixture) {
            fixture.endianness = QString::fromLatin1(row.endianness);
            fixture.pageSizes = {row.size};
            fixture.blockingFactor = row.blockingFactor;
        });
        // This has to agree with the chunk size readPage works out from the same definition. If
        // the two differ, the queued frames no longer fit the requests. A factor of zero or less
        // gives 256, and larger ones are capped at 32767.
        const int chunk = row.blockingFactor <= 0 ? 256 : qMin(row.blockingFactor, 32767);
        TuneCommsRig rig;
        rig.force();
        rig.queuePieces(lcgPattern(row.seed, row.size), chunk);
        JsonValue record = namedRecord(QString::fromLatin1(row.name));
        insertPage(record, rig.service.readPage(&rig.link, definition, 0));
        finishTraceRecord(vectors, std::move(record), rig);
    }

    // The page of 32 bytes is smaller than the factor of 64, so one frame holds all of it and each
    // queued reply is one attempt at the whole page.
    const ini::IniFile small = defaultDefinition([](CommsFixture &fixture) {
        fixture.pageSizes = {32};
        fixture.blockingFactor = 64;
    });
    {
        const QByteArray good = buildReplyFrame(0, lcgPattern(55, 32));
        QByteArray bad = good;
        // Inverting the last byte damages the frame but keeps its length, so it arrives complete
        // and fails on its content.
        bad[bad.size() - 1] = char(~bad.back());
        TuneCommsRig rig;
        rig.force();
        rig.queue(bad);
        rig.queue(good);
        JsonValue record = namedRecord(QStringLiteral("readpage-retry-succeeds"));
        insertPage(record, rig.service.readPage(&rig.link, small, 0));
        finishTraceRecord(vectors, std::move(record), rig);
    }
    {
        QByteArray bad = buildReplyFrame(0, lcgPattern(66, 32));
        bad[bad.size() - 1] = char(~bad.back());
        TuneCommsRig rig;
        rig.force();
        // Three damaged frames and no good one, so that the retries run out; a higher retry limit
        // in the service would need more of them here.
        for (int i = 0; i < 3; ++i)
            rig.queue(bad);
        // Stays empty if readPage does not throw, so the record shows that case too. The exception
        // is caught here because it is the expected result; further up it would end the whole
        // dump.
        JsonValue error;
        try {
            rig.service.readPage(&rig.link, small, 0);
        } catch (const std::exception &caught) {
            error = JsonValue(QString::fromUtf8(caught.what()));
        }
        JsonValue record = namedRecord(QStringLiteral("readpage-fails-throws"));
        record.insert(QStringLiteral("error"), std::move(error));
        finishTraceRecord(vectors, std::move(record), rig);
    }

    // No reply is queued and no protocol forced, since a page without a size or without a read
    // command should be skipped.
    const struct {
        const char *name;
        qint32 size;
        const char *readCommand;
    } skips[] = {
        {"readpage-skip-zerosize", 0, "R%2i%2o%2c"},
        {"readpage-skip-nocmd", 100, ""},
    };
    for (const auto &skip : skips) {
        const ini::IniFile definition = defaultDefinition([&skip](CommsFixture &fixture) {
            fixture.pageSizes = {skip.size};
            fixture.pageReadCommand = QString::fromLatin1(skip.readCommand);
        });
        TuneCommsRig rig;
        JsonValue record = namedRecord(QString::fromLatin1(skip.name));
        record.insert(QStringLiteral("isNull"), !rig.service.readPage(&rig.link, definition, 0).has_value());
        finishTraceRecord(vectors, std::move(record), rig);
    }
}

void addReadTuneVectors(JsonValue &vectors, const TestData &data)
{
    {
        const ini::IniFile definition = testDefinition(data);
        TuneCommsRig rig;
        rig.force();
        const comms::PageImages pages = imagePages(definition, data.image);
        // Pages are queued one after another, each cut on its own, so a piece does not span two
        // pages. A page of 100 bytes would give 48, 48 and 4; the 48 must match the read size that
        // the definition leads to.
        for (const QByteArray &page : pages)
            rig.queuePieces(page, 48);
        const tune::Tune tune = rig.service.readTuneFromEcu(&rig.link, definition);
        JsonValue record = namedRecord(QStringLiteral("readtune-2pages"));
        record.insert(QStringLiteral("fieldCount"), tune.fields.size());
        record.insert(QStringLiteral("signature"), tune.signature);
        record.insert(QStringLiteral("nPages"), tune.nPages);
        finishTraceRecord(vectors, std::move(record), rig);
    }
    {
        ini::IniFile definition = testDefinition(data);
        // Emptying the second page is what this vector is about; the check keeps the index valid
        // for a definition with fewer pages.
        if (definition.PageSizes.size() >= 2)
            definition.PageSizes[1] = 0;
        TuneCommsRig rig;
        rig.force();
        const qint64 firstSize = definition.PageSizes.empty() ? 0 : definition.PageSizes[0];
        // Replies are queued for the first page alone, so a read of the emptied page would find
        // none of its own.
        rig.queuePieces(data.image.left(firstSize), 48);
        const tune::Tune tune = rig.service.readTuneFromEcu(&rig.link, definition);
        JsonValue record = namedRecord(QStringLiteral("readtune-skips-empty-page"));
        record.insert(QStringLiteral("fieldCount"), tune.fields.size());
        finishTraceRecord(vectors, std::move(record), rig);
    }
}

// One writePage against the row's definition and replies; "tx" only.
void addWritePageVector(JsonValue &vectors, const char *name, const ini::IniFile &definition,
                        const QList<QByteArray> &replies, const QByteArray &page, bool burn)
{
    // The outcome of writePage shows in the trace only. The page index 0 means the first entry of
    // the fixture's page sizes.
    TuneCommsRig rig;
    for (const QByteArray &reply : replies)
        rig.queue(reply);
    rig.service.writePage(&rig.link, definition, 0, page, burn);
    finishTraceRecord(vectors, namedRecord(QString::fromLatin1(name)), rig);
}

void addWriteVectors(JsonValue &vectors, const TestData &data)
{
    const QByteArray ok = buildReplyFrame(0, {});
    // 250 bytes at 100 a chunk make writes of 100, 100 and 50, hence three ok frames; the frame
    // with status 4 after them answers the burn.
    addWritePageVector(vectors, "writepage-chunked-burn", defaultDefinition([](CommsFixture &fixture) {
                           fixture.pageSizes = {250};
                           fixture.blockingFactor = 100;
                       }),
                       {kFramedAnswer, ok, ok, ok, buildReplyFrame(4, {})}, lcgPattern(77, 250), true);
    // The data has 20 bytes for a page of 10. One ok frame is enough, because what fits the page
    // goes out in a single chunk.
    addWritePageVector(vectors, "writepage-truncated", defaultDefinition([](CommsFixture &fixture) {
                           fixture.pageSizes = {10};
                           fixture.blockingFactor = 100;
                       }),
                       {kFramedAnswer, ok}, lcgPattern(88, 20), false);
    // The chunk is accepted, but the burn is answered with status 0x80; the vector records what is
    // written in that case.
    addWritePageVector(vectors, "writepage-burnack-fail-continues",
                       defaultDefinition([](CommsFixture &fixture) { fixture.pageSizes = {16}; }),
                       {kFramedAnswer, ok, buildReplyFrame(0x80, {})}, lcgPattern(99, 16), true);
    // With no chunk template there is nothing to build a write from, so no replies are queued, not
    // even the protocol answer.
    addWritePageVector(vectors, "writepage-noformat", defaultDefinition([](CommsFixture &fixture) {
                           fixture.pageSizes = {16};
                           fixture.pageChunkWrite.clear();
                       }),
                       {}, lcgPattern(12, 16), true);
    // 60 bytes at 32 a chunk split into 32 and 28. Just the protocol answer is queued, so the
    // unframed writes get no acknowledgement.
    addWritePageVector(vectors, "writepage-noncrc", defaultDefinition([](CommsFixture &fixture) {
                           fixture.pageSizes = {60};
                           fixture.blockingFactor = 32;
                       }),
                       {kLegacyAnswer}, lcgPattern(13, 60), true);

    {
        const ini::IniFile definition = testDefinition(data);
        comms::PageImages pages;
        const comms::PageImages laidOut = imagePages(definition, data.image);
        // value() gives an empty array for a page that imagePages left out, so the decoder gets an
        // entry for each page from 1 to NPages.
        for (int page = 1; page <= definition.NPages; ++page)
            pages.insert(page, laidOut.value(page));
        const tune::Tune tune = tune::TuneCodec().decodePages(pages, definition);
        TuneCommsRig rig;
        rig.force();
        // The ok frames must cover the chunks that writeTune sends; test data with more or larger
        // pages may need more than eight.
        for (int i = 0; i < 8; ++i)
            rig.queue(ok);
        rig.service.writeTune(&rig.link, definition, tune, false);
        finishTraceRecord(vectors, namedRecord(QStringLiteral("writetune-fields-noburn")), rig);
    }

    // An empty protocol or reply means that nothing is queued for it. The offset 258 is 0x0102,
    // two unlike bytes, so the byte order can be seen in the trace.
    const struct {
        const char *name;
        QByteArray protocol;
        QByteArray reply;
        bool withTemplate;
        int offset;
        const char *data;
    } chunks[] = {
        {"writechunk-ok", kFramedAnswer, ok, true, 258, "aabb"},
        {"writechunk-error-status", kFramedAnswer, buildReplyFrame(0x84, {}), true, 258, "aabb"},
        {"writechunk-noformat", QByteArray(), QByteArray(), false, 0, "01"},
        {"writechunk-noncrc", kLegacyAnswer, QByteArray(), true, 258, "aabb"},
    };
    for (const auto &chunk : chunks) {
        const ini::IniFile definition = defaultDefinition([&chunk](CommsFixture &fixture) {
            if (!chunk.withTemplate)
                fixture.pageChunkWrite.clear();
        });
        TuneCommsRig rig;
        // The check matters because an empty array in the queue would itself be handed out as an
        // answer.
        if (!chunk.protocol.isEmpty())
            rig.queue(chunk.protocol);
        if (!chunk.reply.isEmpty())
            rig.queue(chunk.reply);
        JsonValue record = namedRecord(QString::fromLatin1(chunk.name));
        record.insert(QStringLiteral("result"), rig.service.writeChunk(&rig.link, definition, 0, chunk.offset,
                                                                       QByteArray::fromHex(chunk.data)));
        finishTraceRecord(vectors, std::move(record), rig);
    }
}

// The reply is plain text and no protocol answer comes before it, so the call has to work without
// finding out the protocol first.
void addConsoleVector(JsonValue &vectors)
{
    TuneCommsRig rig;
    rig.queue(QByteArray("console says hi\n"));
    JsonValue record = namedRecord(QStringLiteral("console-delegate"));
    record.insert(QStringLiteral("text"),
                  optionalTextJson(rig.service.sendConsoleCommand(&rig.link, QStringLiteral("help"), 500)));
    finishTraceRecord(vectors, std::move(record), rig);
}

} // namespace

// Both test files are checked before a vector runs, and the output is written only once all groups
// are done. A failure on the way returns an error code and leaves the output path untouched.
int dumpTuneComms(const QStringList &args)
{
    // The test data belong to the source tree; its place is fixed when the
    // program is built.
    const QString sourceRoot = QStringLiteral(VL_SOURCE_DIR);
    TestData data;
    data.definitionPath = sourceRoot + QStringLiteral("/tests/data/tunefields.ini");
    if (!QFileInfo(data.definitionPath).isFile())
        return reportError(QStringLiteral("V2 repo root with tests/data/tunefields.ini not found"));
    const QString imagePath = sourceRoot + QStringLiteral("/tests/data/tuneimg-synthetic.bin");
    const FileReadResult image = readFileLimited(imagePath, kImageLimit);
    if (!image.ok)
        return reportError(QStringLiteral("cannot read ") + imagePath);
    data.image = image.bytes;

    JsonValue vectors = JsonValue::makeArray();
    try {
        // The groups share nothing but the array they append to, so their order here is the order
        // of the records in the output.
        addChunkCommandVectors(vectors);
        addVersionVectors(vectors);
        addSignatureVectors(vectors);
        addConfigErrorVectors(vectors);
        addReadPageVectors(vectors);
        addReadTuneVectors(vectors, data);
        addWriteVectors(vectors, data);
        addConsoleVector(vectors);
    } catch (const std::exception &error) {
        return reportError(QString::fromUtf8(error.what()));
    }

    JsonValue document = JsonValue::makeObject();
    document.insert(QStringLiteral("vectors"), std::move(vectors));
    return writeJsonFile(document, args.at(0));
}

} // namespace vl::cli
