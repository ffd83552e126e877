#pragma once

// zlib streams (RFC 1950 around RFC 1951 deflate data) for the encoded
// tuning views of a definition. Inflating has its own decoder so that the
// output can be capped: a small stream from outside must not be able to
// claim gigabytes of memory.

#include <QByteArray>

#include <optional>

namespace vl::dash {

// Largest inflated tuning view accepted.
inline constexpr qsizetype kMaxInflatedSize = 64LL * 1024 * 1024;

// The data as a zlib stream at compression level 9.
QByteArray zlibCompress(const QByteArray &data);

// The data of a zlib stream; none when the stream is damaged, its checksum
// does not match or the output would exceed limit bytes.
std::optional<QByteArray> zlibInflate(const QByteArray &stream, qsizetype limit = kMaxInflatedSize);

} // namespace vl::dash
