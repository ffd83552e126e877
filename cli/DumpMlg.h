#pragma once

#include <QStringList>

namespace vl::cli {

// dump-mlg <file.mlg> <out.csv>: the header, the fields, every record and
// every marker of an MLG log as CSV.
int dumpMlg(const QStringList &args);

} // namespace vl::cli
