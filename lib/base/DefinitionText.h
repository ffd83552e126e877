#pragma once

// How the text of an ECU definition is held in its bytes. A byte-order mark
// names the form (UTF-8, UTF-16 little- or big-endian); without one the
// bytes are UTF-8 when they are valid UTF-8 and hold a byte above 0x7F,
// since the definitions tuners are given are written so, and Latin-1 (one
// byte to one character) otherwise: a file of plain ASCII reads alike in
// both, and a byte no UTF-8 text can hold (a lone 0xB0) is the degree sign
// of a file written in Latin-1.
//
// Every reader of a definition's text decodes it here, so that a unit, a
// title or a help text reads the same wherever the program shows it. A text
// added to a file is written in the file's own form, UTF-8 for plain ASCII.
//
// Thread: any.

#include <QByteArrayView>
#include <QString>

namespace vl {

enum class DefinitionTextEncoding { Utf8, Utf16LittleEndian, Utf16BigEndian, Latin1 };

struct DefinitionTextForm {
    DefinitionTextEncoding encoding = DefinitionTextEncoding::Latin1;
    qsizetype markSize = 0; // bytes of the byte-order mark, dropped before decoding
    bool ascii = false;     // no mark and every byte below 0x80: one character per byte
};

// The form of a definition's bytes.
DefinitionTextForm definitionTextForm(QByteArrayView bytes);

// Where the first byte above 0x7F lies in the bytes, or their size when
// every byte is plain ASCII.
qsizetype firstHighByte(QByteArrayView bytes);

// Why bytes that read as Latin-1 were not read as UTF-8, where they hold
// UTF-8 text all the same: the first byte no UTF-8 text holds there, and the
// first character of two or more bytes that does read as UTF-8. Found only
// where both stand in the bytes; a file written in Latin-1 (a lone 0xB0 for
// the degree sign, and no such character) has none.
struct Utf8Break {
    qsizetype offset = -1;     // the byte no UTF-8 text holds
    qsizetype utf8Offset = -1; // a UTF-8 character of two or more bytes
    qsizetype utf8Length = 0;
};
Utf8Break utf8BreakOf(QByteArrayView bytes);

// The text of a definition's bytes, the mark dropped.
QString decodeDefinitionText(QByteArrayView bytes);

// The text of a piece of a definition whose whole bytes have the given form
// (a line cut from the file); the mark is not part of the piece.
QString decodeDefinitionPiece(QByteArrayView piece, DefinitionTextForm form);

// A text as a piece of a definition of the given form: UTF-8 for UTF-8
// files, Latin-1 for Latin-1 ones while every character fits; empty with
// fits = false when it does not (also for UTF-16, which byte lines do not
// hold).
QByteArray encodeDefinitionPiece(QStringView text, DefinitionTextForm form, bool *fits = nullptr);

} // namespace vl
