#pragma once

// The rules of what the user chose, in one place every write path reaches.
//
// The record of the ECU holds what its flash holds as last known (read, or
// burned and acknowledged). An element is chosen where a user's step leaves
// its bytes other than that record; a step that leaves them as the record
// holds them ends its choice, and with it the choice of every element of
// another field over its bytes that reads as the record again. Without a
// record of the element's page, a step that changes an element chooses it,
// and one that gives it back the number it held before the step that chose
// it ends the choice.
//
// A write the ECU acknowledged into its working memory keeps the choice,
// marked as sent, until a burn is acknowledged; a step that leaves the
// element chosen keeps the mark. A read of the ECU keeps every choice; one
// that finds a sent element as sent keeps the flash's number in the record,
// one that finds it otherwise drops the mark. An Undo or Redo gives back the
// record as it was where there is no record of the ECU, and lets the bytes
// tell otherwise.
//
// The class holds only what lasts between the steps (the elements changed
// since they were sent, those the last giving back wrote, the choices of an
// open edit group); each step is handed the project as it is then
// (ChoiceGround), so that it never holds a project that was replaced.

#include "ini/IniFile.h"
#include "tune/Choices.h"
#include "tune/StorageOverlaps.h"
#include "tune/Tune.h"
#include "tune/TuneCodec.h"
#include "tune/TuneLookup.h"

#include <QByteArray>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace vl::project {

// The project as a step of the rules finds it.
struct ChoiceGround {
    tune::Choices &chosen;                 // the record of the user's choices
    const ini::IniFile &definition;
    const tune::TuneCodec &codec;
    const tune::StorageOverlaps &overlaps; // of `definition`
    const tune::TuneLookup &lookup;        // the fields of `definition` by name
    QMap<int, QByteArray> own;             // the project's page bytes now
    // The record of what the ECU's flash holds, taken under `definition`;
    // null where there is none.
    tune::PageImages *ecu = nullptr;
};

class ChoiceRules
{
public:
    // An element's number before and after a step, where it has one.
    struct Numbers {
        bool known = false;
        double before = 0;
        double now = 0;
    };
    // One element a user's step wrote.
    struct Step {
        const ini::IniField *field = nullptr;
        int page = 0; // definition page number
        qint32 index = 0;
        bool changed = false; // its bytes changed (or a number held at open ended)
        Numbers numbers;
    };
    // What a step leaves of an element's choice.
    enum class After { Chosen, NotChosen, AsItWas };

    // ---- a user's step
    // The choice of the element the step wrote settled by what the step
    // left. Inside an open edit group a new choice is recorded when the
    // group closes.
    void settleStep(ChoiceGround &ground, const Step &step);
    // The elements a group wrote, settled as single steps are, their
    // choices recorded together.
    void settleGroup(ChoiceGround &ground, const std::vector<Step> &steps);
    // What the step leaves of the element's choice, without recording it.
    After afterStep(const ChoiceGround &ground, const Step &step) const;
    // An edit group opens or closes: the choices waiting for it are
    // recorded in `chosen` (none: dropped).
    void openGroup(tune::Choices *chosen);
    void closeGroup(tune::Choices *chosen);
    bool isGroupOpen() const { return m_groupOpen; }

    // ---- an Undo or a Redo
    // Writes that give back numbers begin and end; the last such run's
    // writes are those giveBack marks again.
    void givingBackBegins();
    void givingBackEnds() { m_givingBack = false; }
    // The record of these fields given back with the bytes: `before` where
    // the ECU's page has no record; else the bytes tell, the elements over
    // shared bytes taking their choice from `before` as far as their bytes
    // still hold it. A mark of what was sent comes back on an element the
    // giving back wrote that `before` marks and is chosen now.
    void giveBack(ChoiceGround &ground, const QStringList &fields, const tune::RecordOfChoices &before);

    // ---- the ECU
    // Bytes the ECU acknowledged writing into its working memory: the
    // choices among them that read as the project's own are marked as sent.
    void ecuWrote(ChoiceGround &ground, int pageNumber, int offset, const QByteArray &bytes);
    // The ECU acknowledged a burn: every sent element unchanged since it was
    // sent goes into the record of what the flash holds, and its choice ends.
    void ecuBurned(ChoiceGround &ground);
    // Pages read from the ECU (or that it acknowledged burning): the marks
    // of sent elements these pages lost (all of them, where burned) end,
    // and the record of the flash that follows is given back: these pages
    // over the record held, with the flash's bytes kept for an element the
    // ECU holds as sent and not burned. Pages the project has none of are
    // left out.
    tune::PageImages ecuPagesRead(ChoiceGround &ground, const tune::PageImages &pages, bool burned);
    // The choices the ECU holds end: each chosen element of the page whose
    // bytes lie within the range and read there as the project's own read,
    // except one sent and not burned.
    void ecuHolds(ChoiceGround &ground, int pageNumber, int offset, const QByteArray &bytes);
    // The ECU's tune taken in place of the project's choices: every mark of
    // what was sent dropped before it is taken, every choice ended after.
    void dropSentMarks(tune::Choices &chosen);
    void endEveryChoice(tune::Choices &chosen);

    // ---- the project closes or opens
    void forget();

    // Elements marked as sent that a step changed since the ECU took them.
    const QSet<std::pair<QString, qint32>> &changedSinceSent() const { return m_changedSinceSent; }

private:
    struct Pending {
        QString name;
        qint32 index = 0;
        std::optional<double> from;
    };
    void settle(ChoiceGround &ground, const Step &step, bool defer);
    void recordPending(tune::Choices &chosen);
    void unmarkSent(tune::Choices &chosen, const QString &name, qint32 index);
    void endChoice(tune::Choices &chosen, const QString &name, qint32 index);
    void endChoicesOverElement(ChoiceGround &ground, const ini::IniField &field, int page, qint32 index);
    void giveBackOver(ChoiceGround &ground, const ini::IniField &field, int page, const tune::RecordOfChoices &before);
    void giveBackSentMarks(tune::Choices &chosen, const QString &name, const tune::RecordOfChoices &before);

    // Elements marked as sent and not burned that a step changed since the
    // ECU acknowledged their bytes: its working memory holds what was sent
    // before, so a burn acknowledged now burns that, not the project's number.
    QSet<std::pair<QString, qint32>> m_changedSinceSent;
    // The elements the writes of the last giving back changed.
    QSet<std::pair<QString, qint32>> m_writtenWhileGivingBack;
    bool m_givingBack = false;
    // The choices of the open edit group, recorded once it closes.
    std::vector<Pending> m_pending;
    bool m_groupOpen = false;
};

} // namespace vl::project
