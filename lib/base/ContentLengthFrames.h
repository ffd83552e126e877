#pragma once

// Messages framed by a "Content-Length: N" header, a blank line ("\r\n\r\n")
// and N bytes of body, as a peer writes them in chunks of any size. The
// peer is outside input: a header that grows past its cap without ending,
// a missing, negative or oversized length all make the stream invalid.

#include <QByteArray>

namespace vl {

class ContentLengthFrames
{
public:
    static constexpr qsizetype kMaxHeader = 64 * 1024;
    static constexpr qint64 kMaxBody = 16 * 1024 * 1024;

    enum class Next { Body, NeedMore, Invalid };

    void append(const QByteArray &bytes) { m_buffer.append(bytes); }
    void clear() { m_buffer.clear(); }
    qsizetype buffered() const { return m_buffer.size(); }

    // Takes the next whole body out of the buffer. After Invalid the buffer
    // is empty and the stream should be given up.
    Next next(QByteArray *body);

private:
    QByteArray m_buffer;
};

} // namespace vl
