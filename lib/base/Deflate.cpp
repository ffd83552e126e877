#include "base/Deflate.h"

#include <QString>

#include <array>
#include <cstring>
#include <memory>

namespace vl {
namespace {

constexpr int kMaxBits = 15;
constexpr int kFastBits = 9;
constexpr int kLiteralLengthCodes = 288;
constexpr int kDistanceCodes = 30;
constexpr qsizetype kHistory = 32768;
constexpr qsizetype kFlushSize = 256 * 1024;
constexpr qsizetype kWindowSize = kHistory + kFlushSize;
constexpr int kMaxMatch = 258;

constexpr std::array<quint16, 29> kLengthBase = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                                 31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<quint8, 29> kLengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<quint16, 30> kDistanceBase = {1,    2,    3,    4,    5,    7,     9,     13,    17,  25,
                                                   33,   49,   65,   97,   129,  193,   257,   385,   513, 769,
                                                   1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<quint8, 30> kDistanceExtra = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                                   6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
constexpr std::array<quint8, 19> kCodeLengthOrder = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

[[noreturn]] void damaged()
{
    throw InflateError("Deflate: damaged or incomplete data");
}

// A canonical Huffman code: the number of codes of each length, the symbols
// ordered by code, and a table indexed by the next kFastBits input bits for
// the codes that short (entry: symbol | length << 12, 0 for none).
struct Huffman {
    std::array<quint16, kMaxBits + 1> count{};
    std::array<quint16, kLiteralLengthCodes> symbol{};
    std::array<quint16, 1 << kFastBits> fast{};
};

// Builds the code from the code lengths. Returns 0 for a complete code, a
// positive number for an incomplete one and a negative one for an
// over-subscribed one.
int buildHuffman(Huffman &h, const quint8 *lengths, int n)
{
    h.count.fill(0);
    h.fast.fill(0);
    for (int s = 0; s < n; ++s)
        ++h.count[lengths[s]];
    if (h.count[0] == n)
        return 0;
    int left = 1;
    for (int len = 1; len <= kMaxBits; ++len) {
        left <<= 1;
        left -= h.count[len];
        if (left < 0)
            return left;
    }
    std::array<quint16, kMaxBits + 1> offsets{};
    for (int len = 1; len < kMaxBits; ++len)
        offsets[len + 1] = quint16(offsets[len] + h.count[len]);
    for (int s = 0; s < n; ++s) {
        if (lengths[s] != 0)
            h.symbol[offsets[lengths[s]]++] = quint16(s);
    }
    // Codes are sent from their first bit, the input is read from the low
    // bit: the table index is the code reversed.
    int code = 0;
    int index = 0;
    for (int len = 1; len <= kFastBits; ++len) {
        for (int k = 0; k < h.count[len]; ++k, ++code, ++index) {
            int reversed = 0;
            for (int b = 0; b < len; ++b)
                reversed |= ((code >> b) & 1) << (len - 1 - b);
            for (int i = reversed; i < (1 << kFastBits); i += 1 << len)
                h.fast[i] = quint16(h.symbol[index] | (len << 12));
        }
        code <<= 1;
    }
    return left;
}

class Inflater
{
public:
    Inflater(const InflateSource &source, const InflateSink &sink, qint64 limit)
        : m_source(source), m_sink(sink), m_limit(limit), m_window(new char[kWindowSize])
    {
    }

    InflateResult run()
    {
        bool last = false;
        while (!last) {
            last = bits(1) == 1;
            switch (bits(2)) {
            case 0: stored(); break;
            case 1: fixed(); break;
            case 2: dynamic(); break;
            default: damaged();
            }
        }
        flush();
        return {m_total, m_inputBefore + m_inPos - m_bitCount / 8};
    }

private:
    bool pull()
    {
        m_inputBefore += m_inEnd;
        const QByteArrayView piece = m_source();
        m_in = reinterpret_cast<const uchar *>(piece.data());
        m_inPos = 0;
        m_inEnd = piece.size();
        return m_inEnd > 0;
    }

    void refill()
    {
        while (m_bitCount <= 56) {
            if (m_inPos == m_inEnd && !pull())
                return;
            m_bitBuffer |= quint64(m_in[m_inPos++]) << m_bitCount;
            m_bitCount += 8;
        }
    }

    int bits(int need)
    {
        if (m_bitCount < need) {
            refill();
            if (m_bitCount < need)
                damaged();
        }
        const int value = int(m_bitBuffer & ((quint64(1) << need) - 1));
        m_bitBuffer >>= need;
        m_bitCount -= need;
        return value;
    }

    int decode(const Huffman &h)
    {
        if (m_bitCount < kMaxBits)
            refill();
        if (m_bitCount >= kFastBits) {
            const quint16 entry = h.fast[m_bitBuffer & ((1U << kFastBits) - 1)];
            if (entry != 0) {
                const int len = entry >> 12;
                m_bitBuffer >>= len;
                m_bitCount -= len;
                return entry & 0x0FFF;
            }
        }
        // Long codes, codes outside an incomplete table and the last bits of
        // the input: one bit at a time.
        int code = 0;
        int first = 0;
        int index = 0;
        for (int len = 1; len <= kMaxBits; ++len) {
            code |= bits(1);
            const int count = h.count[len];
            if (code - count < first)
                return h.symbol[index + (code - first)];
            index += count;
            first += count;
            first <<= 1;
            code <<= 1;
        }
        damaged();
    }

    void capExceeded() const
    {
        throw InflateError(QStringLiteral("Deflate: output larger than %1 bytes").arg(m_limit).toStdString());
    }

    // Hands the output on and keeps the history that matches may refer to.
    void slide()
    {
        flush();
        const qsizetype keep = std::min<qsizetype>(m_outPos, kHistory);
        std::memmove(m_window.get(), m_window.get() + m_outPos - keep, size_t(keep));
        m_outPos = keep;
        m_flushed = keep;
    }

    void flush()
    {
        if (m_outPos > m_flushed)
            m_sink(QByteArrayView(m_window.get() + m_flushed, m_outPos - m_flushed));
        m_flushed = m_outPos;
    }

    void stored()
    {
        m_bitBuffer >>= m_bitCount % 8; // the block starts at the next byte
        m_bitCount -= m_bitCount % 8;
        const int length = bits(16);
        const int complement = bits(16);
        if (length != (~complement & 0xFFFF))
            damaged();
        if (m_total + length > m_limit)
            capExceeded();
        int left = length;
        while (left > 0 && m_bitCount >= 8) { // whole bytes still in the bit buffer
            putByte(char(bits(8)));
            --left;
        }
        while (left > 0) {
            if (m_inPos == m_inEnd && !pull())
                damaged();
            if (m_outPos == kWindowSize)
                slide();
            const qsizetype n = std::min({qsizetype(left), m_inEnd - m_inPos, kWindowSize - m_outPos});
            std::memcpy(m_window.get() + m_outPos, m_in + m_inPos, size_t(n));
            m_inPos += n;
            m_outPos += n;
            m_total += n;
            left -= int(n);
        }
    }

    void putByte(char byte)
    {
        if (m_outPos == kWindowSize)
            slide();
        m_window[size_t(m_outPos++)] = byte;
        ++m_total;
    }

    void codes(const Huffman &lengthCode, const Huffman &distanceCode)
    {
        for (;;) {
            const int symbol = decode(lengthCode);
            if (symbol < 256) {
                if (m_total >= m_limit)
                    capExceeded();
                putByte(char(symbol));
                continue;
            }
            if (symbol == 256)
                return;
            const int lengthIndex = symbol - 257;
            if (lengthIndex >= int(kLengthBase.size()))
                damaged();
            const int length = kLengthBase[lengthIndex] + bits(kLengthExtra[lengthIndex]);
            const int distanceIndex = decode(distanceCode);
            if (distanceIndex >= kDistanceCodes)
                damaged();
            const int distance = kDistanceBase[distanceIndex] + bits(kDistanceExtra[distanceIndex]);
            if (distance > m_total)
                damaged();
            if (m_total + length > m_limit)
                capExceeded();
            if (m_outPos + kMaxMatch > kWindowSize)
                slide();
            char *to = m_window.get() + m_outPos;
            const char *from = to - distance;
            if (distance >= length) {
                std::memcpy(to, from, size_t(length));
            } else {
                for (int i = 0; i < length; ++i)
                    to[i] = from[i];
            }
            m_outPos += length;
            m_total += length;
        }
    }

    void fixed()
    {
        static const std::pair<Huffman, Huffman> tables = [] {
            std::array<quint8, kLiteralLengthCodes> lengths{};
            int s = 0;
            for (; s < 144; ++s)
                lengths[s] = 8;
            for (; s < 256; ++s)
                lengths[s] = 9;
            for (; s < 280; ++s)
                lengths[s] = 7;
            for (; s < kLiteralLengthCodes; ++s)
                lengths[s] = 8;
            std::pair<Huffman, Huffman> built;
            buildHuffman(built.first, lengths.data(), kLiteralLengthCodes);
            lengths.fill(5);
            buildHuffman(built.second, lengths.data(), kDistanceCodes);
            return built;
        }();
        codes(tables.first, tables.second);
    }

    void dynamic()
    {
        const int literalCount = bits(5) + 257;
        const int distanceCount = bits(5) + 1;
        const int codeLengthCount = bits(4) + 4;
        if (literalCount > 286 || distanceCount > kDistanceCodes)
            damaged();
        std::array<quint8, 19> codeLengthLengths{};
        for (int i = 0; i < codeLengthCount; ++i)
            codeLengthLengths[kCodeLengthOrder[i]] = quint8(bits(3));
        if (buildHuffman(m_lengthCode, codeLengthLengths.data(), 19) != 0)
            damaged();

        std::array<quint8, 286 + kDistanceCodes> lengths{};
        int index = 0;
        while (index < literalCount + distanceCount) {
            const int symbol = decode(m_lengthCode);
            if (symbol < 16) {
                lengths[index++] = quint8(symbol);
                continue;
            }
            quint8 repeated = 0;
            int times = 0;
            if (symbol == 16) {
                if (index == 0)
                    damaged();
                repeated = lengths[index - 1];
                times = 3 + bits(2);
            } else if (symbol == 17) {
                times = 3 + bits(3);
            } else {
                times = 11 + bits(7);
            }
            if (index + times > literalCount + distanceCount)
                damaged();
            while (times--)
                lengths[index++] = repeated;
        }
        if (lengths[256] == 0)
            damaged(); // no end-of-block code
        // An incomplete code is allowed only as a single code of length 1.
        int status = buildHuffman(m_lengthCode, lengths.data(), literalCount);
        if (status < 0 || (status > 0 && literalCount - m_lengthCode.count[0] != 1))
            damaged();
        status = buildHuffman(m_distanceCode, lengths.data() + literalCount, distanceCount);
        if (status < 0 || (status > 0 && distanceCount - m_distanceCode.count[0] != 1))
            damaged();
        codes(m_lengthCode, m_distanceCode);
    }

    const InflateSource &m_source;
    const InflateSink &m_sink;
    const qint64 m_limit;
    const uchar *m_in = nullptr;
    qsizetype m_inPos = 0;
    qsizetype m_inEnd = 0;
    qint64 m_inputBefore = 0;
    quint64 m_bitBuffer = 0;
    int m_bitCount = 0;
    // Left uninitialised: a match never reaches back past the output written so far.
    std::unique_ptr<char[]> m_window;
    qsizetype m_outPos = 0;
    qsizetype m_flushed = 0;
    qint64 m_total = 0;
    Huffman m_lengthCode;
    Huffman m_distanceCode;
};

quint32 adler32(QByteArrayView data)
{
    quint32 a = 1;
    quint32 b = 0;
    for (const char c : data) {
        a = (a + uchar(c)) % 65521;
        b = (b + a) % 65521;
    }
    return (b << 16) | a;
}

} // namespace

InflateResult inflateRaw(const InflateSource &source, const InflateSink &sink, qint64 limit)
{
    return Inflater(source, sink, limit).run();
}

std::optional<QByteArray> inflateRaw(QByteArrayView data, qsizetype limit)
{
    bool given = false;
    const InflateSource source = [&] {
        if (given)
            return QByteArrayView();
        given = true;
        return data;
    };
    QByteArray out;
    const InflateSink sink = [&](QByteArrayView piece) { out.append(piece); };
    try {
        inflateRaw(source, sink, limit);
    } catch (const InflateError &) {
        return std::nullopt;
    }
    return out;
}

QByteArray zlibCompress(const QByteArray &data)
{
    // qCompress puts the data length in four bytes in front of the stream.
    return qCompress(data, 9).mid(4);
}

std::optional<QByteArray> zlibInflate(QByteArrayView stream, qsizetype limit)
{
    const auto *bytes = reinterpret_cast<const uchar *>(stream.data());
    if (stream.size() < 6)
        return std::nullopt;
    const int method = bytes[0] & 0x0F;
    const int window = bytes[0] >> 4;
    const bool dictionary = (bytes[1] & 0x20) != 0;
    if (method != 8 || window > 7 || dictionary || ((bytes[0] << 8) | bytes[1]) % 31 != 0)
        return std::nullopt;
    bool given = false;
    const InflateSource source = [&] {
        if (given)
            return QByteArrayView();
        given = true;
        return stream.sliced(2);
    };
    QByteArray data;
    const InflateSink sink = [&](QByteArrayView piece) { data.append(piece); };
    try {
        const InflateResult result = inflateRaw(source, sink, limit);
        const qsizetype trailer = 2 + qsizetype(result.inputUsed);
        if (trailer + 4 > stream.size())
            return std::nullopt;
        const quint32 expected = (quint32(bytes[trailer]) << 24) | (quint32(bytes[trailer + 1]) << 16)
                                 | (quint32(bytes[trailer + 2]) << 8) | quint32(bytes[trailer + 3]);
        if (adler32(data) != expected)
            return std::nullopt;
        return data;
    } catch (const InflateError &) {
        return std::nullopt;
    }
}

} // namespace vl
