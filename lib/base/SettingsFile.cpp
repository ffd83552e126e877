/*
 * Saves the bytes and keeps two messages, a failure and a saved-with-losses note, until a teller
 * can take them. Both write and setTeller deliver what is pending, so either may come first.
 */
#include "base/SettingsFile.h"

#include "base/FileIo.h"

#include <utility>

namespace vl {

bool SettingsFile::write(const QByteArray &bytes)
{
    QString reason;
    QString notKept;
    if (writeSettingsFileAtomically(m_path, bytes, &reason, &notKept)) {
        m_failure.clear();
        m_told = false;
        if (!notKept.isEmpty())
            m_notKept = savedWithoutKeeping(settingsFileTarget(m_path), notKept);
        tellNotKept();
        return true;
    }
    m_failure = QStringLiteral("%1 could not be saved to %2 (%3); what changed holds only until the program closes.")
                    .arg(m_what, settingsFileTarget(m_path), reason);
    if (m_tell && !m_told) {
        // Set before the call, so a teller that itself saves again is not told twice.
        m_told = true;
        m_tell(m_failure);
    }
    return false;
}

void SettingsFile::setTeller(std::function<void(const QString &)> tell,
                             std::function<void(const QString &)> tellNotKept)
{
    m_tell = std::move(tell);
    m_tellNotKept = std::move(tellNotKept);
    if (m_tell && !m_failure.isEmpty() && !m_told) {
        m_told = true;
        m_tell(m_failure);
    }
    // The parameter of the same name hides the method, hence this->.
    this->tellNotKept();
}

void SettingsFile::tellNotKept()
{
    if (m_tellNotKept && !m_notKept.isEmpty())
        m_tellNotKept(std::exchange(m_notKept, QString()));
}

} // namespace vl
