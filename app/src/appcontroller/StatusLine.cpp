#include "appcontroller/StatusLine.h"

bool StatusLine::set(const QString &text, Changes endedBy)
{
    m_endedBy = endedBy;
    if (text == m_text)
        return false;
    m_text = text;
    return true;
}

bool StatusLine::happened(Changes changes)
{
    if (!(m_endedBy & changes))
        return false;
    return set(idleText());
}
