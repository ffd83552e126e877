#include "fenkflash/Image.h"

#include "fenkflash/Errors.h"
#include "fenkflash/Util.h"

#include <algorithm>
#include <cstring>
#include <fstream>

namespace fenkflash {

namespace {

constexpr std::uint64_t addressSpace = 0x100000000ull;
constexpr std::uint64_t maxCoalescedBytes = 16u * 1024u * 1024u;

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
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

class HexReader {
public:
    explicit HexReader(const std::string &path) : m_path(path) {}

    // False after the end-of-file record.
    bool line(std::string text)
    {
        ++m_line;
        while (!text.empty() && (text.back() == '\t' || text.back() == '\r' || text.back() == ' '))
            text.pop_back();
        if (text.empty())
            return true;
        if (text[0] != ':')
            fail("Intel HEX lines start with ':'");
        if (text.size() < 11 || text.size() % 2 == 0)
            fail("truncated HEX record");
        const std::vector<std::uint8_t> bytes = decode(text);
        return record(bytes);
    }

    Image finish()
    {
        Image image;
        image.path = m_path;
        image.spans = std::move(m_spans);
        image.normalize();
        return image;
    }

private:
    [[noreturn]] void fail(const char *what) const
    {
        throw ImageError(formatString("%s:%zu: %s", m_path.c_str(), m_line, what));
    }

    std::vector<std::uint8_t> decode(const std::string &text) const
    {
        std::vector<std::uint8_t> bytes((text.size() - 1) / 2);
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            const int high = hexDigit(text[1 + 2 * i]);
            const int low = hexDigit(text[2 + 2 * i]);
            if (high < 0 || low < 0)
                fail("invalid hex digit");
            bytes[i] = static_cast<std::uint8_t>(high * 16 + low);
        }
        std::uint8_t sum = 0;
        for (std::uint8_t b : bytes)
            sum = static_cast<std::uint8_t>(sum + b);
        if (sum != 0)
            fail("checksum mismatch");
        if (bytes.size() != static_cast<std::size_t>(bytes[0]) + 5)
            fail("length field does not match the record");
        return bytes;
    }

    bool record(const std::vector<std::uint8_t> &bytes)
    {
        const std::uint8_t length = bytes[0];
        const std::uint8_t type = bytes[3];
        if (type > 5)
            throw ImageError(formatString("%s:%zu: unsupported HEX record type 0x%02X", m_path.c_str(), m_line, type));
        const auto word = [&](std::size_t at) { return static_cast<std::uint32_t>(bytes[at] << 8 | bytes[at + 1]); };
        switch (type) {
        case 0:
            if (length > 0)
                addData(static_cast<std::uint64_t>(m_ela) + m_esa + word(1), bytes.data() + 4, length);
            return true;
        case 1:
            return false;
        case 2:
            if (length != 2)
                fail("bad ESA record");
            m_esa = word(4) << 4;
            return true;
        case 4:
            if (length != 2)
                fail("bad ELA record");
            m_ela = word(4) << 16;
            return true;
        default:
            return true;
        }
    }

    // A record may not run past the 32-bit address space: its bytes would land
    // at the bottom of it.
    void addData(std::uint64_t address, const std::uint8_t *data, std::size_t length)
    {
        if (address + length > addressSpace)
            fail("HEX record runs past address 0xFFFFFFFF");
        m_spans.push_back({static_cast<std::uint32_t>(address), std::vector<std::uint8_t>(data, data + length)});
    }

    std::string m_path;
    std::size_t m_line = 0;
    std::uint32_t m_esa = 0;
    std::uint32_t m_ela = 0;
    std::vector<ImageSpan> m_spans;
};

std::uint64_t spanEnd(const ImageSpan &span)
{
    return static_cast<std::uint64_t>(span.address) + span.data.size();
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

Image parseIntelHex(const std::string &path, const std::string &text)
{
    HexReader reader(path);
    std::size_t from = 0;
    while (from < text.size()) {
        std::size_t to = text.find('\n', from);
        if (to == std::string::npos)
            to = text.size();
        if (!reader.line(text.substr(from, to - from)))
            break;
        from = to + 1;
    }
    return reader.finish();
}

Image readIntelHex(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw ImageError(formatString("cannot open %s", path.c_str()));
    const std::int64_t size = streamSize(in);
    if (size < 0)
        throw ImageError(formatString("short read of %s", path.c_str()));
    if (static_cast<std::uint64_t>(size) > maxHexFileBytes)
        throw ImageError(formatString("%s is larger than 64 MiB; this is not a firmware HEX file", path.c_str()));
    return parseIntelHex(path, readWhole(in, static_cast<std::size_t>(size), path));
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
    const std::string data = readWhole(in, static_cast<std::size_t>(size), path);
    Image image;
    image.path = path;
    image.spans.push_back({baseAddress, std::vector<std::uint8_t>(data.begin(), data.end())});
    image.normalize();
    return image;
}

Image loadImage(const std::string &path, std::uint32_t baseAddress)
{
    const std::string lower = asciiLower(path);
    if (lower.size() >= 4 && lower.compare(lower.size() - 4, 4, ".hex") == 0)
        return readIntelHex(path);
    return readBinary(path, baseAddress);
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
