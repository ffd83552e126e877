/*
 * Packs data with qCompress and unpacks it with a bit-by-bit deflate decoder that stops at an
 * output limit. zlibInflate checks the two header bytes, lets an Inflater run through the blocks,
 * then compares the Adler-32 checksum that follows them. Within the Inflater, bits() feeds every
 * compressed field, decode() turns bits into symbols and codes() turns symbols into output, while
 * fixed() and dynamic() differ only in where their Huffman tables come from. Damage found on the
 * way is thrown as DecodeError and becomes an empty optional in zlibInflate.
 */
#include "dash/ZlibStream.h"

#include <array>

namespace vl::dash {
namespace {

constexpr int kMaxBits = 15;
// Symbols 286 and 287 have no meaning, but they take part in the fixed code and so need room in
// the table.
constexpr int kLiteralLengthCodes = 288;
constexpr int kDistanceCodes = 30;

// A match length is a base plus the value of some extra bits, both looked up by symbol - 257.
// Symbol 266 gives index 9, base 13 and one extra bit, so a length of 13 or 14.
constexpr std::array<quint16, 29> kLengthBase = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                                 31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<quint8, 29> kLengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
// Distances work the same way: index 4 has base 5 and one extra bit, so it stands for 5 or 6. The
// last index reaches 24577 + 8191 = 32768.
constexpr std::array<quint16, 30> kDistanceBase = {1,    2,    3,    4,    5,    7,     9,     13,    17,  25,
                                                   33,   49,   65,   97,   129,  193,   257,   385,   513, 769,
                                                   1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<quint8, 30> kDistanceExtra = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                                   6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// The lengths of the code length code arrive in this order. Those beyond the number sent stay 0,
// meaning unused.
constexpr std::array<quint8, 19> kCodeLengthOrder = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

struct DecodeError {};

// A canonical Huffman code: the number of codes of each length and the
// symbols ordered by code.
struct Huffman {
    std::array<quint16, kMaxBits + 1> count{};
    std::array<quint16, kLiteralLengthCodes> symbol{};
};

// Builds the code from the code lengths. Returns 0 for a complete code, a
// positive number for an incomplete one and a negative one for an
// over-subscribed one.
int buildHuffman(Huffman &h, const quint8 *lengths, int n)
{
    h.count.fill(0);
    for (int s = 0; s < n; ++s)
        ++h.count[lengths[s]];
    // With no symbol in use the code counts as complete. decode() finds no match in such a table
    // and throws, so it does harm only if the data uses it.
    if (h.count[0] == n)
        return 0;
    // Counts the codes still free at each length. Lengths 1, 2, 2 leave 1 and then 0, a complete
    // code; three codes of length 1 give 2 - 3 = -1, one too many.
    int left = 1;
    for (int len = 1; len <= kMaxBits; ++len) {
        left <<= 1;
        left -= h.count[len];
        if (left < 0)
            return left;
    }
    // Each offset is where the symbols of one length start. Lengths {2, 1, 2} give offsets 0 for
    // length 1 and 1 for length 2, so the symbols are stored as 1, 0, 2.
    std::array<quint16, kMaxBits + 1> offsets{};
    for (int len = 1; len < kMaxBits; ++len)
        offsets[len + 1] = quint16(offsets[len] + h.count[len]);
    for (int s = 0; s < n; ++s) {
        if (lengths[s] != 0)
            h.symbol[offsets[lengths[s]]++] = quint16(s);
    }
    return left;
}

// Reads the caller's bytes in place without owning them, so they must outlive it. Position, bit
// buffer and output carry on from block to block, so one object decodes one stream.
class Inflater
{
public:
    Inflater(const uchar *data, qsizetype size, qsizetype limit) : m_in(data), m_size(size), m_limit(limit) {}

    QByteArray run()
    {
        bool last = false;
        while (!last) {
            last = bits(1) == 1;
            switch (bits(2)) {
            case 0: stored(); break;
            case 1: fixed(); break;
            case 2: dynamic(); break;
            default: throw DecodeError{};
            }
        }
        return m_out;
    }

    // Position of the first byte after the deflate data.
    qsizetype bytePosition() const { return m_position; }

private:
    // Takes the next bits with the lowest first; a need of 0 gives 0. A byte is loaded only when
    // the buffer runs short, so at most 7 bits remain afterwards and m_position never runs ahead
    // of the data in use. From the byte 0xB5, bits(1) gives 1, bits(2) then gives 2, and 5 bits
    // stay buffered.
    int bits(int need)
    {
        quint32 value = m_bitBuffer;
        while (m_bitCount < need) {
            if (m_position >= m_size)
                throw DecodeError{};
            value |= quint32(m_in[m_position++]) << m_bitCount;
            m_bitCount += 8;
        }
        m_bitBuffer = value >> need;
        m_bitCount -= need;
        return int(value & ((1U << need) - 1));
    }

    void put(char byte)
    {
        // Tested before appending, so output of exactly the limit is still accepted.
        if (m_out.size() >= m_limit)
            throw DecodeError{};
        m_out.append(byte);
    }

    void stored()
    {
        m_bitBuffer = 0; // the block starts at the next byte
        m_bitCount = 0;
        if (m_position + 4 > m_size)
            throw DecodeError{};
        const int length = m_in[m_position] | (m_in[m_position + 1] << 8);
        const int complement = m_in[m_position + 2] | (m_in[m_position + 3] << 8);
        m_position += 4;
        // The length is followed by its complement: 5 is stored as 05 00 FA FF. A length of 0 is
        // valid and adds nothing.
        if (length != (~complement & 0xFFFF) || m_position + length > m_size)
            throw DecodeError{};
        if (m_out.size() + length > m_limit)
            throw DecodeError{};
        m_out.append(reinterpret_cast<const char *>(m_in + m_position), length);
        m_position += length;
    }

    // Huffman codes arrive highest bit first, so they are built up one bit at a time. At each
    // length, first is the lowest code and index the place of its symbol. With code lengths {2, 1,
    // 2}, the bits 1, 1 fail at length 1, then give code 3 with first 2 and index 1, which is
    // symbol[2], the symbol 2.
    int decode(const Huffman &h)
    {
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
        throw DecodeError{};
    }

    void codes(const Huffman &lengthCode, const Huffman &distanceCode)
    {
        for (;;) {
            const int symbol = decode(lengthCode);
            if (symbol < 256) {
                put(char(symbol));
                continue;
            }
            if (symbol == 256)
                return;
            const int lengthIndex = symbol - 257;
            if (lengthIndex >= int(kLengthBase.size()))
                throw DecodeError{};
            const int length = kLengthBase[lengthIndex] + bits(kLengthExtra[lengthIndex]);
            const int distanceIndex = decode(distanceCode);
            if (distanceIndex >= kDistanceCodes)
                throw DecodeError{};
            const int distance = kDistanceBase[distanceIndex] + bits(kDistanceExtra[distanceIndex]);
            if (distance > m_out.size())
                throw DecodeError{};
            // Copies byte by byte because a match may overlap its own output: distance 1 and
            // length 5 after "a" add five more of it.
            for (int i = 0; i < length; ++i)
                put(m_out.at(m_out.size() - distance));
        }
    }

    void fixed()
    {
        // Built on first use and shared by all later streams; both tables are only read
        // afterwards.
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
            // Thirty codes of 5 bits leave two bit patterns unassigned, and decode() throws when
            // it meets one of them.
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
        // The fields could hold up to 288 and 32. This check keeps the sum within the lengths
        // array below.
        if (literalCount > 286 || distanceCount > kDistanceCodes)
            throw DecodeError{};
        std::array<quint8, 19> codeLengthLengths{};
        for (int i = 0; i < codeLengthCount; ++i)
            codeLengthLengths[kCodeLengthOrder[i]] = quint8(bits(3));
        Huffman codeLengthCode;
        if (buildHuffman(codeLengthCode, codeLengthLengths.data(), 19) != 0)
            throw DecodeError{};

        // Both sets of lengths form one sequence, so a repeat may begin among the literals and run
        // on into the distances.
        std::array<quint8, 286 + kDistanceCodes> lengths{};
        int index = 0;
        while (index < literalCount + distanceCount) {
            int symbol = decode(codeLengthCode);
            if (symbol < 16) {
                lengths[index++] = quint8(symbol);
                continue;
            }
            quint8 repeated = 0;
            int times = 0;
            // Symbol 16 repeats the previous length 3 to 6 times, 17 writes 3 to 10 zeros and 18
            // writes 11 to 138 zeros.
            if (symbol == 16) {
                if (index == 0)
                    throw DecodeError{};
                repeated = lengths[index - 1];
                times = 3 + bits(2);
            } else if (symbol == 17) {
                times = 3 + bits(3);
            } else {
                times = 11 + bits(7);
            }
            if (index + times > literalCount + distanceCount)
                throw DecodeError{};
            while (times--)
                lengths[index++] = repeated;
        }
        if (lengths[256] == 0)
            throw DecodeError{}; // no end-of-block code
        Huffman lengthCode;
        Huffman distanceCode;
        // An incomplete code is allowed only as a single code of length 1.
        int status = buildHuffman(lengthCode, lengths.data(), literalCount);
        if (status < 0 || (status > 0 && literalCount - lengthCode.count[0] != 1))
            throw DecodeError{};
        status = buildHuffman(distanceCode, lengths.data() + literalCount, distanceCount);
        if (status < 0 || (status > 0 && distanceCount - distanceCode.count[0] != 1))
            throw DecodeError{};
        codes(lengthCode, distanceCode);
    }

    const uchar *m_in;
    qsizetype m_size;
    qsizetype m_limit;
    qsizetype m_position = 0;
    // Bits loaded but not yet used, the next one lowest; m_bitCount tells how many are valid.
    quint32 m_bitBuffer = 0;
    int m_bitCount = 0;
    QByteArray m_out;
};

// The remainder keeps both sums within 16 bits so that they can be packed together. The single
// byte "a" (97) makes both sums 98, giving 0x00620062.
quint32 adler32(const QByteArray &data)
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

QByteArray zlibCompress(const QByteArray &data)
{
    // qCompress puts the data length in four bytes in front of the stream.
    return qCompress(data, 9).mid(4);
}

std::optional<QByteArray> zlibInflate(const QByteArray &stream, qsizetype limit)
{
    const auto *bytes = reinterpret_cast<const uchar *>(stream.constData());
    // Two header bytes and four checksum bytes are the least a stream can have, and the reads of
    // the header below rely on it.
    if (stream.size() < 6)
        return std::nullopt;
    const int method = bytes[0] & 0x0F;
    const int window = bytes[0] >> 4;
    const bool dictionary = (bytes[1] & 0x20) != 0;
    // The two bytes read as one big-endian number must divide by 31: 0x78 0xDA is 30938 = 31 *
    // 998.
    if (method != 8 || window > 7 || dictionary || ((bytes[0] << 8) | bytes[1]) % 31 != 0)
        return std::nullopt;
    try {
        Inflater inflater(bytes + 2, stream.size() - 2, limit);
        QByteArray data = inflater.run();
        const qsizetype trailer = 2 + inflater.bytePosition();
        // The decoder started after the two header bytes, so they are added back to its position.
        // Bytes beyond the checksum are ignored.
        if (trailer + 4 > stream.size())
            return std::nullopt;
        // The checksum is stored highest byte first, unlike the lengths inside the deflate data.
        const quint32 expected = (quint32(bytes[trailer]) << 24) | (quint32(bytes[trailer + 1]) << 16)
                                 | (quint32(bytes[trailer + 2]) << 8) | quint32(bytes[trailer + 3]);
        if (adler32(data) != expected)
            return std::nullopt;
        return data;
    } catch (const DecodeError &) {
        return std::nullopt;
    }
}

} // namespace vl::dash
