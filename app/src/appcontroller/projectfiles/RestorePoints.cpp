// Restore points of the open project, and the shared steps that apply the
// values of an MSQ document to the project's tune (used by restoring and by
// the MSQ import).

#include "appcontroller/AppController.h"
#include "appcontroller/projectfiles/MsqTextValue.h"

#include "project/RestorePoints.h"
#include "tune/FieldsByName.h"
#include "tune/MsqEntryValue.h"
#include "tune/MsqImportPlan.h"
#include "tune/MsqOwnReading.h"
#include "tune/ScaleReaders.h"
#include "tune/TuneCodec.h"
#include "project/MsqUnits.h"

#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <stdexcept>

#include <cmath>

namespace {

// Puts the limits and the edit group back however the writes end.
class ImportWriteScope
{
public:
    explicit ImportWriteScope(vl::project::ProjectManager &project) : m_project(project)
    {
        m_project.beginEditGroup();
        m_project.enforceLimits = false;
    }
    ~ImportWriteScope()
    {
        m_project.enforceLimits = true;
        try {
            m_project.endEditGroup();
        } catch (...) {
        }
    }
    ImportWriteScope(const ImportWriteScope &) = delete;
    ImportWriteScope &operator=(const ImportWriteScope &) = delete;

private:
    vl::project::ProjectManager &m_project;
};

// The bits value a constant gives a bits field, as the comparison reads it
// (a label, or a number that a label reads as, or a value no option names);
// empty for other fields. Throws for a text that names nothing the field
// offers: it is skipped, never written as some other option.
std::optional<int> bitsWritten(const vl::project::ProjectManager &project, const vl::tune::MsqConstant &entry,
                               const vl::ini::IniField *field)
{
    const vl::tune::TuneValue *current = project.tune ? project.tune->fields.find(entry.name) : nullptr;
    if (!field || !current || field->Type != vl::ini::IniFieldKind::Bits)
        return std::nullopt;
    const vl::tune::MsqEntryValue written = vl::tune::msqEntryValue(entry, field, *current);
    if (written.unknownOption)
        throw std::runtime_error("not one of the field's options");
    if (!written.value)
        return std::nullopt;
    return written.value->bitsRawValue;
}

QString notesFromComment(QString text)
{
    text.replace(QStringLiteral("&#13;&#10;"), QStringLiteral("\r\n"));
    text.replace(QStringLiteral("&#10;"), QStringLiteral("\n"));
    text.replace(QStringLiteral("&#13;"), QStringLiteral("\r"));
    const qsizetype br = text.indexOf(QStringLiteral("<br>"));
    if (text.startsWith(QStringLiteral("<html>Restore Point:")) && br >= 0)
        text = text.mid(br + 4);
    return text;
}

// Writes one constant as an import writes it.
void writeEntry(vl::project::ProjectManager &project, const vl::tune::MsqConstant &entry,
                const vl::ini::IniField *field)
{
    const QString &name = entry.name;
    if (entry.isArray) {
        // An array of another shape is not written in linear order into the
        // field: its values would land in the wrong cells.
        const QList<double> numbers = entry.arrayValues.value_or(QList<double>());
        const vl::tune::TuneValue *current = project.tune->fields.find(name);
        const qsizetype expected = current && current->arrayValues ? current->arrayValues->size() : -1;
        if (expected >= 0 && numbers.size() != expected)
            throw std::runtime_error("array shape differs");
        for (qsizetype i = 0; i < numbers.size(); ++i)
            project.setValue(name, int(i), numbers[i]);
    } else if (const vl::tune::TuneValue *value = project.tune->fields.find(name); value && holdsText(*value)) {
        project.setValueText(name, entry.stringValue, 0);
    } else if (const std::optional<int> bits = bitsWritten(project, entry, field)) {
        project.setValue(name, 0, *bits);
    } else if (entry.isNumeric) {
        project.setValue(name, 0, entry.numericValue);
    } else if (!entry.stringValue.isEmpty()) {
        project.setValueText(name, entry.stringValue, 0);
    }
}

// Takes the bytes the written field now stores into `held`: true when they
// are not the bytes it held. A field without bytes (a PC variable) counts
// as changed when the write left it another value than `previous`.
bool takeFieldBytes(vl::project::ProjectManager &project, const QString &name, vl::tune::PageImages &held,
                    const std::optional<vl::tune::TuneValue> &previous)
{
    const vl::tune::TuneLookup::FieldEntry found = project.findField(name);
    const vl::tune::TuneValue *value = project.tune->fields.find(name);
    const auto image = held.find(found.page);
    if (!found.field || found.field->IsPcVariable || !value || image == held.end())
        return !previous || !value || !(*previous == *value);
    const vl::tune::TuneCodec codec;
    const auto [scale, translate] = codec.scalingOf(*found.field, *project.tune, *project.definition);
    const QByteArray before = *image;
    codec.encodeFieldValue(*image, *found.field, *value, vl::tune::isBigEndian(*project.definition), scale,
                           translate);
    return *image != before;
}

// "; 2 more already held what the file gives, written with fields sharing
// their bytes: VE Table (kPa), Target Lambda": the ticked constants the
// count leaves out, by their titles.
QString writtenWithOthersNote(const vl::ini::IniFile &definition, const QStringList &names)
{
    constexpr qsizetype kNamed = 5;
    if (names.isEmpty())
        return {};
    QStringList titles;
    for (const QString &name : names.mid(0, kNamed))
        titles.append(vl::tune::fieldTitle(definition, name));
    QString text = QStringLiteral("; %1 more already held what the file gives, written with fields sharing their "
                                  "bytes: ")
                       .arg(names.size())
                   + titles.join(QStringLiteral(", "));
    if (names.size() > kNamed)
        text += QStringLiteral(" and %1 more").arg(names.size() - kNamed);
    return text;
}

} // namespace

QVariantList AppController::restorePoints() const
{
    QVariantList records;
    for (const vl::project::RestorePointInfo &point : m_restorePoints->list()) {
        records.append(QVariantMap{{QStringLiteral("filePath"), point.filePath},
                                   {QStringLiteral("fileName"), point.fileName},
                                   {QStringLiteral("projectName"), point.projectName},
                                   {QStringLiteral("date"), point.timestamp.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))},
                                   {QStringLiteral("signature"), point.signature},
                                   {QStringLiteral("reason"), point.reason},
                                   {QStringLiteral("notes"), point.notes}});
    }
    return records;
}

bool AppController::createRestorePoint(const QString &reason)
{
    bool created = false;
    try {
        created = m_restorePoints->create(reason);
    } catch (const std::exception &) {
    }
    setStatusMessage(created ? QStringLiteral("Restore point created")
                             : QStringLiteral("Restore point skipped (no changes)"));
    return created;
}

void AppController::deleteRestorePoint(const QString &filePath)
{
    m_restorePoints->remove(filePath);
}

bool AppController::restoreFromPoint(const QString &filePath)
{
    std::optional<vl::tune::MsqDocument> document;
    try {
        document = m_restorePoints->load(filePath);
    } catch (const std::exception &) {
    }
    if (!document) {
        setStatusMessage(QStringLiteral("Failed to load restore point"));
        return false;
    }
    mergePcVariables(*document);
    const vl::project::MsqUnitReport units = vl::project::convertMsqUnits(*document, m_project);
    // A value in units that could not be converted is named, not restored.
    QStringList changed;
    for (const QString &name : changedMsqFields(*document)) {
        if (!units.isUnconverted(name))
            changed.append(name);
    }
    // The import tells the restore in its own words, with every note an
    // import gives.
    const MsqImportWording wording{
        QStringLiteral("Tune restored (%1 field(s) changed)"),
        units.unconverted.empty() ? QString() : QStringLiteral("; in other units, not restored: ") + units.unconvertedText()};
    return importMsqDocument(*document, changed, false,
                             QStringLiteral("Before restoring %1").arg(QFileInfo(filePath).fileName()), nullptr,
                             nullptr, wording);
}

void AppController::mergePcVariables(vl::tune::MsqDocument &document)
{
    for (const auto &[name, entry] : document.pcVariables) {
        if (!document.fields.contains(name))
            document.fields.insertOrAssign(name, entry);
    }
}

bool AppController::msqValueDiffers(const vl::tune::MsqConstant &entry, const vl::tune::Tune &tune,
                                    const vl::ini::IniFile *definition)
{
    return vl::tune::msqEntryDiffers(entry, tune, tune, definition);
}

QStringList AppController::changedMsqFields(const vl::tune::MsqDocument &document) const
{
    if (!m_project.tune)
        return {};
    if (!m_project.definition) {
        QStringList names;
        for (const auto &[name, entry] : document.fields) {
            if (msqValueDiffers(entry, *m_project.tune))
                names.append(name);
        }
        return names;
    }
    return vl::tune::planMsqImport(document, *m_project.tune, *m_project.definition).changed;
}

bool AppController::importMsqDocument(const vl::tune::MsqDocument &document, const QStringList &fieldNames,
                                      bool importNotes, const QString &reason, QStringList *skippedOut,
                                      int *changedOut, const MsqImportWording &wording)
{
    if (!hasProject()) {
        // Nothing to write to: the names the file holds are counted, but
        // nothing was imported.
        int held = 0;
        for (const QString &name : fieldNames)
            held += document.fields.contains(name) ? 1 : 0;
        setStatusMessage(wording.count.arg(held));
        return false;
    }
    // The fields other scales read are written first; every other field is
    // then decided by the bytes its file value means under the file's own
    // values of those fields, against the bytes held, and written as those
    // bytes read under the tune as the writes left it. A constant whose
    // bytes are held already is not written: an import that changes nothing
    // takes no restore point and leaves nothing to burn.
    const vl::ini::IniFile &definition = *m_project.definition;
    const vl::tune::ScaleReaders &readers = m_project.scaleReaders();
    const QStringList order = vl::tune::msqWriteOrder(fieldNames, definition, readers);
    vl::tune::PageImages held = m_project.pageImages();
    // Each name's field is found once for the whole document.
    const vl::tune::FieldsByName fields(definition);
    const auto changes = [&](const vl::tune::MsqConstant &entry) {
        return vl::tune::msqEntryChangesHeld(entry, *m_project.tune, held, definition, fields);
    };
    const vl::tune::MsqDocument meantNow = vl::tune::msqInTuneReading(document, *m_project.tune, definition, fields, readers);
    // Whether a constant changes the bytes held before any is written, under
    // the tune and bytes as the import found them: one that finds its bytes
    // held at its turn but changed them at the start had them written with a
    // field sharing them, and is told so rather than counted twice. The
    // first such constant is enough to know that the import changes the tune.
    const vl::tune::Tune tuneAtStart = *m_project.tune;
    const vl::tune::PageImages heldAtStart = held;
    const auto changedAtStart = [&](const QString &name) {
        const vl::tune::MsqConstant *entry = meantNow.fields.find(name);
        return entry && vl::tune::msqEntryChangesHeld(*entry, tuneAtStart, heldAtStart, definition, fields);
    };
    const bool anyChanges = std::any_of(order.begin(), order.end(), changedAtStart);
    // Under the tune as the writes of the fields other scales read leave it.
    // The numbers its storage held on the way are told with the import's
    // other holds.
    std::optional<vl::tune::MsqDocument> meant;
    std::vector<vl::tune::MsqReadingHold> readingHolds;
    QString ownReading; // "the file's stoich 13.0": what the holds of that reading follow
    const auto entryOf = [&](const QString &name) -> const vl::tune::MsqConstant * {
        if (readers.isReadByAny(name))
            return document.fields.find(name);
        if (!meant) {
            meant = vl::tune::msqInTuneReading(document, *m_project.tune, definition, fields, readers, &readingHolds);
            if (!readingHolds.empty())
                ownReading = QStringLiteral("the file's ")
                             + vl::tune::msqOwnReaders(document, *m_project.tune, fields, readers, fieldTitles())
                                   .documentTexts.join(QStringLiteral(" and "));
        }
        return meant->fields.find(name);
    };
    // A number held under the file's own reading is told with the bound
    // that held it there, and what that reading follows.
    const auto tellReadingHolds = [&](const QString &name) {
        for (const vl::tune::MsqReadingHold &hold : readingHolds) {
            if (hold.field != name)
                continue;
            vl::project::LimitedValue held{hold.field, hold.index, hold.requested, hold.bound,
                                           hold.above, hold.kept, true};
            held.follows = ownReading;
            m_project.noteStorageHold(held);
        }
    };
    if (anyChanges && !reason.isEmpty())
        autoRestorePoint(m_settings.settings.RestorePointOnTuneOpen, reason);
    int imported = 0;
    int unchanged = 0;
    QStringList writtenWithOthers;
    QStringList skipped;
    QString waiting; // why a field whose scale gives no number was skipped
    {
        const ImportWriteScope scope(m_project);
        for (const QString &name : order) {
            const vl::tune::MsqConstant *entry = entryOf(name);
            if (!entry)
                continue;
            // Held already, perhaps through a field over the same bytes
            // written just before.
            if (!changes(*entry)) {
                ++unchanged;
                if (changedAtStart(name))
                    writtenWithOthers.append(name);
                continue;
            }
            const vl::tune::TuneValue *previous = m_project.tune->fields.find(name);
            const std::optional<vl::tune::TuneValue> before =
                previous ? std::optional<vl::tune::TuneValue>(*previous) : std::nullopt;
            try {
                writeEntry(m_project, *entry, fields.find(name));
            } catch (const vl::tune::ScaleUnavailable &refusal) {
                skipped.append(name);
                if (waiting.isEmpty())
                    waiting = QStringLiteral(". ") + QString::fromUtf8(refusal.what());
                continue;
            } catch (const std::exception &) {
                skipped.append(name);
                continue;
            }
            // Counted when its bytes changed.
            if (takeFieldBytes(m_project, name, held, before)) {
                ++imported;
                tellReadingHolds(name);
            }
        }
    }
    if (importNotes && m_project.project)
        m_project.project->tuneComments = notesFromComment(document.tuneComment);
    saveProject();
    const QString replaced =
        sharedBytesNote(m_project.overwrittenInEditGroup()) + writtenWithOthersNote(definition, writtenWithOthers);
    QString status = wording.count.arg(imported);
    if (!skipped.isEmpty()) {
        QStringList titles;
        for (const QString &name : skipped.mid(0, 5))
            titles.append(vl::tune::fieldTitle(definition, name));
        status += QStringLiteral("; skipped %1: %2").arg(skipped.size()).arg(titles.join(QStringLiteral(", ")));
    }
    status += replaced + wording.clause + waiting;
    // A file's number its storage cannot hold is stored as held, and said so.
    if (const QString held = m_project.heldValuesNote(); !held.isEmpty())
        status += (status.endsWith(QLatin1Char('.')) ? QStringLiteral(" ") : QStringLiteral(". ")) + held;
    setStatusMessage(status);
    if (skippedOut)
        *skippedOut = skipped;
    if (changedOut)
        *changedOut = imported;
    return imported > 0 || unchanged > 0 || fieldNames.isEmpty();
}
