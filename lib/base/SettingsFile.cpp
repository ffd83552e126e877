#include "base/SettingsFile.h"

#include "base/FileIo.h"

namespace vl {

bool SettingsFile::write(const QByteArray &bytes)
{
    QString reason;
    if (writeSettingsFileAtomically(m_path, bytes, &reason)) {
        m_failure.clear();
        m_told = false;
        return true;
    }
    m_failure = QStringLiteral("%1 could not be saved to %2 (%3); what changed holds only until the program closes.")
                    .arg(m_what, settingsFileTarget(m_path), reason);
    if (m_tell && !m_told) {
        m_told = true;
        m_tell(m_failure);
    }
    return false;
}

void SettingsFile::setTeller(std::function<void(const QString &)> tell)
{
    m_tell = std::move(tell);
    if (m_tell && !m_failure.isEmpty() && !m_told) {
        m_told = true;
        m_tell(m_failure);
    }
}

} // namespace vl
