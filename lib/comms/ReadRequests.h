#pragma once

// The requests that only read from the ECU, as a proxy peer that may not
// change it is allowed to send them: the signature and version queries, page
// reads, page and table CRC checks, output-channel reads and the high-speed
// loggers' start, read and stop commands. Each comes from the definition's
// own command (its fixed bytes must match, its offsets, counts and CAN id may
// be any bytes); where the definition names none of a kind, the usual
// letters of the protocol stand in (page reads "R" and "r", CRC checks "k",
// output channels "A" and "O", loggers "l"). The one-byte queries "Q" and "S"
// (signature) and "F" and "V" (version) always pass. Everything else is not
// a read: burns, page and value writes, console commands, the definition's
// controller commands and any letter nobody named.

#include <QByteArray>
#include <QList>
#include <QString>

namespace vl::ini {
struct IniFile;
}

namespace vl::comms {

class ReadRequests
{
public:
    // Without a definition only the usual letters pass.
    explicit ReadRequests(const ini::IniFile *definition = nullptr);

    // True when the request payload (a frame's payload, without length and
    // CRC) is one of the reads.
    bool allows(const QByteArray &payload) const;
    // True when the bytes are exactly one read whose length its command
    // fixes (not a usual letter, which any bytes may follow): sent plain,
    // the ECU then holds no unfinished request after them.
    bool isWholeRead(const QByteArray &request) const;

private:
    // A command's bytes; the positions marked in any hold values (offsets,
    // counts, the CAN id) and match every byte. openEnd: further bytes of any
    // count may follow.
    struct Shape {
        QByteArray bytes;
        QByteArray any;
        bool openEnd = false;
    };

    // percentIsPlain: the text is a plain command (queries, loggers), in
    // which "%" is an ordinary character.
    void addCommand(const QString &text, const QString &identifier, bool percentIsPlain);
    // Template i with the identifier of page position i; true when any of
    // them gave a command.
    bool addPageCommands(const QStringList &templates, const QStringList &identifiers);
    static bool matches(const Shape &shape, const QByteArray &payload);

    QList<Shape> m_shapes;
    QByteArray m_usualLetters; // first bytes that pass with any bytes after them
};

} // namespace vl::comms
