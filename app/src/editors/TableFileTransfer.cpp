// One table as a table file: export of the editor's copy through a
// save-file, and import of a bounded file as one undo step whose axes pass
// the same checks as a rebin.

#include "editors/TableEditorController.h"

#include "base/FileIo.h"
#include "tableops/TableFile.h"


bool TableEditorController::exportTable(const QString &pathOrUrl)
{
    const QString path = vl::localPathOf(pathOrUrl);
    const QString date = exportDate ? exportDate() : QString();
    const QByteArray bytes = vl::tableops::writeTableXml(m_xBinsName, m_yBinsName, m_xBins, m_yBins, m_grid, date);
    QString error;
    QString notKept;
    if (vl::writeFileAtomically(path, bytes, &error, &notKept)) {
        if (reportStatus && !notKept.isEmpty())
            reportStatus(QStringLiteral("Table exported. ") + vl::savedWithoutKeeping(path, notKept));
        return true;
    }
    if (reportStatus)
        reportStatus(QStringLiteral("Table export failed: %1: %2").arg(path, error));
    return false;
}

bool TableEditorController::importTable(const QString &pathOrUrl)
{
    if (!m_writer.allows(false) || !hasTable())
        return false;
    const vl::FileReadResult file = vl::readFileLimited(vl::localPathOf(pathOrUrl), vl::tableops::kTableFileReadLimit);
    if (!file.ok)
        return false;
    QString error;
    const std::optional<vl::tableops::TableFileData> table = vl::tableops::readTableXml(file.bytes, &error);
    if (!table || table->grid.rows != m_grid.rows || table->grid.cols != m_grid.cols)
        return false;

    // An axis list of another length, or a read-only axis, stays as it is;
    // so does one equal to the table's own, even when its breakpoints are
    // not yet in order (a new tune's are all alike).
    const bool takeX = table->x.size() == m_xBins.size() && !m_xReadOnly && table->x != m_xBins;
    const bool takeY = table->y.size() == m_yBins.size() && !m_yReadOnly && table->y != m_yBins;
    vl::tableops::TableSnapshot target{table->grid.values, m_xBins, m_yBins};
    if (takeX || takeY) {
        const vl::tableops::RebinPlan plan =
            planProposal(takeX ? table->x : m_xBins, takeY ? table->y : m_yBins, false);
        if (!plan.message.isEmpty())
            return false;
        target.xBins = plan.xBins;
        target.yBins = plan.yBins;
    }
    const bool written = history().record(takeSnapshot(), [&] { return writeTarget(target); });
    m_model->reset();
    emit undoChanged();
    return written;
}
