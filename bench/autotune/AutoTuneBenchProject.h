#pragma once

// The AutoTune benchmarks' project: a definition with a 32 x 32 VE table,
// its axes, a target table and the channels AutoTune reads, opened offline
// on the simulated ECU ("Mock") with a sloped VE table.

#include "appcontroller/AppController.h"
#include "project/ProjectManager.h"

#include <QFile>
#include <QTemporaryDir>

namespace bench {

constexpr int kSize = 32;

const char *kDefinition = R"(
[MegaTune]
   signature = "velmora autotune bench"
   queryCommand = "Q"
   versionInfo = "S"
[Constants]
   endianness        = little
   nPages            = 1
   pageSize          = 3200
   pageIdentifier    = "\x00\x01"
   pageReadCommand   = "R%2i%2o%2c"
   pageChunkWrite    = "C%2i%2o%2c%v"
   burnCommand       = "B%2i"
   crc32CheckCommand = "d%2i"
   blockingFactor    = 128
page = 1
   veTable    = array, U16,    0, [32x32], "%", 0.1, 0, 0, 200, 1
   veRpmBins  = array, U16, 2048, [32], "rpm", 1, 0, 0, 12000, 0
   veLoadBins = array, U16, 2112, [32], "kPa", 1, 0, 0, 400, 0
   afrTable   = array, U08, 2176, [32x32], "AFR", 0.1, 0, 7, 25.5, 1
[OutputChannels]
   ochGetCommand    = "r\x00\x30%2o%2c"
   ochBlockSize     = 12
   RPMValue         = scalar, U16, 0, "rpm", 1, 0
   MAPValue         = scalar, U08, 2, "kPa", 1, 0
   TPS              = scalar, U08, 3, "%", 1, 0
   coolant          = scalar, U08, 4, "C", 1, -40
   AFRValue         = scalar, U08, 5, "AFR", 0.1, 0
   AFRTarget        = scalar, U08, 6, "AFR", 0.1, 0
   battery          = scalar, U08, 7, "V", 0.1, 0
[TableEditor]
   table = veTable, veMap, "VE Table", 1
      xBins = veRpmBins, RPMValue
      yBins = veLoadBins, MAPValue
      zBins = veTable
)";

// Creates the project in `projects` and opens it offline with its tables set.
inline bool openAutoTuneProject(AppController &app, const QTemporaryDir &projects)
{
    const QString ini = projects.filePath(QStringLiteral("bench.ini"));
    QFile file(ini);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(kDefinition);
    file.close();
    if (!app.createProject(QStringLiteral("Bench"), projects.path(), {}, ini,
                           {{QStringLiteral("protocol"), QStringLiteral("Mock")}}))
        return false;
    app.setWorkOffline(true);
    auto &manager = app.projectManager();
    manager.beginEditGroup();
    for (int i = 0; i < kSize; ++i) {
        manager.setValue(QStringLiteral("veRpmBins"), i, 500 + 250 * i);
        manager.setValue(QStringLiteral("veLoadBins"), i, 10 + 8 * i);
        for (int c = 0; c < kSize; ++c)
            manager.setValue(QStringLiteral("veTable"), i * kSize + c, 45 + c + 0.5 * i);
    }
    manager.endEditGroup();
    return true;
}

} // namespace bench
