#pragma once

// An application controller with a project on AutoTune's test definition,
// a base tune written into it (the synthetic engine's start table and axes),
// and helpers that reach the simulated ECU and build MLG logs.

#include "AppFixture.h"
#include "AutoTuneEngineModel.h"

#include "autotune/AutoTuneController.h"
#include "mlg/MlgWriter.h"
#include "project/ProjectManager.h"
#include "session/CommsController.h"

#include "comms/SimEcuConnection.h"

#include <QFile>

using vl::autotune::test::AutoTuneEngineModel;

class AutoTuneProject : public AppFixture
{
public:
    // A project on the test definition followed by `sections`; the base tune
    // written and the controller reloaded. Works offline unless `online`.
    bool open(const QByteArray &sections = {}, bool online = false)
    {
        QFile fixture(QStringLiteral(VL_FIXTURE_DIR "/autotune-ecu.ini"));
        if (!fixture.open(QIODevice::ReadOnly))
            return false;
        const QString path = projects.filePath(QStringLiteral("autotune-ecu.ini"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        file.write(fixture.readAll() + "\n" + sections);
        file.close();
        if (!online)
            app->setWorkOffline(true);
        if (!app->createProject(QStringLiteral("Tune"), projects.path(), QString(), path, mockConnection()))
            return false;
        if (!online)
            app->setWorkOffline(true);
        writeBaseTune();
        tune().loadProject();
        return true;
    }

    // Connected to the simulated ECU, with the project's tune in its RAM.
    bool connect()
    {
        app->setWorkOffline(false);
        if (!waitForSettledSession())
            return false;
        if (app->syncPending())
            app->resolveSync(1); // the project's tune goes to the ECU
        return waitForStatus(QStringLiteral("Connected"));
    }

    void writeBaseTune()
    {
        auto &manager = app->projectManager();
        manager.beginEditGroup();
        for (int i = 0; i < AutoTuneEngineModel::kSize; ++i) {
            manager.setValue(QStringLiteral("veRpmBins"), i, model.rpmAxis()[i]);
            manager.setValue(QStringLiteral("veLoadBins"), i, model.loadAxis()[i]);
        }
        for (int i = 0; i < model.startTable().size(); ++i) {
            manager.setValue(QStringLiteral("veTable"), i, model.startTable()[i]);
            manager.setValue(QStringLiteral("afrTable"), i, 14.7);
        }
        for (int i = 0; i < 4; ++i)
            manager.setValue(QStringLiteral("extraBins"), i, 10.0 * (i + 1));
        manager.endEditGroup();
    }

    AutoTuneController &tune() { return *app->autoTune(); }
    vl::project::ProjectManager &manager() { return app->projectManager(); }

    QList<double> ve() const
    {
        return *app->projectManager().tune->fields.find(QStringLiteral("veTable"))->arrayValues;
    }

    // One page of the simulated ECU's RAM; empty without one.
    QByteArray ecuPage(int pageNumber)
    {
        QByteArray page;
        CommsController *comms = app->commsController();
        QMetaObject::invokeMethod(
            comms,
            [&] {
                if (vl::comms::SimEcuConnection *sim = comms->simulatedEcu())
                    page = sim->pages.value(pageNumber);
            },
            Qt::BlockingQueuedConnection);
        return page;
    }

    // A sample of the test definition's channels at one operating point.
    static QHash<QString, double> channels(double rpm, double map, double afr, double target = 14.7)
    {
        return {{"RPMValue", rpm}, {"MAPValue", map}, {"TPS", 30},        {"coolant", 90},
                {"AFRValue", afr}, {"AFRTarget", target}, {"battery", 13.8}};
    }

    AutoTuneEngineModel model;
};

// An MLG log of float fields; each record is the list of values in field order.
inline QByteArray mlgLog(const QStringList &names, const QList<QList<double>> &records)
{
    QList<vl::mlg::MlgField> fields;
    for (const QString &name : names) {
        vl::mlg::MlgField field;
        field.dataType = 7; // F32
        field.name = name;
        fields.append(field);
    }
    vl::mlg::MlgWriter writer(fields, 2);
    writer.writeHeader(0, {});
    qint64 stamp = 0;
    for (const QList<double> &values : records)
        writer.appendRecord(stamp++, values);
    return writer.bytes;
}
