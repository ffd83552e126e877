#pragma once

// The text of the main window's status line. Most texts tell of something
// that happened ("Project saved", "Imported 3 field(s)") and stay until the
// next text replaces them or the next edit of the tune, after which they no
// longer describe it. A text that tells of a state ("the port could not be opened",
// "writes to the ECU were lost") names the changes that end that state;
// when one of them happens while the text is shown, the text goes and the
// line reads "Ready" again, so it never goes on telling of a state that has
// ended.

#include <QFlags>
#include <QString>

class StatusLine
{
public:
    enum class Change {
        // The ECU link reached "Connected": the tune is in step with the ECU.
        Connected = 0x1,
        // The user ticked Work Offline.
        WentOffline = 0x2,
        // The user unticked Work Offline.
        WentOnline = 0x4,
        // The fast link stopped.
        FastLinkStopped = 0x8,
        // The ECU's configuration error was cleared or dismissed.
        ConfigErrorCleared = 0x10,
        // The packet proxy stopped and gave the ECU link back.
        ProxyStopped = 0x20,
        // An edit left changes waiting to be burned again.
        BurnPending = 0x40,
        // The tune was changed: an edit, an undo, an import.
        Edited = 0x80,
    };
    Q_DECLARE_FLAGS(Changes, Change)

    static QString idleText() { return QStringLiteral("Ready"); }

    QString text() const { return m_text; }
    // The text shown tells of a state that still holds.
    bool tellsState() const { return m_endedBy != Changes(); }

    // Shows the text; it goes when one of `endedBy` happens. Returns
    // whether the text shown changed. A text told while an edit is under way
    // (`duringEdit`) tells of that edit: the Edited that ends it leaves the
    // text, the next one ends it.
    bool set(const QString &text, Changes endedBy = {}, bool duringEdit = false);

    // One of these changes happened. Returns whether the text shown changed.
    bool happened(Changes changes);

    // Adds a sentence to the text shown, which goes when it would have gone.
    bool add(const QString &sentence);

    // How many times a text was shown: a text shown since a moment leaves
    // a count larger than the one taken then.
    quint64 shownCount() const { return m_shown; }

private:
    QString m_text = idleText();
    quint64 m_shown = 0;
    Changes m_endedBy;
    bool m_spareEdit = false;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(StatusLine::Changes)
