/*
 * Builds a widget from the struct's own member initialisers.
 */
#include "dash/DashboardLayout.h"

namespace vl::dash {

DashboardWidget defaultWidget()
{
    return DashboardWidget{};
}

} // namespace vl::dash
