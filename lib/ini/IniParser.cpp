// The parse driver: runs the preprocessor, walks the kept lines, tracks the
// current section and page, splits each line into key and value and hands
// it to the reader of its section, then completes the definition.

#include "ini/IniParser.h"

#include "ini/IniConstantExtensions.h"
#include "ini/IniExpressionBounds.h"
#include "ini/IniFieldCompletion.h"
#include "ini/IniLimits.h"
#include "ini/IniScalarIndex.h"
#include "ini/IniSettingGroupMerge.h"
#include "ini/IniValueSyntax.h"

#include <QFileInfo>

namespace vl::ini {
namespace {

// Lines without "=" that the line-oriented sections still read.
bool isKeylessEntry(QStringView t)
{
    for (const QStringView word :
         {u"menu", u"subMenu", u"groupMenu", u"groupChildMenu", u"dialog", u"field", u"commandButton"}) {
        if (t.startsWith(word))
            return true;
    }
    return false;
}

// Sections whose readers take the whole trimmed line and isolate key and
// value themselves (each with its own comment rule).
bool isLineSection(IniSection section)
{
    switch (section) {
    case IniSection::Menu:
    case IniSection::UserDefined:
    case IniSection::TableEditor:
    case IniSection::CurveEditor:
    case IniSection::Datalog:
        return true;
    default:
        return false;
    }
}

} // namespace

void IniParser::resetWorkingState()
{
    macros.clear();
    baseDirectory.clear();
    previousOffset = 0;
    previousSize = 0;
    previousChannelOffset = 0;
    previousChannelSize = 0;
    pendingHelpTopic.reset();
    currentDialogName.reset();
    currentDialogSequence = 0;
    currentTableName.reset();
    currentCurveName.reset();
    currentDatalogCategory.clear();
    currentGaugeCategory.clear();
    pendingLogger.reset();
    pendingReferenceTable.reset();
    pendingDatalogView.reset();

    m_files.clear();
    m_openFiles.clear();
    m_bytesLeft = kMaxBytesPerParse;
    m_linesLeft = kMaxLinesPerPass;
    m_includesLeft = kMaxIncludesPerPass;
    m_expansionLeft = kMaxExpansionGrowthPerParse;
    m_leftOut.clear();
    m_keptSection = IniSection::None;
    m_readError.clear();
    m_messages.clear();
    m_textNotes.clear();
    m_labelCache.clear();
    m_sectionName.clear();
    m_section = IniSection::None;
    m_pageNumber = -1;
    m_scanSection.clear();
    m_scanGroupName.clear();
    m_scanInGroup = false;

    m_currentMenu = -1;
    m_groupOpen = false;
    m_groupMenu = -1;
    m_groupCounter = 0;
    m_dialogCounter = 0;
    m_currentSettingSelector.reset();
    m_currentIndicatorPanel.reset();
    m_currentReadoutPanel.reset();
    m_currentLiveGraph.reset();
}

IniFile IniParser::parse(const QString &path)
{
    return parseFrom(path, nullptr);
}

IniFile IniParser::parse(const QString &path, const QByteArray &bytes)
{
    return parseFrom(path, &bytes);
}

IniFile IniParser::parseFrom(const QString &path, const QByteArray *bytes)
{
    IniFile definition;
    resetWorkingState();
    baseDirectory = QFileInfo(path).absolutePath();
    if (bytes)
        preloadFile(path, *bytes);

    if (const SourceFile &main = loadFile(path); !main.ok)
        m_readError = main.error;

    try {
        scanSettings(path, definition);
        if (defaultSettingGroups)
            mergeDefaultSettingGroups(*defaultSettingGroups, definition);
        applySavedChoices(definition);
        const QStringList lines = preprocess(path, definition);
        m_files.clear();
        // A left-out line is read where it stood: after the kept lines
        // before it, in the section and page they opened.
        auto leftOut = m_leftOut.begin();
        for (qsizetype i = 0; i <= lines.size(); ++i) {
            for (; leftOut != m_leftOut.end() && leftOut->before == i; ++leftOut)
                keepLeftOutLine(definition, leftOut->line, std::move(leftOut->terms));
            if (i < lines.size())
                parseLine(definition, lines.at(i));
        }
        m_leftOut.clear();
    } catch (const IniLimitError &error) {
        m_files.clear();
        m_leftOut.clear();
        m_readError = QString::fromStdString(error.what());
        m_labelCache.clear();
        return {};
    }
    completeDefinition(definition);
    m_labelCache.clear();
    try {
        checkExpressionBounds(definition);
    } catch (const IniLimitError &error) {
        m_readError = QString::fromStdString(error.what());
        return {};
    }
    return definition;
}

void IniParser::parseLine(IniFile &definition, const QString &line)
{
    const QStringView t = trimmedView(line);
    if (t.isEmpty() || t.startsWith(u';'))
        return;
    if (t.front() == u'#') {
        if (t.startsWith(u"#define"))
            defineMacro(t);
        return;
    }
    if (t.startsWith(u'[') && t.endsWith(u']') && t.size() >= 2) {
        m_sectionName = t.mid(1, t.size() - 2).toString();
        m_section = sectionFromName(m_sectionName);
        if (m_section != IniSection::Constants)
            m_pageNumber = -1;
        return;
    }
    if (t.startsWith(u"page =")) {
        parsePageLine(definition, t);
        return;
    }
    // These readers ignore lines without "=" and expand macros themselves,
    // so the line goes to them as it is.
    if (isLineSection(m_section)) {
        dispatchLine(definition, t, {}, {}, {});
        return;
    }

    QString key;
    QString rawValue;
    QString value;
    const qsizetype equals = t.indexOf(u'=');
    if (equals < 0) {
        if (!isKeylessEntry(t))
            return;
        value = t.toString();
        rawValue = value;
    } else {
        key = trimmedView(t.left(equals)).toString();
        rawValue = cutComment(trimmedView(t.mid(equals + 1))).toString();
        if (placeFieldOfKnownLabels(definition, key, rawValue))
            return;
        value = expandMacros(rawValue);
    }
    dispatchLine(definition, t, key, value, rawValue);
}

void IniParser::dispatchLine(IniFile &definition, QStringView trimmed, const QString &key, const QString &value,
                             const QString &rawValue)
{
    switch (m_section) {
    case IniSection::SettingContextHelp:
        parseContextHelpLine(definition, key, value);
        break;
    case IniSection::SettingGroups:
        parseSettingGroupsHelpLine(definition, key, value);
        break;
    case IniSection::MegaTune:
        parseMegaTuneLine(definition, key, value);
        break;
    case IniSection::TunerStudio:
        parseTunerStudioLine(definition, key, value);
        break;
    case IniSection::Constants:
    case IniSection::PcVariables:
        // Pages may grow, so the current page is looked up again for every line.
        if (IniPage *page = m_pageNumber >= 0 ? definition.Pages.find(m_pageNumber) : nullptr)
            placeField(*page, key, value, rawValue);
        else if (m_section == IniSection::Constants)
            parseConstantsHeaderLine(definition, key, value);
        else
            parsePcVariableLine(definition, key, value);
        break;
    case IniSection::OutputChannels:
        parseOutputChannel(definition, key, value);
        captureChannelExpression(definition, key, value);
        break;
    case IniSection::ControllerCommands:
        parseControllerCommandsLine(definition, key, value);
        break;
    case IniSection::Tools:
        parseToolsLine(definition, key, value);
        break;
    case IniSection::ConstantsExtensions:
        parseConstantsExtension(definition, key, value);
        break;
    case IniSection::Replay:
        parseReplayLine(definition, key, value);
        break;
    case IniSection::Menu:
        parseMenuLine(definition, trimmed);
        break;
    case IniSection::UserDefined:
        parseUserDefinedLine(definition, trimmed);
        break;
    case IniSection::TableEditor:
        parseTableEditorLine(definition, trimmed);
        break;
    case IniSection::CurveEditor:
        parseCurveEditorLine(definition, trimmed);
        break;
    case IniSection::Datalog:
        parseDatalogLine(definition, trimmed);
        break;
    case IniSection::FrontPage:
        parseFrontPageLine(definition, key, value);
        break;
    case IniSection::GaugeConfigurations:
        parseGaugeLine(definition, key, value);
        break;
    case IniSection::PortEditor:
        parsePortEditorLine(definition, key, value);
        break;
    case IniSection::EventTriggers:
        parseEventTriggersLine(definition, key, value);
        break;
    case IniSection::UserShortcuts:
        parseUserShortcutsLine(definition, key, value);
        break;
    case IniSection::VeAnalyze:
        parseVeAnalyzeLine(definition, key, value);
        break;
    case IniSection::WueAnalyze:
        parseWueAnalyzeLine(definition, key, value);
        break;
    case IniSection::LoggerDefinition:
        parseLoggerDefinitionLine(definition, key, value);
        break;
    case IniSection::ReferenceTables:
        parseReferenceTablesLine(definition, key, value);
        break;
    case IniSection::KeyActions:
        parseKeyActionsLine(definition, key, value);
        break;
    case IniSection::DatalogViews:
        parseDatalogViewsLine(definition, key, value);
        break;
    case IniSection::None:
        // Unknown sections, and lines before the first section header, are passed over.
        break;
    }
}

void IniParser::completeDefinition(IniFile &definition)
{
    storePendingHelpTopic(definition);
    storePendingLogger(definition);
    storePendingReferenceTable(definition);
    storePendingDatalogView(definition);
    resolveSlotNames(definition);
    m_messages += limitLabelsToBitRanges(definition);
    buildScalarIndex(definition);
    for (const auto &[name, text] : macros)
        definition.Defines.insertOrAssign(name, text);
    applyConstantExtensions(definition);
}

QString IniParser::textNote() const
{
    QStringList sentences;
    for (const QString &note : m_textNotes)
        sentences.append(note.startsWith(QLatin1String("INI: ")) ? note.mid(5) : note);
    return sentences.join(QLatin1Char(' '));
}

} // namespace vl::ini
