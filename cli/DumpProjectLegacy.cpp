/*
 * Turns a definition file and a raw tune image into a complete project on disk, opens it like a
 * real one and writes its state as JSON. The image is first cut into pages; a bad cut ends the run
 * before a temporary folder exists. The pages, a fixed project and fixed settings are then saved
 * beside a copy of the definition, and a project manager opens the result with an upgrade answer
 * that does not save. Names, times and settings are constants, so the stored project varies only
 * with the two input files.
 */
#include "DumpProject.h"

#include "DumpOutput.h"
#include "InputFiles.h"

#include "base/TemporaryFolder.h"
#include "project/ProjectDocument.h"
#include "project/ProjectManager.h"
#include "project/ProjectPaths.h"
#include "project/TuneDocument.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace vl::cli {
namespace {

// The image cut into the definition's pages, or the reason it does not fit.
std::optional<tune::PageImages> slicePages(const QByteArray &image, const ini::IniFile &definition, QString &error)
{
    // Offsets run on from page to page with no gaps. With sizes 256 and 64 and an image of 300
    // bytes, page 2 starts at 256 and would end at 320, so the cut is refused.
    tune::PageImages pages;
    qint64 offset = 0;
    for (qint32 index = 0; index < definition.NPages; ++index) {
        // A page without a size entry, or with a negative size, counts as empty but still gets its
        // key, so the keys run from 1 to NPages.
        const qint64 size = size_t(index) < definition.PageSizes.size() ? std::max(0, definition.PageSizes[size_t(index)]) : 0;
        if (offset + size > image.size()) {
            error = QStringLiteral("image too short: page %1 needs %2 bytes at %3, image is %4")
                        .arg(index + 1).arg(size).arg(offset).arg(image.size());
            return std::nullopt;
        }
        pages.insert(index + 1, image.mid(qsizetype(offset), qsizetype(size)));
        offset += size;
    }
    // The sizes must use up the image exactly; leftover bytes mean that image and definition do
    // not belong together.
    if (offset != image.size()) {
        error = QStringLiteral("image has %1 trailing bytes beyond the declared pages").arg(image.size() - offset);
        return std::nullopt;
    }
    return pages;
}

project::Project fixtureProject(const QString &definitionFileName)
{
    project::Project p;
    p.name = QStringLiteral("TestProject");
    p.description = QStringLiteral("WP-10 project fixture");
    // The folder part is a dummy; the file name is the one buildAndDump gives the definition copy
    // next to the project file.
    p.iniFilePath = QStringLiteral("C:\\nonexistent\\") + definitionFileName;
    p.createdAt = QStringLiteral("2026-01-01T00:00:00Z");
    p.lastModified = QStringLiteral("2026-01-01T00:00:00Z");
    p.connection.port = QStringLiteral("COM7");
    p.connection.baudRate = 921600;
    p.connection.protocol = QStringLiteral("Serial");
    p.connection.host = QStringLiteral("10.0.0.5");
    p.connection.tcpPort = 29002;
    p.workOffline = true;
    p.tableDisplay = {true, false, true};
    p.iniSettings.flagOverrides.insertOrAssign(QStringLiteral("CELSIUS"), true);
    p.iniSettings.settingGroupSelections.insertOrAssign(QStringLiteral("lambdaDisplay"), QStringLiteral("LAMBDA"));
    p.autoHideProjectExplorer = true;
    // The ampersand, the angle brackets and the line break have to survive being saved to the
    // project file and read back.
    p.tuneComments = QStringLiteral("Fixture comments & <specials>\nline two");
    p.lastOpenView = project::LastOpenView{QStringLiteral("table"), QStringLiteral("veTable")};
    p.shortcutOverrides.push_back({QStringLiteral("burn"), QStringLiteral("B"), QStringLiteral("Ctrl"), false, false});
    // Three fields stay without a value here, while the entry before sets them all, so the file
    // holds both forms of an optional.
    p.shortcutOverrides.push_back({QStringLiteral("connect"), std::nullopt, std::nullopt, std::nullopt, true});
    p.customShortcuts.push_back({QStringLiteral("cs1"), QStringLiteral("Open VE"), QStringLiteral("V"),
                                 QStringLiteral("Alt"), QStringLiteral("veTableTbl"), true});
    project::MathChannel channel;
    channel.name = QStringLiteral("fixtureMath");
    channel.units = QStringLiteral("kPa");
    channel.expression = QStringLiteral("rpm / 100");
    channel.digits = 1;
    channel.addGauge = true;
    channel.gaugeTitle = QStringLiteral("Fixture Gauge");
    channel.gaugeCategory = QStringLiteral("Math Channels");
    channel.gaugeMin = 0;
    channel.gaugeMax = 250;
    channel.gaugeLowCritical = 0;
    channel.gaugeLowWarning = 0;
    channel.gaugeHighWarning = 100;
    channel.gaugeHighCritical = 100;
    channel.gaugeDecimalPlaces = 1;
    channel.addDatalogField = true;
    channel.logValueFormat = QStringLiteral("float");
    channel.logDecimalPlaces = 3;
    p.mathChannels.push_back(channel);
    return p;
}

int buildAndDump(const QString &definitionPath, const ini::IniFile &definition, const QByteArray &image,
                 const QString &outputPath)
{
    QString error;
    const std::optional<tune::PageImages> pages = slicePages(image, definition, error);
    if (!pages)
        return reportError(error);

    QString noFolder;
    const std::unique_ptr<QTemporaryDir> made = makeTemporaryFolder(&noFolder);
    if (!made)
        return reportError(noFolder);
    // The folder object has to outlive the manager and the dump. The manager is declared later and
    // so is destroyed first.
    const QTemporaryDir &folder = *made;
    const QString definitionName = project::storedFileName(definitionPath);
    QFile::copy(definitionPath, folder.filePath(definitionName));

    tune::Tune tune;
    tune.signature = definition.Signature;
    tune.nPages = definition.NPages;
    tune.lastSaved = QStringLiteral("2026-01-02T00:00:00Z");
    tune.writeTimestamp = QStringLiteral("2026-01-02T00:00:00Z");
    tune.pages = *pages;
    project::ProjectSettings settings;
    settings.insertOrAssign(QStringLiteral("dashboardLayout"), QStringLiteral("{\"pages\":[]}"));
    settings.insertOrAssign(QStringLiteral("lastView"), QStringLiteral("veTable"));

    // Project, tune and settings share one base name and differ only in their extension; rename
    // them together.
    const QString projectPath = folder.path() + QStringLiteral("/TestProject.vlproj");
    project::saveProjectFile(projectPath, fixtureProject(definitionName));
    project::saveTuneFile(folder.path() + QStringLiteral("/TestProject.vltune"), tune);
    project::saveSettingsFile(folder.path() + QStringLiteral("/TestProject.vlsettings"), settings);

    project::ProjectManager manager;
    // The answer must be in place before openProject, which is the call that meets the legacy
    // tune.
    manager.legacyUpgradePrompt = upgradeWithoutSaving;
    manager.openProject(projectPath);
    return writeProjectState(manager, projectPath, outputPath);
}

} // namespace

// The arguments are read by position before the try block, so the caller must pass at least three.
int dumpProjectLegacy(const QStringList &args)
{
    const QString definitionPath = args.at(0);
    const QString imagePath = args.at(1);
    const QString outputPath = args.at(2);
    try {
        // The image is cut by the definition's pages: one that cannot be
        // read would cut it into none.
        ini::IniFile definition;
        if (!loadDefinition(definitionPath, definition))
            return 2;
        QByteArray image;
        if (!readInputFile(imagePath, image))
            return 2;
        return buildAndDump(definitionPath, definition, image, outputPath);
    } catch (const std::exception &error) {
        // Exceptions thrown while loading, saving or opening end here as a reported error and an
        // exit code.
        return reportError(QString::fromUtf8(error.what()));
    }
}

} // namespace vl::cli
