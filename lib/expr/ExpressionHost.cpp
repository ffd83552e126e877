/*
 * A host that keeps no arrays inherits this: no name has an answer.
 */
#include "expr/ExpressionHost.h"

namespace vl::expr {

std::optional<std::vector<double>> ExpressionHost::arrayValues(const QString &) const
{
    return std::nullopt;
}

} // namespace vl::expr
