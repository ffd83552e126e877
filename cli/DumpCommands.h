#pragma once

// The dump and hardware commands of velmora-cli. Each takes the arguments
// after the command word and returns the process exit code:
// 0 success, 1 usage, 2 unreadable input, failed operation or unwritable output.

#include <QStringList>

namespace vl::cli {

using DumpCommand = int (*)(const QStringList &args);

struct DumpCommandEntry {
    const char *word;
    int minCount; // allowed lengths of the whole argument list, program included
    int maxCount;
    DumpCommand run; // null while the command's subsystem is not built
};

// In dispatch order; a word with an argument count outside its range is unknown.
const DumpCommandEntry *findDumpCommand(const QString &word, int argumentCount);

int dumpCrc32(const QStringList &args);
int dumpJsonFormat(const QStringList &args);

} // namespace vl::cli
