// Start-up and shut-down of the graphical program: arguments, crash
// reporting, installer hooks, the data directory, the root objects in their
// fixed order, the view engine last, then the normal start or the self-test.
// The root objects are destroyed in reverse order when main returns.

#include "appcontroller/ProgramServices.h"
#include "appcontroller/projectfiles/ProgramEndsWiring.h"
#include "selftest/SmokeDispatcher.h"
#include "startup/CommandLineUsage.h"
#include "startup/CrashReporter.h"
#include "startup/DataDirectory.h"
#include "startup/DisplayOpening.h"
#include "startup/QmlWarningCount.h"
#include "startup/ThemeController.h"
#include "startup/VelopackStartup.h"

#include "base/TemporaryFolder.h"
#include "base/Version.h"

#include <QDir>
#include <QGuiApplication>
#include <QIcon>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQmlError>
#include <QQmlExtensionPlugin>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <openssl/crypto.h>

#include <cstdio>
#include <cstring>
#include <optional>

Q_IMPORT_QML_PLUGIN(Velmora_AppPlugin)

namespace {

// The maker's telemetry service; its host is a build setting.
#ifndef VL_TELEMETRY_HOST
#define VL_TELEMETRY_HOST "telemetry.velmora.invalid"
#endif

const QUrl kMainComponent(QStringLiteral("qrc:/qt/qml/Velmora/App/qml/Main.qml"));

struct Arguments {
    bool selfTest = false;
    QString smokeIniPath;
};

Arguments scanSmokeArguments(int argc, char **argv)
{
    Arguments arguments;
    argc = endOfOptions(argc, argv);
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--smoke") != 0)
            continue;
        if (i + 1 >= argc)
            break;
        arguments.smokeIniPath = QString::fromLocal8Bit(argv[i + 1]);
        arguments.selfTest = true;
        std::setvbuf(stderr, nullptr, _IONBF, 0);
    }
    return arguments;
}

// Sound goes through the FFmpeg media backend unless the user chose one: the
// GStreamer backend of this platform's Qt crashes when it plays without an
// output device.
void chooseMediaBackend()
{
    if (!qEnvironmentVariableIsSet("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", "ffmpeg");
}

void forceOffscreenPlatform()
{
    if (qEnvironmentVariableIsSet("VL_SMOKE_NATIVE"))
        return;
    if (!qEnvironmentVariable("QT_QPA_PLATFORM").startsWith(QLatin1String("offscreen")))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

QUrl telemetryEndpoint(bool selfTest)
{
    const QString smokeUrl = qEnvironmentVariable("VL_TELEMETRY_SMOKE_URL");
    if (selfTest && !smokeUrl.isEmpty())
        return QUrl(smokeUrl, QUrl::TolerantMode);
    return QUrl(QStringLiteral("https://" VL_TELEMETRY_HOST "/api/velmora/telemetry"), QUrl::TolerantMode);
}

// The crypto library checks the signatures of the bundled plug-ins at every
// start. Left to itself it also takes all its tables apart again when the
// process exits, after everything else, which only frees memory the end of
// the process frees anyway; told first, it leaves that out.
void keepCryptoLibraryToTheEnd()
{
    OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
}

void loadDevelopmentManifests(const QStringList &arguments, vl::plugins::PluginManager &plugins)
{
    for (qsizetype i = 1; i + 1 < arguments.size();) {
        if (arguments.at(i) == QLatin1String("--plugin-manifest")) {
            plugins.loadDevelopment(arguments.at(i + 1));
            i += 2;
        } else {
            ++i;
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    // The usage, the version and an unknown option need no display: they
    // are answered before anything else.
    if (const std::optional<int> answered = answerCommandLine(argc, argv))
        return *answered;
    const Arguments start = scanSmokeArguments(argc, argv);
    installCrashReporting(start.selfTest);
    if (qEnvironmentVariableIsSet("VL_CRASH_TEST"))
        runCrashTest(qgetenv("VL_CRASH_TEST"));
    if (!handleVelopackStartup(argc, argv))
        return 0;
    if (start.selfTest)
        forceOffscreenPlatform();
    chooseMediaBackend();
    keepCryptoLibraryToTheEnd();

    ToolkitArguments toolkitArguments(argc, argv);
    auto opening = std::make_optional<DisplayOpening>();
    QGuiApplication application(toolkitArguments.count(), toolkitArguments.values());
    opening.reset();
    QQuickWindow::setTextRenderType(QQuickWindow::NativeTextRendering);
    QGuiApplication::setWindowIcon(QIcon(QStringLiteral(":/branding/VLIcon.ico")));
    QGuiApplication::setApplicationName(QStringLiteral("Velmora V2"));
    QGuiApplication::setOrganizationName(QStringLiteral("Brisolt"));
    QGuiApplication::setApplicationVersion(vl::versionString());
    QQuickStyle::setStyle(QStringLiteral("Basic"));

    const QStringList arguments = QCoreApplication::arguments();
    QString dataDir = dataDirectory();
    // The self-test keeps nothing: its settings live in a folder removed on
    // exit, however the program ends, unless VL_SMOKE_SETTINGS_DIR names one
    // to keep them in. A normal start makes no temporary folder at all.
    std::unique_ptr<QTemporaryDir> temporaryData;
    if (start.selfTest) {
        const QString settingsDir = qEnvironmentVariable("VL_SMOKE_SETTINGS_DIR");
        if (!settingsDir.isEmpty()) {
            dataDir = settingsDir;
            QDir().mkpath(dataDir);
        } else {
            temporaryData = vl::makeTemporaryFolder();
            dataDir = temporaryData ? temporaryData->path() : QString();
        }
    }

    int qmlWarningCount = 0;
    QmlWarningCount qmlWarnings(qmlWarningCount);
    int selfTestResult = 1;
    int exitCode = 0;

    ProgramOptions options;
    options.dataDir = dataDir;
    options.applicationDir = QCoreApplication::applicationDirPath();
    options.telemetryEndpoint = telemetryEndpoint(start.selfTest);
    options.selfTest = start.selfTest;
    options.devMode = arguments.contains(QStringLiteral("--dev"));
    options.safeMode = arguments.contains(QStringLiteral("--safe-mode"));
    options.pluginDevelopment = arguments.contains(QStringLiteral("--plugin-development"));
    ProgramServices services(options);
    AppController &app = services.app;
    QObject::connect(&application, &QCoreApplication::aboutToQuit, &services.telemetry,
                     &TelemetryController::endSession);
    QObject::connect(&application, &QCoreApplication::aboutToQuit, &app, &AppController::saveOnClose);
    QObject::connect(&application, &QCoreApplication::aboutToQuit, &services.presence, &DiscordPresence::shutdown);
    // A signal, the session's end and the display gone end the program as a quit does.
    const std::unique_ptr<ProgramEnds> ends = wireProgramEnds(app);

    QQmlApplicationEngine engine;
    QObject::connect(&engine, &QQmlEngine::warnings, &application,
                     [&](const QList<QQmlError> &warnings) {
                         QStringList texts;
                         for (const QQmlError &warning : warnings)
                             texts.append(warning.toString());
                         qmlWarnings.engineWarnings(texts);
                     });
    services.exposeTo(engine.rootContext());
    QObject::connect(
        &engine, &QQmlApplicationEngine::objectCreationFailed, &application, [] { QCoreApplication::exit(1); },
        Qt::QueuedConnection);

    // Qt 6.4 neither loads a component by module name nor searches the
    // resource prefix of the module for its imports.
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    engine.load(kMainComponent);
    if (engine.rootObjects().isEmpty())
        return 1;

    if (start.selfTest) {
        QTimer::singleShot(0, &application, [&] {
            SmokeContext context = smokeContext(services, qmlWarningCount, start.smokeIniPath);
            dispatchSmoke(selfTestResult, context);
        });
        exitCode = QCoreApplication::exec();
        if (exitCode == 0)
            exitCode = selfTestResult;
    } else {
        services.telemetry.startSession();
        services.telemetry.setActive(QGuiApplication::applicationState() == Qt::ApplicationActive);
        services.presence.start();
        app.start();
        loadDevelopmentManifests(arguments, services.plugins);
        if (options.pluginDevelopment || options.safeMode)
            app.runCommand(QStringLiteral("plugins"));
        exitCode = QCoreApplication::exec();
    }
    return exitCode;
}
