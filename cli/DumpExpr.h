#pragma once

#include <QStringList>

namespace vl::cli {

// dump-expr <file.ini> <vectors.txt> <out.json>: runs an expression vector
// script against the definition and writes what its evaluations gave.
int dumpExpr(const QStringList &args);

} // namespace vl::cli
