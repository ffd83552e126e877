// The setting groups of a definition, applying a user's choices to the open
// project (put back when the definition no longer loads), and the check of a
// definition file picked in the new-project wizard.

#include "appcontroller/AppController.h"

#include "ini/IniParser.h"
#include "project/SettingGroups.h"
#include "session/ProjectSetupController.h"

#include <QFileInfo>

#include <exception>

namespace {

QVariantList groupEntries(const vl::project::SettingGroups &groups)
{
    QVariantList entries;
    for (const vl::project::SettingGroupChoice &group : groups) {
        QVariantList options;
        for (const vl::ini::IniSettingOption &option : group.options) {
            QString label = option.DisplayName;
            // Only the label is marked. The name stays plain, because applyConfigurationSettings
            // compares the chosen name with the group's selected one.
            if (option.IsDefault)
                label += QStringLiteral(" (Default)");
            options.append(QVariantMap{{QStringLiteral("name"), option.Name}, {QStringLiteral("label"), label}});
        }
        entries.append(QVariantMap{{QStringLiteral("name"), group.name},
                                   {QStringLiteral("displayName"), group.displayName},
                                   {QStringLiteral("selected"), group.selected},
                                   {QStringLiteral("options"), options}});
    }
    return entries;
}

QVariantMap inspectionFailure(const QString &message)
{
    return {{QStringLiteral("ok"), false}, {QStringLiteral("error"), message}};
}

} // namespace

// With a path, gives the groups of that definition file; with an empty one, those of the open
// project. A failure gives an empty list, which the caller cannot tell from a definition without
// groups.
QVariantList AppController::configurationSettings(const QString &iniPathOrUrl) const
{
    try {
        if (!iniPathOrUrl.isEmpty())
            return groupEntries(m_project.settingGroupsForDefinition(localFilePath(iniPathOrUrl)));
        return groupEntries(m_project.settingGroups());
    } catch (const std::exception &) {
        return {};
    }
}

QVariantList AppController::configurationSettings() const
{
    return configurationSettings(QString());
}

// Returns an error text, or an empty string both when the choices were applied and when there was
// nothing to change.
QString AppController::applyConfigurationSettings(const QVariantMap &selections)
{
    if (!m_project.project || m_project.project->iniFilePath.isEmpty())
        return QStringLiteral("Open a project first.");
    if (definitionWorkBusy())
        return QStringLiteral("Wait for the current operation to finish.");

    vl::ini::OrderedMap<QString, QString> changes;
    try {
        // Goes through the project's groups, not the selections, so unknown group names are
        // ignored. A group that is missing or empty in the selections keeps its choice, and one
        // set to what it already has is no change.
        for (const vl::project::SettingGroupChoice &group : m_project.settingGroups()) {
            const QString chosen = selections.value(group.name).toString();
            if (!chosen.isEmpty() && chosen != group.selected)
                changes.insertOrAssign(group.name, chosen);
        }
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    }
    // Returns before the reload, so an unchanged set of choices costs no reparse and shows no
    // message.
    if (changes.isEmpty())
        return {};

    // The step captures `changes` by reference, so it has to run before this method returns. It
    // hands back its error as text.
    const QString result = reloadProject([this, &changes]() -> QString {
        // A copy, taken before the new selections are applied, so the old ones can be put back.
        const vl::project::IniSettings before = m_project.project->iniSettings;
        try {
            m_project.applySettingGroupSelections(changes);
            return {};
        } catch (const std::exception &error) {
            // Each put-back step stands alone: a second failure must not
            // leave the selections half restored. The tune goes back by its
            // page bytes, as it came.
            if (m_project.project)
                m_project.project->iniSettings = before;
            // The old selections must be back in place before this parse, which depends on them. A
            // second failure is dropped, so the caller gets the first error, the one that explains
            // why the choices were refused.
            try {
                m_project.reparseDefinition();
            } catch (const std::exception &) {
            }
            return QString::fromUtf8(error.what());
        }
    });
    if (!result.isEmpty())
        return result;
    setStatusMessage(QStringLiteral("Configuration settings saved"));
    return {};
}

namespace {

// "12 tables · 1 tune page": what a definition holds, each count with its
// word in the number it takes.
QString definitionContentsText(int tables, int pages)
{
    // Only a count of exactly 1 takes the singular, so none reads "0 tables".
    return QStringLiteral("%1 %2 · %3 %4")
        .arg(tables)
        .arg(tables == 1 ? QStringLiteral("table") : QStringLiteral("tables"))
        .arg(pages)
        .arg(pages == 1 ? QStringLiteral("tune page") : QStringLiteral("tune pages"));
}

} // namespace

// Parses the file into a local definition and leaves the open project alone. Both outcomes carry
// "ok"; a failure adds "error", a success adds the details.
QVariantMap AppController::inspectProjectIni(const QString &path) const
{
    try {
        const QFileInfo file(localFilePath(path));
        if (!file.isFile() || file.suffix().compare(QLatin1String("ini"), Qt::CaseInsensitive) != 0)
            return inspectionFailure(QStringLiteral("Choose an existing ECU definition (.ini) file."));
        // Checked before parsing, so an oversized file is turned away without being read. A file
        // of exactly the limit is accepted.
        if (file.size() > ProjectSetupController::kMaxDefinitionSize)
            return inspectionFailure(QStringLiteral("This file is too large for an ECU definition."));
        const vl::ini::IniFile definition = vl::ini::IniParser().parse(file.absoluteFilePath());
        // A file can parse without an exception and still lack what a project needs, so the
        // signature, the page count and the pages themselves are each required.
        if (definition.Signature.isEmpty() || definition.NPages < 1 || definition.Pages.isEmpty())
            return inspectionFailure(QStringLiteral("This file does not contain an ECU signature and tune pages."));
        return {{QStringLiteral("ok"), true},
                {QStringLiteral("signature"), definition.Signature},
                {QStringLiteral("pages"), int(definition.NPages)},
                {QStringLiteral("tables"), int(definition.Tables.size())},
                {QStringLiteral("contents"), definitionContentsText(int(definition.Tables.size()), int(definition.NPages))},
                {QStringLiteral("name"), file.fileName()}};
    } catch (const std::exception &error) {
        return inspectionFailure(QString::fromUtf8(error.what()));
    }
}
