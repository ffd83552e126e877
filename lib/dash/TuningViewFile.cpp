#include "dash/TuningViewFile.h"

#include "dash/TuningViewXml.h"
#include "base/Deflate.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <optional>

#include <stdexcept>

namespace vl::dash {
namespace {

const QString kViewsSection = QStringLiteral("TuningViews");
const QString kDataSection = QStringLiteral("EncodedData");

// The value of a key line: the trimmed text after its first "=".
QByteArray lineValue(QByteArrayView trimmedLine)
{
    return trimmedLine.sliced(trimmedLine.indexOf('=') + 1).trimmed().toByteArray();
}

// Splits a view line's value at commas outside double quotes and outside
// brackets and braces; quotes and brackets stay in the fields.
QStringList splitViewFields(const QString &value)
{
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
            depth = qMax(0, depth - 1);
        } else if (!quoted && c == u',' && depth == 0) {
            fields.append(field.trimmed());
            field.clear();
            continue;
        }
        field.append(c);
    }
    fields.append(field.trimmed());
    return fields;
}

QString unquoted(const QString &field)
{
    if (field.size() >= 2 && field.startsWith(u'"') && field.endsWith(u'"'))
        return field.mid(1, field.size() - 2);
    return field;
}

QString unbraced(QString field)
{
    if (field.startsWith(u'{'))
        field.remove(0, 1);
    if (field.endsWith(u'}'))
        field.chop(1);
    return field.trimmed();
}

// The head of a view's XML that is searched for its firmware signature
// before the view is inflated whole; written views carry it in the first
// few hundred bytes.
constexpr qsizetype kSignatureHead = 64 * 1024;

// Inflates the data lines of one definition read: each line once, however
// many view lines name it, and no more XML over all views than
// kMaxInflatedTotal.
class ViewInflater
{
public:
    explicit ViewInflater(QStringList *refusals) : m_refusals(refusals) {}

    // The XML of the data under name for one view; empty when there is none,
    // it does not inflate or it would pass the bound.
    QByteArray xmlOf(const QString &name, const QByteArray &encoded)
    {
        Line &line = lineOf(name, encoded);
        if (line.overBound || line.xml.size() > m_left) {
            line.overBound = true;
            refuse(name);
            return {};
        }
        m_left -= line.xml.size();
        return line.xml;
    }

    // Whether the XML under name carries a firmware signature that fits
    // wanted, read from the head of the data where the head holds it.
    bool fitsFirmware(const QString &name, const QByteArray &encoded, const QString &wanted)
    {
        auto found = m_fits.constFind(name);
        if (found == m_fits.constEnd())
            found = m_fits.insert(name, headFits(name, encoded, wanted));
        return *found;
    }

private:
    struct Line {
        QByteArray xml;
        bool overBound = false;
    };

    Line &lineOf(const QString &name, const QByteArray &encoded)
    {
        auto found = m_lines.find(name);
        if (found == m_lines.end())
            found = m_lines.insert(name, inflate(encoded));
        return *found;
    }

    Line inflate(const QByteArray &encoded) const
    {
        const QByteArray decoded = QByteArray::fromBase64(encoded);
        if (decoded.isEmpty())
            return {};
        // One byte past the limit shows data past it; a head within it is
        // the whole data, its checksum checked. Damaged data gives no XML.
        const qsizetype limit = std::min(kMaxInflatedSize, m_left);
        std::optional<QByteArray> xml = vl::zlibInflateHead(decoded, limit + 1);
        if (!xml)
            return {};
        if (xml->size() > limit)
            return {QByteArray(), true};
        return {std::move(*xml), false};
    }

    bool headFits(const QString &name, const QByteArray &encoded, const QString &wanted)
    {
        if (wanted.isEmpty() || encoded.isEmpty())
            return false;
        const QByteArray decoded = QByteArray::fromBase64(encoded);
        const std::optional<QByteArray> head =
            decoded.isEmpty() ? std::nullopt : vl::zlibInflateHead(decoded, kSignatureHead);
        if (!head)
            return false;
        QString signature = readFirmwareSignature(*head);
        // When the head ends before the signature, the whole view decides.
        if (signature.isEmpty() && head->size() >= kSignatureHead) {
            const Line &line = lineOf(name, encoded);
            if (line.overBound)
                return true; // refused by name when it is taken
            signature = readFirmwareSignature(line.xml);
        }
        return firmwareSignatureMatches(wanted, signature);
    }

    // One sentence per view name, however many lines name it.
    void refuse(const QString &name)
    {
        if (m_refusals && !m_refused.contains(name)) {
            m_refused.insert(name);
            m_refusals->append(QStringLiteral("Tuning view %1: its data would take the tuning views of this "
                                              "definition past %2 MiB, so it is left out.")
                                   .arg(name)
                                   .arg(kMaxInflatedTotal / (1024 * 1024)));
        }
    }

    QStringList *m_refusals;
    qsizetype m_left = kMaxInflatedTotal;
    QHash<QString, Line> m_lines;
    QHash<QString, bool> m_fits;
    QSet<QString> m_refused;
};

// The view lines as entries (without their XML) and the data lines by key.
struct TuningViewText {
    QList<TuningViewEntry> entries;
    QHash<QString, QByteArray> data;
};

bool isViewLine(const QString &section, const QString &key)
{
    return section == kViewsSection && key == QLatin1StringView("tuningView");
}

void checkEntries(const QList<TuningViewEntry> &entries)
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
        if (entry.title.contains(u'"') || entry.title.contains(u'\n'))
            throw std::runtime_error("Tab titles cannot contain quotes or line breaks.");
        if (entry.condition.contains(u'{') || entry.condition.contains(u'}') || entry.condition.contains(u'\n'))
            throw std::runtime_error("Enable conditions cannot contain braces or line breaks.");
        if (entry.xml.isEmpty())
            throw std::runtime_error(("Tuning view " + entry.name + " has no data.").toStdString());
    }
}

QByteArray leadingSpace(const QByteArray &line)
{
    qsizetype i = 0;
    while (i < line.size() && (line.at(i) == ' ' || line.at(i) == '\t' || line.at(i) == '\r' || line.at(i) == '\f'
                               || line.at(i) == '\v'))
        ++i;
    return line.left(i);
}

} // namespace

QString md5Hex(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

QString sectionName(QByteArrayView trimmedLine)
{
    if (trimmedLine.size() < 2 || !trimmedLine.startsWith('[') || !trimmedLine.endsWith(']'))
        return {};
    return QString::fromUtf8(trimmedLine.sliced(1, trimmedLine.size() - 2)).trimmed();
}

QString iniLineKey(QByteArrayView trimmedLine)
{
    if (trimmedLine.isEmpty() || trimmedLine.startsWith(';') || trimmedLine.startsWith('#'))
        return {};
    const qsizetype equals = trimmedLine.indexOf('=');
    if (equals <= 0)
        return {};
    return QString::fromUtf8(trimmedLine.first(equals)).trimmed();
}

QString tuningViewKey(const QString &title, const QStringList &existingNames)
{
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

TuningViewText readTuningViewText(const QByteArray &text)
{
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
            const QStringList fields = splitViewFields(QString::fromUtf8(lineValue(line)));
            if (fields.size() < 3)
                continue;
            TuningViewEntry entry;
            entry.name = fields[0];
            entry.title = unquoted(fields[1]);
            entry.md5 = fields[2].toLower();
            if (fields.size() >= 4)
                entry.condition = unbraced(fields[3]);
            entry.line = line;
            entries.append(entry);
        } else if (section == kDataSection) {
            data.insert(key, lineValue(line));
        }
    }
    for (TuningViewEntry &entry : entries)
        entry.encoded = data.value(entry.name);
    return read;
}

} // namespace

QList<TuningViewEntry> parseTuningViewFile(const QByteArray &text, QStringList *refusals)
{
    QList<TuningViewEntry> entries = readTuningViewText(text).entries;
    ViewInflater inflater(refusals);
    for (TuningViewEntry &entry : entries)
        entry.xml = inflater.xmlOf(entry.name, entry.encoded);
    return entries;
}

QList<QByteArray> tuningViewSectionLines(const QList<TuningViewEntry> &entries,
                                         const QHash<QString, TuningViewEntry> &existing, const QString &section,
                                         const QByteArray &indent)
{
    QList<QByteArray> lines;
    for (const TuningViewEntry &entry : entries) {
        const auto found = existing.constFind(entry.name);
        const bool sameData = found != existing.constEnd() && !found->encoded.isEmpty() && found->xml == entry.xml;
        if (section == kViewsSection) {
            const QString checksum = md5Hex(entry.xml);
            if (sameData && found->title == entry.title && found->condition == entry.condition
                && found->md5 == checksum) {
                lines.append(indent + found->line);
            } else {
                lines.append(indent + "tuningView = " + entry.name.toUtf8() + ", \"" + entry.title.toUtf8() + "\", "
                             + checksum.toLatin1() + ", { " + entry.condition.toUtf8() + " }");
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
    checkEntries(entries);
    QHash<QString, TuningViewEntry> existing;
    for (const TuningViewEntry &entry : parseTuningViewFile(text))
        existing.insert(entry.name, entry);
    QSet<QString> names;
    for (const TuningViewEntry &entry : entries)
        names.insert(entry.name);

    const QByteArray lineEnd = text.contains("\r\n") ? QByteArrayLiteral("\r\n") : QByteArrayLiteral("\n");
    QList<QByteArray> lines = text.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (QByteArray &line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
    }

    const auto isManaged = [&names](const QString &section, const QString &key) {
        return isViewLine(section, key) || (section == kDataSection && names.contains(key));
    };

    // The sections that hold managed lines get their block in place of the first one.
    QSet<QString> sectionsWithManagedLines;
    QString section;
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
        out += tuningViewSectionLines(entries, existing, name, indent);
        written.insert(name);
    };
    section.clear();
    for (const QByteArray &line : std::as_const(lines)) {
        const QByteArray trimmed = line.trimmed();
        const QString header = sectionName(trimmed);
        if (!header.isEmpty()) {
            section = header;
            out.append(line);
            if ((section == kViewsSection || section == kDataSection) && !sectionsWithManagedLines.contains(section)
                && !written.contains(section))
                writeBlock(section, QByteArrayLiteral("\t"));
        } else if (isManaged(section, iniLineKey(trimmed))) {
            if (!written.contains(section))
                writeBlock(section, leadingSpace(line));
        } else {
            out.append(line);
        }
    }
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
    ViewInflater inflater(refusals);
    for (const TuningViewEntry &entry : readTuningViewText(text).entries) {
        if (!inflater.fitsFirmware(entry.name, entry.encoded, firmwareSignature))
            continue;
        const QByteArray xml = inflater.xmlOf(entry.name, entry.encoded);
        if (!xml.isEmpty())
            views.append({entry.name, entry.title, entry.md5, xml});
    }
    return views;
}

} // namespace vl::dash
