#include "ini/IniSection.h"

namespace vl::ini {

IniSection sectionFromName(QStringView name)
{
    static constexpr struct {
        const char16_t *name;
        IniSection section;
    } kSections[] = {
        {u"SettingContextHelp", IniSection::SettingContextHelp},
        {u"ContextHelp", IniSection::SettingContextHelp},
        {u"SettingGroups", IniSection::SettingGroups},
        {u"MegaTune", IniSection::MegaTune},
        {u"TunerStudio", IniSection::TunerStudio},
        {u"Constants", IniSection::Constants},
        {u"PcVariables", IniSection::PcVariables},
        {u"Menu", IniSection::Menu},
        {u"UserDefined", IniSection::UserDefined},
        {u"TableEditor", IniSection::TableEditor},
        {u"CurveEditor", IniSection::CurveEditor},
        {u"Datalog", IniSection::Datalog},
        {u"OutputChannels", IniSection::OutputChannels},
        {u"FrontPage", IniSection::FrontPage},
        {u"ControllerCommands", IniSection::ControllerCommands},
        {u"PortEditor", IniSection::PortEditor},
        {u"Tools", IniSection::Tools},
        {u"ConstantsExtensions", IniSection::ConstantsExtensions},
        {u"EventTriggers", IniSection::EventTriggers},
        {u"UserShortcuts", IniSection::UserShortcuts},
        {u"Replay", IniSection::Replay},
        {u"VeAnalyze", IniSection::VeAnalyze},
        {u"WueAnalyze", IniSection::WueAnalyze},
        {u"LoggerDefinition", IniSection::LoggerDefinition},
        {u"ReferenceTables", IniSection::ReferenceTables},
        {u"KeyActions", IniSection::KeyActions},
        {u"DatalogViews", IniSection::DatalogViews},
    };
    for (const auto &entry : kSections) {
        if (name == QStringView(entry.name))
            return entry.section;
    }
    if (name.startsWith(u"GaugeConfigurations"))
        return IniSection::GaugeConfigurations;
    return IniSection::None;
}

} // namespace vl::ini
