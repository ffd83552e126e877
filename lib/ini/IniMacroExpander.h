#pragma once

// Expands "$name" references against the #define table in time that grows
// with the size of the result, however the macros refer to one another.
//
// The table is applied in passes (at most 20): in a pass each macro, in
// table order, replaces the references to it that the text holds at that
// moment; the text a replacement puts in is not searched again by the same
// macro. Hence a reference written in the text is replaced in the first
// pass, and a reference that the value of macro j brings in while pass q
// replaces j is replaced in pass q too when it names a macro after j in the
// table, and in pass q + 1 otherwise; one that would be replaced in a 21st
// pass stays as written. What a reference becomes therefore depends only on
// its macro and the pass that replaces it. The expander measures each such
// (macro, pass) once per table and writes it out once per text: a further
// occurrence copies what the first one wrote.
//
// A reference names a macro only by its whole name, judged in the text it
// was written in: the name ends at the first character that cannot continue
// a name, or at the end of the value that holds the reference.
//
// What the expander learns about a table is kept until the table changes;
// a table is the same when it holds the same strings (not equal copies) in
// the same order, so a caller may change the table freely between calls.

#include "ini/OrderedMap.h"

#include <QHash>
#include <QString>
#include <QStringView>

#include <unordered_map>
#include <vector>

namespace vl::ini {

class IniMacroExpander
{
public:
    using Table = OrderedMap<QString, QString>;

    // The text with its references expanded. Throws IniLimitError when the
    // result would be longer than maxLength characters; nothing is built then.
    QString expand(const Table &macros, const QString &text, qsizetype maxLength);

    // The length expand() would give the text, without writing it; throws
    // as expand() does.
    qint64 expandedLength(const Table &macros, const QString &text, qsizetype maxLength);

    // A number that stays the same while calls are given the same table
    // (the same strings, as above) and changes when the table changes: a
    // text expands to the same result under one version.
    quint64 tableVersion(const Table &macros);

private:
    // A run of a text: characters copied as they stand (macro < 0), or a
    // reference to the macro at that position of the table.
    struct Piece {
        qsizetype start = 0;
        qsizetype length = 0;
        int macro = -1;
    };
    using Pieces = std::vector<Piece>;
    // One text being written out: its pieces, the next one to write and,
    // for a macro's value, the (macro, pass) it stands for and where its
    // output began.
    struct Frame {
        const Pieces *pieces = nullptr;
        const QString *source = nullptr;
        int owner = -1; // macro whose value this is; -1 for the text itself
        int pass = 0;
        size_t next = 0;
        qsizetype start = 0;
    };

    void adopt(const Table &macros);
    static bool namesMacros(const Pieces &pieces);
    // The length of the text of those pieces; throws past maxLength.
    qint64 measure(const Pieces &pieces, qsizetype maxLength);
    Pieces piecesOf(const QString &text) const;
    const Pieces &valuePieces(int macro);
    // The (macro, pass) that a reference found in the value of owner (or in
    // the text, owner -1) during pass turns into; -1 when it stays as written.
    int childState(int owner, int pass, int macro) const;
    qint64 pieceLength(int owner, int pass, const Piece &piece);
    qint64 stateLength(int state);
    qint64 textLength(const Pieces &pieces);
    void write(const Pieces &pieces, const QString &text, QString &out);

    Table m_table; // the table the caches below belong to
    quint64 m_version = 0;
    QHash<QStringView, int> m_positions; // macro name -> position; views into m_table
    // Only the macros and states a text reaches are looked at, so these are
    // keyed maps: a state is macro * passes + pass.
    std::unordered_map<int, Pieces> m_pieces; // value pieces per macro
    std::unordered_map<int, qint64> m_lengths;
    std::unordered_map<int, qsizetype> m_writtenAt; // where the current write put a state
};

} // namespace vl::ini
