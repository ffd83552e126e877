#pragma once

#include <QStringList>

namespace vl::cli {

// dump-dashboard <out.json>: a fixed dashboard layout that carries every
// family of widget properties, written by the layout JSON writer.
int dumpDashboard(const QStringList &args);

} // namespace vl::cli
