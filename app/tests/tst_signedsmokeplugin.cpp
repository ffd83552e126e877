// The self-test's signed install of an example plug-in, on a real plug-in
// manager with its own data folder and the build's signed test catalog: the
// catalog's publisher is trusted once per folder, a registered plug-in is
// never installed again, and every refusal is one line with the manager's
// error.

#include "StderrCapture.h"

#include "plugins/PluginManager.h"
#include "selftest/plugins/SignedSmokePlugin.h"

#include <QTemporaryDir>
#include <QTest>

#include <memory>

using vl::plugins::PluginManager;

namespace {

const QString kCatalog = QStringLiteral(VL_SMOKE_CATALOG);
const QString kWorker = QStringLiteral(VL_BIN_DIR "/velmora-plugin-host");
const QString kBackground = QStringLiteral("org.velmora.examples.background");
const QString kFault = QStringLiteral("org.velmora.test.fault");
constexpr char kProperty[] = "releaseSmokePublisher";

} // namespace

class SignedSmokePluginTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_data;
    std::unique_ptr<PluginManager> m_manager;

private slots:
    void init()
    {
        m_data = std::make_unique<QTemporaryDir>();
        QVERIFY(m_data->isValid());
        m_manager = std::make_unique<PluginManager>(kWorker, false, false, nullptr, m_data->path());
        qputenv("VL_PLUGIN_SIGNED_CATALOG", kCatalog.toLocal8Bit());
    }

    void cleanup()
    {
        m_manager->stopAll();
        QTRY_VERIFY_WITH_TIMEOUT(m_manager->isIdle(), 6000);
        m_manager.reset();
        m_data.reset();
    }

    // Two packages of one catalog: the publisher is trusted by the first
    // call only (a second trust of the same key would be refused).
    void trustsTheCatalogOnce()
    {
        StderrCapture capture;
        QVERIFY(installSignedSmokePlugin(*m_manager, QStringLiteral("background"), kBackground));
        QCOMPARE(m_manager->property(kProperty).toString(), QDir(kCatalog).absolutePath());
        QVERIFY(installSignedSmokePlugin(*m_manager, QStringLiteral("fault"), kFault));
        QCOMPARE(capture.rawLines(), QStringList());
        // Activation ends on a later turn of the event loop.
        QTRY_VERIFY_WITH_TIMEOUT(m_manager->session(kBackground) && m_manager->session(kFault), 6000);
        QCOMPARE(m_manager->plugins().size(), 2);
        QTRY_COMPARE_WITH_TIMEOUT(m_manager->session(kBackground)->state(), vl::plugins::PluginSession::Ready, 6000);
    }

    // A registered plug-in needs no catalog at all.
    void registeredPluginIsNotInstalledAgain()
    {
        QVERIFY(installSignedSmokePlugin(*m_manager, QStringLiteral("background"), kBackground));
        QTRY_VERIFY_WITH_TIMEOUT(m_manager->session(kBackground), 6000);
        qunsetenv("VL_PLUGIN_SIGNED_CATALOG");
        StderrCapture capture;
        QVERIFY(installSignedSmokePlugin(*m_manager, QStringLiteral("missing-stem"), kBackground));
        QCOMPARE(capture.rawLines(), QStringList());
        QCOMPARE(m_manager->plugins().size(), 1);
    }

    // A catalog without its publisher file: one line, the folder is not
    // remembered, and the next call with the real catalog trusts it then.
    void missingPublisherIsTriedAgain()
    {
        QTemporaryDir empty;
        qputenv("VL_PLUGIN_SIGNED_CATALOG", empty.path().toLocal8Bit());
        {
            StderrCapture capture;
            QVERIFY(!installSignedSmokePlugin(*m_manager, QStringLiteral("background"), kBackground));
            const QStringList lines = capture.rawLines();
            QCOMPARE(lines.size(), 1);
            QVERIFY2(lines.first().startsWith(QLatin1String("test publisher: ")), qPrintable(lines.first()));
        }
        QVERIFY(!m_manager->property(kProperty).isValid());
        QVERIFY(m_manager->plugins().isEmpty());
        qputenv("VL_PLUGIN_SIGNED_CATALOG", kCatalog.toLocal8Bit());
        QVERIFY(installSignedSmokePlugin(*m_manager, QStringLiteral("background"), kBackground));
    }

    // A package that does not inspect (here: not there) is one line and
    // nothing is installed.
    void refusedPackageIsNotInstalled()
    {
        StderrCapture capture;
        QVERIFY(!installSignedSmokePlugin(*m_manager, QStringLiteral("no-such-package"), QStringLiteral("org.velmora.examples.none")));
        const QStringList lines = capture.rawLines();
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().startsWith(QLatin1String("test package: ")), qPrintable(lines.first()));
        QVERIFY(m_manager->plugins().isEmpty());
        // The publisher was trusted, so the folder is remembered.
        QCOMPARE(m_manager->property(kProperty).toString(), QDir(kCatalog).absolutePath());
    }
};

QTEST_GUILESS_MAIN(SignedSmokePluginTest)
#include "tst_signedsmokeplugin.moc"
