// Every QML module the program imports, and those that Qt's own
// implementations of the modules load when they run, can be loaded on this
// machine, and each one comes from a package that scripts/install-deps
// installs. A module missing from the script shows here instead of as a
// crash when the tuner opens the first file dialog.
//
// VL_QML_IMPORT_PATH, when set, replaces the system's QML import path (a
// run on a copy of the Qt QML folder with a module taken out).

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTest>

#include <memory>

namespace {

// Modules no import line of ours names but that Qt loads on our behalf:
// the non-native file and folder dialogs (there is no native dialog on the
// offscreen platform or without a platform theme) are built from
// QtQuick.Dialogs.quickimpl, which lists folders through
// Qt.labs.folderlistmodel, which in turn needs QtQml.Models.
const QStringList kLoadedByQt{QStringLiteral("QtQuick.Dialogs.quickimpl"), QStringLiteral("Qt.labs.folderlistmodel"),
                              QStringLiteral("QtQml.Models")};

// The folders whose QML and JavaScript the program and its plug-ins ship.
const QStringList kSourceFolders{QStringLiteral("app/qml"), QStringLiteral("plugins"), QStringLiteral("sdk")};

// The module names of the import lines of one file: "import QtQuick.Layouts"
// and ".import QtQuick 2.0 as Q" name modules; quoted imports name files
// or folders of our own.
QSet<QString> importsOf(const QString &path)
{
    static const QRegularExpression line(QStringLiteral("^\\s*\\.?import\\s+([A-Za-z_][A-Za-z0-9_.]*)"),
                                         QRegularExpression::MultilineOption);
    QFile file(path);
    if (file.size() > 4 * 1024 * 1024 || !file.open(QIODevice::ReadOnly))
        return {};
    QSet<QString> modules;
    const QString text = QString::fromUtf8(file.readAll());
    for (auto match = line.globalMatch(text); match.hasNext();)
        modules.insert(match.next().captured(1));
    return modules;
}

// Every module the program needs from the system, sorted.
QStringList neededModules()
{
    QSet<QString> modules(kLoadedByQt.begin(), kLoadedByQt.end());
    for (const QString &folder : kSourceFolders) {
        QDirIterator files(QStringLiteral(VL_SOURCE_DIR "/") + folder, {QStringLiteral("*.qml"), QStringLiteral("*.js")},
                           QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext())
            modules.unite(importsOf(files.next()));
    }
    modules.remove(QStringLiteral("Velmora.App"));
    QStringList sorted(modules.begin(), modules.end());
    sorted.sort();
    return sorted;
}

void useTheImportPathGiven(QQmlEngine &engine)
{
    const QString only = qEnvironmentVariable("VL_QML_IMPORT_PATH");
    if (!only.isEmpty())
        engine.setImportPathList({only});
}

// The qmldir of a module in the engine's import path, or empty.
QString qmldirOf(const QQmlEngine &engine, const QString &module)
{
    const QString relative = QString(module).replace(QLatin1Char('.'), QLatin1Char('/')) + QStringLiteral("/qmldir");
    for (const QString &folder : engine.importPathList()) {
        if (folder.startsWith(QLatin1String("qrc:")) || folder.startsWith(QLatin1Char(':')))
            continue;
        const QString candidate = QDir(folder).filePath(relative);
        if (QFileInfo::exists(candidate))
            return candidate;
    }
    return {};
}

// The package names of the install script's list.
QSet<QString> installedByScript()
{
    QFile script(QStringLiteral(VL_SOURCE_DIR "/scripts/install-deps"));
    if (!script.open(QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromUtf8(script.read(1024 * 1024));
    const qsizetype start = text.indexOf(QLatin1String("packages=("));
    const qsizetype end = text.indexOf(QLatin1String("\n)"), start);
    if (start < 0 || end < 0)
        return {};
    QSet<QString> packages;
    for (QString line : text.mid(start + 10, end - start - 10).split(QLatin1Char('\n'))) {
        line = line.section(QLatin1Char('#'), 0, 0);
        for (const QString &word : line.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            packages.insert(word);
    }
    return packages;
}

} // namespace

class TestQmlModules : public QObject
{
    Q_OBJECT

private slots:
    void theScanFindsTheProgramsImports()
    {
        const QStringList modules = neededModules();
        for (const char *module : {"QtQuick", "QtQuick.Controls", "QtQuick.Dialogs", "QtQuick.Layouts",
                                   "Qt.labs.folderlistmodel"})
            QVERIFY2(modules.contains(QLatin1String(module)), module);
        QVERIFY(!modules.contains(QStringLiteral("Velmora.App")));
    }

    void eachModuleLoads_data()
    {
        QTest::addColumn<QString>("module");
        for (const QString &module : neededModules())
            QTest::newRow(qPrintable(module)) << module;
    }

    void eachModuleLoads()
    {
        QFETCH(QString, module);
        QQmlEngine engine;
        useTheImportPathGiven(engine);
        QQmlComponent component(&engine);
        component.setData(("import " + module + "\nimport QtQml\nQtObject {}\n").toUtf8(), QUrl());
        std::unique_ptr<QObject> object(component.create());
        QVERIFY2(object, qPrintable(module + QStringLiteral(" does not load: ") + component.errorString()));
    }

    // On a Debian machine: the package that holds each module's qmldir is
    // one the install script installs.
    void eachModuleComesFromTheInstallScript_data()
    {
        eachModuleLoads_data();
    }

    void eachModuleComesFromTheInstallScript()
    {
        QFETCH(QString, module);
        const QString dpkg = QStandardPaths::findExecutable(QStringLiteral("dpkg-query"));
        if (dpkg.isEmpty())
            QSKIP("no dpkg-query: not a Debian machine");
        QQmlEngine engine;
        useTheImportPathGiven(engine);
        const QString qmldir = qmldirOf(engine, module);
        QVERIFY2(!qmldir.isEmpty(), qPrintable(module + QStringLiteral(" has no qmldir in the import path")));
        QProcess query;
        query.start(dpkg, {QStringLiteral("-S"), QFileInfo(qmldir).canonicalFilePath()});
        QVERIFY(query.waitForFinished(30000));
        const QString answer = QString::fromUtf8(query.readAllStandardOutput()).trimmed();
        const QString package = answer.section(QLatin1Char(':'), 0, 0).trimmed();
        QVERIFY2(!package.isEmpty(), qPrintable(qmldir + QStringLiteral(" belongs to no package")));
        QVERIFY2(installedByScript().contains(package),
                 qPrintable(module + QStringLiteral(" comes from ") + package
                            + QStringLiteral(", which scripts/install-deps does not install")));
    }
};

QTEST_MAIN(TestQmlModules)
#include "tst_qmlmodules.moc"
