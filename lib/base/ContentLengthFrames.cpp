#include "base/ContentLengthFrames.h"

#include <QList>

namespace vl {

namespace {

// The body length the header names (the last such line wins; a value that
// is no number reads as 0); -1 when none is named.
qint64 contentLength(const QByteArray &header)
{
    qint64 length = -1;
    for (const QByteArray &raw : header.split('\n')) {
        const QByteArray line = raw.trimmed().toLower();
        if (!line.startsWith("content-length:"))
            continue;
        bool ok = false;
        const qint64 value = line.mid(line.indexOf(':') + 1).trimmed().toLongLong(&ok);
        length = ok ? value : 0;
    }
    return length;
}

} // namespace

ContentLengthFrames::Next ContentLengthFrames::next(QByteArray *body)
{
    const qsizetype headerEnd = m_buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0) {
        if (m_buffer.size() <= kMaxHeader)
            return Next::NeedMore;
        m_buffer.clear();
        return Next::Invalid;
    }
    const qint64 length = headerEnd > kMaxHeader ? -1 : contentLength(m_buffer.left(headerEnd));
    if (length < 0 || length > kMaxBody) {
        m_buffer.clear();
        return Next::Invalid;
    }
    if (m_buffer.size() < headerEnd + 4 + length)
        return Next::NeedMore;
    *body = m_buffer.mid(headerEnd + 4, length);
    m_buffer.remove(0, headerEnd + 4 + length);
    return Next::Body;
}

} // namespace vl
