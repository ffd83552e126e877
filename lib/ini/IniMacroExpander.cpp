/*
 * Expands $name macros with the result of running the whole table over the text in order, up to
 * twenty times, but without building the texts in between. Texts are cut into literal and macro
 * pieces, and a macro together with the pass that replaces it forms a state, whose length is
 * measured once and whose output is written once and then copied. expand, expandedLength and
 * tableVersion first adopt the given table, which drops the caches if it changed. expand then
 * measures, checks the bound, allocates and writes, in that order, because write relies on the
 * measured lengths.
 */
#include "ini/IniMacroExpander.h"

#include "ini/IniLimits.h"
#include "ini/IniValueSyntax.h"

#include <algorithm>
#include <cstring>

namespace vl::ini {
namespace {

// Also the factor in the state number macro * kPasses + pass: macro 3 in pass 2 is state 62, and
// dividing by 20 gives back 3 with remainder 2.
constexpr int kPasses = 20;

// Lengths stop growing here, far above any bound a caller gives, so that
// sums of them never overflow.
constexpr qint64 kLengthCeiling = qint64(1) << 50;

qint64 addLengths(qint64 a, qint64 b)
{
    // Both operands are at most the ceiling, so the sum is at most 2^51 and fits.
    return std::min(a + b, kLengthCeiling);
}

// The same strings in the same order; a string that was changed since is a
// new one, because the older table still shares the old one.
bool holdsSameStrings(const IniMacroExpander::Table &a, const IniMacroExpander::Table &b)
{
    // Compares buffers, not characters, so the check costs the same however long the values are.
    // Equal text in another buffer counts as a change, which costs a rebuild but no wrong result.
    const auto same = [](const QString &x, const QString &y) {
        return x.size() == y.size() && x.constData() == y.constData();
    };
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (!same(a.at(i).first, b.at(i).first) || !same(a.at(i).second, b.at(i).second))
            return false;
    }
    return true;
}

} // namespace

void IniMacroExpander::adopt(const Table &macros)
{
    if (holdsSameStrings(m_table, macros))
        return;
    // The shared copy keeps the string buffers alive. The views in m_positions point into them,
    // and holdsSameStrings can compare addresses because a buffer still held can't be reused for
    // other text.
    m_table = macros;
    ++m_version;
    m_positions.clear();
    m_positions.reserve(m_table.size());
    // When a name occurs twice, the later entry takes its place in the lookup.
    for (qsizetype i = 0; i < m_table.size(); ++i)
        m_positions.insert(QStringView(m_table.at(i).first), int(i));
    // Pieces and states refer to macros by table position, so they mean nothing under another
    // table.
    m_pieces.clear();
    m_lengths.clear();
    m_writtenAt.clear();
}

// Cuts a text into pieces of start, length and macro position, with -1 for literal text. With foo
// at position 3, "a$foo b" gives {0, 1, -1}, {1, 4, 3} and {5, 2, -1}. An unknown name doesn't
// move copied, so it becomes part of the literal piece around it.
IniMacroExpander::Pieces IniMacroExpander::piecesOf(const QString &text) const
{
    Pieces pieces;
    const QStringView view(text);
    qsizetype copied = 0;
    for (qsizetype at = view.indexOf(u'$'); at >= 0; at = view.indexOf(u'$', at + 1)) {
        qsizetype end = at + 1;
        while (end < view.size() && isNameCharacter(view[end]))
            ++end;
        const int macro = m_positions.value(view.mid(at + 1, end - at - 1), -1);
        if (macro < 0)
            continue; // an unknown name stays as written
        if (at > copied)
            pieces.push_back({copied, at - copied, -1});
        pieces.push_back({at, end - at, macro});
        copied = end;
    }
    if (copied < view.size())
        pieces.push_back({copied, view.size() - copied, -1});
    return pieces;
}

// Cuts a macro's value at first use. write holds pointers to these pieces on its stack, so entries
// must stay in place while others are added.
const IniMacroExpander::Pieces &IniMacroExpander::valuePieces(int macro)
{
    const auto found = m_pieces.find(macro);
    if (found != m_pieces.end())
        return found->second;
    return m_pieces.emplace(macro, piecesOf(m_table.at(macro).second)).first->second;
}

// Within a pass macros are replaced in table order, so a name inside owner's value is still
// reached in the same pass if it stands later in the table, else only in the next. With a = "$b"
// and b = "x$a", "$a" runs through a and b in passes 0 to 19; the last $a would need pass 20, gets
// -1 and stays as written. The result is twenty x and "$a", 22 characters.
int IniMacroExpander::childState(int owner, int pass, int macro) const
{
    const int replacedIn = macro > owner ? pass : pass + 1;
    return replacedIn < kPasses ? macro * kPasses + replacedIn : -1;
}

// Measures a state and every state below it that is not measured yet,
// depth first with a stack of its own: a chain of macros may be deeper than
// the call stack.
qint64 IniMacroExpander::stateLength(int root)
{
    if (const auto known = m_lengths.find(root); known != m_lengths.end())
        return known->second;
    struct Step {
        int state;
        size_t next;
        qint64 sum;
    };
    std::vector<Step> stack{{root, 0, 0}};
    while (!stack.empty()) {
        // An index and not a reference, because the push_back below may move the stack.
        const size_t top = stack.size() - 1;
        const int macro = stack[top].state / kPasses;
        const int pass = stack[top].state % kPasses;
        const Pieces &pieces = valuePieces(macro);
        int unmeasured = -1;
        while (stack[top].next < pieces.size()) {
            const Piece &piece = pieces[stack[top].next];
            // A macro that has run out of passes counts with the length of its name as written,
            // which is what write copies for it.
            const int child = piece.macro < 0 ? -1 : childState(macro, pass, piece.macro);
            qint64 length = piece.length;
            if (child >= 0) {
                const auto known = m_lengths.find(child);
                if (known == m_lengths.end()) {
                    // next isn't advanced, so this piece is taken up again, with the sum so far
                    // kept, once the child is measured.
                    unmeasured = child;
                    break;
                }
                length = known->second;
            }
            stack[top].sum = addLengths(stack[top].sum, length);
            ++stack[top].next;
        }
        if (unmeasured >= 0) {
            // A child lies later in (pass, table position) than its parent,
            // so it is never on the stack already.
            stack.push_back({unmeasured, 0, 0});
            continue;
        }
        m_lengths.emplace(stack[top].state, stack[top].sum);
        stack.pop_back();
    }
    return m_lengths.at(root);
}

qint64 IniMacroExpander::textLength(const Pieces &pieces)
{
    qint64 length = 0;
    for (const Piece &piece : pieces) {
        // Owner -1 stands before every table position, so each macro named in the text itself is
        // replaced in pass 0.
        const int child = piece.macro < 0 ? -1 : childState(-1, 0, piece.macro);
        length = addLengths(length, child < 0 ? piece.length : stateLength(child));
    }
    return length;
}

// Writes the text into out, which has its final length. A state met again
// is copied from where it was first written.
void IniMacroExpander::write(const Pieces &pieces, const QString &text, QString &out)
{
    // The offsets are valid for one output only.
    m_writtenAt.clear();
    char16_t *const data = reinterpret_cast<char16_t *>(out.data());
    qsizetype at = 0;
    const auto copy = [&](const char16_t *from, qsizetype length) {
        std::memcpy(data + at, from, size_t(length) * sizeof(char16_t));
        at += length;
    };
    std::vector<Frame> stack{{&pieces, &text, -1, 0, 0, 0}};
    while (!stack.empty()) {
        // The reference dies when the push_back below moves the stack, so nothing may use frame
        // after it.
        Frame &frame = stack.back();
        if (frame.next == frame.pieces->size()) {
            // Recorded only once the state is written to its end, so a later copy finds it
            // complete. The text itself has owner -1 and is no state.
            if (frame.owner >= 0)
                m_writtenAt.emplace(frame.owner * kPasses + frame.pass, frame.start);
            stack.pop_back();
            continue;
        }
        const Piece &piece = (*frame.pieces)[frame.next++];
        const int child = piece.macro < 0 ? -1 : childState(frame.owner, frame.pass, piece.macro);
        if (child < 0) {
            copy(reinterpret_cast<const char16_t *>(frame.source->constData()) + piece.start, piece.length);
            continue;
        }
        // Throws if the state was never measured, so measure has to run on the same pieces first.
        const qint64 length = m_lengths.at(child);
        if (length == 0)
            continue;
        if (const auto earlier = m_writtenAt.find(child); earlier != m_writtenAt.end()) {
            // The earlier output ends at or before the write position, so the ranges don't
            // overlap. In a chain where each macro names the next one twice, this replaces walking
            // the second half again.
            copy(data + earlier->second, length);
            continue;
        }
        const int macro = child / kPasses;
        stack.push_back({&valuePieces(macro), &m_table.at(macro).second, macro, child % kPasses, 0, at});
    }
    Q_ASSERT(at == out.size());
}

bool IniMacroExpander::namesMacros(const Pieces &pieces)
{
    return std::any_of(pieces.begin(), pieces.end(), [](const Piece &piece) { return piece.macro >= 0; });
}

qint64 IniMacroExpander::measure(const Pieces &pieces, qsizetype maxLength)
{
    const qint64 length = textLength(pieces);
    // Checked before expand allocates its buffer, so a doubling chain is refused at the cost of
    // measuring it. A length of exactly maxLength passes.
    if (length > maxLength) {
        throw IniLimitError(
            QStringLiteral("INI: macro expansion makes a value longer than %1 characters").arg(maxLength).toStdString());
    }
    return length;
}

QString IniMacroExpander::expand(const Table &macros, const QString &text, qsizetype maxLength)
{
    adopt(macros);
    const Pieces pieces = piecesOf(text);
    // Text without a known macro comes back unchanged and isn't held against maxLength.
    if (!namesMacros(pieces))
        return text;
    QString out(qsizetype(measure(pieces, maxLength)), Qt::Uninitialized);
    write(pieces, text, out);
    return out;
}

// Gives the size expand would return, with the same error past the bound, but writes no text.
qint64 IniMacroExpander::expandedLength(const Table &macros, const QString &text, qsizetype maxLength)
{
    adopt(macros);
    const Pieces pieces = piecesOf(text);
    return namesMacros(pieces) ? measure(pieces, maxLength) : text.size();
}

quint64 IniMacroExpander::tableVersion(const Table &macros)
{
    // Adopting first makes the number belong to the given table; it stays the same as long as the
    // table holds the same strings.
    adopt(macros);
    return m_version;
}

} // namespace vl::ini
