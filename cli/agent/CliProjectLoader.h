#pragma once

// The project of an agent command: a project manager that upgrades a legacy
// tune without asking, opened from --project, alive for one command.

#include "project/ProjectManager.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <map>
#include <optional>
#include <vector>

namespace vl::cli {

class EcuSession;

class CliProjectLoader
{
public:
    CliProjectLoader();

    // Whether the command may push its edit to the ECU (pushEcuChanges),
    // which needs the tune as it was loaded: a copy of every field, kept
    // only by a command that may push.
    enum class Pushes { No, Yes };

    // Opens the project file; throws "Project file not found: <absolute path>"
    // and the project manager's own errors.
    void load(const QString &path, Pushes pushes = Pushes::No);

    // After a saved edit: writes the whole tune to the project's ECU and burns
    // it when the ECU's signature is the definition's and the ECU holds the
    // project's tune as it was loaded, except where the edit changed it; an
    // ECU that differs anywhere else is left as it is, so a project that never
    // read the ECU cannot overwrite another project's tune with its own.
    // Never throws; every failure becomes a "[CLI] ECU sync skipped: " line
    // on standard error, and is returned (without "[CLI] ") for the answer's
    // note; empty when the tune was pushed or the project names no ECU.
    QString pushEcuChanges(const QString &label);

    // The pages a burn writes: those the ECU holds, with what the user chose
    // since the ECU was last seen (the values that differ from the record
    // of Tune::ecuPages taken under this definition) made on them. Throws a
    // Refusal naming each difference and each way out when the ECU differs
    // from the project anywhere else. With `overwrite`, the project's own
    // pages, whatever the ECU holds.
    // `read` takes the pages the ECU was read with just before.
    tune::PageImages burnChoices(EcuSession &session, bool overwrite, tune::PageImages *read = nullptr);

    // The tune read from the ECU becomes the project's, except the
    // project's own changes since the ECU was last read (when its record
    // tells them), which stay; both are named in the answer's notes. With
    // `replace`, every value is the ECU's, and each of the project's own
    // changes it replaces is named.
    void takeEcuTune(const tune::Tune &read, bool replace);

    // Of every field the ECU's tune (read just now) holds otherwise than the
    // project, by name: which side changed what since the ECU was last read,
    // as a refused burn tells it; of an array, each element that differs.
    struct DifferingElement {
        qint64 index = -1; // -1: the field as a whole
        QString name;      // "veTable[row 1, col 2]"; the field's name for a whole one
        std::optional<double> ecu;
        std::optional<double> local;
        QString changedOn; // "project", "ecu", "both", "heldAtOpen", "notChosen", "unknown"
    };
    std::map<QString, std::vector<DifferingElement>> differingElements(const tune::Tune &ecu) const;

    // The project's save (project and tune files) and the tune's alone. A
    // file another program changed since load() is not written over: a
    // Refusal names it and the way out ("changedFiles" in its data), unless
    // `overwriteChanged` and the file is the tune, which is then written
    // over it; a changed project file is still refused.
    void save(bool overwriteChanged);
    void saveTune(bool overwriteChanged);

    // Throw "INI not loaded" / "Tune not loaded" when the part is missing.
    const ini::IniFile &requireDefinition() const;
    tune::Tune &requireTune() const;

    project::ProjectManager manager;
    // The tune as load() found it, before the command changed anything;
    // kept only by a command that may push.
    std::optional<tune::Tune> loadedTune;
    // The elements the command wrote, by field: each number written is the
    // user's step, also where the element held it already.
    QHash<QString, QSet<qint32>> writtenElements;

    // The pages just written to the ECU over those read from it (`read`):
    // each page whose burn the ECU acknowledged (`burned`, by number)
    // becomes the project's pages and those its flash was last seen to
    // hold. Of every other page the ECU's working memory may hold what was
    // sent, its flash does not: the pages read are what it was last seen to
    // hold, and the choices sent stay, marked as sent and not burned
    // (Tune::sentNotBurned), until a burn the ECU acknowledges. The tune is
    // saved; where it cannot be, `unsaved` is given why. Gives the choices
    // left so, as sentNotBurnedWords names them.
    QStringList keepPagesWritten(const tune::PageImages &read, const tune::PageImages &sent, const QSet<int> &burned,
                                 QString *unsaved);
    // Each choice marked as sent and not burned, in the definition's order,
    // as "reqFuel 6.5".
    QStringList sentNotBurnedWords() const;
};

// The absolute form of a path with native separators.
QString absoluteNativePath(const QString &path);

// The MLG field type code of a definition data-type word.
int parseIniDataType(const QString &word);

} // namespace vl::cli
