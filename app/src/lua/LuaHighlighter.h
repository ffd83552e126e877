#pragma once

// Colours a Lua script block by block and underlines the problems the
// language server reported. Open long strings and comments are carried from
// block to block in the block state: 0 outside, level + 1 inside a long
// string, level + 1001 inside a long comment.

#include <QSyntaxHighlighter>
#include <QVariantList>

class QTextDocument;

class LuaHighlighter : public QSyntaxHighlighter
{
    Q_OBJECT

public:
    static constexpr int kCommentState = 1000;

    explicit LuaHighlighter(QTextDocument *document);
    ~LuaHighlighter() override;

    // Entries with "start", "end" (document offsets) and "severity".
    void setDiagnostics(const QVariantList &diagnostics);
    // Sets the entries and colours again only the blocks whose underlines
    // change: the old marks' blocks and the new ones'. The same picture as a
    // whole re-highlight, without laying out the whole document again.
    void replaceDiagnostics(const QVariantList &diagnostics);
    const QVariantList &diagnostics() const { return m_diagnostics; }

protected:
    void highlightBlock(const QString &text) override;

private:
    // Colours a long bracket from p; the end of what was coloured, or -1
    // when the bracket stays open at the end of the block.
    int longBracket(const QString &text, int from, int contentFrom, int level, bool comment);
    void underlineDiagnostics(const QString &text);
    void addMarkedBlocks(QList<int> *blocks) const;

    struct Underline {
        int start;
        int end;
        bool error;
    };

    QVariantList m_diagnostics;
    QList<Underline> m_underlines;
};
