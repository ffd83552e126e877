#pragma once

// What every fuzz target shares: the input as bytes, and a reader that takes
// small choices (a type, a length, a flag) off its front so that one input
// drives both the setup and the data of a call.

#include <QByteArray>

#include <cstddef>
#include <cstdint>

namespace fuzz {

inline QByteArray bytesOf(const std::uint8_t *data, std::size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

class InputReader
{
public:
    InputReader(const std::uint8_t *data, std::size_t size) : m_data(data), m_size(size) {}

    // The next byte, 0 once the input is used up.
    std::uint8_t byte()
    {
        if (m_position >= m_size)
            return 0;
        return m_data[m_position++];
    }
    bool flag() { return byte() & 1U; }
    std::uint16_t word() { return std::uint16_t(byte() | (byte() << 8)); }
    // Up to count bytes.
    QByteArray take(std::size_t count)
    {
        const std::size_t n = count < m_size - m_position ? count : m_size - m_position;
        QByteArray taken(reinterpret_cast<const char *>(m_data + m_position), qsizetype(n));
        m_position += n;
        return taken;
    }
    QByteArray rest() { return take(m_size - m_position); }
    bool atEnd() const { return m_position >= m_size; }

private:
    const std::uint8_t *m_data;
    std::size_t m_size;
    std::size_t m_position = 0;
};

} // namespace fuzz
