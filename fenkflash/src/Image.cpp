#include "fenkflash/Image.h"

#include "fenkflash/Errors.h"
#include "fenkflash/Util.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <optional>

namespace fenkflash {

namespace {

constexpr std::uint64_t addressSpace = 0x100000000ull;
constexpr std::uint64_t maxCoalescedBytes = 16u * 1024u * 1024u;

// 0 to 15 for a hex digit; kNotHex (outside the low nibble) for any other byte.
constexpr std::uint8_t kNotHex = 0x10;
constexpr std::array<std::uint8_t, 256> hexDigits = [] {
    std::array<std::uint8_t, 256> table{};
    for (std::size_t c = 0; c < table.size(); ++c)
        table[c] = kNotHex;
    for (std::uint8_t d = 0; d < 10; ++d)
        table['0' + d] = d;
    for (std::uint8_t d = 0; d < 6; ++d) {
        table['A' + d] = static_cast<std::uint8_t>(10 + d);
        table['a' + d] = static_cast<std::uint8_t>(10 + d);
    }
    return table;
}();

bool isBlank(char c)
{
    return c == '\n' || c == '\r' || c == '\t' || c == ' ';
}

// Text editors on some systems begin a UTF-8 file with this mark.
constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

std::string_view withoutByteOrderMark(std::string_view text)
{
    return text.substr(0, kUtf8ByteOrderMark.size()) == kUtf8ByteOrderMark ? text.substr(kUtf8ByteOrderMark.size()) : text;
}

// The file's size from the open stream; -1 when it cannot be told.
std::int64_t streamSize(std::ifstream &in)
{
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    in.seekg(0, std::ios::beg);
    return in ? static_cast<std::int64_t>(size) : -1;
}

std::string readWhole(std::ifstream &in, std::size_t size, const std::string &path)
{
    std::string data(size, '\0');
    if (size > 0 && !in.read(data.data(), static_cast<std::streamsize>(size)))
        throw ImageError(formatString("short read of %s", path.c_str()));
    return data;
}

std::uint64_t spanEnd(const ImageSpan &span)
{
    return static_cast<std::uint64_t>(span.address) + span.data.size();
}

// Reads the records of a HEX text in place: lines are found and decoded over
// the text's own bytes, nothing is allocated per line.
//
// Records normally come in rising address order. While they do, the reader
// appends each one to the last span (the merge would give the same spans), so
// the image is written once into one growing buffer. A record below the end of
// the previous one makes an in-order read give up; the text is then read again
// keeping one span per record, and the merge decides the overlaps.
class HexReader {
public:
    enum class Mode { InOrder, AnyOrder };

    HexReader(const std::string &path, std::string_view text, Mode mode) : m_path(path), m_text(text), m_mode(mode) {}

    // False when an in-order read met a record out of order.
    bool read()
    {
        const char *p = m_text.data();
        const char *const end = p + m_text.size();
        while (p < end) {
            if (isBlank(*p)) {
                p = skipBlankLines(p, end);
                continue;
            }
            m_lineStart = p;
            const void *newline = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
            const char *lineEnd = newline ? static_cast<const char *>(newline) : end;
            const char *last = lineEnd;
            while (last > p && (last[-1] == '\t' || last[-1] == '\r' || last[-1] == ' '))
                --last;
            switch (line(p, last)) {
            case Next::Line:
                break;
            case Next::EndOfFile:
                m_endRecord = true;
                return true;
            case Next::OutOfOrder:
                return false;
            }
            p = newline ? lineEnd + 1 : end;
        }
        return true;
    }

    bool sawEndRecord() const { return m_endRecord; }

    Image finish()
    {
        Image image;
        image.path = m_path;
        image.spans = std::move(m_spans);
        image.normalize();
        return image;
    }

private:
    enum class Next { Line, EndOfFile, OutOfOrder };

    // Blank lines (only tabs, carriage returns and spaces) are skipped; a line
    // that starts blank and goes on with anything else is not a record.
    const char *skipBlankLines(const char *p, const char *end)
    {
        const char *lineStart = p;
        while (p < end) {
            // Runs of empty lines, eight at a time.
            constexpr std::uint64_t newlines = 0x0A0A0A0A0A0A0A0Aull;
            std::uint64_t word;
            while (end - p >= 8 && (std::memcpy(&word, p, 8), word == newlines))
                p += 8;
            if (p == end)
                break;
            if (!isBlank(*p))
                break;
            if (*p == '\n')
                lineStart = p + 1;
            ++p;
        }
        if (p < end && p != lineStart) {
            m_lineStart = lineStart;
            fail("Intel HEX lines start with ':'");
        }
        return p;
    }

    [[noreturn]] void fail(const char *what) const
    {
        const auto line = 1 + std::count(m_text.data(), m_lineStart, '\n');
        throw ImageError(formatString("%s:%zu: %s", m_path.c_str(), static_cast<std::size_t>(line), what));
    }

    // One record from its ':' to its last digit (trailing blanks removed).
    Next line(const char *from, const char *to)
    {
        if (*from != ':')
            fail("Intel HEX lines start with ':'");
        const std::size_t length = static_cast<std::size_t>(to - from);
        if (length < 11 || length % 2 == 0)
            fail("truncated HEX record");
        // The whole line is decoded and summed whatever its length, so a bad
        // digit anywhere is reported before the checksum and the length; only
        // the bytes a record can hold are kept.
        const std::size_t count = (length - 1) / 2;
        std::uint8_t bad = 0;
        std::uint8_t sum = 0;
        const auto *digits = reinterpret_cast<const unsigned char *>(from + 1);
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint8_t high = hexDigits[digits[2 * i]];
            const std::uint8_t low = hexDigits[digits[2 * i + 1]];
            bad |= high | low;
            const auto byte = static_cast<std::uint8_t>(high << 4 | (low & 0x0F));
            sum = static_cast<std::uint8_t>(sum + byte);
            if (i < sizeof m_bytes)
                m_bytes[i] = byte;
        }
        if (bad & kNotHex)
            fail("invalid hex digit");
        if (sum != 0)
            fail("checksum mismatch");
        if (count != static_cast<std::size_t>(m_bytes[0]) + 5)
            fail("length field does not match the record");
        return record();
    }

    Next record()
    {
        const std::uint8_t length = m_bytes[0];
        const std::uint8_t type = m_bytes[3];
        if (type > 5) {
            const auto line = 1 + std::count(m_text.data(), m_lineStart, '\n');
            throw ImageError(formatString("%s:%zu: unsupported HEX record type 0x%02X", m_path.c_str(),
                                          static_cast<std::size_t>(line), type));
        }
        const auto word = [&](std::size_t at) { return static_cast<std::uint32_t>(m_bytes[at] << 8 | m_bytes[at + 1]); };
        switch (type) {
        case 0:
            if (length > 0)
                return addData(static_cast<std::uint64_t>(m_ela) + m_esa + word(1), m_bytes + 4, length);
            return Next::Line;
        case 1:
            return Next::EndOfFile;
        case 2:
            if (length != 2)
                fail("bad ESA record");
            m_esa = word(4) << 4;
            return Next::Line;
        case 4:
            if (length != 2)
                fail("bad ELA record");
            m_ela = word(4) << 16;
            return Next::Line;
        default:
            return Next::Line;
        }
    }

    // A record may not run past the 32-bit address space: its bytes would land
    // at the bottom of it.
    Next addData(std::uint64_t address, const std::uint8_t *data, std::size_t length)
    {
        if (address + length > addressSpace)
            fail("HEX record runs past address 0xFFFFFFFF");
        if (m_mode == Mode::AnyOrder) {
            m_spans.push_back({static_cast<std::uint32_t>(address), std::vector<std::uint8_t>(data, data + length)});
            return Next::Line;
        }
        if (!m_spans.empty()) {
            const std::uint64_t lastEnd = spanEnd(m_spans.back());
            if (address < lastEnd)
                return Next::OutOfOrder;
            if (address == lastEnd) {
                std::vector<std::uint8_t> &bytes = m_spans.back().data;
                bytes.insert(bytes.end(), data, data + length);
                return Next::Line;
            }
        }
        ImageSpan span{static_cast<std::uint32_t>(address), {}};
        // The first span usually is the whole image: room for every byte the
        // rest of the text can hold (two digits each) is reserved at once.
        // Pages never written are never touched.
        if (m_spans.empty())
            span.data.reserve(static_cast<std::size_t>(m_text.data() + m_text.size() - m_lineStart) / 2);
        span.data.assign(data, data + length);
        m_spans.push_back(std::move(span));
        return Next::Line;
    }

    std::string m_path;
    std::string_view m_text;
    Mode m_mode;
    const char *m_lineStart = nullptr;
    std::uint8_t m_bytes[255 + 5] = {};
    std::uint32_t m_esa = 0;
    std::uint32_t m_ela = 0;
    std::vector<ImageSpan> m_spans;
    bool m_endRecord = false;
};

bool startsWith(std::string_view data, std::string_view magic)
{
    return data.substr(0, magic.size()) == magic;
}

bool hexDigitsAt(std::string_view data, std::size_t from, std::size_t count)
{
    if (data.size() < from + count)
        return false;
    for (std::size_t i = from; i < from + count; ++i)
        if (hexDigits[static_cast<unsigned char>(data[i])] == kNotHex)
            return false;
    return true;
}

std::uint32_t littleEndian32(std::string_view data, std::size_t at)
{
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i)
        value |= static_cast<std::uint32_t>(static_cast<unsigned char>(data[at + i])) << (8 * i);
    return value;
}

// A DFU suffix is 16 bytes at the end of a file: ... 'U' 'F' 'D', its
// length 16, then the CRC of everything before the CRC. Only the CRC tells
// a real one. A file cut short inside the CRC (while a byte of it is left)
// or with up to 4 KiB appended after it still carries one when the CRC bytes
// it holds match. The result: bytes appended (> 0) or missing (< 0) at the
// end; none when the file carries no suffix.
constexpr std::size_t kSuffixPaddingLooked = 4096;
constexpr std::size_t kSuffixCrcBytesNeeded = 1;

std::optional<long> dfuSuffixOffset(std::string_view data)
{
    const std::string_view marker("UFD\x10", 4);
    if (data.size() < 16 - 4 + kSuffixCrcBytesNeeded)
        return std::nullopt;
    // m: where the marker would start; the CRC follows it.
    const std::size_t lowest = data.size() > 8 + kSuffixPaddingLooked ? data.size() - 8 - kSuffixPaddingLooked : 0;
    const std::size_t highest = data.size() - 4 - kSuffixCrcBytesNeeded;
    for (std::size_t m = highest + 1; m-- > lowest;) {
        if (m < 8 || data.substr(m, 4) != marker)
            continue;
        const std::size_t crcAt = m + 4;
        const std::size_t held = std::min<std::size_t>(4, data.size() - crcAt);
        const std::uint32_t crc = crc32(reinterpret_cast<const std::uint8_t *>(data.data()), crcAt);
        // The DFU form of the CRC is not complemented at the end; the plain
        // CRC-32 is taken too.
        for (const std::uint32_t expected : {~crc, crc}) {
            bool same = true;
            for (std::size_t i = 0; i < held; ++i)
                same = same && static_cast<unsigned char>(data[crcAt + i]) == ((expected >> (8 * i)) & 0xFF);
            if (same)
                return static_cast<long>(data.size()) - static_cast<long>(crcAt + 4);
        }
    }
    return std::nullopt;
}

bool allBytes(std::string_view data, unsigned char value)
{
    return std::all_of(data.begin(), data.end(), [value](char c) { return static_cast<unsigned char>(c) == value; });
}

bool looksLikeText(std::string_view data)
{
    const std::string_view head = data.substr(0, 512);
    return std::all_of(head.begin(), head.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return (b >= 0x20 && b < 0x7F) || b == '\n' || b == '\r' || b == '\t' || b >= 0x80;
    });
}

// What a file that is not a firmware image looks like, for the refusal;
// the decision itself is made by what an image may be, never by this list.
std::string lookalike(std::string_view data)
{
    if (data.size() < 8)
        return formatString("%zu byte%s of data, too short to hold a vector table", data.size(),
                            data.size() == 1 ? "" : "s");
    if (startsWith(data, "\x7F" "ELF"))
        return "an ELF file";
    if (startsWith(data, "PK\x03\x04") || startsWith(data, "PK\x05\x06"))
        return "a ZIP archive";
    if (startsWith(data, "\x1F\x8B"))
        return "a gzip archive";
    if (startsWith(data, std::string_view("\xFD" "7zXZ\0", 6)))
        return "an xz archive";
    if (startsWith(data, "BZh") && data[3] >= '1' && data[3] <= '9')
        return "a bzip2 archive";
    if (startsWith(data, "\x28\xB5\x2F\xFD"))
        return "a zstd archive";
    if (startsWith(data, "7z\xBC\xAF\x27\x1C"))
        return "a 7z archive";
    if (data.size() >= 262 && data.substr(257, 5) == "ustar")
        return "a tar archive";
    if (startsWith(data, "MZ"))
        return "a Windows executable";
    if (startsWith(data, "UF2\n\x57\x51\x5D\x9E"))
        return "a UF2 file";
    if (data[0] == 'S' && data[1] >= '0' && data[1] <= '9' && hexDigitsAt(data, 2, 8))
        return "Motorola S-record text";
    if (allBytes(data, 0xFF))
        return "erased flash (every byte 0xFF)";
    if (allBytes(data, 0x00))
        return "zeros";
    if (looksLikeText(data))
        return "text";
    return formatString("data that does not begin with an STM32 vector table (stack pointer 0x%08X, reset vector "
                        "0x%08X)",
                        littleEndian32(data, 0), littleEndian32(data, 4));
}

[[noreturn]] void refuseFile(const std::string &path, const std::string &kind)
{
    throw ImageError(formatString("%s is %s, not a raw firmware image; flash the .hex or .bin build instead",
                                  path.c_str(), kind.c_str()));
}

// The kind of a file that is a DFU container (these are refused by kind);
// empty for anything else.
std::string dfuContainerKind(std::string_view data)
{
    if (startsWith(data, "DfuSe"))
        return "a DfuSe file (.dfu)";
    const std::optional<long> offset = dfuSuffixOffset(data);
    if (!offset)
        return {};
    if (*offset > 0)
        return formatString("a DFU file with %ld byte%s after its DFU suffix", *offset, *offset == 1 ? "" : "s");
    if (*offset < 0)
        return formatString("a DFU file cut short by %ld byte%s (its DFU suffix is incomplete)", -*offset,
                            *offset == -1 ? "" : "s");
    return "a DFU file (it ends in a DFU suffix)";
}

// The raw reader: the bytes as they stand, taken only when they begin with
// a vector table.
Image rawImage(const std::string &path, std::string_view data, std::uint32_t baseAddress)
{
    if (data.empty())
        throw ImageError(formatString("%s is empty", path.c_str()));
    if (data.size() > maxBinaryFileBytes)
        throw ImageError(formatString("%s is larger than 16 MiB; this is not a firmware image", path.c_str()));
    if (baseAddress + static_cast<std::uint64_t>(data.size()) > addressSpace)
        throw ImageError(formatString("%s at 0x%08X runs past address 0xFFFFFFFF", path.c_str(), baseAddress));
    if (const std::string kind = dfuContainerKind(data); !kind.empty())
        refuseFile(path, kind);
    const std::uint64_t end = static_cast<std::uint64_t>(baseAddress) + data.size();
    if (data.size() < 8 || !isVectorTable(reinterpret_cast<const std::uint8_t *>(data.data()), end))
        refuseFile(path, lookalike(data));
    Image image;
    image.path = path;
    image.spans.push_back({baseAddress, std::vector<std::uint8_t>(data.begin(), data.end())});
    image.normalize();
    return image;
}

// The file's bytes, read whole after its size is checked against the limit
// of what it may be: Intel HEX text (judged from its first bytes) may be
// larger than a raw image.
std::string readImageFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw ImageError(formatString("cannot open %s", path.c_str()));
    const std::int64_t size = streamSize(in);
    if (size < 0)
        throw ImageError(formatString("short read of %s", path.c_str()));
    if (size == 0)
        throw ImageError(formatString("%s is empty", path.c_str()));
    std::string head(static_cast<std::size_t>(std::min<std::int64_t>(size, 4096)), '\0');
    if (!in.read(head.data(), static_cast<std::streamsize>(head.size())))
        throw ImageError(formatString("short read of %s", path.c_str()));
    const bool hex = looksLikeIntelHex(head);
    if (hex && static_cast<std::uint64_t>(size) > maxHexFileBytes)
        throw ImageError(formatString("%s is larger than 64 MiB; this is not a firmware HEX file", path.c_str()));
    if (!hex && static_cast<std::uint64_t>(size) > maxBinaryFileBytes)
        throw ImageError(formatString("%s is larger than 16 MiB; this is not a firmware image", path.c_str()));
    in.seekg(0, std::ios::beg);
    return readWhole(in, static_cast<std::size_t>(size), path);
}

} // namespace

void Image::normalize()
{
    spans = mergeSpans(std::move(spans));
    if (spans.empty())
        throw ImageError(formatString("%s contains no data records", path.c_str()));
    start = spans.front().address;
    end = 0;
    bytesInRecords = 0;
    for (const ImageSpan &span : spans) {
        end = std::max(end, static_cast<std::uint32_t>(spanEnd(span)));
        bytesInRecords += span.data.size();
    }
}

std::vector<ImageSpan> mergeSpans(std::vector<ImageSpan> spans)
{
    std::vector<ImageSpan> merged;
    std::stable_sort(spans.begin(), spans.end(),
                     [](const ImageSpan &a, const ImageSpan &b) { return a.address < b.address; });
    for (ImageSpan &span : spans) {
        if (span.data.empty())
            continue;
        if (merged.empty() || span.address > spanEnd(merged.back())) {
            merged.push_back(std::move(span));
            continue;
        }
        ImageSpan &current = merged.back();
        const std::size_t offset = span.address - current.address;
        const std::size_t overlap = std::min(span.data.size(), current.data.size() - offset);
        std::copy_n(span.data.begin(), overlap, current.data.begin() + static_cast<std::ptrdiff_t>(offset));
        current.data.insert(current.data.end(), span.data.begin() + static_cast<std::ptrdiff_t>(overlap),
                            span.data.end());
    }
    return merged;
}

Image parseIntelHex(const std::string &path, std::string_view given, bool *endRecord)
{
    // The mark lies on the first line: the line numbers stay as they are.
    const std::string_view text = withoutByteOrderMark(given);
    HexReader inOrder(path, text, HexReader::Mode::InOrder);
    if (inOrder.read()) {
        Image image = inOrder.finish();
        if (endRecord)
            *endRecord = inOrder.sawEndRecord();
        return image;
    }
    HexReader anyOrder(path, text, HexReader::Mode::AnyOrder);
    anyOrder.read();
    Image image = anyOrder.finish();
    if (endRecord)
        *endRecord = anyOrder.sawEndRecord();
    return image;
}

Image readIntelHex(const std::string &path, bool *endRecord)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw ImageError(formatString("cannot open %s", path.c_str()));
    const std::int64_t size = streamSize(in);
    if (size < 0)
        throw ImageError(formatString("short read of %s", path.c_str()));
    if (static_cast<std::uint64_t>(size) > maxHexFileBytes)
        throw ImageError(formatString("%s is larger than 64 MiB; this is not a firmware HEX file", path.c_str()));
    return parseIntelHex(path, readWhole(in, static_cast<std::size_t>(size), path), endRecord);
}

Image readBinary(const std::string &path, std::uint32_t baseAddress)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw ImageError(formatString("cannot open %s", path.c_str()));
    const std::int64_t size = streamSize(in);
    if (size <= 0)
        throw ImageError(formatString("%s is empty", path.c_str()));
    if (static_cast<std::uint64_t>(size) > maxBinaryFileBytes)
        throw ImageError(formatString("%s is larger than 16 MiB; this is not a firmware image", path.c_str()));
    if (baseAddress + static_cast<std::uint64_t>(size) > addressSpace)
        throw ImageError(formatString("%s at 0x%08X runs past address 0xFFFFFFFF", path.c_str(), baseAddress));
    return rawImage(path, readWhole(in, static_cast<std::size_t>(size), path), baseAddress);
}

bool looksLikeIntelHex(std::string_view given)
{
    const std::string_view data = withoutByteOrderMark(given);
    const auto first = std::find_if(data.begin(), data.end(), [](char c) { return !isBlank(c); });
    return first != data.end() && *first == ':';
}

bool isVectorTable(const std::uint8_t *bytes, std::uint64_t imageEnd, const std::vector<McuFamily> &families)
{
    const auto word = [bytes](std::size_t at) {
        return static_cast<std::uint32_t>(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
                                          static_cast<std::uint32_t>(bytes[at + 3]) << 24);
    };
    const std::uint32_t stack = word(0);
    std::uint64_t reset = word(4);
    if (!stackInRam(stack, families) || (reset & 1u) == 0)
        return false;
    // The flash as the instruction bus sees it (ITCM) maps onto the flash.
    if (reset >= 0x00200000u && reset <= 0x003FFFFFu)
        reset += 0x07E00000u;
    else if (reset < 0x08000000u)
        return false;
    return reset < imageEnd;
}

Image imageFromBytes(const std::string &path, std::string_view data, std::uint32_t baseAddress, bool *endRecord)
{
    // A file that ends in a DFU suffix was made for a DFU tool, whatever it
    // holds before the suffix: one rule for HEX text and raw bytes alike.
    if (const std::string kind = dfuContainerKind(data); !kind.empty())
        refuseFile(path, kind);
    if (looksLikeIntelHex(data))
        return parseIntelHex(path, data, endRecord);
    Image image = rawImage(path, data, baseAddress);
    if (endRecord)
        *endRecord = true;
    return image;
}

Image loadImage(const std::string &path, std::uint32_t baseAddress, bool *endRecord)
{
    return imageFromBytes(path, readImageFile(path), baseAddress, endRecord);
}

Image coalesceImage(Image image)
{
    if (image.spans.size() < 2)
        return image;
    std::uint64_t low = UINT64_MAX, high = 0;
    for (const ImageSpan &span : image.spans) {
        if (span.data.empty())
            continue;
        low = std::min<std::uint64_t>(low, span.address);
        high = std::max(high, spanEnd(span));
    }
    if (high == 0)
        return image;
    if (high - low > maxCoalescedBytes)
        throw ImageError("hex spans are too far apart to coalesce into one flash image");
    std::vector<std::uint8_t> buffer(high - low, 0xFF);
    for (const ImageSpan &span : image.spans)
        std::copy(span.data.begin(), span.data.end(), buffer.begin() + static_cast<std::ptrdiff_t>(span.address - low));
    image.spans.clear();
    image.spans.push_back({static_cast<std::uint32_t>(low), std::move(buffer)});
    image.start = static_cast<std::uint32_t>(low);
    image.end = static_cast<std::uint32_t>(high);
    image.bytesInRecords = high - low;
    return image;
}

void writeFile(const std::string &path, const std::uint8_t *data, std::size_t size)
{
    if (!data && size > 0)
        throw ImageError(formatString("cannot write %s: null buffer", path.c_str()));
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out)
        throw IoError(formatString("cannot create %s", path.c_str()));
    if (size > 0) {
        out.write(reinterpret_cast<const char *>(data), static_cast<std::streamsize>(size));
        if (!out)
            throw IoError(formatString("short write of %s", path.c_str()));
    }
    out.close();
    if (!out)
        throw IoError(formatString("short write of %s", path.c_str()));
}

void writeFile(const std::string &path, const std::vector<std::uint8_t> &data)
{
    writeFile(path, data.empty() ? nullptr : data.data(), data.size());
}

} // namespace fenkflash
