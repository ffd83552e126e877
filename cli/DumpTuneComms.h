#pragma once

#include <QStringList>

namespace vl::cli {

// dump-tunecomms <out.json>: the tune transfer's trace vectors against the
// scripted connection.
int dumpTuneComms(const QStringList &args);

} // namespace vl::cli
