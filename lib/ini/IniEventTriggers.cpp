// [EventTriggers]: pages refreshed while a condition holds, or on a timer.

#include "ini/IniParser.h"
#include "ini/IniValueSyntax.h"

namespace vl::ini {

void IniParser::parseEventTriggersLine(IniFile &definition, const QString &key, const QString &value)
{
    const bool triggered = key.compare(u"triggeredPageRefresh", Qt::CaseInsensitive) == 0;
    const bool timed = key.compare(u"timedPageRefresh", Qt::CaseInsensitive) == 0;
    if (!triggered && !timed)
        return;
    const QStringList values = splitValues(value);
    // Filled locally and appended only at the end, so a line with too few values or an unreadable
    // number adds nothing.
    IniPageRefresh refresh;
    if (values.size() < 2 || !parseInt(values.at(0), &refresh.PageNumber))
        return;
    if (triggered) {
        refresh.Condition = stripChars(values.at(1).trimmed(), u"{} ");
    } else {
        qint32 interval = 0;
        if (!parseInt(values.at(1), &interval))
            return;
        // The interval travels in the Condition text: `timedPageRefresh = 3, 500` gives page 3 and
        // "timer:500", the prefix marking it as a timer and not an expression.
        refresh.Condition = QStringLiteral("timer:%1").arg(interval);
    }
    definition.TriggeredPageRefreshes.push_back(std::move(refresh));
}

} // namespace vl::ini
