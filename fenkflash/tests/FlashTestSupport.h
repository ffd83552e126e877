#pragma once

// Helpers of the flashing library's tests: a trace captured into a temporary
// file whose every line is checked against the record grammar, the in-memory
// bootloader with strict flash rules, and small image builders.

#include "TestSupport.h"
#include "fenkflash/DfuSession.h"
#include "fenkflash/Errors.h"
#include "fenkflash/Failure.h"
#include "fenkflash/Trace.h"
#include "fenkflash/TsLink.h"
#include <deque>
#include "fenkflash/Util.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <cstdint>
#include <set>
#include <vector>

namespace flashtest {

inline const char *f4Layout = "@Internal Flash /0x08000000/04*016Kg,01*064Kg,07*128Kg";

// Lines of every trace closed so far that break the record grammar.
inline QStringList &malformedTraceLines()
{
    static QStringList lines;
    return lines;
}

inline QStringList takeMalformedTraceLines()
{
    return std::exchange(malformedTraceLines(), {});
}

inline bool isTraceRecord(const QString &line)
{
    static const QRegularExpression record(QStringLiteral(
        "^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z \\+\\d{9,}ms FENKFLASH_(EVENT|FAILURE|SUMMARY) seq=[1-9]\\d* "
        "level=(DEBUG|INFO|WARN|ERROR) category=[A-Za-z0-9_-]{1,40} event=[A-Za-z0-9_-]{1,64}"
        "( [A-Za-z0-9_-]{1,48}=\"([\\x20\\x21\\x23-\\x5B\\x5D-\\x7E]|\\\\[\"\\\\nrt]|\\\\x[0-9A-F]{2})*\")*$"));
    return record.match(line).hasMatch();
}

inline QStringList checkTraceGrammar(const QStringList &lines)
{
    QStringList bad;
    if (lines.isEmpty() || lines.front() != "# FENKFLASH_TRACE_V1 -- attach this complete file to the agent")
        bad << QStringLiteral("missing header");
    for (qsizetype i = 1; i < lines.size(); ++i)
        if (!isTraceRecord(lines[i]))
            bad << lines[i];
    return bad;
}

inline QStringList readTraceLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray data = file.readAll();
    QStringList lines = QString::fromLatin1(data).split('\n');
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    return lines;
}

// A trace open for the lifetime of the object; its lines are checked against
// the record grammar when it closes (see malformedTraceLines()).
class TraceCapture {
public:
    TraceCapture()
    {
        m_path = m_dir.filePath(QStringLiteral("trace.log"));
        fenkflash::startTrace({}, m_path.toStdString());
    }
    ~TraceCapture()
    {
        fenkflash::closeTrace();
        malformedTraceLines() << checkTraceGrammar(readTraceLines(m_path));
    }
    TraceCapture(const TraceCapture &) = delete;
    TraceCapture &operator=(const TraceCapture &) = delete;

    QString path() const { return m_path; }
    QStringList lines() const { return readTraceLines(m_path); }
    // Records of one category and event.
    QStringList events(const QString &category, const QString &event) const
    {
        const QString needle = QStringLiteral(" category=%1 event=%2").arg(category, event);
        QStringList found;
        for (const QString &line : lines())
            if (line.contains(needle + ' ') || line.endsWith(needle))
                found << line;
        return found;
    }
    // "category/event" of every record after the start records, in order.
    QStringList eventNames() const
    {
        static const QRegularExpression names(QStringLiteral(" category=(\\S+) event=(\\S+)"));
        QStringList found;
        for (const QString &line : lines().mid(3)) {
            const auto match = names.match(line);
            if (match.hasMatch())
                found << match.captured(1) + '/' + match.captured(2);
        }
        return found;
    }

private:
    QTemporaryDir m_dir;
    QString m_path;
};

// The quoted value of a key in a record, or a null string.
inline QString traceField(const QString &line, const QString &key)
{
    const QString needle = ' ' + key + "=\"";
    const qsizetype at = line.indexOf(needle);
    if (at < 0)
        return {};
    QString value;
    for (qsizetype i = at + needle.size(); i < line.size(); ++i) {
        if (line[i] == '\\' && i + 1 < line.size()) {
            value += line[i];
            value += line[++i];
            continue;
        }
        if (line[i] == '"')
            return value;
        value += line[i];
    }
    return value;
}

// Answers each request with the next scripted reply; an empty reply is a timeout.
class ScriptedLink : public fenkflash::TsExchange {
public:
    std::deque<std::vector<std::uint8_t>> replies;
    std::vector<std::vector<std::uint8_t>> sent;
    int receives = 0;

    void sendFrame(const std::vector<std::uint8_t> &frame) override { sent.push_back(frame); }
    std::vector<std::uint8_t> receiveFrame() override
    {
        ++receives;
        if (replies.empty() || replies.front().empty()) {
            if (!replies.empty())
                replies.pop_front();
            throw fenkflash::FramingError("timed out waiting for a TS response");
        }
        std::vector<std::uint8_t> reply = replies.front();
        replies.pop_front();
        return reply;
    }
    void close() override {}

    void answer(std::uint8_t status, const std::vector<std::uint8_t> &data = {})
    {
        std::vector<std::uint8_t> payload(data.size() + 1, status);
        std::copy(data.begin(), data.end(), payload.begin() + 1);
        replies.push_back(fenkflash::buildTsFrame(payload));
    }
    std::vector<std::uint8_t> body(std::size_t i) const { return std::vector<std::uint8_t>(sent[i].begin() + 2, sent[i].end() - 4); }
};

// The in-memory bootloader with the rules of real flash: a byte may be written
// once after an erase, and only while it still reads 0xFF.
class StrictFakeDfuSession : public fenkflash::FakeDfuSession {
public:
    using FakeDfuSession::FakeDfuSession;

    void eraseSector(std::uint32_t address) override
    {
        FakeDfuSession::eraseSector(address);
        const auto sector = flashLayout.findSector(address);
        const std::size_t from = sector->address - flashBase;
        const std::size_t count = std::min<std::size_t>(sector->size, memory.size() - from);
        for (std::size_t i = from; i < from + count; ++i)
            m_written.erase(i);
    }
    void write(std::uint32_t address, const std::uint8_t *data, std::size_t length) override
    {
        const std::size_t offset = offsetOf(address);
        for (std::size_t i = 0; i < length && offset + i < memory.size(); ++i) {
            if (m_written.count(offset + i))
                throw fenkflash::ProtocolError(fenkflash::formatString("strict flash: 0x%08X written twice",
                                                                       address + static_cast<std::uint32_t>(i)));
            if (memory[offset + i] != 0xFF)
                throw fenkflash::ProtocolError(fenkflash::formatString("strict flash: 0x%08X is not erased",
                                                                       address + static_cast<std::uint32_t>(i)));
        }
        FakeDfuSession::write(address, data, length);
        for (std::size_t i = 0; i < length; ++i)
            m_written.insert(offset + i);
    }

private:
    std::set<std::size_t> m_written;
};

// An application image: a plausible vector table followed by a counting pattern.
inline std::vector<std::uint8_t> applicationBytes(std::size_t size)
{
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
    const std::uint8_t vectors[8] = {0x00, 0x00, 0x02, 0x20, 0xC1, 0x01, 0x00, 0x08};
    std::copy(vectors, vectors + std::min<std::size_t>(8, size), bytes.begin());
    return bytes;
}

// An image from "address+size" pairs (hex address, decimal or 0x size)
// separated by blanks, as a HEX file would give it ("08000000+4096
// 08090000+1024"); every span holds application bytes, or one byte value
// after a colon ("+0x300:ff"). A later span overwrites an earlier one.
inline fenkflash::Image spansImage(const QString &spec, const std::string &path = "fw.hex")
{
    fenkflash::Image image;
    image.path = path;
    for (const QString &part : spec.split(' ', Qt::SkipEmptyParts)) {
        const QStringList pair = part.split('+');
        const QStringList sizeAndFill = pair[1].split(':');
        const std::size_t size = sizeAndFill[0].toULongLong(nullptr, 0);
        std::vector<std::uint8_t> bytes = sizeAndFill.size() > 1
                                              ? std::vector<std::uint8_t>(size, std::uint8_t(sizeAndFill[1].toUInt(nullptr, 16)))
                                              : applicationBytes(size);
        image.spans.push_back({pair[0].toUInt(nullptr, 16), std::move(bytes)});
    }
    image.normalize();
    return image;
}

// One Intel HEX record line with its checksum.
inline std::string hexRecord(std::uint8_t type, std::uint16_t offset, const std::vector<std::uint8_t> &data)
{
    std::vector<std::uint8_t> bytes{static_cast<std::uint8_t>(data.size()), static_cast<std::uint8_t>(offset >> 8),
                                    static_cast<std::uint8_t>(offset), type};
    bytes.insert(bytes.end(), data.begin(), data.end());
    std::uint8_t sum = 0;
    for (std::uint8_t b : bytes)
        sum = static_cast<std::uint8_t>(sum + b);
    bytes.push_back(static_cast<std::uint8_t>(-sum));
    std::string line = ":";
    for (std::uint8_t b : bytes)
        line += fenkflash::formatString("%02X", b);
    return line;
}

inline std::string elaRecord(std::uint16_t upper)
{
    return hexRecord(4, 0, {static_cast<std::uint8_t>(upper >> 8), static_cast<std::uint8_t>(upper)});
}

// The image as Intel HEX text: 16-byte data records, a linear address record
// wherever the upper half of the address changes, the end-of-file record.
inline std::string hexText(const fenkflash::Image &image)
{
    std::string text;
    long upper = -1;
    for (const fenkflash::ImageSpan &span : image.spans)
        for (std::size_t at = 0; at < span.data.size();) {
            const std::uint32_t address = span.address + static_cast<std::uint32_t>(at);
            if (long(address >> 16) != upper) {
                upper = long(address >> 16);
                text += elaRecord(static_cast<std::uint16_t>(upper)) + "\n";
            }
            const std::size_t n = std::min<std::size_t>({16, span.data.size() - at, 0x10000 - (address & 0xFFFF)});
            text += hexRecord(0, static_cast<std::uint16_t>(address), {span.data.begin() + std::ptrdiff_t(at),
                                                                       span.data.begin() + std::ptrdiff_t(at + n)}) + "\n";
            at += n;
        }
    return text + ":00000001FF\n";
}

} // namespace flashtest

// The current row's value of a column, as an expression.
#define FETCHED(Type, name) (*static_cast<Type *>(QTest::qData(#name, ::qMetaTypeId<std::remove_cv_t<Type>>())))
