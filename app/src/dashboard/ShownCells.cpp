// What the widgets of a page show, for the widget bound: a table's cells and
// a curve's points on every line from the open definition, a picture's
// pixels from the picture itself.

#include "dashboard/DashboardController.h"
#include "dashboard/PictureDecode.h"

#include "ini/IniFile.h"
#include "project/ProjectManager.h"

#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <memory>

namespace {

qint64 elements(vl::project::ProjectManager &project, const QString &name)
{
    if (name.isEmpty())
        return 0;
    if (const vl::tune::TuneValue *value = project.tune ? project.tune->fields.find(name) : nullptr;
        value && value->arrayValues)
        return qint64(value->arrayValues->size());
    const vl::ini::IniField *field = project.findField(name).field;
    if (!field)
        return 0;
    qint64 count = 1;
    for (const qint32 side : field->Shape)
        count *= std::max<qint64>(1, side);
    return count;
}

} // namespace

vl::dash::ShownContent DashboardController::shownContent() const
{
    vl::dash::ShownContent shown;
    // A picture the views are given decodes to its pixels; one they are
    // not (outside, missing or refused) decodes to none, its header walked
    // all the same. Each file is measured once however many widgets draw it.
    auto measured = std::make_shared<QHash<QString, vl::dash::ShownPicture>>();
    shown.pictures = [this, measured](const QString &path) -> vl::dash::ShownPicture {
        if (const auto known = measured->constFind(path); known != measured->cend())
            return *known;
        vl::dash::ShownPicture picture;
        if (!path.isEmpty() && !isOutsideAsset(path)) {
            const QFileInfo file(resolveAssetPath(path));
            const dashboardPicture::Decoded decoded =
                file.isFile() ? dashboardPicture::decodedSize(file.filePath()) : dashboardPicture::Decoded{};
            picture.headerSteps = decoded.steps;
            if (!assetUrl(path).isEmpty()) {
                picture.pixels = decoded.pixels();
                picture.deep = decoded.bytesPerPixel > 4;
                picture.interlaced = decoded.interlaced;
            }
        }
        measured->insert(path, picture);
        return picture;
    };
    vl::project::ProjectManager *project = m_project;
    if (!project || !project->definition)
        return shown;
    shown.cells = [project](int widgetType, const QString &id) -> qint64 {
        const vl::ini::IniFile &definition = *project->definition;
        if (widgetType == int(vl::dash::WidgetType::Table)) {
            const vl::ini::IniTable *table = definition.Tables.find(id);
            if (!table)
                return 0;
            // The editors open no table of more cells than this.
            return std::min<qint64>(elements(*project, table->ZBinVariable), 65536);
        }
        const vl::ini::IniCurve *curve = definition.Curves.find(id);
        if (!curve)
            return 0;
        const qint64 lines = std::max<qint64>(1, qint64(curve->AdditionalYBins.size()));
        return std::min<qint64>(elements(*project, curve->XBinVariable), 65536) * lines;
    };
    return shown;
}
