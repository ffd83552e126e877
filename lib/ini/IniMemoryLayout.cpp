// The memory layout report and the per-page layouts. Offsets, ends and
// sizes are computed in 64 bits, so no field near the end of the 32-bit
// range can wrap around.

#include "ini/IniMemoryLayout.h"

#include <algorithm>

namespace vl::ini {
namespace {

// A size given on the page itself wins over the list of page sizes. That list is counted from one,
// so page 2 reads entry 1; a page number outside it gives 0, and the layout's size then comes from
// its rows alone.
qint32 declaredPageSize(const IniFile &definition, qint32 number, const IniPage &page)
{
    if (page.Size > 0)
        return page.Size;
    if (number >= 1 && size_t(number) <= definition.PageSizes.size())
        return definition.PageSizes[size_t(number) - 1];
    return 0;
}

QString hex(qint64 value)
{
    return QString::number(value, 16).toUpper();
}

bool isBitsField(const IniField *field)
{
    return field->Type == IniFieldKind::Bits;
}

bool startsIdentifier(QChar c)
{
    const char16_t u = c.unicode();
    if (u < 128)
        return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || u == u'_';
    return c.isLetter();
}

// ASCII is decided by plain comparisons and only characters from 128 up ask the Unicode tables.
// Digits are accepted here but not by startsIdentifier, so a name cannot begin with one.
bool continuesIdentifier(QChar c)
{
    const char16_t u = c.unicode();
    if (u < 128)
        return startsIdentifier(c) || (u >= u'0' && u <= u'9');
    return c.isLetter() || c.isDigit();
}

// Where the value part of a line starts and where the line ends (before its
// comment); false for a line passed over.
bool valuePart(QStringView line, qsizetype &start, qsizetype &end)
{
    // Quotes are tracked so that a ";" or "=" inside a quoted text neither ends the line nor
    // splits it. For "a = b ; c" the result is start 3 and end 6, the text " b ".
    bool inQuotes = false;
    qsizetype equals = -1;
    end = line.size();
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (c == u'"') {
            inQuotes = !inQuotes;
        } else if (!inQuotes && c == u';') {
            end = i;
            break;
        } else if (!inQuotes && c == u'=' && equals < 0) {
            // A line whose first "=" is also its last character has no value, so it is passed over
            // rather than counted as a whole line.
            if (i == line.size() - 1)
                return false;
            equals = i;
        }
    }
    // Fails for an empty line and for one that begins with its comment, where both positions are
    // 0.
    start = equals < 0 ? 0 : equals + 1;
    return start < end;
}

// Expects a part that begins outside quotes, which holds because valuePart starts it at the line's
// beginning or just after an unquoted "=". Given "Fuel {pw} now", rpm with the quotes as shown, it
// counts pw and rpm but not Fuel or now.
void countIdentifiers(QStringView part, QHash<QString, qint32> &counts)
{
    bool inQuotes = false;
    int depth = 0;
    for (qsizetype i = 0; i < part.size();) {
        const QChar c = part[i];
        if (c == u'"') {
            inQuotes = !inQuotes;
            // Each quote resets the depth, so a brace left open in one quoted text does not make
            // the words of the next one count.
            depth = 0;
            ++i;
        } else if (inQuotes && c == u'{') {
            ++depth;
            ++i;
        } else if (inQuotes && c == u'}') {
            depth = std::max(depth - 1, 0);
            ++i;
        } else if (startsIdentifier(c)) {
            // The whole name is consumed even when it is not counted; otherwise the scan would
            // resume inside it and take its tail for another name.
            const qsizetype begin = i;
            while (i < part.size() && continuesIdentifier(part[i]))
                ++i;
            if (!inQuotes || depth > 0)
                ++counts[part.mid(begin, i - begin).toString()];
        } else {
            ++i;
        }
    }
}

} // namespace

// Addresses are relative to their page, so every page reports offset 0. The fields are sorted
// through pointers, which leaves the definition untouched.
QString memoryAddressReport(const IniFile &definition)
{
    QString report;
    for (const auto &[number, page] : definition.Pages) {
        report += QStringLiteral("page = %1, size = %2, Page Offset = 0x%3 (%4)\n")
                      .arg(number)
                      .arg(declaredPageSize(definition, number, page))
                      .arg(hex(0))
                      .arg(0);
        std::vector<const IniField *> fields;
        fields.reserve(page.Fields.size());
        for (const IniField &field : page.Fields)
            fields.push_back(&field);
        std::stable_sort(fields.begin(), fields.end(),
                         [](const IniField *a, const IniField *b) { return a->Offset < b->Offset; });
        // Starts afresh for each page, below offset 0, so that the first field of a page is not
        // marked as overlapping.
        qint64 previousEnd = -1;
        for (const IniField *field : fields) {
            const qint64 length = field->byteSize();
            // The end address is inclusive: offset 4 with length 2 ends at 5. Widening before the
            // addition keeps the sum from overflowing 32 bits.
            const qint64 end = qint64(field->Offset) + length - 1;
            if (field->ControllerPriority)
                report += u'&';
            // One arg() call, so that a "%" in a name is never taken for a placeholder.
            report += QStringLiteral("\t%1 \toffset = %2, \tbyte length = %3, \tStart Address = 0x%4, \tEnd Address = 0x%5")
                          .arg(field->Name.leftJustified(25), QString::number(field->Offset), QString::number(length),
                               hex(field->Offset), hex(end));
            // Compares with the end of the row just before, not the furthest end so far. After
            // fields at 0 to 9 and 2 to 2, a field at 5 gets no mark, while the one at 2 does.
            report += field->Offset <= previousEnd ? QStringLiteral(" *\n") : QStringLiteral("\n");
            previousEnd = end;
        }
    }
    report += QStringLiteral("\n* Denotes Address Overlap\n& Denotes ControllerPriority\n");
    return report;
}

// Works in a fixed order: rows are filled and sorted, the size is taken from them, each byte gets
// its owner, and only then is waste worked out from the owners. A null or empty count table turns
// the reference check off, so no row is unreferenced and no byte is waste.
PageLayout buildPageLayout(qint32 number, qint32 declaredSize, const std::vector<const IniField *> &fields,
                           const QHash<QString, qint32> *counts)
{
    const bool checked = counts && !counts->isEmpty();
    PageLayout layout;
    layout.Number = number;
    layout.DeclaredSize = declaredSize;
    layout.Rows.reserve(fields.size());
    for (const IniField *field : fields) {
        PageLayoutRow row;
        row.Field = field;
        row.Offset = field->Offset;
        row.Length = field->byteSize();
        row.Unreferenced = checked && !counts->contains(field->Name);
        // Both bit positions are inclusive, so bits 2 to 4 make a width of 3.
        row.Bits = isBitsField(field) ? field->BitEnd - field->BitStart + 1 : 0;
        layout.Rows.push_back(row);
    }
    // Must come before the bytes are assigned, because Owner stores indexes into Rows. Being
    // stable, it lets the field listed first own a byte when offsets are equal.
    std::stable_sort(layout.Rows.begin(), layout.Rows.end(),
                     [](const PageLayoutRow &a, const PageLayoutRow &b) { return a.Offset < b.Offset; });

    qint64 size = declaredSize;
    for (const PageLayoutRow &row : layout.Rows)
        size = std::max(size, qint64(row.Offset) + row.Length);
    // The clamp makes the narrowing to 32 bits lossless and turns a negative size into an empty
    // layout.
    layout.Size = qint32(std::clamp<qint64>(size, 0, kMaxLayoutBytes));

    const size_t bytes = size_t(layout.Size);
    layout.Owner.assign(bytes, -1);
    layout.Conflicts.assign(bytes, false);
    layout.Waste.assign(bytes, false);
    // A row's bytes as a half-open range cut to the layout. A row wholly outside gives first >=
    // last, so the loops over it do nothing.
    const auto rowBytes = [&layout](const PageLayoutRow &row) {
        const qint64 first = std::max<qint64>(row.Offset, 0);
        const qint64 last = std::min<qint64>(qint64(row.Offset) + row.Length, layout.Size);
        return std::pair(first, last);
    };
    for (size_t k = 0; k < layout.Rows.size(); ++k) {
        const auto [first, last] = rowBytes(layout.Rows[k]);
        for (qint64 b = first; b < last; ++b) {
            qint32 &owner = layout.Owner[size_t(b)];
            // The first row to reach a byte keeps it; later ones can only flag a conflict. Rows at
            // 0 and 1, both two bytes long, give owners 0, 0, 1 and a conflict at byte 1. Bits
            // fields may share a byte without one.
            if (owner < 0)
                owner = qint32(k);
            else if (!(isBitsField(layout.Rows[size_t(owner)].Field) && isBitsField(layout.Rows[k].Field)))
                layout.Conflicts[size_t(b)] = true;
        }
    }
    if (!checked)
        return layout;
    // Every owned byte begins as waste and is cleared wherever a referenced row covers it. A byte
    // owned by an unreferenced row is therefore not waste when a referenced row overlaps it.
    for (size_t b = 0; b < bytes; ++b)
        layout.Waste[b] = layout.Owner[b] >= 0;
    for (const PageLayoutRow &row : layout.Rows) {
        if (row.Unreferenced)
            continue;
        const auto [first, last] = rowBytes(row);
        for (qint64 b = first; b < last; ++b)
            layout.Waste[size_t(b)] = false;
    }
    for (size_t b = 0; b < bytes; ++b) {
        if (layout.Waste[b])
            ++layout.Rows[size_t(layout.Owner[b])].FreeBytes;
    }
    return layout;
}

// The rows of the result point to fields inside the definition, so it must outlive them. PC
// variables are left out of the pages, and channels with an expression out of the channel block.
std::vector<PageLayout> pageLayouts(const IniFile &definition, const QString &definitionText)
{
    QHash<QString, qint32> counts;
    if (!definitionText.isEmpty())
        counts = referenceCounts(definitionText);
    std::vector<PageLayout> layouts;
    for (const auto &[number, page] : definition.Pages) {
        if (number == 0)
            continue;
        std::vector<const IniField *> fields;
        for (const IniField &field : page.Fields) {
            if (!field.IsPcVariable)
                fields.push_back(&field);
        }
        layouts.push_back(buildPageLayout(number, declaredPageSize(definition, number, page), fields, &counts));
    }
    // Sorted before the channel block is added, since its number -1 would otherwise move it to the
    // front.
    std::stable_sort(layouts.begin(), layouts.end(),
                     [](const PageLayout &a, const PageLayout &b) { return a.Number < b.Number; });
    if (definition.OchBlockSize > 0) {
        std::vector<const IniField *> channels;
        for (const auto &[name, channel] : definition.OutputChannels) {
            if (!channel.Expression)
                channels.push_back(&channel);
        }
        layouts.push_back(buildPageLayout(-1, definition.OchBlockSize, channels, &counts));
    }
    return layouts;
}

QHash<QString, qint32> referenceCounts(const QString &definitionText)
{
    QHash<QString, qint32> counts;
    const QStringView text(definitionText);
    qsizetype lineStart = 0;
    // The "<=" lets a last line without a line break through, and the loop ends once lineStart is
    // size + 1. A text ending in a line break yields one more empty line, which valuePart rejects.
    while (lineStart <= text.size()) {
        qsizetype lineEnd = text.indexOf(u'\n', lineStart);
        if (lineEnd < 0)
            lineEnd = text.size();
        const QStringView line = text.mid(lineStart, lineEnd - lineStart);
        qsizetype start = 0;
        qsizetype end = 0;
        if (valuePart(line, start, end))
            countIdentifiers(line.mid(start, end - start), counts);
        lineStart = lineEnd + 1;
    }
    return counts;
}

} // namespace vl::ini
