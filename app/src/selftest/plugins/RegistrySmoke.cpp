/*
 * Fills a registry folder with an external tool, checks the served catalog over plain HTTP, then
 * clicks through the store window of the running program until a rating is shown. The stages of
 * RegistryScenario run in one short-circuit chain, so each relies on what earlier ones left: the
 * folder and base address from setUp(), an answering server from serve(), the open tab from
 * storeTab(). Steps that depend on the server or the window poll through waitFor(), and every
 * stage reports through check(), which prints one line and hands its result on.
 */
#include "selftest/plugins/RegistrySmoke.h"

#include "appcontroller/AppController.h"
#include "base/FileIo.h"
#include "plugins/PackageSignature.h"
#include "plugins/PluginManager.h"
#include "plugins/PluginSession.h"
#include "plugins/RegistryClient.h"
#include "selftest/UiDriver.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>

#include <cstdio>
#include <functional>
#include <memory>

namespace {

using vl::plugins::PluginManager;
using vl::plugins::PluginSession;
using vl::plugins::RegistryClient;

const QString kPrimecal = QStringLiteral("org.velmora.primecal");
constexpr int kToolMs = 30000;
constexpr int kProbeMs = 2000;
// Bounds the loop in serve(). A single probe inside it may take up to kProbeMs, so the whole wait
// can run past 15 s.
constexpr qint64 kHealthPollingMs = 15000;
constexpr int kViewMs = 20000;
constexpr int kInstallMs = 30000;
constexpr qint64 kMaxKeyFileBytes = 4096;
constexpr qint64 kMaxToolErrorBytes = 65536;

// Keeps references to the program's objects, which must outlive it. Its destructor is part of the
// run, because that is where workers are ended after a failure.
class RegistryScenario
{
public:
    RegistryScenario(AppController &app, PluginManager &manager, RegistryClient &registry)
        : m_app(app), m_manager(manager), m_registry(registry), m_ui(registryHelpers()),
          m_network(std::make_unique<QNetworkAccessManager>())
    {
    }

    // A failing run ends the workers it started.
    ~RegistryScenario()
    {
        m_network.reset();
        // After a passed run shutDown() has already asked the workers to stop, so the destructor
        // does not ask again.
        if (m_passed || m_manager.isIdle())
            return;
        m_manager.stopAll();
        waitFor([this] { return m_manager.isIdle(); }, kViewMs);
    }

    bool run()
    {
        // The result is stored before evidence() and shutDown() run, since the destructor reads it
        // to decide whether workers are still to be stopped.
        m_passed = setUp() && serve() && catalog() && storeTab() && listing() && offer() && confirmation()
                   && install() && installed() && rating();
        if (!m_passed)
            return false;
        evidence();
        shutDown();
        return true;
    }

private:
    static void line(const QString &text)
    {
        std::fprintf(stderr, "registry: %s\n", text.toLocal8Bit().constData());
        std::fflush(stderr);
    }

    static bool check(bool ok, const char *label)
    {
        line(QString::fromLatin1(ok ? "PASS " : "FAIL ") + QString::fromUtf8(label));
        return ok;
    }

    bool waitFor(const std::function<bool()> &condition, qint64 bound) const
    {
        QElapsedTimer timer;
        timer.start();
        // For whole milliseconds this means elapsed() < bound: with 2000 the last slice may start
        // at 1999 ms and end past the bound. The condition is tested once more afterwards, so a
        // result that came during that slice still counts.
        while (!condition() && timer.elapsed() <= bound - 1)
            m_ui.waitMs(25);
        return condition();
    }

    // ---- the registry tool ------------------------------------------------------------

    bool runTool(const QStringList &arguments)
    {
        QProcess tool;
        tool.start(m_tool, QStringList{QStringLiteral("--root"), m_root} + arguments);
        const bool finished = tool.waitForFinished(kToolMs);
        if (finished && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0)
            return true;
        // read() takes from the current channel, which is standard output by default, so the
        // channel is switched to get the tool's error text. At most 64 KiB of it is printed.
        tool.setReadChannel(QProcess::StandardError);
        const QString text = QString::fromLocal8Bit(tool.read(kMaxToolErrorBytes)).trimmed();
        // waitForFinished() also returns false when the tool could not start. One that is still
        // running after 30 s is ended here.
        if (!finished)
            tool.kill();
        line(arguments.join(u' ') + u' ' + text);
        return false;
    }

    bool setUp()
    {
        m_tool = qEnvironmentVariable("VL_REGISTRY_BIN");
        m_root = qEnvironmentVariable("VL_REGISTRY_ROOT");
        m_base = qEnvironmentVariable("VL_PLUGIN_REGISTRY_URL");
        m_fixtures = QDir(qEnvironmentVariable("VL_REGISTRY_FIXTURES"));
        const QString package = qEnvironmentVariable("VL_REGISTRY_PACKAGE");
        const QDir root(m_root);
        // The test for an empty root comes first because QDir treats an empty path as the working
        // directory, and mkpath() would create the keys folder there.
        if (m_root.isEmpty() || m_base.isEmpty() || !root.mkpath(QStringLiteral("keys")))
            return check(false, "registry set up with the signed Primecal package (no served registry folder)");
        // QFile::copy() does not overwrite: a registry.pem already in the folder stays as it is.
        QFile::copy(m_fixtures.filePath(QStringLiteral("test-registry-key.pem")),
                    root.filePath(QStringLiteral("keys/registry.pem")));
        const QString builtInKey = QString::fromLatin1(vl::plugins::builtInPublisherKey().toHex());
        // The order follows the data: the publisher, its key, the package published under that
        // publisher, then the flag on the plug-in. The first command that fails skips the rest,
        // and runTool() has then printed its arguments and error text.
        const bool ok =
            runTool({QStringLiteral("publisher"), QStringLiteral("add"), QStringLiteral("com.halvern"),
                        QStringLiteral("Halvern")})
            && runTool({QStringLiteral("key"), QStringLiteral("add"), QStringLiteral("com.halvern"),
                        QStringLiteral("com.halvern.2026"), builtInKey})
            && runTool({QStringLiteral("publish"), package, QStringLiteral("--as"), QStringLiteral("com.halvern")})
            && runTool({QStringLiteral("feature"), kPrimecal, QStringLiteral("on")});
        return check(ok, "registry set up with the signed Primecal package");
    }

    // ---- the server -------------------------------------------------------------------

    // A GET that waits at most bound ms; the reply (finished or not) stays
    // with the network manager unless it finished.
    QNetworkReply *get(const QString &path, int bound)
    {
        QNetworkReply *reply = m_network->get(QNetworkRequest(QUrl(m_base + path)));
        waitFor([reply] { return reply->isFinished(); }, bound);
        return reply;
    }

    // A probe that is unfinished after 2 s counts as unhealthy and stays with the network manager;
    // a finished one is released once its error has been read.
    bool healthy()
    {
        QNetworkReply *reply = get(QStringLiteral("/health"), kProbeMs);
        const bool ok = reply->isFinished() && reply->error() == QNetworkReply::NoError;
        if (reply->isFinished())
            reply->deleteLater();
        return ok;
    }

    // The server the run was started beside, on a port the system found
    // free, answers.
    bool serve()
    {
        const QByteArray label = "registry serves on " + m_base.toUtf8();
        QElapsedTimer polling;
        polling.start();
        // A refused connection finishes quickly with an error, so the loop can probe many times
        // while the server is starting. The check below sends one more probe of its own.
        while (!healthy() && polling.elapsed() <= kHealthPollingMs - 1)
            m_ui.waitMs(25);
        return check(healthy(), label.constData());
    }

    bool catalog()
    {
        const vl::FileReadResult keyFile =
            vl::readFileLimited(m_fixtures.filePath(QStringLiteral("test-registry-key.pub.hex")), kMaxKeyFileBytes);
        const QByteArray key = QByteArray::fromHex(keyFile.bytes.trimmed());
        QNetworkReply *reply = get(QStringLiteral("/catalog"), kViewMs);
        // Reading is capped, so a larger reply is cut off and fails to parse. A reply that is not
        // a JSON object becomes an empty object and goes through the same verification.
        const QJsonDocument document = QJsonDocument::fromJson(reply->read(RegistryClient::kMaxCatalogBytes));
        if (reply->isFinished())
            reply->deleteLater();
        const QJsonObject object = document.isObject() ? document.object() : QJsonObject();
        QString error;
        const bool verifies = RegistryClient::verifyCatalog(object, key, &error);
        // The second key differs in one bit, which shows that the result depends on the key. An
        // empty key comes back from otherCatalogKey() unchanged, so both calls would get the same
        // input and the check could not pass.
        const bool otherRefused = !RegistryClient::verifyCatalog(object, otherCatalogKey(key), &error);
        return check(keyFile.ok && verifies && otherRefused,
                     "catalog verifies with the registry key and not with another");
    }

    // ---- the store ----------------------------------------------------------------------

    bool clickNamed(const QString &name)
    {
        return m_ui.clickItemAt(m_ui.findItemInWindows(name), Qt::LeftButton, 0.5, 0.5);
    }

    bool storeTab()
    {
        m_app.runCommand(QStringLiteral("plugins"));
        const QString tab = QStringLiteral("pluginTab:1");
        waitFor([&] { return m_ui.findItemInWindows(tab) != nullptr; }, kViewMs);
        return check(m_ui.findItemInWindows(tab) && clickNamed(tab), "Tools > Plugins opens; Get plugins tab");
    }

    QString actionButton() const { return QStringLiteral("pluginStoreAction:") + kPrimecal; }

    bool listing()
    {
        // Both halves are needed: the client may have its catalog before the window has built the
        // row whose button the next stages click.
        const auto listed = [this] {
            return m_registry.state() == QLatin1String("ready") && m_ui.findItemInWindows(actionButton());
        };
        waitFor(listed, kViewMs);
        return check(listed(), "catalog loads and lists Primecal");
    }

    // The store entry of primecal; with several, the last.
    QVariantMap entry(bool last) const
    {
        // Stays empty when the plug-in is not listed. Its values then read as empty text, false or
        // 0, so the callers' comparisons fail without a separate test.
        QVariantMap found;
        for (const QVariant &item : m_registry.plugins()) {
            const QVariantMap candidate = item.toMap();
            if (candidate.value(QStringLiteral("id")).toString() != kPrimecal)
                continue;
            found = candidate;
            if (!last)
                break;
        }
        return found;
    }

    bool offer()
    {
        const QVariantMap primecal = entry(true);
        // Exactly one featured entry matches the single feature command that setUp() sent.
        return check(primecal.value(QStringLiteral("action")).toString() == QLatin1String("install")
                         && primecal.value(QStringLiteral("featured")).toBool() && m_registry.featured().size() == 1,
                     "Primecal offered to install and featured");
    }

    // Looks the dialog up afresh on each call, so no pointer to it is kept between polls; null
    // while the store or the dialog does not exist.
    QObject *storeConfirmDialog() const
    {
        QQuickItem *store = m_ui.findItemInWindows(QStringLiteral("pluginStore"));
        return store ? store->findChild<QObject *>(QStringLiteral("pluginStoreConfirm")) : nullptr;
    }

    bool confirmation()
    {
        const char *label = "Install asks for confirmation with what it can do";
        if (!clickNamed(actionButton()))
            return check(false, label);
        const auto shown = [this] {
            QObject *dialog = storeConfirmDialog();
            return dialog && dialog->property("visible").toBool();
        };
        waitFor(shown, kViewMs);
        return check(shown(), label);
    }

    bool install()
    {
        // confirmation() has just seen the dialog open, and run() does not get here without that.
        QMetaObject::invokeMethod(storeConfirmDialog(), "accept");
        const auto running = [this] {
            // There is no session until the plug-in is registered, so the pointer is tested before
            // the state.
            PluginSession *session = m_manager.session(kPrimecal);
            return session && session->state() == PluginSession::Ready;
        };
        waitFor(running, kInstallMs);
        if (check(running(), "download verified, installed and running"))
            return true;
        // The failure may lie in the download or in the installation, so the error texts of both
        // the client and the manager are printed.
        std::fprintf(stderr, "registry: error '%s' / '%s'\n", m_registry.error().toLocal8Bit().constData(),
                     m_manager.error().toLocal8Bit().constData());
        return false;
    }

    bool installed()
    {
        const auto listedInstalled = [this] {
            return entry(false).value(QStringLiteral("action")).toString() == QLatin1String("installed");
        };
        waitFor(listedInstalled, kViewMs);
        return check(listedInstalled(), "listed as installed");
    }

    bool rating()
    {
        const char *label = "rating sent and shown";
        const QString star = QStringLiteral("pluginStoreStar:") + kPrimecal + QStringLiteral(":4");
        waitFor([&] { return m_ui.findItemInWindows(star) != nullptr; }, kViewMs);
        if (!m_ui.findItemInWindows(star) || !clickNamed(star))
            return check(false, label);
        const auto shown = [this] {
            const QVariantMap primecal = entry(false);
            // A count of 1 holds only if this registry had no earlier rating of the plug-in; the 4
            // is the star clicked above.
            return primecal.value(QStringLiteral("ratings")).toInt() == 1
                   && primecal.value(QStringLiteral("myRating")).toInt() == 4;
        };
        waitFor(shown, kViewMs);
        return check(shown(), label);
    }

    // ---- the end ------------------------------------------------------------------------

    void evidence() const
    {
        const QString folder = qEnvironmentVariable("VL_REGISTRY_EVIDENCE");
        if (folder.isEmpty())
            return;
        QDir().mkpath(folder);
        // Gives the window time to draw before the grab. The plug-in is still running here,
        // because shutDown() comes after.
        m_ui.waitMs(300);
        if (QQuickItem *store = m_ui.findItemInWindows(QStringLiteral("pluginStore")))
            UiDriver::grabPng(folder, store->window(), QStringLiteral("get-plugins"));
    }

    void shutDown()
    {
        m_manager.stopAll();
        waitFor([this] { return m_manager.isIdle(); }, kViewMs);
        line(QStringLiteral("PASS done"));
    }

    AppController &m_app;
    PluginManager &m_manager;
    RegistryClient &m_registry;
    UiDriver m_ui;
    QString m_root;
    QString m_base;
    QString m_tool;
    QDir m_fixtures;
    std::unique_ptr<QNetworkAccessManager> m_network;
    bool m_passed = false;
};

} // namespace

HelperSet registryHelpers()
{
    HelperSet set = standardHelpers("registry");
    set.waitSliceMs = 25;
    set.waitSleepMs = 0;
    return set;
}

QByteArray otherCatalogKey(const QByteArray &key)
{
    QByteArray other = key;
    // Changes a copy, so the caller's key stays intact: a first byte of 0xA4 becomes 0xA5. The
    // guard keeps an empty key from being indexed.
    if (!other.isEmpty())
        other[0] = char(other.at(0) ^ 1);
    return other;
}

bool registrySmoke(SmokeContext &context)
{
    // The scenario is a local object, so its destructor has stopped or waited for the workers of a
    // failed run before the caller sees the result.
    RegistryScenario scenario(context.app, context.plugins, context.registry);
    return scenario.run();
}
