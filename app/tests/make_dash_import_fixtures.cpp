// Makes the inputs of the dashboard import self-tests with the program's own
// export, so that they never drift from what the program writes:
//
//   make-dash-import-fixtures <definition> <out folder>
//
// In the out folder: images.vldash (a package of one page "Images" holding a
// picture widget and a gauge with a face image), layout/images.json with its
// pictures beside it, hidden/images.json whose first picture is fully
// transparent, tuning-views.ini (the definition with the tuning views
// "Boost View" and "Fuel View", each a readout that carries a label
// position) and project/, the project the page was made in
// (Fixtures.vlproj). Exit code 0 when all were written.

#include "dash/DashboardLayout.h"
#include "dash/TuningViewFile.h"
#include "dash/TuningViewXml.h"
#include "dashboard/DashboardController.h"
#include "project/ProjectManager.h"
#include "project/SettingsWriter.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <cstdio>
#include <stdexcept>

namespace {

// Builds a throwaway project in a temporary folder, gives its dashboard one page with two
// picture-bearing widgets and exports that page three times, then spoils one exported picture,
// writes a definition with two tuning views and copies the project out. Control runs from main
// through make, which calls the helpers in a fixed order: the page exists before the exports, the
// hidden export is done before its picture is replaced, and the settings writer is flushed before
// the project folder is copied. A failed step throws through fail, and main turns the exception
// into exit code 1.
void fail(const QString &text)
{
    throw std::runtime_error(text.toStdString());
}

// A short write counts as a failure too: write returns the number of bytes taken, or -1, and
// neither then equals the full size. WriteOnly alone truncates, so an older file of that name is
// replaced.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        fail(QStringLiteral("cannot write %1").arg(path));
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("cannot read %1").arg(path));
    return file.read(64 * 1024 * 1024);
}

// A picture that differs from any plain background: four coloured quarters.
void savePicture(const QString &path, const QColor &first, const QColor &second)
{
    // 64 by 64 pixels in the first colour; the 32 by 32 squares at (0, 0) and (32, 32) take the
    // second.
    QImage picture(64, 64, QImage::Format_ARGB32);
    picture.fill(first);
    QPainter painter(&picture);
    painter.fillRect(0, 0, 32, 32, second);
    painter.fillRect(32, 32, 32, 32, second);
    // The painter has to let go of the image before it is saved; left alone, it would end only
    // with the scope.
    painter.end();
    if (!picture.save(path))
        fail(QStringLiteral("cannot write %1").arg(path));
}

// Returns the id of the page it made, by which the exports pick it. Both pictures are in the
// project folder before a widget names them by their bare file names.
QString imagesPage(DashboardController &dash, const QString &projectFolder)
{
    savePicture(QDir(projectFolder).filePath(QStringLiteral("logo.png")), Qt::red, Qt::blue);
    savePicture(QDir(projectFolder).filePath(QStringLiteral("face.png")), Qt::yellow, Qt::darkGreen);
    dash.addPage(QStringLiteral("Images"));
    // Takes the new page to be the last of the list: with four pages before it, the index is 5 - 1
    // = 4. The widgets added below are meant for this page.
    dash.setActivePageIndex(int(dash.pages().size()) - 1);
    const QVariantMap page = dash.pageProperties(dash.activePageIndex());
    const QString picture = dash.addWidget(QStringLiteral("Image"), QString());
    if (!dash.applyWidgetProperties(picture, {{QStringLiteral("staticImagePath"), QStringLiteral("logo.png")}}))
        fail(QStringLiteral("picture widget refused"));
    const QString gauge = dash.addWidget(QStringLiteral("Gauge"), QString());
    dash.moveWidget(gauge, 500, 100);
    if (!dash.applyWidgetProperties(gauge, {{QStringLiteral("gaugeBackgroundImagePath"), QStringLiteral("face.png")}}))
        fail(QStringLiteral("gauge face refused"));
    return page.value(QStringLiteral("id")).toString();
}

// The callers pass one page and one mode; only the target path differs. Its folder is made first,
// because layout and hidden do not exist once make has cleared the out folder.
void exportTo(DashboardController &dash, const QString &file, const QString &pageId)
{
    QDir().mkpath(QFileInfo(file).absolutePath());
    if (!dash.exportDashboard(file, QStringLiteral("tuning"), pageId))
        fail(QStringLiteral("export %1: %2").arg(file, dash.transferError()));
}

// One tuning view holding a readout with a label.
vl::dash::TuningViewEntry readoutView(const QString &name, const QString &title, const QString &signature)
{
    vl::dash::DashboardPage page;
    page.title = title;
    vl::dash::DashboardWidget readout = vl::dash::defaultWidget();
    // The id is built from the view's name, as in boostView-readout, so the two views share no
    // widget id.
    readout.id = name + QStringLiteral("-readout");
    readout.widgetType = int(vl::dash::WidgetType::Numeric);
    readout.title = title;
    readout.channel = QStringLiteral("RPMValue");
    readout.labelPosition = QStringLiteral("bottom");
    page.widgets = {readout};
    vl::dash::TuningViewEntry entry;
    entry.name = name;
    entry.title = title;
    entry.xml = vl::dash::exportTuningViewXml(page, signature, QString(), {});
    return entry;
}

void writeTuningViews(const QString &definition, const QString &signature, const QString &target)
{
    writeFile(target, vl::dash::writeTuningViewFile(readFile(definition),
                                                    {readoutView(QStringLiteral("boostView"), QStringLiteral("Boost View"), signature),
                                                     readoutView(QStringLiteral("fuelView"), QStringLiteral("Fuel View"), signature)}));
}

// Recurses into subfolders. QFile::copy does not overwrite, so a file already at the target ends
// the run.
void copyFolder(const QString &from, const QString &to)
{
    QDir().mkpath(to);
    for (const QFileInfo &entry : QDir(from).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString target = QDir(to).filePath(entry.fileName());
        if (entry.isDir())
            copyFolder(entry.filePath(), target);
        else if (!QFile::copy(entry.filePath(), target))
            fail(QStringLiteral("cannot copy %1").arg(entry.filePath()));
    }
}

void make(const QString &definition, const QString &out)
{
    // Deleted with its contents when make returns or throws, so what is wanted of the project has
    // to be copied out before that.
    QTemporaryDir folder;
    if (!folder.isValid())
        fail(QStringLiteral("no temporary folder"));
    vl::project::ProjectManager manager;
    manager.createProject(QStringLiteral("Fixtures"), definition, folder.path(), vl::project::IniSettings());
    DashboardController dash(&manager);
    dash.loadProject();
    const QString pageId = imagesPage(dash, folder.path());

    // Deletes whatever the out folder held. The project files of an earlier run would otherwise
    // stop copyFolder.
    QDir(out).removeRecursively();
    const QDir target(out);
    exportTo(dash, target.filePath(QStringLiteral("images.vldash")), pageId);
    exportTo(dash, target.filePath(QStringLiteral("layout/images.json")), pageId);
    exportTo(dash, target.filePath(QStringLiteral("hidden/images.json")), pageId);
    const QDir brokenAssets(target.filePath(QStringLiteral("hidden/dashboard_assets")));
    // Sorted by name, so that the picture replaced below does not depend on the order the file
    // system lists them in.
    const QStringList pictures = brokenAssets.entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name);
    if (pictures.isEmpty())
        fail(QStringLiteral("the layout export wrote no pictures"));
    QImage clear(64, 64, QImage::Format_ARGB32);
    clear.fill(Qt::transparent);
    // Written over the exported picture under its own name, so the layout beside it still leads to
    // it.
    if (!clear.save(brokenAssets.filePath(pictures.first())))
        fail(QStringLiteral("cannot write the clear picture"));
    writeTuningViews(definition, manager.definition->Signature, target.filePath(QStringLiteral("tuning-views.ini")));
    // Settings go through a shared writer; the flush puts what it still holds on disk before the
    // folder is copied.
    vl::project::SettingsWriter::shared().flush();
    copyFolder(folder.path(), target.filePath(QStringLiteral("project")));
}

} // namespace

int main(int argc, char *argv[])
{
    // Has to come before the application object, which picks its platform plug-in when it is made;
    // offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 3) {
        std::fprintf(stderr, "usage: make-dash-import-fixtures <definition> <out folder>\n");
        return 2;
    }
    try {
        make(arguments.at(1), arguments.at(2));
    } catch (const std::exception &error) {
        std::fprintf(stderr, "make-dash-import-fixtures: %s\n", error.what());
        return 1;
    }
    std::printf("dash import fixtures written to %s\n", qPrintable(arguments.at(2)));
    return 0;
}
