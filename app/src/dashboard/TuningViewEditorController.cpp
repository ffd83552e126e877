/*
 * Keeps an editable list of the tuning views in the project's definition file and turns it back
 * into the bytes of that file. load fills the rows and keeps the bytes it read; the editing
 * methods change the rows and end in refreshRows, which rebuilds the maps shown to the user and
 * emits changed. A row can be tied to a dashboard page, and it counts as edited once that page
 * differs from the snapshot taken when they were tied. serialize needs a successful load before
 * it, since it compares the file with the bytes load kept. It returns the new bytes and writes
 * nothing itself.
 */
#include "dashboard/TuningViewEditorController.h"

#include "base/FileIo.h"
#include "dash/LayoutJson.h"
#include "dash/TuningViewFile.h"
#include "dash/TuningViewXml.h"
#include "dashboard/DashboardController.h"
#include "ini/IniFile.h"
#include "project/ProjectManager.h"
#include "session/ProjectSetupController.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>

#include <stdexcept>

namespace {

struct ComponentCounts {
    int tables = 0;
    int clusters = 0;
    int others = 0;
};

// Walks the XML once and sorts each tuneComp element by its type attribute, compared exactly as
// spelled; an element without a type falls under others. Malformed XML ends the loop, because
// atEnd is also true after an error, and the counts reached so far are returned.
ComponentCounts countComponents(const QByteArray &xml)
{
    ComponentCounts counts;
    QXmlStreamReader reader(xml);
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement || reader.name() != QLatin1String("tuneComp"))
            continue;
        const QStringView type = reader.attributes().value(QLatin1String("type"));
        if (type == QLatin1String("TuneSlectableTable") || type == QLatin1String("TableCellCrossHair"))
            ++counts.tables;
        else if (type == QLatin1String("TuneGaugeCluster"))
            ++counts.clusters;
        else
            ++counts.others;
    }
    return counts;
}

// The whole definition copy, or nothing when it cannot be read or is larger
// than any definition.
std::optional<QByteArray> readDefinitionCopy(const QString &path)
{
    // The path is empty when no project is open, so callers see that case and an unreadable file
    // as the same missing value.
    if (path.isEmpty())
        return std::nullopt;
    vl::FileReadResult file = vl::readFileLimited(path, ProjectSetupController::kMaxDefinitionSize);
    if (!file.ok)
        return std::nullopt;
    return std::move(file.bytes);
}

} // namespace

TuningViewEditorController::TuningViewEditorController(vl::project::ProjectManager *project,
                                                       DashboardController *dashboard, QObject *parent)
    : QObject(parent), m_project(project), m_dashboard(dashboard)
{
    // Each change on the dashboard starts the timer again, so a burst of changes, such as dragging
    // a widget, leads to one refresh 300 ms after the last of them. Without this, every step would
    // export the edited pages anew.
    m_refreshTimer.setSingleShot(true);
    m_refreshTimer.setInterval(300);
    connect(&m_refreshTimer, &QTimer::timeout, this, [this] {
        for (const Row &row : m_rows) {
            // Only rows tied to a page depend on the dashboard, so without one there is nothing to
            // refresh. One call covers all rows, and returning at once also keeps the loop from
            // going on over m_rows after the listeners of changed have run.
            if (!row.pageId.isEmpty()) {
                refreshRows();
                return;
            }
        }
    });
    if (m_dashboard) {
        connect(m_dashboard, &DashboardController::widgetsChanged, &m_refreshTimer, qOverload<>(&QTimer::start));
        connect(m_dashboard, &DashboardController::layoutChanged, &m_refreshTimer, qOverload<>(&QTimer::start));
    }
}

QString TuningViewEditorController::iniPath() const
{
    if (!m_project || m_project->projectPath.isEmpty())
        return {};
    return QFileInfo(m_project->projectPath).absoluteDir().filePath(QStringLiteral("mainController.ini"));
}

QString TuningViewEditorController::load()
{
    // The old rows and text go before the file is read, so a failed load leaves an empty list
    // rather than the views of an earlier project.
    m_rows.clear();
    m_definitionText.clear();
    m_listModified = false;
    const std::optional<QByteArray> text = readDefinitionCopy(iniPath());
    if (!text) {
        refreshRows();
        return QStringLiteral("Open a project with a local ECU definition first.");
    }
    m_definitionText = *text;
    QStringList refusals;
    for (const vl::dash::TuningViewEntry &entry : vl::dash::parseTuningViewFile(m_definitionText, &refusals)) {
        Row row;
        row.name = entry.name;
        row.title = entry.title;
        row.hash = entry.md5;
        row.condition = entry.condition;
        row.data = entry.xml;
        row.line = entry.line;
        row.encoded = entry.encoded;
        row.leftOut = entry.leftOut;
        // The title and condition as read are kept beside the editable ones; viewXmlForRow
        // compares the two pairs to tell whether the stored XML can be used as it is.
        row.initialTitle = entry.title;
        row.initialCondition = entry.condition;
        m_rows.push_back(row);
    }
    refreshRows();
    // The rows are already in place here, so a message from this point tells of views that were
    // refused and not of a failed load.
    return refusals.join(u' ');
}

void TuningViewEditorController::refreshRows()
{
    const QString signature = m_project && m_project->definition ? m_project->definition->Signature : QString();
    QVariantList maps;
    bool edited = false;
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        const Row &row = m_rows.at(i);
        // Empty means that the row shows its stored data: it has no page, its page is gone or
        // unchanged, or no definition is open. The counts below follow the edited XML when there
        // is one, while hasData and matchesFirmware look at the stored data.
        const QByteArray editedXml = editedViewXml(row);
        edited = edited || !editedXml.isEmpty();
        const ComponentCounts counts = countComponents(editedXml.isEmpty() ? row.data : editedXml);
        const vl::dash::DashboardPage *page =
            row.pageId.isEmpty() || !m_dashboard ? nullptr : m_dashboard->findPage(row.pageId);
        maps.append(QVariantMap{
            {QStringLiteral("name"), row.name},
            {QStringLiteral("title"), row.title},
            {QStringLiteral("condition"), row.condition},
            {QStringLiteral("index"), int(i)},
            {QStringLiteral("hasData"), !row.data.isEmpty()},
            {QStringLiteral("matchesFirmware"),
             m_project && m_project->definition
                 && vl::dash::firmwareSignatureMatches(signature, vl::dash::readFirmwareSignature(row.data))},
            {QStringLiteral("page"), page ? page->title : QString()},
            {QStringLiteral("layoutEdited"), !editedXml.isEmpty()},
            {QStringLiteral("tables"), counts.tables},
            {QStringLiteral("clusters"), counts.clusters},
            {QStringLiteral("otherComponents"), counts.others}});
    }
    m_layoutEdited = edited;
    m_rowMaps = maps;
    emit changed();
}

void TuningViewEditorController::setTitle(int row, const QString &title)
{
    // The range is checked before the row is touched. Comparing with the trimmed title keeps a
    // change of outer spaces alone from marking the list as modified. An empty title is accepted
    // here and refused by serialize.
    if (!validRow(row) || m_rows[row].title == title.trimmed())
        return;
    m_rows[row].title = title.trimmed();
    m_listModified = true;
    refreshRows();
}

void TuningViewEditorController::setCondition(int row, const QString &condition)
{
    if (!validRow(row) || m_rows[row].condition == condition.trimmed())
        return;
    m_rows[row].condition = condition.trimmed();
    m_listModified = true;
    refreshRows();
}

// Both the row and its target must be in range. The target counts in the list after the erase:
// with A B C D, moving row 1 by 2 leaves A C D and inserts B at 3, giving A C D B; moving row 2 by
// -1 gives A C B D.
void TuningViewEditorController::move(int row, int delta)
{
    if (!validRow(row) || !validRow(row + delta))
        return;
    Row moved = m_rows.at(row);
    m_rows.erase(m_rows.begin() + row);
    m_rows.insert(m_rows.begin() + row + delta, moved);
    m_listModified = true;
    refreshRows();
}

void TuningViewEditorController::remove(int row)
{
    if (!validRow(row))
        return;
    // Only the row goes; a dashboard page it was tied to is left open.
    m_rows.erase(m_rows.begin() + row);
    m_listModified = true;
    refreshRows();
}

// Shared end of addFromFile and addFromPage. The initial title and condition are set to the
// current ones, so the new row counts as unedited and its data is written as given until something
// changes.
QString TuningViewEditorController::appendRow(Row row)
{
    QStringList names;
    for (const Row &existing : m_rows)
        names.append(existing.name);
    row.name = vl::dash::tuningViewKey(row.title, names);
    row.initialTitle = row.title;
    row.initialCondition = row.condition;
    // A view that reading would leave out is refused with reading's sentence.
    std::vector<Row> rows = m_rows;
    // The budget is judged over the whole list, so the row is tried in a copy first; on refusal
    // m_rows and the modified flag stay as they were.
    rows.push_back(row);
    if (vl::dash::tuningViewsPastBudget(entriesOf(rows)).contains(row.name))
        return vl::dash::tuningViewLeftOut(row.name);
    m_rows = std::move(rows);
    m_listModified = true;
    refreshRows();
    return {};
}

QString TuningViewEditorController::addFromFile(const QString &pathOrUrl)
{
    const QString path = vl::localPathOf(pathOrUrl);
    // Too large and not a regular file are told apart before the general failure, since each has a
    // message of its own.
    const vl::FileReadResult read = vl::readFileLimited(path, vl::dash::kMaxInflatedSize);
    if (read.refusal == vl::FileRefusal::TooLarge)
        return QStringLiteral("This file is too large for a tuning view.");
    if (read.refusal == vl::FileRefusal::NotRegular)
        return read.error;
    if (!read.ok)
        return QStringLiteral("Cannot read %1.").arg(path);
    const QByteArray &data = read.bytes;

    Row row;
    bool tuneView = false;
    QXmlStreamReader reader(data);
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (reader.name() == QLatin1String("tuneView")) {
            tuneView = true;
        } else if (reader.name() == QLatin1String("bibliography")) {
            row.title = reader.attributes().value(QLatin1String("viewName")).toString().trimmed();
        } else if (reader.name() == QLatin1String("versionInfo")) {
            // Reading stops at versionInfo, so the title comes from a bibliography element before
            // it, and the error check below speaks for what was read up to here.
            row.condition = reader.attributes().value(QLatin1String("enabledCondition")).toString().trimmed();
            break;
        }
    }
    const QFileInfo info(path);
    if (!tuneView || reader.hasError())
        return QStringLiteral("%1 is not a tuning view file.").arg(info.fileName());
    if (row.title.isEmpty())
        row.title = info.completeBaseName();
    row.data = data;
    return appendRow(row);
}

QString TuningViewEditorController::addFromPage(const QString &pageId)
{
    const vl::dash::DashboardPage *page =
        m_project && m_project->definition && m_dashboard ? m_dashboard->findPage(pageId) : nullptr;
    if (!page)
        return QStringLiteral("That dashboard page no longer exists.");
    Row row;
    row.title = page->title;
    row.data = pageViewXml(*page);
    row.fromPage = true;
    row.pageId = pageId;
    // The snapshot is taken from the same page state as the data, so the row starts as unedited
    // and only later changes to the page make it export again.
    row.snapshot = pageLayoutJson(*page);
    return appendRow(row);
}

QString TuningViewEditorController::editLayout(int row)
{
    if (!validRow(row))
        return QStringLiteral("Select a tuning view first.");
    Row &target = m_rows[row];
    // A row whose page still exists skips to showing it and keeps its snapshot. A row without a
    // page, or whose page has been closed, gets one opened from its stored data and a new
    // snapshot.
    if (target.pageId.isEmpty() || !m_dashboard || !m_dashboard->findPage(target.pageId)) {
        if (target.leftOut)
            return vl::dash::tuningViewLeftOut(target.name);
        if (target.data.isEmpty())
            return QStringLiteral("This view has no data in [EncodedData] to edit.");
        const QString hash = target.hash.isEmpty() ? vl::dash::md5Hex(target.data) : target.hash;
        const QString id = m_dashboard ? m_dashboard->openIniTuningViewPage(target.name, hash, target.data,
                                                                            target.initialTitle)
                                       : QString();
        if (id.isEmpty())
            return QStringLiteral("This view could not be opened as a dashboard page.");
        try {
            // The snapshot is of a page built afresh from the stored data, so differences the
            // opened page already has count as edits. If building it throws, the opened page as it
            // stands becomes the baseline. Both calls take the initial title, so renaming the row
            // does not look like a change of layout.
            target.snapshot = pageLayoutJson(
                m_dashboard->makeIniTuningViewPage(target.name, hash, target.data, target.initialTitle));
        } catch (const std::exception &) {
            target.snapshot = pageLayoutJson(*m_dashboard->findPage(id));
        }
        target.pageId = id;
    }
    m_dashboard->showPageForEditing(target.pageId);
    refreshRows();
    return {};
}

QVariantList TuningViewEditorController::pages() const
{
    QVariantList list;
    if (!m_dashboard)
        return list;
    for (const vl::dash::DashboardPage &page : m_dashboard->layout().pages)
        list.append(QVariantMap{{QStringLiteral("id"), page.id}, {QStringLiteral("title"), page.title}});
    return list;
}

QString TuningViewEditorController::preview(int row) const
{
    if (!validRow(row))
        return {};
    const QByteArray edited = editedViewXml(m_rows.at(row));
    const QByteArray image = vl::dash::previewImage(edited.isEmpty() ? m_rows.at(row).data : edited);
    if (image.isEmpty())
        return {};
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(image.toBase64());
}

QByteArray TuningViewEditorController::pageLayoutJson(const vl::dash::DashboardPage &page) const
{
    // The page is wrapped in a layout of its own so that toJson can write it; the bytes serve as
    // the form in which two states of a page are compared.
    vl::dash::DashboardLayout layout;
    layout.pages = {page};
    return vl::dash::toJson(layout);
}

QByteArray TuningViewEditorController::pageViewXml(const vl::dash::DashboardPage &page) const
{
    if (!m_project || !m_project->definition)
        return {};
    QStringList tables;
    for (const auto &entry : m_project->definition->Tables)
        tables.append(entry.first);
    return vl::dash::exportTuningViewXml(page, m_project->definition->Signature, QString(), tables);
}

QByteArray TuningViewEditorController::editedViewXml(const Row &row) const
{
    if (row.pageId.isEmpty() || !m_dashboard)
        return {};
    const vl::dash::DashboardPage *page = m_dashboard->findPage(row.pageId);
    // Equal bytes mean an untouched layout. Undoing an edit until the page matches its snapshot
    // therefore makes the row unedited again, and its stored data is used.
    if (!page || pageLayoutJson(*page) == row.snapshot)
        return {};
    return pageViewXml(*page);
}

// The order of the cases matters: a left-out view yields no XML, an edited page takes precedence
// over the stored data, and an untouched row gives back its stored bytes unchanged. Only a row
// whose title or condition alone changed has these set in its stored XML.
QByteArray TuningViewEditorController::viewXmlForRow(const Row &row) const
{
    if (row.leftOut)
        return {};
    const QByteArray edited = editedViewXml(row);
    if (!edited.isEmpty())
        return edited;
    if (row.title == row.initialTitle && row.condition == row.initialCondition)
        return row.data;
    return vl::dash::setViewMetadata(row.data, row.title, row.condition);
}

vl::dash::TuningViewEntry TuningViewEditorController::entryOf(const Row &row) const
{
    vl::dash::TuningViewEntry entry;
    entry.name = row.name;
    entry.title = row.title;
    entry.md5 = row.hash;
    entry.condition = row.condition;
    entry.xml = viewXmlForRow(row);
    entry.line = row.line;
    entry.encoded = row.encoded;
    entry.leftOut = row.leftOut;
    return entry;
}

QList<vl::dash::TuningViewEntry> TuningViewEditorController::entriesOf(const std::vector<Row> &rows) const
{
    QList<vl::dash::TuningViewEntry> entries;
    for (const Row &row : rows)
        entries.append(entryOf(row));
    return entries;
}

QByteArray TuningViewEditorController::serialize()
{
    m_savedViews.clear();
    // Titles are checked before any page is exported, so a missing one throws early.
    for (const Row &row : m_rows) {
        if (row.title.isEmpty())
            throw std::runtime_error("Every tuning view needs a tab title.");
    }
    const QList<vl::dash::TuningViewEntry> entries = entriesOf(m_rows);
    // Never write a view that reading would leave out; a view left out when
    // read stays as it is stored.
    const QStringList pastBudget = vl::dash::tuningViewsPastBudget(entries);
    for (const vl::dash::TuningViewEntry &entry : entries) {
        if (!entry.leftOut && pastBudget.contains(entry.name))
            throw std::runtime_error(vl::dash::tuningViewLeftOut(entry.name).toStdString());
    }
    // The entries were made from m_rows in order, so index i names the same view in both lists.
    // Views that came from a page or were opened as one are noted with the hash of the XML being
    // saved, not the hash read at load.
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].fromPage || !m_rows[i].pageId.isEmpty())
            m_savedViews.emplace_back(m_rows[i].name, vl::dash::md5Hex(entries.at(qsizetype(i)).xml));
    }
    // Never write over a definition that changed after the rows were read.
    if (readDefinitionCopy(iniPath()) != std::optional<QByteArray>(m_definitionText))
        throw std::runtime_error("The definition changed since the editor loaded it.");
    // The kept text equals the file at this point. A file that can no longer be read has thrown
    // above as well, since a missing value differs even from an empty text.
    return vl::dash::writeTuningViewFile(m_definitionText, entries);
}
