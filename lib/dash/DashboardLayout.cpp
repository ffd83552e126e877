#include "dash/DashboardLayout.h"

namespace vl::dash {

DashboardWidget defaultWidget()
{
    return DashboardWidget{};
}

TooManyWidgets::TooManyWidgets()
    : std::runtime_error(QStringLiteral("The dashboard has more than %1 widgets.").arg(kMaxLayoutWidgets).toStdString())
{
}

void checkLayoutWidgets(qsizetype count)
{
    if (count > kMaxLayoutWidgets)
        throw TooManyWidgets();
}

} // namespace vl::dash
