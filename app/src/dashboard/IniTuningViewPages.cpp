// The definition's tuning views as pages of the tuning layout. The setting
// "IniTuningViews" records which version of each view has been turned into a
// page (or written back from one), so a page the user edited or removed stays
// as the user left it until the view itself changes.

#include "dashboard/DashboardController.h"

#include "base/FileIo.h"
#include "dash/TuningViewFile.h"
#include "dash/TuningViewXml.h"
#include "ini/IniFile.h"
#include "project/ProjectManager.h"
#include "session/ProjectSetupController.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>

namespace {

// Turns the views of the project's mainController.ini into layout pages and tracks the version
// each page came from. A version is a key made of name and hash, held in two places: the setting's
// list and the page's sourceView. refreshIniTuningViewPages compares both to decide whether to
// build a page, syncIniTuningViews sets both without touching the page's contents, and
// openIniTuningViewPage adds a single page without recording it in the setting.
const QString kSyncSetting = QStringLiteral("IniTuningViews");

QStringList syncKeys(const vl::project::ProjectManager &project)
{
    return project.setting(kSyncSetting).split(u';', Qt::SkipEmptyParts);
}

void recordKey(QStringList &keys, const QString &name, const QString &key)
{
    // The colon belongs to the prefix so that a longer name is not hit: recording "Fuel:cc:4"
    // drops "Fuel:aa:4" but keeps "Fuel2:bb:4". This leaves one key per view name.
    const QString prefix = name + u':';
    keys.removeIf([&prefix](const QString &entry) { return entry.startsWith(prefix); });
    keys.append(key);
}

} // namespace

QString DashboardController::iniTuningViewKey(const QString &name, const QString &hash)
{
    // The ending is compared along with the hash, so changing it makes every recorded key outdated
    // and the next refresh builds the views again.
    return name + u':' + hash + QStringLiteral(":4");
}

vl::dash::DashboardPage DashboardController::makeIniTuningViewPage(const QString &name, const QString &hash,
                                                                   const QByteArray &data, const QString &title) const
{
    // An import that throws leaves here before a page exists; both callers catch it.
    vl::dash::DashboardPage page = vl::dash::importTuningView(data, title);
    vl::dash::checkPage(page, shownContent());
    page.id = QStringLiteral("ini-") + name;
    page.sourceView = iniTuningViewKey(name, hash);
    return page;
}

bool DashboardController::refreshIniTuningViewPages()
{
    if (m_dashMode || !m_project || !m_project->definition || m_project->projectPath.isEmpty())
        return false;
    const QString path = QDir(projectFolder()).filePath(QStringLiteral("mainController.ini"));
    // A definition copy larger than any definition counts as unreadable.
    const vl::FileReadResult file = vl::readFileLimited(path, ProjectSetupController::kMaxDefinitionSize);
    if (!file.ok || !file.bytes.contains("[TuningViews]"))
        return false;
    QStringList keys = syncKeys(*m_project);
    bool changed = false;
    QStringList refusals;
    const QList<vl::dash::IniTuningView> views =
        vl::dash::importIniTuningViews(file.bytes, m_project->definition->Signature, &refusals);
    for (const QString &refusal : std::as_const(refusals))
        qWarning("%s", qPrintable(refusal));
    for (const vl::dash::IniTuningView &view : views) {
        const QString key = iniTuningViewKey(view.name, view.md5);
        const QString id = QStringLiteral("ini-") + view.name;
        // Looked up afresh for each view, since appending a page below may move the stored pages
        // and leave an older pointer dangling.
        vl::dash::DashboardPage *existing = findPage(id);
        // A recorded key with no page means the page was removed, and one whose page carries the
        // same key may hold edits; both are left alone. An unrecorded key, or a page from another
        // version, goes on to be built and replaces the existing page.
        if (keys.contains(key) && (!existing || existing->sourceView == key))
            continue;
        try {
            vl::dash::DashboardPage page = makeIniTuningViewPage(view.name, view.md5, view.xml, view.title);
            if (existing)
                *existing = page;
            else
                m_layout.pages.append(page);
        } catch (const std::exception &error) {
            qWarning("Tuning view %s: %s", qPrintable(view.name), error.what());
        }
        // Recorded after a failed import too: where the view has no page, it is not tried again
        // until its key changes.
        recordKey(keys, view.name, key);
        changed = true;
    }
    if (changed)
        m_project->setSetting(kSyncSetting, keys.join(u';'));
    // Only the setting is written here; true tells the caller that views were processed, and the
    // layout itself is not saved.
    return changed;
}

void DashboardController::syncIniTuningViews(const QString &name, const QString &hash)
{
    if (!hasOpenProject())
        return;
    const QString key = iniTuningViewKey(name, hash);
    QStringList keys = syncKeys(*m_project);
    recordKey(keys, name, key);
    m_project->setSetting(kSyncSetting, keys.join(u';'));
    const QString id = QStringLiteral("ini-") + name;
    for (vl::dash::DashboardPage &page : m_layout.pages) {
        // Only the mark changes, so the next refresh that finds this hash in the definition keeps
        // the page as it is.
        if (page.id == id && page.sourceView != key) {
            page.sourceView = key;
            saveLayout();
        }
    }
}

QString DashboardController::openIniTuningViewPage(const QString &name, const QString &hash, const QByteArray &data,
                                                   const QString &title)
{
    const QString id = QStringLiteral("ini-") + name;
    // An existing page is reused whatever version it came from; hash, data and title then go
    // unused.
    if (findPage(id))
        return id;
    try {
        m_layout.pages.append(makeIniTuningViewPage(name, hash, data, title));
    } catch (const std::exception &error) {
        qWarning("Tuning view %s: %s", qPrintable(name), error.what());
        return {};
    }
    if (!storeLayout())
        return {};
    emit layoutChanged();
    return id;
}

void DashboardController::showPageForEditing(const QString &id)
{
    for (int i = 0; i < m_layout.pages.size(); ++i) {
        if (m_layout.pages.at(i).id == id) {
            setActivePageIndex(i);
            setEditMode(true);
            return;
        }
    }
}
