#pragma once

// Colours a Lua script block by block and underlines the problems the
// language server reported. Open long strings and comments are carried from
// block to block in the block state: 0 outside, level + 1 inside a long
// string, level + 1001 inside a long comment.

#include <QSyntaxHighlighter>
#include <QTextLayout>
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
    // Sets the entries and changes only the underlines of the blocks that are
    // underlined now or get a new mark, their token colours kept. The same
    // picture as a whole re-highlight, with one layout pass over the changed
    // blocks.
    void replaceDiagnostics(const QVariantList &diagnostics);
    const QVariantList &diagnostics() const { return m_diagnostics; }

protected:
    void highlightBlock(const QString &text) override;

private:
    void dropStaleUnderlines(int position, int removed, int added);
    // Colours a long bracket from p; the end of what was coloured, or -1
    // when the bracket stays open at the end of the block.
    int longBracket(const QString &text, int from, int contentFrom, int level, bool comment);
    void underlineDiagnostics(const QString &text);
    void addMarkedBlocks(QList<int> *blocks) const;
    // The block's formats with its underlines replaced by the current marks.
    QList<QTextLayout::FormatRange> remarkedFormats(const QTextBlock &block) const;

    struct Underline {
        int start;
        int end;
        bool error;
    };

    QVariantList m_diagnostics;
    QList<Underline> m_underlines;
    QMetaObject::Connection m_editWatch;
};
