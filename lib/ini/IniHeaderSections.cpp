// The small header sections: [MegaTune], [TunerStudio], the header keys of
// [Constants], [ControllerCommands], [SettingContextHelp] / [ContextHelp],
// the help lines of [SettingGroups], [Tools] and the expression capture of
// [OutputChannels].

#include "ini/IniLimits.h"
#include "ini/IniParser.h"
#include "ini/IniValueSyntax.h"

namespace vl::ini {
namespace {

// The text before the first ";", trimmed, as an integer.
bool parseIntBeforeComment(const QString &value, qint32 *out)
{
    // Without a ";" indexOf gives -1, and left(-1) yields the whole view, so a plain number needs
    // no case of its own; "250 ; ms" is cut to "250 " before it is read.
    return parseInt(QStringView(value).left(value.indexOf(u';')), out);
}

// Splits a list value and rewrites each member in place. Trimming comes first so that unquote sees
// the quotes at the very ends of the member.
QStringList unquotedValues(const QString &value)
{
    QStringList values = splitValues(value);
    for (QString &member : values)
        member = unquote(QStringView(member).trimmed());
    return values;
}

} // namespace

void IniParser::parseContextHelpLine(IniFile &definition, const QString &key, const QString &value)
{
    // A later line with the same key replaces the earlier text.
    definition.ContextHelp.insertOrAssign(key, unquote(QStringView(value).trimmed()));
}

// Ends the topic being collected. A nameless topic is dropped, and one whose name was stored
// before replaces the older topic whole, text lines included. A call with nothing pending does
// nothing. A help line stores only the topic before it, so the last topic needs one more call
// after the final line.
void IniParser::storePendingHelpTopic(IniFile &definition)
{
    if (pendingHelpTopic && !pendingHelpTopic->Name.isEmpty())
        definition.HelpDefinitions.findOrInsert(pendingHelpTopic->Name) = *pendingHelpTopic;
    pendingHelpTopic.reset();
}

void IniParser::parseSettingGroupsHelpLine(IniFile &definition, const QString &key, const QString &value)
{
    if (keyIs(key, u"help")) {
        // Has to run before emplace, which destroys the topic collected so far.
        storePendingHelpTopic(definition);
        pendingHelpTopic.emplace();
        const QStringList values = splitValues(value);
        // Relies on splitValues giving at least one member, even for an empty value.
        pendingHelpTopic->Name = values.at(0).trimmed();
        if (values.size() >= 2) {
            pendingHelpTopic->Title = unquote(QStringView(values.at(1)).trimmed());
            definition.HelpGeneral = pendingHelpTopic->Title;
        } else {
            // With a name alone the topic's Title stays empty and the name serves as HelpGeneral:
            // "help = idle" gives Name and HelpGeneral "idle", while a second value "Idle control"
            // would become both Title and HelpGeneral.
            definition.HelpGeneral = unquote(QStringView(values.at(0)).trimmed());
        }
    } else if (keyIs(key, u"webHelp")) {
        const QString text = unquote(QStringView(value).trimmed());
        // Before the first help line there is no topic to fill, and only the definition-wide field
        // takes the text. That field holds just the latest line, whichever topic it came from.
        if (pendingHelpTopic)
            pendingHelpTopic->WebHelp = text;
        definition.WebHelp = text;
    } else if (keyIs(key, u"text")) {
        const QString text = unquote(QStringView(value).trimmed());
        // The topic gathers its text lines in order, whereas HelpText below is overwritten by each
        // one.
        if (pendingHelpTopic)
            pendingHelpTopic->TextLines.append(text);
        definition.HelpText = text;
    }
}

void IniParser::parseMegaTuneLine(IniFile &definition, const QString &key, const QString &value)
{
    // Assigned without a check, so this signature replaces one that parseTunerStudioLine stored
    // earlier.
    if (keyIs(key, u"signature"))
        definition.Signature = unquote(value);
    else if (keyIs(key, u"endianness"))
        definition.Endianness = value.trimmed().toLower();
}

void IniParser::parseTunerStudioLine(IniFile &definition, const QString &key, const QString &value)
{
    if (keyIs(key, u"queryCommand")) {
        definition.QueryCommand = unquote(value);
    } else if (keyIs(key, u"versionInfo")) {
        definition.VersionInfo = unquote(value);
    } else if (keyIs(key, u"signature")) {
        // Only fills a gap: a signature already stored stays, so the one from parseMegaTuneLine
        // wins in either order of the sections.
        if (definition.Signature.isEmpty())
            definition.Signature = unquote(value);
    } else if (keyIs(key, u"maxUnusedRuntimeRange")) {
        // Read into a local first, so that an unreadable or negative value leaves the stored range
        // as it was.
        qint32 range = 0;
        if (parseIntBeforeComment(value, &range) && range >= 0)
            definition.MaxUnusedRuntimeRange = range;
    }
}

void IniParser::parseConstantsHeaderLine(IniFile &definition, const QString &key, const QString &value)
{
    // Tested before the named keys, so any key with this prefix is a command.
    // parseControllerCommandsLine fills the same map, and the later line for a key wins.
    if (key.startsWith(u"cmd_", Qt::CaseInsensitive)) {
        definition.Commands.insertOrAssign(key, unquote(QStringView(value).trimmed()));
    } else if (keyIs(key, u"messageEnvelopeFormat")) {
        // Not used.
    } else if (keyIs(key, u"endianness")) {
        definition.Endianness = value;
    } else if (keyIs(key, u"nPages")) {
        // A refused or unreadable count leaves NPages untouched.
        qint32 count = 0;
        // A page count beyond any real controller is refused.
        if (parseInt(value, &count) && count <= kMaxPageCount)
            definition.NPages = count;
    } else if (keyIs(key, u"pageSize")) {
        // A second pageSize line replaces the list instead of extending it.
        definition.PageSizes.clear();
        for (const QString &member : splitValues(value)) {
            // Each member takes a slot even when it can't be used, which keeps the later sizes at
            // their own page index: "1024, x, 512" gives 1024, 0, 512.
            qint32 size = 0;
            // A size no page could have counts as unreadable.
            if (!parseInt(member, &size) || size > kMaxDeclaredBytes)
                size = 0;
            definition.PageSizes.push_back(size);
        }
    } else if (keyIs(key, u"pageIdentifier")) {
        // This list and the command lists below are replaced whole by a later line with the same
        // key.
        definition.PageIdentifiers = unquotedValues(value);
    } else if (keyIs(key, u"pageReadCommand")) {
        definition.PageReadCommands = unquotedValues(value);
    } else if (keyIs(key, u"burnCommand")) {
        definition.BurnCommands = unquotedValues(value);
    } else if (keyIs(key, u"pageValueWrite")) {
        definition.PageValueWriteCommands = unquotedValues(value);
    } else if (keyIs(key, u"pageChunkWrite")) {
        definition.PageChunkWriteCommands = unquotedValues(value);
    } else if (keyIs(key, u"crc32CheckCommand")) {
        definition.Crc32CheckCommands = unquotedValues(value);
    } else if (keyIs(key, u"retrieveConfigError")) {
        definition.RetrieveConfigErrorCommand = unquote(QStringView(value).trimmed());
    } else if (keyIs(key, u"blockingFactor")) {
        parseIntBeforeComment(value, &definition.BlockingFactor);
    } else if (keyIs(key, u"interWriteDelay")) {
        qint32 delay = 0;
        if (parseIntBeforeComment(value, &delay))
            definition.InterWriteDelay = delay;
    } else if (keyIs(key, u"pageActivationDelay")) {
        parseIntBeforeComment(value, &definition.PageActivationDelay);
    } else {
        // Keys without a branch above are kept with their value as written, quotes included, so
        // whoever reads them has to split and unquote. tableCrcCommands does this.
        definition.Constants.insertOrAssign(key, value);
    }
}

// Walks all the kept constants because the key is matched with keyIs and not looked up by exact
// spelling. When several keys match, the last in the map's order wins; without a match the list is
// empty.
QStringList IniFile::tableCrcCommands() const
{
    QStringList templates;
    for (const auto &[key, value] : Constants) {
        if (keyIs(key, u"tableCrcCommand"))
            templates = unquotedValues(value);
    }
    return templates;
}

void IniParser::parseControllerCommandsLine(IniFile &definition, const QString &key, const QString &value)
{
    if (key.startsWith(u"cmd_", Qt::CaseInsensitive)) {
        definition.Commands.insertOrAssign(key, unquote(QStringView(value).trimmed()));
        return;
    }
    // Other keys of the section are passed over.
    if (!keyIs(key, u"displayCommand"))
        return;
    const QString command = value.trimmed();
    // Duplicates are compared without regard to letter case, and the first spelling stays: after
    // "Foo", a line giving "foo" adds nothing. The order of the list is the order of first
    // appearance.
    for (const QString &existing : definition.DisplayCommands) {
        if (existing.compare(command, Qt::CaseInsensitive) == 0)
            return;
    }
    definition.DisplayCommands.push_back(command);
}

void IniParser::parseToolsLine(IniFile &definition, const QString &key, const QString &value)
{
    const QStringList values = splitValues(value);
    // A tool needs three values; a shorter line adds nothing, and values past the third are
    // ignored.
    if (!keyIs(key, u"addTool") || values.size() <= 2)
        return;
    definition.Tools.push_back({values.at(0).trimmed(), unquote(QStringView(values.at(1)).trimmed()),
                                values.at(2).trimmed()});
}

// Keeps only channels whose whole value is a braced expression and passes over other values. The
// expression is stored without its braces under the channel's key, and a later line for that key
// replaces it.
void IniParser::captureChannelExpression(IniFile &definition, const QString &key, const QString &value)
{
    const QStringView trimmed = QStringView(value).trimmed();
    if (isBraced(trimmed))
        definition.PcVariableExpressions.insertOrAssign(key, braceContent(trimmed));
}

} // namespace vl::ini
