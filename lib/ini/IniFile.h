#pragma once

// The parsed ECU definition: everything the system knows about an ECU. An
// IniFile owns all its records by value; records refer to one another only
// by name, so a copy is a deep copy. After the parse it is immutable and
// shared read-only.

#include "ini/IniAlternativeField.h"
#include "ini/IniAnalyze.h"
#include "ini/IniConstantExtension.h"
#include "ini/IniCurve.h"
#include "ini/IniDatalog.h"
#include "ini/IniDialog.h"
#include "ini/IniField.h"
#include "ini/IniGauge.h"
#include "ini/IniHelpTopic.h"
#include "ini/IniLoggerDefinition.h"
#include "ini/IniMenu.h"
#include "ini/IniPage.h"
#include "ini/IniPanels.h"
#include "ini/IniPortEditor.h"
#include "ini/IniReferenceTable.h"
#include "ini/IniScalar.h"
#include "ini/IniSettings.h"
#include "ini/IniShortcuts.h"
#include "ini/IniTable.h"
#include "ini/IniTool.h"
#include "ini/OrderedMap.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace vl::ini {

template <typename Value>
using NamedMap = OrderedMap<QString, Value>;
using TextMap = OrderedMap<QString, QString>;

struct IniFile {
    std::vector<IniTool> Tools;
    QString Signature;
    QString Endianness = QStringLiteral("little");
    QString QueryCommand;
    QString VersionInfo;
    QString HelpGeneral;
    QString WebHelp;
    QString HelpText;
    NamedMap<IniHelpTopic> HelpDefinitions;
    qint32 NPages = 0;
    // Page-indexed lists: by page position in the order the definition
    // lists the values, not by page number; lengths may differ.
    std::vector<qint32> PageSizes;
    QStringList PageIdentifiers;
    QStringList PageReadCommands;
    QStringList BurnCommands;
    QStringList PageValueWriteCommands;
    QStringList PageChunkWriteCommands;
    QStringList Crc32CheckCommands;
    QString RetrieveConfigErrorCommand = QStringLiteral("e");
    qint32 BlockingFactor = 3000;
    qint32 MaxUnusedRuntimeRange = 50;
    qint32 PageActivationDelay = 0;
    std::optional<qint32> InterWriteDelay;
    OrderedMap<qint32, IniPage> Pages; // by page number, in order of first declaration
    TextMap ContextHelp;
    OrderedMap<QString, QStringList> BitValueLists; // no section fills it
    OrderedMap<QString, QStringList> Lists;         // no section fills it
    TextMap Constants; // other key = value settings of [Constants] ahead of the first page
    TextMap Defines;
    TextMap PcVariableExpressions;
    std::vector<IniMenu> Menus;
    NamedMap<IniDialog> Dialogs;
    NamedMap<IniTable> Tables;
    NamedMap<IniCurve> Curves;
    NamedMap<IniScalar> Scalars;
    NamedMap<IniIndicatorPanel> IndicatorPanels;
    NamedMap<IniReadoutPanel> ReadoutPanels;
    NamedMap<IniLiveGraph> LiveGraphs;
    std::optional<IniPortEditor> PortEditor;
    std::vector<IniDisplayOnlyField> DisplayOnlyFields;
    NamedMap<IniGauge> Gauges;
    IniFrontPage FrontPage;
    TextMap Commands;
    std::vector<QString> DisplayCommands;
    TextMap ExpressionDefinitions;
    QString OchGetCommand;
    qint32 OchBlockSize = 0;
    std::optional<QString> ScatteredOffsetArray;
    std::optional<QString> ScatteredOchGetCommand;
    std::optional<QString> ScatteredGetEnabled;
    NamedMap<IniField> OutputChannels;
    std::optional<NamedMap<IniField>> ReplayChannels;
    std::vector<IniDatalogEntry> DatalogEntries;
    std::vector<IniPageRefresh> TriggeredPageRefreshes;
    QStringList RequiresPowerCycleFields;
    NamedMap<IniUserShortcut> UserShortcuts;
    IniVeAnalyze VeAnalyze;
    std::vector<IniVeAnalyze> VeAnalyzeMaps;
    IniWueAnalyze WueAnalyze;
    NamedMap<IniLoggerDefinition> LoggerDefinitions;
    QStringList StdLoggers;
    NamedMap<IniReferenceTable> ReferenceTables;
    std::vector<IniKeyAction> KeyActions;
    std::vector<IniDatalogView> DatalogViews;
    std::vector<IniConstantExtension> ConstantExtensions;
    NamedMap<IniSettingGroup> SettingGroups;
    NamedMap<IniSettingFlag> SettingFlags;
    // Every symbol named by #set, #unset, #if or #elif, once, in order of first mention.
    QStringList SettingNames;
    // The constant and PC variable lines of the branches this parse's
    // choices left out, in file order (IniAlternativeField.h).
    std::vector<IniLeftOutLine> LeftOutLines;

    // The output-channel request command as the bytes to send.
    QByteArray outputChannelsCommand() const;
    // The table CRC command templates, without their quotes: the
    // "tableCrcCommand" entry of Constants, where it stays as written.
    QStringList tableCrcCommands() const;
};

} // namespace vl::ini
