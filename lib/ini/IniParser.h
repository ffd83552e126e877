#pragma once

// Turns one definition file (with its includes) into an IniFile. A parse
// reads the file and its includes and gathers the settings (pass 1), merges
// the built-in default setting groups when it has them, applies the saved
// choices, filters the conditional lines (pass 2), hands every line to the
// reader of its section and completes the definition after the last line.
//
// A parse reports nothing: malformed lines are passed over, and a file that
// cannot be read gives a definition that holds only its defaults. So does a
// definition that passes a bound of IniLimits.h while it is parsed (a macro
// that expands to too long a text). readError() tells a caller afterwards
// whether the definition could be read at all.

#include "ini/IniFieldLine.h"
#include "ini/IniFile.h"
#include "ini/IniLimits.h"
#include "ini/IniMacroExpander.h"
#include "ini/IniSection.h"
#include "ini/IniSettingSymbols.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>
#include <utility>
#include <vector>

namespace vl::ini {

struct IniUserDefinedLine;

// One open #if of pass 2.
struct IniConditionLevel {
    bool active = false;   // lines of this level are kept
    bool anyTaken = false; // some branch of this chain was taken
    // What the branch being read asks: the earlier conditions of the chain
    // false, its own true (none for #else).
    std::vector<IniConditionTerm> terms;
};
using IniConditionStack = std::vector<IniConditionLevel>;

// True when every level is active (also for an empty stack).
bool allLevelsActive(const IniConditionStack &stack);

// The lines of one definition file, decoded as DefinitionText.h reads a
// definition (by its byte-order mark; without one UTF-8 when the bytes are
// valid UTF-8, Latin-1 otherwise) and split at LF, CR and CR LF. A
// file that cannot be opened, or exceeds the size limits, gives no lines and
// ok = false.
QStringList readDefinitionLines(const QString &path, bool *ok = nullptr);

// The same for bytes already in memory.
QStringList decodeDefinitionLines(const QByteArray &bytes);

// Whether every term holds under the definition's settings.
bool conditionTermsHold(const IniFile &definition, const std::vector<IniConditionTerm> &terms);

class IniParser
{
public:
    using FlagOverrides = std::vector<std::pair<QString, bool>>;
    using GroupSelections = std::vector<std::pair<QString, QString>>;

    // Inputs, kept between parses.
    std::optional<FlagOverrides> flagOverrides;            // saved on/off choice per flag
    std::optional<GroupSelections> settingGroupSelections; // saved option per group
    const std::vector<IniSettingGroup> *defaultSettingGroups = nullptr; // not owned

    // Working state of one parse, cleared when the next parse starts.
    OrderedMap<QString, QString> macros; // #define name -> replacement text
    QString baseDirectory;               // directory of the main file
    qint32 previousOffset = 0;           // last field placed on the current page
    qint32 previousSize = 0;
    qint32 previousChannelOffset = 0; // last output channel read from a field line
    qint32 previousChannelSize = 0;
    std::optional<IniHelpTopic> pendingHelpTopic;

    // What the section readers keep from one line to the next. Section
    // headers do not touch it, so a later section of the same name goes on
    // where the previous one stopped.
    std::optional<QString> currentDialogName; // the open dialog; absent when none is open
    quint64 currentDialogSequence = 0;        // Sequence of the open dialog's record
    std::optional<QString> currentTableName;
    std::optional<QString> currentCurveName;
    QString currentDatalogCategory;
    QString currentGaugeCategory;
    std::optional<IniLoggerDefinition> pendingLogger;
    std::optional<IniReferenceTable> pendingReferenceTable;
    std::optional<IniDatalogView> pendingDatalogView;

    IniFile parse(const QString &path);
    // The same for a main file already in memory: the bytes stand for the
    // file at path, which is not read; its includes are read as parse()
    // reads them.
    IniFile parse(const QString &path, const QByteArray &bytes);

    // Why the last parse could not read the definition ("INI: cannot open
    // file: …", or the bound it passed); empty when it was read.
    const QString &readError() const { return m_readError; }

    // What the last parse noted about the definition while reading it as
    // well as it could (labels dropped that a bit range cannot hold, …),
    // each note beginning with "INI:"; empty when there was nothing.
    const QStringList &messages() const { return m_messages; }

    // How the last parse read the text of its files where that is not what
    // a file seems to hold: one that holds UTF-8 text but a byte UTF-8 does
    // not allow is read as Latin-1, and the note names the line of that
    // byte. Each note begins with "INI:"; empty when there was nothing.
    const QStringList &textNotes() const { return m_textNotes; }
    // The same notes as sentences for the user, without their "INI:"
    // mark, joined by a blank; what the window's status line and
    // velmora-cli's notes say after an open. Empty when there were none.
    QString textNote() const;

    // Preprocessor.
    void scanSettings(const QString &path, IniFile &definition);
    void defineMacro(QStringView line);
    // Throws IniLimitError when the text grows past a bound of IniLimits.h.
    QString expandMacros(const QString &text);
    // The line with its macros expanded: the line itself when it names
    // none, else a view of storage, which then holds the expanded text.
    QStringView expandedView(QStringView line, QString &storage);
    // Counts the growth that expanding the text would bring against the
    // bounds, as expandMacros() does, without writing the text out.
    void chargeExpansion(const QString &text);
    void chargeExpansion(qint64 growth);
    QString resolveInclude(QStringView line) const;
    void applySavedChoices(IniFile &definition) const;
    QStringList preprocess(const QString &path, IniFile &definition);
    void preprocessFile(const QString &path, IniFile &definition, QStringList &output,
                        IniConditionStack &stack);
    // Keeps a field line that pass 2 left out with the section, page and
    // placement the kept lines before it gave it.
    void keepLeftOutLine(IniFile &definition, const QString &line, std::vector<IniConditionTerm> terms);

    // Section readers that take the whole trimmed line, before macro expansion.
    void parseMenuLine(IniFile &definition, QStringView line);
    void parseUserDefinedLine(IniFile &definition, QStringView line);
    void parseTableEditorLine(IniFile &definition, QStringView line);
    void parseCurveEditorLine(IniFile &definition, QStringView line);
    void parseDatalogLine(IniFile &definition, QStringView line);

    // Section readers that take the key and the expanded value.
    void parseOutputChannel(IniFile &definition, const QString &key, const QString &value);
    void parseConstantsExtension(IniFile &definition, const QString &key, const QString &value);
    void parseFrontPageLine(IniFile &definition, const QString &key, const QString &value);
    void parseGaugeLine(IniFile &definition, const QString &key, const QString &value);
    void parsePortEditorLine(IniFile &definition, const QString &key, const QString &value);
    void parseEventTriggersLine(IniFile &definition, const QString &key, const QString &value);
    void parseUserShortcutsLine(IniFile &definition, const QString &key, const QString &value);
    void parseKeyActionsLine(IniFile &definition, const QString &key, const QString &value);
    void parseVeAnalyzeLine(IniFile &definition, const QString &key, const QString &value);
    void parseWueAnalyzeLine(IniFile &definition, const QString &key, const QString &value);
    void parseLoggerDefinitionLine(IniFile &definition, const QString &key, const QString &value);
    void parseReferenceTablesLine(IniFile &definition, const QString &key, const QString &value);
    void parseDatalogViewsLine(IniFile &definition, const QString &key, const QString &value);

    // The dialog that item lines fill: the open dialog, as long as its
    // record has not been declared again since; otherwise null.
    IniDialog *currentDialog(IniFile &definition) const;

    // A gauge limit or digit count as a number: a plain number, or a sum,
    // difference or product over numbers, macros (by bare name) and scalar
    // constants (standing for their upper limit); 0 when nothing reads.
    double foldNumber(const IniFile &definition, const QString &text) const;

private:
    struct SourceFile {
        QString path; // canonical when the file exists
        QStringList lines;
        bool ok = false;
        QString error; // why the file could not be read
        QString note;  // how its text was read, where it is told
    };

    // Reading with the limits of one parse.
    void resetWorkingState();
    IniFile parseFrom(const QString &path, const QByteArray *bytes);
    const SourceFile &loadFile(const QString &path);
    void preloadFile(const QString &path, const QByteArray &bytes);
    bool enterFile(const SourceFile &file);
    QString includeTarget(QStringView line); // resolveInclude within the pass's include budget
    void leaveFile();
    void scanFile(const QString &path, IniFile &definition);
    void scanPlainLine(IniFile &definition, QStringView t);
    void scanSettingGroupLine(IniFile &definition, QStringView trimmed);
    // Pass 1: a symbol an #set, #unset, #if or #elif names, appended to
    // SettingNames once; a symbol that an #if or #elif names, registered
    // as a flag unless it is one already or an option of a group read so
    // far.
    void addSettingName(IniFile &definition, const QString &name);
    void addConditionFlag(IniFile &definition, const QString &name);
    // Counts a group's option names in or out of those read so far.
    void countOptionNames(const IniSettingGroup &group, int step);
    // Pass 2: whether the condition's symbol holds under the settings.
    bool evaluateCondition(const QString &condition) const;
    // Throws IniLimitError when kMaxLeftOutLines lines are kept already.
    void checkLeftOutBound() const;

    // The line loop.
    void parseLine(IniFile &definition, const QString &line);
    // Hands one line to the reader of the current section: the trimmed line
    // (before macro expansion) for the line-oriented sections, key and
    // expanded value (and the raw value) for the others.
    void dispatchLine(IniFile &definition, QStringView trimmed, const QString &key, const QString &value,
                      const QString &rawValue);
    void completeDefinition(IniFile &definition);

    // Header sections.
    void parseContextHelpLine(IniFile &definition, const QString &key, const QString &value);
    void parseSettingGroupsHelpLine(IniFile &definition, const QString &key, const QString &value);
    void storePendingHelpTopic(IniFile &definition);
    void parseMegaTuneLine(IniFile &definition, const QString &key, const QString &value);
    void parseTunerStudioLine(IniFile &definition, const QString &key, const QString &value);
    void parseConstantsHeaderLine(IniFile &definition, const QString &key, const QString &value);
    void parseControllerCommandsLine(IniFile &definition, const QString &key, const QString &value);
    void parseToolsLine(IniFile &definition, const QString &key, const QString &value);
    void captureChannelExpression(IniFile &definition, const QString &key, const QString &value);

    // Pages, constants and PC variables.
    void parsePageLine(IniFile &definition, QStringView trimmed);
    // A field line of the current page. knownLabels, when given, are the
    // field's option labels, read earlier from the same text; the value is
    // then the line as written.
    void placeField(IniPage &page, const QString &key, const QString &value, const QString &rawValue,
                    const IniOptionList *knownLabels = nullptr);
    // Places a bits field of the current page whose labels are macros that
    // an earlier field under the same table already expanded and read,
    // without expanding them again; false for any other line.
    bool placeFieldOfKnownLabels(IniFile &definition, const QString &key, const QString &rawValue);
    void parsePcVariableLine(IniFile &definition, const QString &key, const QString &value);

    // Output and replay channels.
    void parseReplayLine(IniFile &definition, const QString &key, const QString &value);

    // [Menu], [TableEditor], [CurveEditor]: expands the macros of a trimmed
    // line, splits it at its first "=" and cuts the value at its first ";"
    // (inside quotes too). False for a line without "=".
    bool readPlainLine(QStringView trimmed, QString &key, QString &value, QStringList &values);

    // [UserDefined]: dialogs, their items, panels, live graphs and help.
    void openDialog(IniFile &definition, const IniUserDefinedLine &line);
    void parseDialogItem(IniFile &definition, IniDialog &dialog, const IniUserDefinedLine &line);
    void parseSettingOption(IniFile &definition, const IniUserDefinedLine &line);
    void parseLiveGraph(IniFile &definition, IniDialog &dialog, const IniUserDefinedLine &line);
    void parseGraphLine(IniFile &definition, const IniUserDefinedLine &line);
    void openIndicatorPanel(IniFile &definition, const IniUserDefinedLine &line);
    void openReadoutPanel(IniFile &definition, const IniUserDefinedLine &line);
    void parseReadout(IniFile &definition, const IniUserDefinedLine &line);
    void parseIndicator(IniFile &definition, const IniUserDefinedLine &line);
    void openHelpTopic(IniFile &definition, const IniUserDefinedLine &line);
    void parseGaugeOutsideDialog(IniFile &definition, const IniUserDefinedLine &line);

    // Records that stay open across lines, stored when the next one starts
    // or the parse ends.
    void storePendingLogger(IniFile &definition);
    void storePendingReferenceTable(IniFile &definition);
    void storePendingDatalogView(IniFile &definition);

    // A line pass 2 left out, before the kept line it stood in front of.
    struct LeftOutLine {
        qsizetype before = 0; // index in the kept lines
        QString line;
        std::vector<IniConditionTerm> terms;
    };
    std::vector<LeftOutLine> m_leftOut;
    IniSection m_keptSection = IniSection::None; // pass 2: the section of the kept lines
    std::optional<IniSettingSymbols> m_symbols;  // pass 2: the settings the conditions read

    // Files of this parse, by canonical path; emptied when the parse ends.
    QHash<QString, SourceFile> m_files;
    QStringList m_openFiles; // the include chain being read
    qint64 m_bytesLeft = kMaxBytesPerParse;
    qsizetype m_linesLeft = kMaxLinesPerPass;
    int m_includesLeft = kMaxIncludesPerPass;
    qint64 m_expansionLeft = kMaxExpansionGrowthPerParse;
    IniMacroExpander m_macroExpander;
    QString m_readError;
    QStringList m_messages;
    QStringList m_textNotes;
    IniLabelCache m_labelCache;

    // Loop state of one parse.
    QString m_sectionName;
    IniSection m_section = IniSection::None;
    qint32 m_pageNumber = -1;
    QString m_scanSection;   // pass 1
    QString m_scanGroupName; // pass 1: the group that options join
    bool m_scanInGroup = false;
    QSet<QString> m_scanSettingNames;      // pass 1: SettingNames as a set
    QHash<QString, int> m_scanOptionNames; // pass 1: option names of the groups read so far

    // [Menu]: positions in Menus of the current menu and of the menu that
    // holds the open group; group identifiers are handed out from 1.
    qint32 m_currentMenu = -1;
    bool m_groupOpen = false;
    qint32 m_groupMenu = -1;
    qint64 m_currentGroup = 0;
    qint64 m_groupCounter = 0;

    // [UserDefined].
    struct SettingSelectorRef {
        QString dialogName;
        quint64 sequence = 0;
        qsizetype itemIndex = 0;
    };
    quint64 m_dialogCounter = 0;
    std::optional<SettingSelectorRef> m_currentSettingSelector;
    std::optional<QString> m_currentIndicatorPanel;
    std::optional<QString> m_currentReadoutPanel;
    std::optional<QString> m_currentLiveGraph;
};

} // namespace vl::ini
