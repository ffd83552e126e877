// Small project services of the welcome, first-run, new-project,
// project-settings and notes views.

#include "appcontroller/AppController.h"

#include "base/FileIo.h"

#include "project/TuneDocument.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>

#include <algorithm>
#include <optional>
#include <exception>

namespace {

// Control characters below 0x20 count as forbidden along with the characters Windows refuses in
// file names, whatever the platform. The separators in the set also keep a name from reaching into
// another folder.
bool hasForbiddenCharacter(const QString &name)
{
    static const QString forbidden = QStringLiteral("<>:\"/\\|?*");
    return std::any_of(name.cbegin(), name.cend(),
                       [](QChar c) { return c.unicode() < 0x20 || forbidden.contains(c); });
}

// Gives nothing both for a missing field and for a field that holds no array. An array that exists
// but is empty still comes back as a list, so the caller has to test for that itself.
std::optional<QList<double>> arrayOf(const vl::tune::Tune &tune, const QString &name)
{
    const vl::tune::TuneValue *value = tune.fields.find(name);
    if (!value || !value->arrayValues)
        return std::nullopt;
    return value->arrayValues;
}

QVariantList toVariants(const QList<double> &values)
{
    QVariantList list;
    list.reserve(values.size());
    for (const double v : values)
        list.append(v);
    return list;
}

} // namespace

QString AppController::projectInfo() const
{
    if (!hasProject())
        return QStringLiteral("No project loaded.\nUse File > New Project or Open Project.");
    QStringList lines{QStringLiteral("Project:   %1").arg(projectName())};
    // A project may be open without a definition; the text then goes from the name straight to the
    // file path.
    if (const vl::ini::IniFile *definition = m_project.definition.get()) {
        qsizetype fields = 0;
        for (const auto &page : definition->Pages.entries())
            fields += qsizetype(page.second.Fields.size());
        lines << QStringLiteral("Signature: %1").arg(definition->Signature)
              << QStringLiteral("Pages:     %1   Fields: %2   Tables: %3   Curves: %4")
                     .arg(definition->Pages.size())
                     .arg(fields)
                     .arg(definition->Tables.size())
                     .arg(definition->Curves.size());
    }
    lines << QStringLiteral("File:      %1").arg(m_project.projectPath);
    return lines.join(QLatin1Char('\n'));
}

// Reads the files beside the given path and leaves the open project alone. The map is empty when
// the project file does not exist, holds only "lastSaved" when no table can be shown, and
// otherwise has "table" as well.
QVariantMap AppController::lastSession(const QString &projectPath) const
{
    const QFileInfo project(projectPath);
    if (!project.exists())
        return {};
    // Only the last suffix is replaced: a project file "my.car.x" leads to "my.car.vltune" in the
    // same folder.
    const QFileInfo tuneFile(project.absoluteDir().filePath(project.completeBaseName() + QStringLiteral(".vltune")));
    // The later of the two file times counts, since either file may have been written last.
    QDateTime lastSaved = project.lastModified();
    if (tuneFile.exists() && tuneFile.lastModified() > lastSaved)
        lastSaved = tuneFile.lastModified();
    QVariantMap result{{QStringLiteral("lastSaved"), lastSaved.toString(Qt::ISODate)}};

    vl::tune::Tune tune;
    try {
        tune = vl::project::loadTuneFile(tuneFile.filePath());
    } catch (const std::exception &) {
        // A tune that does not load costs only the table; the time found above is still returned.
        return result;
    }
    // Each row names the fields for values, columns and rows, in that order. The first row whose
    // three arrays fit together is used, so the order of the rows is their precedence.
    static const char *const kTriples[][3] = {{"veTable", "veRpmBins", "veLoadBins"},
                                              {"veTable", "rpmBins", "fuelLoadBins"},
                                              {"veTable1", "frpm_table1", "fmap_table1"}};
    for (const auto &triple : kTriples) {
        const auto values = arrayOf(tune, QString::fromLatin1(triple[0]));
        const auto columns = arrayOf(tune, QString::fromLatin1(triple[1]));
        const auto rows = arrayOf(tune, QString::fromLatin1(triple[2]));
        // The missing arrays are tested first because the later tests dereference them. The sizes
        // must agree: 16 columns and 12 rows need exactly 192 values. The values are then never
        // empty, which minmax_element needs for its two results to be dereferenced.
        if (!values || !columns || !rows || columns->isEmpty() || rows->isEmpty()
            || values->size() != columns->size() * rows->size() || values->isEmpty())
            continue;
        const auto [low, high] = std::minmax_element(values->cbegin(), values->cend());
        result.insert(QStringLiteral("table"), QVariantMap{{QStringLiteral("values"), toVariants(*values)},
                                                           {QStringLiteral("columns"), toVariants(*columns)},
                                                           {QStringLiteral("rows"), toVariants(*rows)},
                                                           {QStringLiteral("min"), *low},
                                                           {QStringLiteral("max"), *high}});
        break;
    }
    return result;
}

// Returns the first objection as a sentence for the user, or an empty text when name and folder
// will do. createProject runs the same check again before it changes anything.
QString AppController::projectSetupError(const QString &name, const QString &directory) const
{
    if (name.trimmed().isEmpty())
        return QStringLiteral("Give your project a name.");
    // Comparing with the trimmed name refuses leading white space as well as trailing. A name of
    // 120 characters still passes, one of 121 does not.
    if (name != name.trimmed() || name.endsWith(QLatin1Char('.')) || name.size() > 120 || hasForbiddenCharacter(name)
        || name == QLatin1String(".") || name == QLatin1String(".."))
        return QStringLiteral("Use a folder-safe name without trailing spaces or periods.");
    // Windows keeps device names reserved in any letter case and with an extension too: "con" and
    // "COM1.old" match, while "COM10" and "console" do not.
    static const QRegularExpression reserved(QStringLiteral("^(CON|PRN|AUX|NUL|COM[1-9]|LPT[1-9])(?:\\..*)?$"),
                                             QRegularExpression::CaseInsensitiveOption);
    if (reserved.match(name).hasMatch())
        return QStringLiteral("That name is reserved by Windows. Choose another name.");
    const QString dir = localFilePath(directory);
    // The full path is required before the existence test below, which would otherwise depend on
    // the current directory.
    if (dir.simplified().isEmpty() || QDir::isRelativePath(dir))
        return QStringLiteral("Choose a full path for the projects folder.");
    // A plain file of that name is refused as well, because exists() does not tell files from
    // folders.
    if (QFileInfo::exists(QDir(dir).filePath(name)))
        return QStringLiteral("A folder with this project name already exists. Choose another name or location.");
    return {};
}

QString AppController::defaultProjectsDir() const
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
        .filePath(QStringLiteral("Velmora Projects"));
}

QString AppController::demoDefinitionPath() const
{
    // The folder of the executable is tried before the current directory; with the file in
    // neither, the result is empty.
    const QStringList candidates{
        QCoreApplication::applicationDirPath() + QStringLiteral("/demo/rusefi_simulator_windows.ini"),
        QDir::current().filePath(QStringLiteral("rusefi_simulator_windows.ini"))};
    for (const QString &candidate : candidates) {
        if (QFileInfo(candidate).isFile())
            return candidate;
    }
    return {};
}

QString AppController::localFilePath(const QString &pathOrUrl) const
{
    return vl::localPathOf(pathOrUrl);
}

void AppController::completeFirstRun(bool)
{
    m_settings.completeFirstRun();
    setView(QStringLiteral("welcome"), {});
}

bool AppController::firstRunComplete() const
{
    return m_settings.settings.FirstRunComplete;
}

QVariantMap AppController::projectSettings() const
{
    if (!hasProject())
        return {};
    const vl::project::Project &project = *m_project.project;
    // The table display shown here is the one every table view follows, the
    // same that Preferences shows.
    const vl::project::AppSettings &orientation = m_settings.settings;
    return {{QStringLiteral("name"), project.name},
            {QStringLiteral("description"), project.description},
            {QStringLiteral("iniFilePath"), project.iniFilePath},
            {QStringLiteral("flipXy"), orientation.FlipXy},
            {QStringLiteral("invertX"), orientation.InvertX},
            {QStringLiteral("invertY"), orientation.InvertY}};
}

// The new values are in effect before the file is written, so a failed save is reported but does
// not take them back.
void AppController::applyProjectSettings(const QVariantMap &settings)
{
    if (!hasProject())
        return;
    vl::project::Project &project = *m_project.project;
    if (settings.contains(QStringLiteral("description")))
        project.description = settings.value(QStringLiteral("description")).toString();
    // The flags are the table display of every view: they take effect at
    // once, as from Preferences, and the project file keeps them too. A
    // flag the call does not name keeps what it is.
    const vl::project::AppSettings &shown = m_settings.settings;
    // A key that is present wins even when its value is false. With only "flipXy" in the map,
    // invertX and invertY are passed on as they are shown now.
    const auto flag = [&](const char *key, bool kept) {
        const QString name = QLatin1String(key);
        return settings.contains(name) ? settings.value(name).toBool() : kept;
    };
    setTableOrientation(flag("flipXy", shown.FlipXy), flag("invertX", shown.InvertX), flag("invertY", shown.InvertY));
    try {
        m_project.save();
        setStatusMessage(QStringLiteral("Project settings saved"));
    } catch (const std::exception &error) {
        emit errorOccurred(QStringLiteral("Failed to save project"), QString::fromUtf8(error.what()));
    }
}

QString AppController::projectValue(const QString &key) const
{
    return hasProject() ? m_project.setting(key) : QString();
}

void AppController::setProjectValue(const QString &key, const QString &value)
{
    // Setting the value that is already there ends here, so it causes no write.
    if (!hasProject() || m_project.setting(key) == value)
        return;
    try {
        m_project.setSetting(key, value);
    } catch (const std::exception &error) {
        setStatusMessage(QString::fromUtf8(error.what()));
    }
}

QString AppController::tuneNotes() const
{
    return hasProject() ? m_project.project->tuneComments : QString();
}

void AppController::saveTuneNotes(const QString &notes)
{
    if (!hasProject())
        return;
    // The text is placed in the project before the save; if the save fails, tuneNotes() still
    // returns it and the user's words are not lost while the project stays open.
    m_project.project->tuneComments = notes;
    try {
        m_project.save();
        setStatusMessage(QStringLiteral("Notes saved"));
    } catch (const std::exception &error) {
        emit errorOccurred(QStringLiteral("Failed to save notes"), QString::fromUtf8(error.what()));
    }
}
