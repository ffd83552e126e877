#pragma once

// The sections of a definition that have a reader. Section names compare
// exactly; every name that begins with "GaugeConfigurations" reads gauges.

#include <QStringView>

namespace vl::ini {

enum class IniSection {
    None, // before the first header, or a section without a reader
    SettingContextHelp,
    SettingGroups,
    MegaTune,
    TunerStudio,
    Constants,
    PcVariables,
    Menu,
    UserDefined,
    TableEditor,
    CurveEditor,
    Datalog,
    OutputChannels,
    FrontPage,
    GaugeConfigurations,
    ControllerCommands,
    PortEditor,
    Tools,
    ConstantsExtensions,
    EventTriggers,
    UserShortcuts,
    Replay,
    VeAnalyze,
    WueAnalyze,
    LoggerDefinition,
    ReferenceTables,
    KeyActions,
    DatalogViews,
};

IniSection sectionFromName(QStringView name);

} // namespace vl::ini
