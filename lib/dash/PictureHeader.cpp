#include "dash/PictureHeader.h"

#include <QtEndian>

#include <algorithm>
#include <cstdlib>

namespace vl::dash {

namespace {

// A side read from a header, held to what a picture may claim.
constexpr qint64 kMaxSide = 1 << 20;

int side(qint64 value)
{
    return int(std::clamp<qint64>(value, 0, kMaxSide));
}

quint16 le16(QByteArrayView bytes, qsizetype at)
{
    return qFromLittleEndian<quint16>(bytes.data() + at);
}

DecodedPicture larger(const DecodedPicture &a, const DecodedPicture &b)
{
    if (!a.size.isValid())
        return b;
    if (!b.size.isValid())
        return a;
    return b.bytes() > a.bytes() ? b : a;
}

// ---- icons and cursors ----------------------------------------------------

// An icon or cursor file by its own header, whatever its name says:
// reserved 0, type 1 or 2, at least one entry.
bool isIcon(QByteArrayView bytes)
{
    return bytes.size() >= 6 && bytes[0] == 0 && bytes[1] == 0 && (bytes[2] == 1 || bytes[2] == 2) && bytes[3] == 0
           && le16(bytes, 4) > 0;
}

// One entry, measured from its own bytes: the directory gives a size in a
// byte, and may say anything of the PNG an entry holds.
DecodedPicture iconEntry(QByteArrayView bytes, const char *entry)
{
    DecodedPicture own{QSize(quint8(entry[0]) == 0 ? 256 : quint8(entry[0]), quint8(entry[1]) == 0 ? 256 : quint8(entry[1]))};
    const quint32 offset = qFromLittleEndian<quint32>(entry + 12);
    if (offset >= quint64(bytes.size()))
        return own;
    const QByteArrayView start = bytes.sliced(offset, std::min<qsizetype>(32, bytes.size() - offset));
    if (start.size() >= 26 && start.startsWith("\x89PNG\r\n\x1a\n") && start.sliced(12, 4) == "IHDR") {
        // A PNG entry gives its size and depth in its header chunk; one of
        // 16 bits a channel decodes at 64 bits a pixel.
        const quint32 width = qFromBigEndian<quint32>(start.data() + 16);
        const quint32 height = qFromBigEndian<quint32>(start.data() + 20);
        if (width > 0 && height > 0)
            own = {QSize(side(width), side(height)), quint8(start[24]) == 16 ? 8 : 4};
    } else if (start.size() >= 12 && qFromLittleEndian<quint32>(start.data()) >= 12) {
        // A bitmap entry is decoded at the size its own header gives, its
        // height twice over with the mask.
        const qint64 width = std::abs(qint64(qFromLittleEndian<qint32>(start.data() + 4)));
        const qint64 height = std::abs(qint64(qFromLittleEndian<qint32>(start.data() + 8))) / 2;
        if (width > 0 && height > 0 && width * height > own.pixels())
            own.size = QSize(side(width), side(height));
    }
    return own;
}

DecodedPicture iconDecoded(QByteArrayView bytes)
{
    const int count = le16(bytes, 4);
    if (count > kMaxIconEntries)
        return {.size = {}, .iconEntries = count};
    DecodedPicture largest;
    const QByteArrayView directory = bytes.sliced(6, std::min<qsizetype>(qsizetype(count) * 16, bytes.size() - 6));
    for (qsizetype i = 0; i + 16 <= directory.size(); i += 16)
        largest = larger(largest, iconEntry(bytes, directory.data() + i));
    largest.iconEntries = count;
    largest.steps = directory.size() / 16;
    return largest;
}

// ---- GIF ------------------------------------------------------------------

bool isGif(QByteArrayView bytes)
{
    return bytes.size() >= 13 && (bytes.startsWith("GIF87a") || bytes.startsWith("GIF89a"));
}

// The bytes of a colour table that the packed field announces.
qsizetype colourTable(quint8 packed)
{
    return (packed & 0x80) ? 3 * (qsizetype(2) << (packed & 7)) : 0;
}

// The blocks a walk over a GIF steps through at most (a few milliseconds);
// a file of more is taken to hold as many frames as its size allows.
constexpr qint64 kMaxGifBlocks = qint64(1) << 22;
// The fewest bytes a frame takes: its descriptor, code size and end.
constexpr qint64 kLeastFrameBytes = 12;

// Past the data sub-blocks from at, up to their terminator, counting the
// blocks stepped through.
qsizetype pastSubBlocks(QByteArrayView bytes, qsizetype at, qint64 &blocks)
{
    while (at < bytes.size() && blocks < kMaxGifBlocks) {
        ++blocks;
        const quint8 length = quint8(bytes[at++]);
        if (length == 0)
            break;
        at += length;
    }
    return at;
}

// Every frame is composed on one canvas, the logical screen, which grows
// where a frame reaches past it; each frame composed is a canvas whole.
DecodedPicture gifDecoded(QByteArrayView bytes)
{
    qint64 width = le16(bytes, 6);
    qint64 height = le16(bytes, 8);
    qint64 frames = 0;
    qint64 blocks = 0;
    qsizetype at = 13 + colourTable(quint8(bytes[10]));
    while (at < bytes.size()) {
        if (++blocks >= kMaxGifBlocks) {
            // Not walked to its end: as many frames as it may hold, and as
            // many blocks as its bytes may hold, which the image reader
            // walks through all the same.
            frames = std::max(frames, qint64(bytes.size()) / kLeastFrameBytes);
            blocks = std::max(blocks, qint64(bytes.size()) / 2);
            break;
        }
        const quint8 block = quint8(bytes[at++]);
        if (block == 0x21) { // an extension: its label, then its data
            at = pastSubBlocks(bytes, at + 1, blocks);
        } else if (block == 0x2C && at + 9 <= bytes.size()) { // a frame
            width = std::max<qint64>(width, qint64(le16(bytes, at)) + le16(bytes, at + 4));
            height = std::max<qint64>(height, qint64(le16(bytes, at + 2)) + le16(bytes, at + 6));
            ++frames;
            at += 9 + colourTable(quint8(bytes[at + 8]));
            at = pastSubBlocks(bytes, at + 1, blocks); // past the code size and the codes
        } else { // the trailer, or what no reader reads on from
            break;
        }
    }
    DecodedPicture decoded;
    if (width > 0 && height > 0)
        decoded.size = QSize(side(width), side(height));
    decoded.frames = std::max<qint64>(1, frames);
    decoded.animated = frames > 1;
    decoded.steps = blocks;
    return decoded;
}

} // namespace

std::optional<DecodedPicture> readPictureHeader(QByteArrayView bytes)
{
    if (isIcon(bytes))
        return iconDecoded(bytes);
    if (isGif(bytes))
        return gifDecoded(bytes);
    return std::nullopt;
}

QString pictureRefusal(const DecodedPicture &decoded, qint64 maxBytes)
{
    constexpr qint64 kMiB = 1024 * 1024;
    if (decoded.iconEntries > kMaxIconEntries)
        return QStringLiteral("This picture cannot be shown: its icon directory names %1 pictures, more than the %2 an "
                              "icon holds.")
            .arg(decoded.iconEntries)
            .arg(kMaxIconEntries);
    if (!decoded.size.isValid() || decoded.bytes() <= maxBytes)
        return {};
    return QStringLiteral("This picture cannot be shown: it decodes to %1 x %2 pixels (%3 MiB), more than the %4 MiB "
                          "a picture may take.")
        .arg(decoded.size.width())
        .arg(decoded.size.height())
        .arg((decoded.bytes() + kMiB - 1) / kMiB)
        .arg(maxBytes / kMiB);
}

} // namespace vl::dash
