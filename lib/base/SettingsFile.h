#pragma once

// One of the program's own settings files in the data folder (the
// preferences, the recent projects, the theme, …), written back whole on
// every change. A link the user made in its place (a dotfiles folder) is
// kept and the file it leads to is written (writeSettingsFileAtomically).
// A save that fails is told once: the first failure after a save that
// worked, or since the start, hands its sentence to the teller; the next
// ones stay quiet until a save works again. A failure before a teller is
// set is told when one is set. A save that worked but could not keep all
// the file it replaced carried (its owner, group, access control list, …)
// is told too, to its own teller, as saved: "<file> was saved without
// keeping <what>." The file then is the saver's own, so the next save
// keeps what it has.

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

    // Who tells the user of a failed save, and who of a save that could not
    // keep all the replaced file carried.
    void setTeller(std::function<void(const QString &)> tell, std::function<void(const QString &)> tellNotKept = {});

    // Why the last save failed; empty after one that worked.
    const QString &failure() const { return m_failure; }

private:
    void tellNotKept();

    QString m_path;
    QString m_what;
    QString m_failure;
    bool m_told = false;
    QString m_notKept; // a save's, until told
    std::function<void(const QString &)> m_tell;
    std::function<void(const QString &)> m_tellNotKept;
};

} // namespace vl
