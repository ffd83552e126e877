// What the new-project wizard asks of the program besides the project
// itself: the serial ports and J2534 drivers present now, a look at a
// definition file the user picked, and that definition's setting groups.

#include "appcontroller/AppController.h"

#include "comms/J2534Driver.h"
#include "comms/SerialConnectionProvider.h"
#include "ini/IniParser.h"

#include <QFileInfo>

namespace {

constexpr qint64 kLargestDefinition = 16 * 1024 * 1024;

QVariantMap failure(const QString &message)
{
    return {{QStringLiteral("ok"), false}, {QStringLiteral("error"), message}};
}

QVariantMap settingEntry(const vl::project::SettingGroupChoice &group)
{
    QVariantList options;
    for (const vl::ini::IniSettingOption &option : group.options) {
        const QString label = option.IsDefault ? option.DisplayName + QStringLiteral(" (Default)") : option.DisplayName;
        options << QVariantMap{{QStringLiteral("name"), option.Name}, {QStringLiteral("label"), label}};
    }
    return {{QStringLiteral("name"), group.name},
            {QStringLiteral("displayName"), group.displayName},
            {QStringLiteral("selected"), group.selected},
            {QStringLiteral("options"), options}};
}

} // namespace

QStringList AppController::availableSerialPorts() const
{
    return vl::comms::SerialConnectionProvider().availablePorts();
}

QVariantList AppController::j2534Devices() const
{
    QVariantList devices;
    for (const vl::comms::j2534::DriverInfo &driver : vl::comms::j2534::installedDrivers())
        devices << QVariantMap{{QStringLiteral("label"), driver.label()},
                               {QStringLiteral("library"), driver.library},
                               {QStringLiteral("iso15765"), driver.iso15765}};
    return devices;
}

QVariantMap AppController::inspectProjectIni(const QString &path) const
{
    const QFileInfo file(localFilePath(path));
    if (!file.isFile() || file.suffix().compare(QStringLiteral("ini"), Qt::CaseInsensitive) != 0)
        return failure(QStringLiteral("Choose an existing ECU definition (.ini) file."));
    if (file.size() > kLargestDefinition)
        return failure(QStringLiteral("This file is too large for an ECU definition."));
    vl::ini::IniParser parser;
    const vl::ini::IniFile definition = parser.parse(file.absoluteFilePath());
    if (!parser.readError().isEmpty())
        return failure(parser.readError());
    if (definition.Signature.isEmpty() || definition.Pages.isEmpty())
        return failure(QStringLiteral("This file does not contain an ECU signature and tune pages."));
    return {{QStringLiteral("ok"), true},
            {QStringLiteral("signature"), definition.Signature},
            {QStringLiteral("pages"), int(definition.Pages.size())},
            {QStringLiteral("tables"), int(definition.Tables.size())},
            {QStringLiteral("name"), file.fileName()}};
}

QVariantList AppController::configurationSettings(const QString &iniPathOrUrl) const
{
    if (iniPathOrUrl.isEmpty())
        return configurationSettings();
    const QString path = localFilePath(iniPathOrUrl);
    if (!QFileInfo(path).isFile())
        return {};
    QVariantList settings;
    for (const vl::project::SettingGroupChoice &group : m_project.settingGroupsForDefinition(path))
        settings << settingEntry(group);
    return settings;
}

QVariantList AppController::configurationSettings() const
{
    QVariantList settings;
    if (hasProject()) {
        for (const vl::project::SettingGroupChoice &group : m_project.settingGroups())
            settings << settingEntry(group);
    }
    return settings;
}
