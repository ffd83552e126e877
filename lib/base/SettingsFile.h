#pragma once

// One of the program's own settings files in the data folder (the
// preferences, the recent projects, the theme, …), written back whole on
// every change. A link the user made in its place (a dotfiles folder) is
// kept and the file it leads to is written (writeSettingsFileAtomically).
// A save that fails is told once: the first failure after a save that
// worked, or since the start, hands its sentence to the teller; the next
// ones stay quiet until a save works again. A failure before a teller is
// set is told when one is set.

#include <QByteArray>
#include <QString>

#include <functional>

namespace vl {

class SettingsFile
{
public:
    // what names the file for the user, as a sentence begins ("The
    // application settings").
    SettingsFile(const QString &path, const QString &what) : m_path(path), m_what(what) {}

    const QString &path() const { return m_path; }

    // Writes the bytes; false when the file was not written (it is then as
    // it was).
    bool write(const QByteArray &bytes);

    // Who tells the user of a failed save.
    void setTeller(std::function<void(const QString &)> tell);

    // Why the last save failed; empty after one that worked.
    const QString &failure() const { return m_failure; }

private:
    QString m_path;
    QString m_what;
    QString m_failure;
    bool m_told = false;
    std::function<void(const QString &)> m_tell;
};

} // namespace vl
