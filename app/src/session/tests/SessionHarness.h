#pragma once

// A CommsController on its own thread named "comms", as the application
// controller runs it, with the session test definition and a tune whose
// page images the simulated ECU starts from.

#include "session/CommsController.h"

#include "TestSupport.h"

#include "comms/SimEcuConnection.h"
#include "comms/TuneCommsService.h"
#include "ini/IniParser.h"
#include "tune/TuneCodec.h"

#include <QSignalSpy>
#include <QThread>

#include <functional>
#include <memory>

inline vl::ini::IniFile sessionDefinition(const QString &fixture = QStringLiteral("session-ecu.ini"))
{
    return vl::ini::IniParser().parse(fixturePath(fixture));
}

// A tune with recognisable values on both pages.
inline vl::tune::Tune sessionTune(const vl::ini::IniFile &definition, int seed = 1)
{
    vl::comms::PageImages pages;
    for (int i = 0; i < definition.NPages; ++i) {
        QByteArray image(definition.PageSizes[size_t(i)], '\0');
        for (qsizetype b = 0; b < image.size(); ++b)
            image[b] = char((b * 7 + seed + i) & 0x7F);
        pages.insert(i + 1, image);
    }
    return vl::tune::TuneCodec().decodePages(pages, definition);
}

inline vl::project::ConnectionSettings mockSettings()
{
    vl::project::ConnectionSettings settings;
    settings.protocol = QStringLiteral("Mock");
    return settings;
}

class SessionHarness
{
public:
    explicit SessionHarness(CommsController::SimulatorFactory factory = {},
                            const QString &fixture = QStringLiteral("session-ecu.ini"))
        : definition(sessionDefinition(fixture)), tune(sessionTune(definition))
    {
        controller = new CommsController;
        if (factory)
            controller->setSimulatorFactory(std::move(factory));
        thread.setObjectName(QStringLiteral("comms"));
        controller->moveToThread(&thread);
        QObject::connect(&thread, &QThread::finished, controller, &QObject::deleteLater);
        thread.start();
    }

    ~SessionHarness()
    {
        QMetaObject::invokeMethod(controller, "shutdown", Qt::BlockingQueuedConnection);
        thread.quit();
        thread.wait();
    }

    void configure(const vl::project::ConnectionSettings &settings = mockSettings(), bool offline = false,
                   quint64 generation = 1)
    {
        auto snapshot = std::make_shared<vl::tune::Tune>(tune);
        const vl::ini::IniFile *ini = &definition;
        QMetaObject::invokeMethod(controller, [=, c = controller] {
            c->configureProject(ini, snapshot, settings, offline, generation);
        });
    }

    // Runs f on the comms thread and waits for it.
    template <typename F>
    void onCommsThread(F &&f)
    {
        QMetaObject::invokeMethod(controller, std::forward<F>(f), Qt::BlockingQueuedConnection);
    }

    // A copy of one page of the simulated ECU's RAM; empty without one.
    QByteArray simulatorPage(int pageNumber)
    {
        QByteArray page;
        onCommsThread([&] {
            if (vl::comms::SimEcuConnection *sim = controller->simulatedEcu())
                page = sim->pages.value(pageNumber);
        });
        return page;
    }

    vl::ini::IniFile definition;
    vl::tune::Tune tune;
    QThread thread;
    CommsController *controller = nullptr;
};

// The status texts a spy on statusChanged has seen so far.
inline QStringList statusTexts(const QSignalSpy &spy)
{
    QStringList texts;
    for (const QList<QVariant> &arguments : spy)
        texts << arguments.at(0).toString();
    return texts;
}
