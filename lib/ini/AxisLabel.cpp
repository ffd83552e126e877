/*
 * Drops colons and blanks from the end: "Load : :" gives "Load".
 */
#include "AxisLabel.h"

namespace vl::ini {

QString axisLabelShown(const QString &label)
{
    QString shown = label.trimmed();
    while (shown.endsWith(u':'))
        shown = shown.chopped(1).trimmed();
    return shown;
}

} // namespace vl::ini
