// AutoTune session documents, as shared projects bring them: a document that
// reads gives an engine whose own document reads back, and that engine takes
// a few samples; anything else leaves the engine untouched.

#include "FuzzInput.h"

#include "autotune/AutoTuneEngine.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QJsonObject document = QJsonDocument::fromJson(fuzz::bytesOf(data, size)).object();
    vl::autotune::AutoTuneEngine engine;
    if (!vl::autotune::AutoTuneEngine::fromJson(document, engine))
        return 0;
    vl::autotune::AutoTuneEngine again;
    if (!vl::autotune::AutoTuneEngine::fromJson(engine.toJson(), again))
        std::abort();
    engine.start(QList<double>(engine.cells.size(), 50.0), 100);
    for (int i = 0; i < 8; ++i) {
        vl::autotune::AutoTuneSample sample;
        sample.time = 100 + 0.05 * i;
        sample.afr = 14.7 + i * 0.1;
        sample.targetAfr = 14.7;
        sample.rpm = engine.columnAxis.value(i % engine.columns());
        sample.map = engine.rowAxis.value(i % engine.rows());
        sample.tps = 20;
        engine.processSample(sample);
    }
    engine.pendingChanges(QList<double>(engine.cells.size(), 50.0));
    engine.toJson();
    return 0;
}
