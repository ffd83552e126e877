/*
 * Finds the handler of a command by its word and argument count in one static table, so a new
 * command needs a row here.
 */
#include "DumpCommands.h"
#include "DumpDashboard.h"
#include "DumpEcuCommands.h"
#include "DumpExpr.h"
#include "DumpIni.h"
#include "EcuDetect.h"
#include "EcuSmoke.h"
#include "DumpMlg.h"
#include "DumpProject.h"
#include "DumpTune.h"
#include "DumpTuneComms.h"

#include <climits>
#include <iterator>

namespace vl::cli {
namespace {

// With the program and the command word counted, 3 and 3 means exactly one further argument. A
// handler may index its list without checking, as dumpDashboard does with args.at(0), so minCount
// has to cover the indexes it reads.
const DumpCommandEntry kCommands[] = {
    {"dump-crc32", 3, 3, dumpCrc32},
    {"dump-jsonfmt", 3, 3, dumpJsonFormat},
    {"dump-dashboard", 3, 3, dumpDashboard},
    {"dump-ini", 3, INT_MAX, dumpIni},
    {"dump-ecucmd", 3, 3, dumpEcuCommands},
    {"dump-tunecomms", 3, 3, dumpTuneComms},
    {"ecu-smoke", 3, 4, ecuSmoke},
    {"ecu-detect", 2, 4, ecuDetect},
    {"dump-msq", 4, 4, dumpMsq},
    {"dump-mlg", 4, 4, dumpMlg},
    {"dump-project", 4, 4, dumpProject},
    {"dump-expr", 5, 5, dumpExpr},
    {"dump-tunefields", 5, 5, dumpTuneFields},
    {"dump-msq-export", 5, 5, dumpMsqExport},
    {"dump-project-legacy", 5, 5, dumpProjectLegacy},
    {"dump-tunediff", 6, 6, dumpTuneDiff},
};

} // namespace

const DumpCommandEntry *findDumpCommand(const QString &word, int argumentCount)
{
    for (const auto &entry : kCommands) {
        // A row without a handler is passed over, so its word ends in nullptr like an unknown one.
        if (entry.run && argumentCount >= entry.minCount && argumentCount <= entry.maxCount
            && word == QLatin1StringView(entry.word))
            return &entry;
    }
    return nullptr;
}

} // namespace vl::cli
