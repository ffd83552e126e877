// The primecal package the build ships: it verifies with the key the program
// carries and no trust store, and on a fresh data directory the plug-in
// manager installs it from the package folder, without development mode,
// and runs it.

#include "plugins/PackageArchive.h"
#include "plugins/PluginManager.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace vl::plugins;

namespace {

// The build passes these paths in as string literals; the worker's path is formed by joining two
// adjacent literals.
const QString kFolder = QStringLiteral(VL_BUNDLED_FOLDER);
const QString kWorker = QStringLiteral(VL_BIN_DIR "/velmora-plugin-host");
const QString kId = QStringLiteral("org.velmora.primecal");

// Looks the plug-in up afresh in the manager's list and returns a copy of its entry. If it is not
// listed the map is empty, so a state read from it is an empty string and a polling check simply
// tries again.
QVariantMap pluginOf(const PluginManager &manager)
{
    for (const QVariant &item : manager.plugins()) {
        if (item.toMap().value("id").toString() == kId)
            return item.toMap();
    }
    return {};
}

// Reads the capabilities from the manifest the build points to, in file order. An unreadable file
// gives an empty list, which then fails the comparison with a package that declares capabilities.
QStringList runtimeCapabilities()
{
    QFile file(QStringLiteral(VL_PRIMECAL_MANIFEST));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList list;
    for (const QJsonValue &value : QJsonDocument::fromJson(file.readAll()).object().value("capabilities").toArray())
        list << value.toString();
    return list;
}

} // namespace

class TestBundledPrimecal : public QObject
{
    Q_OBJECT

private slots:
    void packageVerifiesWithoutTrustStore()
    {
        QTemporaryDir dir;
        PackageInfo info;
        QString error;
        // The trust path lies in a new, empty directory, so no stored trust can be what makes the
        // package verify.
        QVERIFY2(verifyPackageFile(kFolder + "/primecal.vlplugin", dir.filePath("no-trust.json"), &info, &error),
                 qPrintable(error));
        QCOMPARE(info.id, kId);
        QCOMPARE(info.publisher, QStringLiteral("com.halvern"));
        QCOMPARE(info.keyId, QStringLiteral("com.halvern.2026"));
        QCOMPARE(info.entry, QStringLiteral("payload/linux-x64/primecal.so"));
        QStringList capabilities;
        for (const QJsonValue &value : info.manifest.value("capabilities").toArray())
            capabilities << value.toString();
        // The lists are compared element by element, so the order of the capabilities matters as
        // well as their names.
        QCOMPARE(capabilities, runtimeCapabilities());
        const QJsonArray panels = info.manifest.value("panels").toArray();
        // The count is checked first because at(0) needs an element.
        QCOMPARE(panels.size(), 1);
        QCOMPARE(panels.at(0).toObject().value("id").toString(), QStringLiteral("org.velmora.primecal.wizard"));
    }

    void freshDataDirectoryInstallsAndRunsIt()
    {
        // Declared before the manager, so the directory is removed only after the manager is
        // destroyed.
        QTemporaryDir dir;
        PluginManager manager(kWorker, false, false, nullptr, dir.path());
        manager.setBundledPluginsDir(kFolder);
        const QVariantList bundled = manager.bundledPackages();
        QCOMPARE(bundled.size(), 1);
        const QVariantMap entry = bundled.at(0).toMap();
        // Compared before the other values so that a package that fails to load shows its own
        // message.
        QCOMPARE(entry.value("error").toString(), QString());
        QCOMPARE(entry.value("id").toString(), kId);
        QCOMPARE(entry.value("name").toString(), QStringLiteral("Primecal"));
        QCOMPARE(entry.value("publisher").toString(), QStringLiteral("Halvern"));
        QCOMPARE(entry.value("installed").toBool(), false);

        QVERIFY2(manager.installBundled(kId), qPrintable(manager.error()));
        // Reaching the ready state takes a running event loop; the macro runs it and looks the
        // plug-in up again until the state matches or 10 s pass.
        QTRY_COMPARE_WITH_TIMEOUT(pluginOf(manager).value("state").toString(), QStringLiteral("Ready"), 10000);
        const QVariantMap installed = pluginOf(manager);
        QCOMPARE(installed.value("signed").toBool(), true);
        // The installed entry carries the publisher's id, while the bundled entry above carries
        // the display name.
        QCOMPARE(installed.value("publisher").toString(), QStringLiteral("com.halvern"));
        QCOMPARE(manager.bundledPackages().at(0).toMap().value("installed").toBool(), true);
        // Installing must not write a trust file to the data directory either.
        QVERIFY(QFileInfo(dir.filePath("plugin-trust.json")).exists() == false);

        // A false result means the shutdown is still going on, so the test waits for the signal
        // before the locals are destroyed.
        if (!manager.requestShutdown()) {
            QSignalSpy done(&manager, &PluginManager::shutdownFinished);
            QVERIFY(done.wait(8000));
        }
    }
};

QTEST_GUILESS_MAIN(TestBundledPrimecal)
#include "tst_bundledprimecal.moc"
