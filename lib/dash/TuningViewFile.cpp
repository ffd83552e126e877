/*
 * Turns a definition text into a list of tuning view entries and writes such a list back into the
 * text. Reading collects view lines and data lines in one pass, joins them by name, then hands the
 * stored data to an inflater that keeps the budgets for the whole read. Writing first reads the
 * same text again, so that data and view lines that did not change go back byte for byte, then
 * checks the entries, and only then builds the output in two passes over the lines. Importing
 * shares the reading pass but tests the firmware signature before it takes a view's XML.
 */
#include "dash/TuningViewFile.h"

#include "dash/TuningViewXml.h"
#include "base/Deflate.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QSet>

#include <stdexcept>

namespace vl::dash {
namespace {

const QString kViewsSection = QStringLiteral("TuningViews");
const QString kDataSection = QStringLiteral("EncodedData");

// The value of a key line: the trimmed text after its first "=".
QByteArray lineValue(QByteArrayView trimmedLine)
{
    // Needs a line that holds "=", which callers ensure by asking iniLineKey first. Cutting at the
    // first "=" keeps base64 padding: "tvA = QUI=" gives "QUI=".
    return trimmedLine.sliced(trimmedLine.indexOf('=') + 1).trimmed().toByteArray();
}

// Splits a view line's value at commas outside double quotes and outside
// brackets and braces; quotes and brackets stay in the fields.
QStringList splitViewFields(const QString &value)
{
    // For example, tvMain, "Fuel, VE", ab12, { f(a[1,2]) } gives four fields: the comma in the
    // title is quoted and the one in the condition sits at depth 2.
    QStringList fields;
    QString field;
    bool quoted = false;
    int depth = 0;
    for (const QChar c : value) {
        if (c == u'"') {
            quoted = !quoted;
        } else if (!quoted && (c == u'[' || c == u'{')) {
            ++depth;
        } else if (!quoted && (c == u']' || c == u'}')) {
            // Held at zero, since a stray closing bracket would otherwise make the depth negative
            // and the commas after it would no longer split.
            depth = qMax(0, depth - 1);
        } else if (!quoted && c == u',' && depth == 0) {
            fields.append(field.trimmed());
            field.clear();
            continue;
        }
        field.append(c);
    }
    // The last field has no comma after it. An empty value therefore still gives one empty field.
    fields.append(field.trimmed());
    return fields;
}

QString unquoted(const QString &field)
{
    // The size test keeps a lone quote from counting as both the opening and the closing one.
    if (field.size() >= 2 && field.startsWith(u'"') && field.endsWith(u'"'))
        return field.mid(1, field.size() - 2);
    return field;
}

QString unbraced(QString field)
{
    // Each brace is removed on its own, so a condition with just one of them is still read.
    if (field.startsWith(u'{'))
        field.remove(0, 1);
    if (field.endsWith(u'}'))
        field.chop(1);
    return field.trimmed();
}

// The view lines as entries (without their XML) and the data lines by key.
struct TuningViewText {
    QList<TuningViewEntry> entries;
    // When a key occurs on several data lines, the last one read wins.
    QHash<QString, QByteArray> data;
};

bool isViewLine(const QString &section, const QString &key)
{
    return section == kViewsSection && key == QLatin1StringView("tuningView");
}

// An entry left out when read, whose view the text leaves out as well:
// the view's stored data is written back.
const TuningViewEntry *keptAsRead(const TuningViewEntry &entry, const QHash<QString, TuningViewEntry> &existing)
{
    if (!entry.leftOut || !entry.xml.isEmpty())
        return nullptr;
    // The result points into existing, so it holds only while that hash is left unchanged.
    const auto found = existing.constFind(entry.name);
    return found != existing.constEnd() && found->leftOut && !found->encoded.isEmpty() ? &*found : nullptr;
}

// Rejects what could not be read back from the written lines. Runs before any output is built, so
// a refused entry leaves the caller with an exception and no partial text.
void checkEntries(const QList<TuningViewEntry> &entries, const QHash<QString, TuningViewEntry> &existing)
{
    static const QRegularExpression nameRule(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    QSet<QString> seen;
    for (const TuningViewEntry &entry : entries) {
        if (!nameRule.match(entry.name).hasMatch())
            throw std::runtime_error(
                ("Tuning view name must be letters, digits and underscores: " + entry.name).toStdString());
        if (seen.contains(entry.name))
            throw std::runtime_error(("Two tuning views share the name " + entry.name).toStdString());
        seen.insert(entry.name);
        // The title is written between plain quotes without escaping, and splitViewFields toggles
        // its quoted state at every quote, so one inside the title would shift the fields after
        // it.
        if (entry.title.contains(u'"') || entry.title.contains(u'\n'))
            throw std::runtime_error("Tab titles cannot contain quotes or line breaks.");
        if (entry.condition.contains(u'{') || entry.condition.contains(u'}') || entry.condition.contains(u'\n'))
            throw std::runtime_error("Enable conditions cannot contain braces or line breaks.");
        // Missing XML is accepted only where the stored data of the same view can be written back
        // in its place.
        if (entry.xml.isEmpty() && !keptAsRead(entry, existing))
            throw std::runtime_error(("Tuning view " + entry.name + " has no data.").toStdString());
    }
}

QByteArray leadingSpace(const QByteArray &line)
{
    // Gives the indentation of a managed line, which the block written in its place takes over. A
    // line of nothing but these characters is returned whole.
    qsizetype i = 0;
    while (i < line.size() && (line.at(i) == ' ' || line.at(i) == '\t' || line.at(i) == '\r' || line.at(i) == '\f'
                               || line.at(i) == '\v'))
        ++i;
    return line.left(i);
}

} // namespace

QString md5Hex(const QByteArray &bytes)
{
    // The digits must be lower case: checksums read from view lines are lowered too, and the two
    // are compared as plain strings.
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

QString sectionName(QByteArrayView trimmedLine)
{
    // "[ EncodedData ]" gives "EncodedData". "[]" gives an empty name, which callers take as no
    // header, so the current section goes on.
    if (trimmedLine.size() < 2 || !trimmedLine.startsWith('[') || !trimmedLine.endsWith(']'))
        return {};
    return QString::fromUtf8(trimmedLine.sliced(1, trimmedLine.size() - 2)).trimmed();
}

QString iniLineKey(QByteArrayView trimmedLine)
{
    if (trimmedLine.isEmpty() || trimmedLine.startsWith(';') || trimmedLine.startsWith('#'))
        return {};
    const qsizetype equals = trimmedLine.indexOf('=');
    // Refuses both a line without "=" (-1) and one that starts with it (0), which has no key.
    if (equals <= 0)
        return {};
    return QString::fromUtf8(trimmedLine.first(equals)).trimmed();
}

QString tuningViewKey(const QString &title, const QStringList &existingNames)
{
    // The prefix makes the name start with a letter even for a title such as "2nd page", as
    // checkEntries demands. With "tvMain" and "tvMain_1" taken, the title "Main" gives "tvMain_2".
    QString base = QStringLiteral("tv");
    for (const QChar c : title) {
        const char16_t u = c.unicode();
        if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_')
            base.append(c);
    }
    QString candidate = base;
    for (int n = 1; existingNames.contains(candidate); ++n)
        candidate = base + QStringLiteral("_%1").arg(n);
    return candidate;
}

namespace {

// Only splits and decodes; nothing is inflated here, so importing can test a view's firmware
// before paying for its XML.
TuningViewText readTuningViewText(const QByteArray &text)
{
    const DefinitionTextForm form = definitionTextForm(text);
    TuningViewText read;
    QList<TuningViewEntry> &entries = read.entries;
    QHash<QString, QByteArray> &data = read.data;
    QString section;
    for (const QByteArray &raw : text.split('\n')) {
        const QByteArray line = raw.trimmed();
        const QString header = sectionName(line);
        if (!header.isEmpty()) {
            section = header;
            continue;
        }
        const QString key = iniLineKey(line);
        if (key.isEmpty())
            continue;
        if (isViewLine(section, key)) {
            const QStringList fields = splitViewFields(decodeDefinitionPiece(lineValue(line), form));
            // Name, title and checksum are required; a line with fewer fields gives no entry. The
            // condition may be missing and then stays empty.
            if (fields.size() < 3)
                continue;
            TuningViewEntry entry;
            entry.name = fields[0];
            entry.title = unquoted(fields[1]);
            entry.md5 = fields[2].toLower();
            if (fields.size() >= 4)
                entry.condition = unbraced(fields[3]);
            // Kept as raw bytes, so that an unchanged view can be written back with its own
            // spacing.
            entry.line = line;
            entries.append(entry);
        } else if (section == kDataSection) {
            data.insert(key, lineValue(line));
        }
    }
    // Joined after the loop because a data line may stand before or after its view line. A view
    // without one gets empty data.
    for (TuningViewEntry &entry : entries)
        entry.encoded = data.value(entry.name);
    return read;
}

} // namespace

QList<TuningViewEntry> parseTuningViewFile(const QByteArray &text, QStringList *refusals)
{
    QList<TuningViewEntry> entries = readTuningViewText(text).entries;
    // One inflater serves all entries, so the budget is shared and the order of the view lines
    // decides which views are kept when it runs short.
    TuningViewInflater inflater(refusals);
    for (TuningViewEntry &entry : entries)
        entry.xml = inflater.xmlOf(entry.name, entry.encoded, &entry.leftOut);
    return entries;
}

QStringList tuningViewsPastBudget(const QList<TuningViewEntry> &entries)
{
    TuningViewInflater inflater;
    for (const TuningViewEntry &entry : entries) {
        // XML at hand only needs its size counted. A view left out earlier is inflated again, as
        // its size is not known, and may now fit if others were removed. The results are dropped;
        // the inflater's list of names is what counts.
        if (!entry.xml.isEmpty())
            inflater.take(entry.name, entry.xml.size());
        else if (entry.leftOut)
            inflater.xmlOf(entry.name, entry.encoded);
    }
    return inflater.leftOut();
}

namespace {

// A view line in the definition's own form: a title a Latin-1 definition
// cannot hold is refused rather than written in another form, which would
// turn the whole file's text into something else.
QByteArray viewLine(const TuningViewEntry &entry, const QString &checksum, const QByteArray &indent,
                    DefinitionTextForm form)
{
    bool fits = false;
    // The four texts go into one arg() call, which fills all places at once; a "%1" typed in a
    // title is then kept as text instead of being replaced.
    const QByteArray line = encodeDefinitionPiece(
        QStringLiteral("tuningView = %1, \"%2\", %3, { %4 }").arg(entry.name, entry.title, checksum, entry.condition),
        form, &fits);
    if (!fits)
        throw std::runtime_error(QStringLiteral("The title or condition of tuning view %1 holds a character the "
                                                "definition's Latin-1 text cannot hold.")
                                     .arg(entry.name)
                                     .toStdString());
    return indent + line;
}

// The line of a view whose stored data is written back: its view line as
// read, or one with its new title and condition and the checksum as read.
QByteArray keptLine(const TuningViewEntry &kept, const TuningViewEntry &entry, const QString &section,
                    const QByteArray &indent, DefinitionTextForm form)
{
    // Any section other than the view section gets the data line, with the base64 text exactly as
    // it was read.
    if (section != kViewsSection)
        return indent + entry.name.toUtf8() + " = " + kept.encoded;
    if (kept.title == entry.title && kept.condition == entry.condition)
        return indent + kept.line;
    return viewLine(entry, kept.md5, indent, form);
}

} // namespace

QList<QByteArray> tuningViewSectionLines(const QList<TuningViewEntry> &entries,
                                         const QHash<QString, TuningViewEntry> &existing, const QString &section,
                                         const QByteArray &indent, DefinitionTextForm form)
{
    QList<QByteArray> lines;
    for (const TuningViewEntry &entry : entries) {
        if (const TuningViewEntry *kept = keptAsRead(entry, existing)) {
            lines.append(keptLine(*kept, entry, section, indent, form));
            continue;
        }
        const auto found = existing.constFind(entry.name);
        // Unchanged XML reuses its stored base64 text, since compressing it again could give other
        // bytes for the same content. This also guards the uses of found below.
        const bool sameData = found != existing.constEnd() && !found->encoded.isEmpty() && found->xml == entry.xml;
        if (section == kViewsSection) {
            const QString checksum = md5Hex(entry.xml);
            // The old view line is reused only if everything it states still holds. If just the
            // stored checksum differs from the XML's, the line is written anew with the computed
            // one.
            if (sameData && found->title == entry.title && found->condition == entry.condition
                && found->md5 == checksum) {
                lines.append(indent + found->line);
            } else {
                lines.append(viewLine(entry, checksum, indent, form));
            }
        } else {
            lines.append(indent + entry.name.toUtf8() + " = "
                         + (sameData ? found->encoded : vl::zlibCompress(entry.xml).toBase64()));
        }
    }
    return lines;
}

QByteArray writeTuningViewFile(const QByteArray &text, const QList<TuningViewEntry> &entries)
{
    QHash<QString, TuningViewEntry> existing;
    for (const TuningViewEntry &entry : parseTuningViewFile(text))
        existing.insert(entry.name, entry);
    checkEntries(entries, existing);
    const DefinitionTextForm form = definitionTextForm(text);
    // The steps below split at single newline bytes and insert single-byte text, which would break
    // two-byte characters apart.
    if (form.encoding == DefinitionTextEncoding::Utf16LittleEndian || form.encoding == DefinitionTextEncoding::Utf16BigEndian)
        throw std::runtime_error("Tuning views cannot be written into a definition held as UTF-16 text.");
    QSet<QString> names;
    for (const TuningViewEntry &entry : entries)
        names.insert(entry.name);

    // One CRLF anywhere in the text makes every line of the result end in CRLF.
    const QByteArray lineEnd = text.contains("\r\n") ? QByteArrayLiteral("\r\n") : QByteArrayLiteral("\n");
    QList<QByteArray> lines = text.split('\n');
    // A text that ends in a newline splits into a last empty piece. It is dropped because the
    // result gets a closing line end of its own; otherwise each write would add a blank line.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (QByteArray &line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
    }

    // Managed lines are replaced by the written block. A data line counts only when its key names
    // one of the entries; data under other keys is copied through.
    const auto isManaged = [&names](const QString &section, const QString &key) {
        return isViewLine(section, key) || (section == kDataSection && names.contains(key));
    };

    // The sections that hold managed lines get their block in place of the first one.
    QSet<QString> sectionsWithManagedLines;
    QString section;
    // A first pass, because the second one must know at a section's header whether a managed line
    // follows further down. Sections are tracked by name, so repeated headers count as one
    // section.
    for (const QByteArray &line : std::as_const(lines)) {
        const QByteArray trimmed = line.trimmed();
        const QString header = sectionName(trimmed);
        if (!header.isEmpty())
            section = header;
        else if (isManaged(section, iniLineKey(trimmed)))
            sectionsWithManagedLines.insert(section);
    }

    QList<QByteArray> out;
    QSet<QString> written;
    const auto writeBlock = [&](const QString &name, const QByteArray &indent) {
        out += tuningViewSectionLines(entries, existing, name, indent, form);
        written.insert(name);
    };
    section.clear();
    for (const QByteArray &line : std::as_const(lines)) {
        const QByteArray trimmed = line.trimmed();
        const QString header = sectionName(trimmed);
        if (!header.isEmpty()) {
            section = header;
            out.append(line);
            // With no managed line to replace, the block goes right below the header, indented by
            // a tab.
            if ((section == kViewsSection || section == kDataSection) && !sectionsWithManagedLines.contains(section)
                && !written.contains(section))
                writeBlock(section, QByteArrayLiteral("\t"));
        } else if (isManaged(section, iniLineKey(trimmed))) {
            // The first managed line gives its place and indentation to the whole block; later
            // ones in a section already written are dropped.
            if (!written.contains(section))
                writeBlock(section, leadingSpace(line));
        } else {
            out.append(line);
        }
    }
    // Sections the text does not have are added at its end, the view lines before the data, each
    // set off by a blank line unless one is there. This happens even when entries is empty,
    // leaving just the headers.
    for (const QString &name : {kViewsSection, kDataSection}) {
        if (written.contains(name))
            continue;
        if (!out.isEmpty() && !out.last().trimmed().isEmpty())
            out.append(QByteArray());
        out.append("[" + name.toUtf8() + "]");
        writeBlock(name, QByteArrayLiteral("\t"));
    }
    QByteArray result = out.join(lineEnd);
    result.append(lineEnd);
    return result;
}

QList<IniTuningView> importIniTuningViews(const QByteArray &text, const QString &firmwareSignature,
                                          QStringList *refusals)
{
    QList<IniTuningView> views;
    if (firmwareSignature.isEmpty())
        return views; // no view fits a definition without a signature
    TuningViewInflater inflater(refusals);
    for (const TuningViewEntry &entry : readTuningViewText(text).entries) {
        // Must come before xmlOf: a view for other firmware is dropped here without taking from
        // the budget of kept XML. One that fits is already inflated, and xmlOf hands out that
        // result.
        if (!inflater.fitsFirmware(entry.name, entry.encoded, firmwareSignature))
            continue;
        const QByteArray xml = inflater.xmlOf(entry.name, entry.encoded);
        // Data that reached a limit passes the firmware test so that xmlOf can name it in
        // refusals; its XML is empty, and it is skipped here.
        if (!xml.isEmpty())
            views.append({entry.name, entry.title, entry.md5, xml});
    }
    return views;
}

} // namespace vl::dash
