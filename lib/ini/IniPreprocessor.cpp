// Reading definition files and the preprocessor: pass 1 gathers the
// settings and macros of the main file and all its includes, pass 2 keeps
// the lines whose conditions hold.

#include "ini/IniParser.h"

#include "ini/IniLimits.h"
#include "ini/IniSettingSymbols.h"
#include "ini/IniValueSyntax.h"

#include "base/DefinitionText.h"
#include "base/FileIo.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cstring>

namespace vl::ini {
namespace {

// The terms of the next branch of a chain: every condition of the branch
// before it false (its own true term turned false).
// A chain longer than the bound keeps no terms, so that the pass stays
// linear: a line left out under its later branches refuses the definition.
std::vector<IniConditionTerm> earlierBranchesFalse(std::vector<IniConditionTerm> terms)
{
    if (terms.size() >= size_t(kMaxAlternativeTerms))
        return {};
    if (!terms.empty() && terms.back().Holds)
        terms.back().Holds = false;
    return terms;
}

// What keeps a line at this depth: the terms of every open level; none
// when a level keeps none or there would be more than the bound.
std::optional<std::vector<IniConditionTerm>> keptWhen(const IniConditionStack &stack)
{
    std::vector<IniConditionTerm> terms;
    for (const IniConditionLevel &level : stack) {
        if (level.terms.empty() || terms.size() + level.terms.size() > size_t(kMaxAlternativeTerms))
            return std::nullopt;
        terms.insert(terms.end(), level.terms.begin(), level.terms.end());
    }
    return terms;
}

// A left-out line stands for the choice that declares it; one under more
// conditions than a line can be kept with refuses the definition rather
// than be dropped.
[[noreturn]] void throwTooManyConditions(QStringView line)
{
    throw IniLimitError(QStringLiteral("INI: the constant or PC variable line %1, which the setting choices leave "
                                       "out, stands under more than %2 #if and #elif conditions")
                            .arg(trimmedView(line.left(line.indexOf(u'='))).left(64).toString(),
                                 QString::number(kMaxAlternativeTerms))
                            .toStdString());
}

// Splits at LF, CR and CR LF, making each line of the characters from
// start with lineAt(start, length); false when the text holds more lines
// than the limit (the lines are then not kept).
template <typename Char, typename LineAt>
bool splitLines(const Char *data, qsizetype length, QStringList &lines, qsizetype maxLines, LineAt lineAt)
{
    lines.clear();
    qsizetype start = 0;
    for (qsizetype i = 0; i < length; ++i) {
        const Char c = data[i];
        if (c != Char('\n') && c != Char('\r'))
            continue;
        if (lines.size() >= maxLines) {
            lines.clear();
            return false;
        }
        lines.append(lineAt(start, i - start));
        if (c == Char('\r') && i + 1 < length && data[i + 1] == Char('\n'))
            ++i;
        start = i + 1;
    }
    if (start < length) {
        if (lines.size() >= maxLines) {
            lines.clear();
            return false;
        }
        lines.append(lineAt(start, length - start));
    }
    return true;
}

bool splitLines(const QString &text, QStringList &lines, qsizetype maxLines)
{
    return splitLines(reinterpret_cast<const char16_t *>(text.constData()), text.size(), lines, maxLines,
                      [&text](qsizetype start, qsizetype length) { return text.mid(start, length); });
}

// The same for bytes whose line ends are the bytes LF and CR (Latin-1 and
// UTF-8, where no other character holds those bytes), each line decoded on
// its own by decode: the line ends are found by memchr, which looks at many
// bytes at a time, and no copy of the whole text is made.
template <typename Decode>
bool splitByteLines(const char *data, qsizetype length, QStringList &lines, qsizetype maxLines, Decode decode)
{
    lines.clear();
    const char *const end = data + length;
    const char *start = data;
    const auto findCr = [end](const char *from) {
        const void *found = std::memchr(from, '\r', size_t(end - from));
        return found ? static_cast<const char *>(found) : end;
    };
    // The next CR at or after start, or end; looked for again only after a
    // CR, since a file with LF line ends has none at all.
    const char *nextCr = findCr(start);
    while (start < end) {
        const void *lf = std::memchr(start, '\n', size_t(end - start));
        const char *stop = lf ? static_cast<const char *>(lf) : end;
        if (nextCr < stop)
            stop = nextCr;
        if (stop == end)
            break;
        if (lines.size() >= maxLines) {
            lines.clear();
            return false;
        }
        lines.append(decode(start, stop - start));
        const char *next = stop + 1;
        if (*stop == '\r') {
            if (next < end && *next == '\n')
                ++next;
            nextCr = findCr(next);
        }
        start = next;
    }
    if (start < end) {
        if (lines.size() >= maxLines) {
            lines.clear();
            return false;
        }
        lines.append(decode(start, end - start));
    }
    return true;
}

// The lines of a file decoded as DefinitionText.h reads a definition's
// bytes. Latin-1, plain ASCII and UTF-8 lines are decoded one by one,
// without a copy of the whole text.
bool decodeDefinitionLines(const QByteArray &bytes, QStringList &lines, qsizetype maxLines)
{
    const DefinitionTextForm form = definitionTextForm(bytes);
    if (form.encoding == DefinitionTextEncoding::Latin1 || form.ascii)
        return splitByteLines(bytes.constData(), bytes.size(), lines, maxLines,
                              [](const char *start, qsizetype size) { return QString::fromLatin1(start, size); });
    if (form.encoding == DefinitionTextEncoding::Utf8) {
        // Most lines of a UTF-8 file are plain ASCII, which reads alike as
        // Latin-1 and costs less so: the next byte above 0x7F is looked for
        // again only once a line starts past it, so the text is scanned once.
        const char *const data = bytes.constData() + form.markSize;
        const char *const end = bytes.constData() + bytes.size();
        const char *nextHigh = nullptr;
        return splitByteLines(data, end - data, lines, maxLines, [&](const char *start, qsizetype size) {
            if (!nextHigh || nextHigh < start)
                nextHigh = start + firstHighByte(QByteArrayView(start, end));
            if (nextHigh >= start + size)
                return QString::fromLatin1(start, size);
            return QString::fromUtf8(start, size);
        });
    }
    return splitLines(decodeDefinitionPiece(QByteArrayView(bytes).sliced(form.markSize), form), lines, maxLines);
}

// A "#define name = value" line of printable ASCII (tabs allowed) read
// directly, as the pattern "#define\\s+(\\w+)\\s*=?\\s*(.*)" reads it when it
// matches from the first character on: blanks, the name, blanks, at most
// one "=", blanks, and the rest of the line as the value. False for any
// other line, which is left to that pattern.
bool readPlainDefine(QStringView line, QStringView *name, QStringView *rest)
{
    static constexpr QStringView kDefine = u"#define";
    const auto plain = [](char16_t c) { return c == u'\t' || (c >= 0x20 && c < 0x7F); };
    if (!line.startsWith(kDefine) || !std::all_of(line.begin(), line.end(), [&](QChar c) { return plain(c.unicode()); }))
        return false;
    const auto blank = [](char16_t c) { return c == u' ' || c == u'\t'; };
    const auto word = [](char16_t c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
    };
    const char16_t *const data = line.utf16();
    const qsizetype length = line.size();
    qsizetype i = kDefine.size();
    const qsizetype blanks = i;
    while (i < length && blank(data[i]))
        ++i;
    if (i == blanks)
        return false;
    const qsizetype nameStart = i;
    while (i < length && word(data[i]))
        ++i;
    if (i == nameStart)
        return false;
    *name = line.mid(nameStart, i - nameStart);
    while (i < length && blank(data[i]))
        ++i;
    if (i < length && data[i] == u'=')
        ++i;
    while (i < length && blank(data[i]))
        ++i;
    *rest = line.mid(i);
    return true;
}

QString tooLargeError(const QString &path, qint64 byteLimit)
{
    return QStringLiteral("INI: file is too large (the limit is %1 bytes): %2").arg(byteLimit).arg(path);
}

bool definitionLinesOf(const QString &path, const QByteArray &bytes, QStringList &lines, QString &error,
                       QString *note);

// Reads one file within the size limits; the error names the path, the
// note how its text was read where that is not what it seems to hold.
bool readDefinitionFile(const QString &path, qint64 byteLimit, QStringList &lines, QString &error,
                        QString *note = nullptr)
{
    lines.clear();
    const FileReadResult read = readFileLimited(path, byteLimit);
    if (!read.ok) {
        if (read.refusal == FileRefusal::TooLarge)
            error = tooLargeError(path, byteLimit);
        else if (read.refusal == FileRefusal::NotRegular)
            error = QStringLiteral("INI: not a regular file: ") + path;
        else
            error = QStringLiteral("INI: cannot open file: ") + path;
        return false;
    }
    return definitionLinesOf(path, read.bytes, lines, error, note);
}

// The line the byte at the offset stands on, counted from 1 as the lines
// are split: at "\r\n", "\n" or a lone "\r".
qsizetype lineOfOffset(const QByteArray &bytes, qsizetype offset)
{
    qsizetype line = 1;
    const char *data = bytes.constData();
    for (qsizetype i = 0; i < offset; ++i) {
        if (data[i] == '\n' || (data[i] == '\r' && (i + 1 >= bytes.size() || data[i + 1] != '\n')))
            ++line;
    }
    return line;
}

// Where a file read as Latin-1 holds UTF-8 text: the sentence that says
// which of its bytes made it read so, and how its UTF-8 text then reads.
QString latin1Note(const QString &path, const QByteArray &bytes)
{
    if (definitionTextForm(bytes).encoding != DefinitionTextEncoding::Latin1)
        return {};
    const Utf8Break found = utf8BreakOf(bytes);
    if (found.offset < 0)
        return {};
    const QByteArrayView character = QByteArrayView(bytes).sliced(found.utf8Offset, found.utf8Length);
    const QString asLatin1 = QString::fromLatin1(character);
    const bool shows = std::all_of(asLatin1.begin(), asLatin1.end(), [](QChar c) { return c.unicode() >= 0xA0; });
    const QString reads = shows ? QStringLiteral("\"%1\"").arg(asLatin1)
                                : QStringLiteral("as %1 other characters").arg(asLatin1.size());
    return QStringLiteral("INI: %1 is read as Latin-1, one byte to a character: line %2 holds the byte 0x%3, which no "
                          "UTF-8 text holds, so its UTF-8 text reads otherwise (\"%4\" on line %5 reads %6).")
        .arg(QFileInfo(path).fileName())
        .arg(lineOfOffset(bytes, found.offset))
        .arg(QString::number(static_cast<unsigned char>(bytes.at(found.offset)), 16).toUpper().rightJustified(2, u'0'),
             QString::fromUtf8(character))
        .arg(lineOfOffset(bytes, found.utf8Offset))
        .arg(reads);
}

// The lines of a file's bytes; the error names the path.
bool definitionLinesOf(const QString &path, const QByteArray &bytes, QStringList &lines, QString &error,
                       QString *note)
{
    if (!decodeDefinitionLines(bytes, lines, kMaxDefinitionFileLines)) {
        error = QStringLiteral("INI: file has more than %1 lines: %2").arg(kMaxDefinitionFileLines).arg(path);
        return false;
    }
    if (note)
        *note = latin1Note(path, bytes);
    return true;
}

// A setting-group value with its comment removed: the first ";" ends the
// value unless an odd number of double quotes stands before it.
QStringView cutSettingComment(QStringView value)
{
    const qsizetype semicolon = value.indexOf(u';');
    if (semicolon < 0)
        return value;
    if (value.left(semicolon).count(u'"') % 2 != 0)
        return value;
    return value.left(semicolon).trimmed();
}

} // namespace

QStringList decodeDefinitionLines(const QByteArray &bytes)
{
    QStringList lines;
    decodeDefinitionLines(bytes, lines, kMaxDefinitionFileLines);
    return lines;
}

QStringList readDefinitionLines(const QString &path, bool *ok)
{
    QStringList lines;
    QString error;
    const bool read = readDefinitionFile(path, kMaxDefinitionFileBytes, lines, error);
    if (ok)
        *ok = read;
    return lines;
}

bool allLevelsActive(const IniConditionStack &stack)
{
    for (const IniConditionLevel &level : stack) {
        if (!level.active)
            return false;
    }
    return true;
}

void IniParser::addSettingName(IniFile &definition, const QString &name)
{
    if (m_scanSettingNames.contains(name))
        return;
    m_scanSettingNames.insert(name);
    definition.SettingNames.append(name);
}

void IniParser::addConditionFlag(IniFile &definition, const QString &name)
{
    if (definition.SettingFlags.contains(name) || m_scanOptionNames.value(name) > 0)
        return;
    definition.SettingFlags.insertOrAssign(name, {name, false, false, false});
}

// ---------------------------------------------------------------------------
// Files of one parse

namespace {

// The key of a file among those one parse has read: its canonical path when
// it exists.
QString fileKey(const QFileInfo &info)
{
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
}

} // namespace

void IniParser::preloadFile(const QString &path, const QByteArray &bytes)
{
    SourceFile file;
    file.path = fileKey(QFileInfo(path));
    const qint64 limit = qMin(kMaxDefinitionFileBytes, m_bytesLeft);
    if (bytes.size() > limit)
        file.error = tooLargeError(path, limit);
    else
        file.ok = definitionLinesOf(path, bytes, file.lines, file.error, &file.note);
    if (file.ok)
        m_bytesLeft -= bytes.size();
    if (!file.note.isEmpty() && !m_textNotes.contains(file.note))
        m_textNotes.append(file.note);
    m_files.insert(file.path, std::move(file));
}

const IniParser::SourceFile &IniParser::loadFile(const QString &path)
{
    const QFileInfo info(path);
    const QString key = fileKey(info);
    const auto cached = m_files.constFind(key);
    if (cached != m_files.constEnd())
        return *cached;

    SourceFile file;
    file.path = key;
    const qint64 limit = qMin(kMaxDefinitionFileBytes, m_bytesLeft);
    file.ok = readDefinitionFile(path, limit, file.lines, file.error, &file.note);
    if (file.ok)
        m_bytesLeft -= qMin(info.size(), m_bytesLeft);
    if (!file.note.isEmpty() && !m_textNotes.contains(file.note))
        m_textNotes.append(file.note);
    return *m_files.insert(key, std::move(file));
}

bool IniParser::enterFile(const SourceFile &file)
{
    if (!file.ok || m_openFiles.size() > kMaxIncludeDepth || m_openFiles.contains(file.path))
        return false;
    if (file.lines.size() > m_linesLeft)
        return false;
    m_linesLeft -= file.lines.size();
    m_openFiles.append(file.path);
    return true;
}

void IniParser::leaveFile()
{
    m_openFiles.removeLast();
}

QString IniParser::includeTarget(QStringView line)
{
    if (m_includesLeft <= 0)
        return {};
    --m_includesLeft;
    return resolveInclude(line);
}

QString IniParser::resolveInclude(QStringView line) const
{
    static const QRegularExpression separators(QStringLiteral("[ \t]+"));
    const QStringList parts = line.toString().split(separators, Qt::SkipEmptyParts);
    if (parts.size() < 2)
        return {};
    const QString name = parts.at(1).trimmed();
    if (baseDirectory.isEmpty())
        return {};
    QString candidate = baseDirectory + u'/' + name;
    if (!QFileInfo::exists(candidate)) {
        candidate = baseDirectory + QStringLiteral("/projectCfg/") + name;
        if (!QFileInfo::exists(candidate))
            return {};
    }
    // Only regular files inside the definition's own folder tree (which
    // holds projectCfg) are read, whatever the name or a link says.
    const QString root = QFileInfo(baseDirectory).canonicalFilePath();
    const QFileInfo target(candidate);
    if (root.isEmpty() || !target.isFile())
        return {};
    const QString resolved = target.canonicalFilePath();
    const QString prefix = root.endsWith(u'/') ? root : root + u'/';
    if (!resolved.startsWith(prefix))
        return {};
    return candidate;
}

// ---------------------------------------------------------------------------
// Pass 1: settings scan

void IniParser::scanSettings(const QString &path, IniFile &definition)
{
    m_scanSettingNames.clear();
    m_scanOptionNames.clear();
    for (const QString &name : std::as_const(definition.SettingNames))
        m_scanSettingNames.insert(name);
    for (const auto &[name, group] : definition.SettingGroups)
        countOptionNames(group, 1);
    m_linesLeft = kMaxLinesPerPass;
    m_includesLeft = kMaxIncludesPerPass;
    m_scanSection.clear();
    m_scanGroupName.clear();
    m_scanInGroup = false;
    scanFile(path, definition);
}

void IniParser::scanFile(const QString &path, IniFile &definition)
{
    const SourceFile &file = loadFile(path);
    if (!enterFile(file))
        return;
    const QStringList lines = file.lines; // the cache may grow while includes are read
    for (const QString &line : lines) {
        const QStringView t = trimmedView(line);
        if (t.isEmpty() || t.startsWith(u';'))
            continue;
        if (t.front() != u'#') {
            scanPlainLine(definition, t);
            continue;
        }
        if (t.startsWith(u"#include")) {
            const QString included = includeTarget(t);
            if (!included.isEmpty())
                scanFile(included, definition);
            continue;
        }
        if (t.startsWith(u"#set ")) {
            const QString name = t.mid(5).trimmed().toString();
            if (!name.isEmpty()) {
                addSettingName(definition, name);
                if (!definition.SettingFlags.contains(name))
                    definition.SettingFlags.insertOrAssign(name, {name, true, true, true});
            }
            continue;
        }
        if (t.startsWith(u"#unset ")) {
            const QString name = t.mid(7).trimmed().toString();
            addSettingName(definition, name);
            if (!name.isEmpty() && !definition.SettingFlags.contains(name))
                definition.SettingFlags.insertOrAssign(name, {name, false, false, true});
            continue;
        }
        if (t.startsWith(u"#if ") || t.startsWith(u"#elif ")) {
            const QString name = t.mid(t.startsWith(u"#if ") ? 4 : 6).trimmed().toString();
            addSettingName(definition, name);
            addConditionFlag(definition, name);
            continue;
        }
        if (t.startsWith(u"#define")) {
            defineMacro(t);
            continue;
        }
        scanPlainLine(definition, t);
    }
    leaveFile();
}

// A line of pass 1 that is no directive: a section header, or a line that
// may declare a setting group.
void IniParser::scanPlainLine(IniFile &definition, QStringView t)
{
    if (t.startsWith(u'[') && t.endsWith(u']') && t.size() >= 2) {
        m_scanSection = t.mid(1, t.size() - 2).toString();
        m_scanInGroup = false;
        return;
    }
    if (m_scanSection == u"SettingGroups" && t.contains(u'='))
        scanSettingGroupLine(definition, t);
}

void IniParser::scanSettingGroupLine(IniFile &definition, QStringView trimmed)
{
    const qsizetype equals = trimmed.indexOf(u'=');
    const QStringView key = trimmed.left(equals).trimmed();
    const QStringView value = cutSettingComment(trimmed.mid(equals + 1).trimmed());

    if (key.compare(u"settingGroup", Qt::CaseInsensitive) == 0) {
        const QStringList values = splitValues(value);
        if (values.size() < 2)
            return;
        IniSettingGroup group;
        group.Name = values.at(0).trimmed();
        group.DisplayName = unquote(QStringView(values.at(1)).trimmed());
        m_scanGroupName = group.Name;
        IniSettingGroup &stored = definition.SettingGroups.findOrInsert(group.Name);
        countOptionNames(stored, -1);
        stored = std::move(group);
        if (definition.SettingGroups.size() > kMaxSettingGroups) {
            throw IniLimitError(
                QStringLiteral("INI: the definition declares more than %1 setting groups").arg(kMaxSettingGroups).toStdString());
        }
        m_scanInGroup = true;
        return;
    }
    if (key.compare(u"settingOption", Qt::CaseInsensitive) == 0 && m_scanInGroup) {
        const QStringList values = splitValues(value);
        if (values.size() < 2)
            return;
        IniSettingGroup *group = definition.SettingGroups.find(m_scanGroupName);
        if (!group)
            return;
        IniSettingOption option;
        option.Name = values.at(0).trimmed();
        option.DisplayName = unquote(QStringView(values.at(1)).trimmed());
        option.IsDefault = option.Name.compare(u"DEFAULT", Qt::CaseInsensitive) == 0;
        if (group->Options.size() >= size_t(kMaxSettingOptions)) {
            throw IniLimitError(QStringLiteral("INI: the setting group %1 has more than %2 options")
                                    .arg(group->Name)
                                    .arg(kMaxSettingOptions)
                                    .toStdString());
        }
        if (option.IsDefault || group->SelectedOption.isEmpty())
            group->SelectedOption = option.Name;
        m_scanOptionNames[option.Name] += 1;
        group->Options.push_back(std::move(option));
    }
}

void IniParser::countOptionNames(const IniSettingGroup &group, int step)
{
    for (const IniSettingOption &option : group.Options) {
        int &count = m_scanOptionNames[option.Name];
        count += step;
        if (count <= 0)
            m_scanOptionNames.remove(option.Name);
    }
}

void IniParser::defineMacro(QStringView line)
{
    QStringView nameView;
    QStringView rest;
    if (!readPlainDefine(line, &nameView, &rest)) {
        static const QRegularExpression pattern(QStringLiteral("#define\\s+(\\w+)\\s*=?\\s*(.*)"),
                                                QRegularExpression::UseUnicodePropertiesOption);
        const auto match = pattern.match(line);
        if (!match.hasMatch())
            return;
        nameView = match.capturedView(1);
        rest = match.capturedView(2);
    }
    // A comment after the value ends it as on any other line; a ";" inside
    // quotes is part of the value.
    const QString name = nameView.toString();
    const QStringView value = cutComment(rest);
    // The section loop applies the lines of pass 1 again; a value that stays
    // the same is left as it is, so what expansion knows of the table holds.
    if (const QString *known = macros.find(name); known && *known == value)
        return;
    macros.insertOrAssign(name, value.toString());
}

// ---------------------------------------------------------------------------
// Saved choices and conditions

void IniParser::applySavedChoices(IniFile &definition) const
{
    if (flagOverrides) {
        for (const auto &[name, value] : *flagOverrides) {
            if (IniSettingFlag *flag = definition.SettingFlags.find(name))
                flag->IsActive = value;
        }
    }
    if (settingGroupSelections) {
        for (const auto &[groupName, optionName] : *settingGroupSelections) {
            IniSettingGroup *group = definition.SettingGroups.find(groupName);
            if (!group)
                continue;
            for (const IniSettingOption &option : group->Options) {
                if (option.Name == optionName) {
                    group->SelectedOption = option.Name;
                    break;
                }
            }
        }
    }
}

bool conditionTermsHold(const IniFile &definition, const std::vector<IniConditionTerm> &terms)
{
    return IniSettingSymbols(definition).termsHold(terms);
}

bool IniParser::evaluateCondition(const QString &condition) const
{
    return m_symbols && m_symbols->holds(condition);
}

// ---------------------------------------------------------------------------
// Pass 2: conditional filtering

QStringList IniParser::preprocess(const QString &path, IniFile &definition)
{
    m_linesLeft = kMaxLinesPerPass;
    m_includesLeft = kMaxIncludesPerPass;
    QStringList output;
    IniConditionStack stack;
    m_leftOut.clear();
    m_keptSection = IniSection::None;
    m_symbols.emplace(definition); // the settings stay as they are through the pass
    preprocessFile(path, definition, output, stack);
    m_symbols.reset();
    return output;
}

void IniParser::preprocessFile(const QString &path, IniFile &definition, QStringList &output,
                               IniConditionStack &stack)
{
    const SourceFile &file = loadFile(path);
    if (!enterFile(file))
        return;
    const QStringList lines = file.lines; // the cache may grow while includes are read
    for (const QString &line : lines) {
        const QStringView t = trimmedView(line);
        if (t.startsWith(u'#')) {
            if (t.startsWith(u"#include")) {
                if (allLevelsActive(stack)) {
                    const QString included = includeTarget(t);
                    if (!included.isEmpty())
                        preprocessFile(included, definition, output, stack);
                }
                continue;
            }
            if (t.startsWith(u"#if ")) {
                if (stack.size() >= size_t(kMaxConditionDepth)) {
                    throw IniLimitError(
                        QStringLiteral("INI: #if blocks nested deeper than %1 levels").arg(kMaxConditionDepth).toStdString());
                }
                const QString symbol = t.mid(4).trimmed().toString();
                const bool value = evaluateCondition(symbol);
                stack.push_back({value, value, {{symbol, true}}});
                continue;
            }
            if (t.startsWith(u"#elif ")) {
                if (stack.empty())
                    continue;
                const bool taken = stack.back().anyTaken;
                std::vector<IniConditionTerm> terms = earlierBranchesFalse(stack.back().terms);
                const bool tracked = !terms.empty();
                stack.pop_back();
                const QString symbol = t.mid(6).trimmed().toString();
                if (tracked)
                    terms.push_back({symbol, true});
                if (taken) {
                    stack.push_back({false, true, std::move(terms)});
                } else {
                    const bool value = evaluateCondition(symbol);
                    stack.push_back({value, value, std::move(terms)});
                }
                continue;
            }
            if (t == u"#else") {
                if (stack.empty())
                    continue;
                const bool taken = stack.back().anyTaken;
                std::vector<IniConditionTerm> terms = earlierBranchesFalse(stack.back().terms);
                stack.pop_back();
                stack.push_back({!taken, true, std::move(terms)});
                continue;
            }
            if (t == u"#endif") {
                if (!stack.empty())
                    stack.pop_back();
                continue;
            }
            if (t.startsWith(u"#set ") || t.startsWith(u"#unset "))
                continue;
        }
        if (allLevelsActive(stack)) {
            output.append(line);
            if (t.startsWith(u'[') && t.endsWith(u']') && t.size() >= 2)
                m_keptSection = sectionFromName(t.mid(1, t.size() - 2));
        } else if ((m_keptSection == IniSection::Constants || m_keptSection == IniSection::PcVariables)
                   && t.contains(u'=') && !t.startsWith(u';')) {
            std::optional<std::vector<IniConditionTerm>> terms = keptWhen(stack);
            if (!terms)
                throwTooManyConditions(t);
            checkLeftOutBound();
            m_leftOut.push_back({output.size(), line, std::move(*terms)});
        }
    }
    leaveFile();
}

// Every line the choices leave out is kept for the choice that declares
// it, or the definition is refused: a field whose other declaration were
// dropped would convert by its units alone.
void IniParser::checkLeftOutBound() const
{
    if (qsizetype(m_leftOut.size()) < kMaxLeftOutLines)
        return;
    throw IniLimitError(QStringLiteral("INI: the setting choices leave out more than %1 constant and PC variable "
                                       "lines")
                            .arg(kMaxLeftOutLines)
                            .toStdString());
}

} // namespace vl::ini
