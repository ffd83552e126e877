/*
 * Holds the shown text with the changes that end it: a reported change found in that set brings
 * back the idle text.
 */
#include "appcontroller/StatusLine.h"

bool StatusLine::set(const QString &text, Changes endedBy, bool duringEdit)
{
    ++m_shown;
    m_endedBy = endedBy;
    m_spareEdit = duringEdit && (endedBy & Change::Edited);
    if (text == m_text)
        return false;
    m_text = text;
    return true;
}

bool StatusLine::happened(Changes changes)
{
    // The spared Edited is removed first, so another change reported with it can still end the
    // text.
    if (m_spareEdit && (changes & Change::Edited)) {
        m_spareEdit = false;
        changes &= ~Changes(Change::Edited);
    }
    if (!(m_endedBy & changes))
        return false;
    return set(idleText());
}

bool StatusLine::add(const QString &sentence)
{
    if (sentence.isEmpty())
        return false;
    m_text += (m_text.endsWith(u'.') ? QStringLiteral(" ") : QStringLiteral(". ")) + sentence;
    return true;
}
