// MSQ files and the open project's tune: preview and import of chosen
// constants, export, and the comparison of two tune sources.

#include "appcontroller/AppController.h"
#include "appcontroller/projectfiles/MsqTextValue.h"

#include "base/FileIo.h"
#include "project/MsqUnits.h"
#include "project/RestorePoints.h"
#include "project/TuneCompareModel.h"
#include "tune/EarlierValues.h"
#include "tune/FieldsByName.h"
#include "tune/MsqImportPlan.h"
#include "tune/MsqOwnReading.h"
#include "tune/MsqReader.h"
#include "tune/MsqWriter.h"
#include "tune/ScaleReaders.h"
#include "tune/TuneCodec.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <cmath>

namespace {

QString exceptionText(const std::exception &error)
{
    return QString::fromUtf8(error.what());
}

// "Fri Jan 31 14:05:09 GMT+0100 2025": English names whatever the locale, the
// zone as its offset (Qt 6.4's "t" would print a zone name).
QString msqWriteDate(const QDateTime &when)
{
    static const char *const days[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    static const char *const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const QDate date = when.date();
    // The sign is taken from the whole offset in minutes and both parts from its absolute value,
    // since hours alone would lose it: -1800 s is -30 minutes, whose hour part is 0, yet it must
    // read "GMT-0030". Likewise -12600 s gives -210 and so "GMT-0330".
    const int offset = when.offsetFromUtc() / 60;
    const QString zone = QStringLiteral("GMT%1%2%3")
                             .arg(offset < 0 ? QStringLiteral("-") : QStringLiteral("+"))
                             .arg(std::abs(offset) / 60, 2, 10, QLatin1Char('0'))
                             .arg(std::abs(offset) % 60, 2, 10, QLatin1Char('0'));
    // The chain order matters: the first arg() fills %1 and %2 together, and each later call takes
    // the lowest place still open, so day, time with zone, and year must follow in that order. A
    // valid date is required, as dayOfWeek() runs from 1 (Monday) to 7 and month() from 1, hence
    // the 1 taken off for each table.
    return QStringLiteral("%1 %2 %3 %4 %5 %6")
        .arg(QLatin1String(days[date.dayOfWeek() - 1]), QLatin1String(months[date.month() - 1]))
        .arg(date.day(), 2, 10, QLatin1Char('0'))
        .arg(when.time().toString(QStringLiteral("HH:mm:ss")), zone)
        .arg(date.year());
}

// A value in units that could not be converted is shown, not chosen.
QStringList withoutUnconverted(const QStringList &names, const vl::project::MsqUnitReport &units)
{
    // The order of the names is kept. Only the list handed in is filtered: the plan it came from
    // still holds the unconverted fields.
    QStringList kept;
    for (const QString &name : names) {
        if (!units.isUnconverted(name))
            kept.append(name);
    }
    return kept;
}

// The changed fields whose ticks decide how the others are read.
QStringList scaleReaders(const QStringList &changed, const vl::tune::ScaleReaders &readers)
{
    QStringList names;
    for (const QString &name : changed) {
        if (readers.isReadByAny(name))
            names.append(name);
    }
    return names;
}

// What the preview says of the document's value form.
QString documentFormNote(const vl::tune::MsqDocument &document)
{
    // A document in today's form passes on whatever the reader had to say of its value form; the
    // sentence below is only for one that was read as earlier.
    if (!document.readAsEarlier)
        return document.valueFormProblem;
    QString text = QStringLiteral("Read as a file of an earlier Velmora version");
    if (!document.earlierFields.isEmpty())
        text += QStringLiteral("; values rescaled to today's scales: ")
                + document.earlierFields.join(QStringLiteral(", "));
    return text;
}

// Of the changed fields, those whose scales read a field the preview takes
// as written (a ratio of the file, ticked): they read here under the file's
// value, and imported without it they keep the bytes the file's numbers
// mean and read them under the project's. Said before the import, each
// field by its title.
QString readingNote(const vl::tune::MsqImportPlan &plan, const vl::tune::MsqDocument &document,
                    const vl::tune::Tune &tune, const vl::ini::IniFile &definition,
                    const vl::tune::ScaleReaders &readers, const vl::tune::FieldTitles &titles,
                    const QSet<QString> *ticked)
{
    // Caps the titles spelled out, not the fields looked at: with 10 affected fields the text
    // names 8 and ends in " and 2 more".
    constexpr qsizetype kNamed = 8;
    const vl::tune::FieldsByName fields(definition);
    const vl::tune::MsqOwnReaders own = vl::tune::msqOwnReaders(document, tune, fields, readers, titles);
    QStringList fileTexts;
    QStringList projectTexts;
    // The three lists of own run in parallel, so one index serves the name and both texts. A null
    // ticked means that no choice was made and each reader counts; an empty set means that nothing
    // is ticked, which leaves no text and so no note.
    for (qsizetype i = 0; i < own.names.size(); ++i) {
        if (ticked && !ticked->contains(own.names.at(i)))
            continue;
        fileTexts.append(own.documentTexts.at(i));
        projectTexts.append(own.tuneTexts.at(i));
    }
    // With no reader taken from the file there is no file value to read the others under, so the
    // scales need not be compared at all.
    if (fileTexts.isEmpty())
        return {};
    const vl::tune::TuneCodec codec;
    QStringList affected;
    for (const QString &name : plan.changed) {
        const vl::ini::IniField *field = fields.find(name);
        // Readers themselves are left out, because they are what the note names as the cause, not
        // what it lists as affected. A name that the definition or the preview does not know has
        // no scale to compare.
        if (!field || readers.isReadByAny(name) || !plan.preview.fields.find(name))
            continue;
        // The same field is scaled twice, once with the preview's readers and once with the
        // project's. Only a difference between the two lists the field; a changed value alone does
        // not.
        if (codec.scalingOf(*field, plan.preview, definition) != codec.scalingOf(*field, tune, definition))
            affected.append(titles.of(name));
    }
    if (affected.isEmpty())
        return {};
    QString names = affected.mid(0, kNamed).join(QStringLiteral(", "));
    if (affected.size() > kNamed)
        names += QStringLiteral(" and %1 more").arg(affected.size() - kNamed);
    // The pronoun follows the number of readers, not of affected fields, as it stands for what the
    // import would be done without.
    const QString it = fileTexts.size() > 1 ? QStringLiteral("them") : QStringLiteral("it");
    // All four texts go in through one arg() call, so a percent sign inside a title or value is
    // not taken for a place to fill, and %4 is filled at both of its places.
    return QStringLiteral("%1 read here under the file's %2 (the project holds %3); imported without %4, they keep "
                          "the bytes the file's numbers mean under %4 and read them under the project's.")
        .arg(names, fileTexts.join(QStringLiteral(" and ")), projectTexts.join(QStringLiteral(" and ")), it);
}

} // namespace

// An MSQ file whose values are to go into the project's tune: one that an
// earlier version of the program wrote comes in today's value form.
const vl::tune::FieldTitles &AppController::fieldTitles()
{
    // Built at the first call and kept from then on, also when there is no definition and the
    // titles are the default ones. A change of m_project.definition therefore needs m_fieldTitles
    // reset, or the old titles go on being given. The reference returned lasts only until such a
    // reset.
    if (!m_fieldTitles)
        m_fieldTitles.emplace(m_project.definition ? vl::tune::FieldTitles(*m_project.definition) : vl::tune::FieldTitles());
    return *m_fieldTitles;
}

// Only with a definition does the reader get what it needs to bring values into today's form; the
// tune goes along as a plain pointer and may be null. A read that fails throws, and the callers
// here turn that into an error text or a status message.
vl::tune::MsqDocument AppController::readTuneMsq(const QString &path) const
{
    return m_project.definition ? vl::tune::readMsqFile(path, *m_project.definition, m_project.tune.get())
                                : vl::tune::readMsqFile(path);
}

// Gives code outside this file the very date text that an export writes, since the function that
// forms it is local to this file.
QString AppController::msqExportDate(const QDateTime &when)
{
    return msqWriteDate(when);
}

// The text opens with "; " because it is meant to be appended to another message, and no names
// give an empty string that can be appended without a check. Seven names give the first five and "
// and 2 more".
QString AppController::sharedBytesNote(const QStringList &names)
{
    constexpr qsizetype kNamed = 5;
    if (names.isEmpty())
        return {};
    QString text = QStringLiteral("; replaced by fields sharing their bytes: ")
                   + names.mid(0, kNamed).join(QStringLiteral(", "));
    if (names.size() > kNamed)
        text += QStringLiteral(" and %1 more").arg(names.size() - kNamed);
    return text;
}

// The steps build on each other: the units are converted on the document as the merge leaves it.
// The report is handed out only after the conversion, so when a step throws, the caller's units
// stay as they were. Nothing is caught here.
vl::tune::MsqDocument AppController::readMsqInProjectUnits(const QString &path, vl::project::MsqUnitReport *units)
{
    vl::tune::MsqDocument document = readTuneMsq(path);
    mergePcVariables(document);
    const vl::project::MsqUnitReport report = vl::project::convertMsqUnits(document, m_project);
    if (units)
        *units = report;
    return document;
}

// Common ground of the previews and the comparison. An empty result means that no project is
// loaded or that the file could not be read, with the reason in error if the caller gave one. The
// optional outputs may be null. For ticked, null and an empty set differ: null says that the user
// has made no choice yet, empty that nothing is ticked.
std::optional<vl::tune::MsqImportPlan> AppController::planImport(const QString &pathOrUrl, QString *error,
                                                                 vl::tune::MsqDocument *documentOut,
                                                                 vl::project::MsqUnitReport *units,
                                                                 const QSet<QString> *ticked)
{
    if (!m_project.tune || !m_project.definition) {
        if (error)
            *error = QStringLiteral("No project loaded");
        return std::nullopt;
    }
    vl::tune::MsqDocument document;
    try {
        document = readMsqInProjectUnits(localFilePath(pathOrUrl), units);
    } catch (const std::exception &e) {
        if (error)
            *error = exceptionText(e);
        return std::nullopt;
    }
    vl::tune::MsqImportPlan plan = vl::tune::planMsqImport(document, *m_project.tune, *m_project.definition,
                                                             m_project.scaleReaders(), ticked,
                                                             &m_project.storageOverlaps());
    // Moved out only after the plan has been made from it; earlier, the planning would read an
    // emptied document.
    if (documentOut)
        *documentOut = std::move(document);
    return plan;
}

// Plans without ticks and gives only the tune that the plan leads to. The project's own tune is
// not replaced here.
std::optional<vl::tune::Tune> AppController::buildImportCandidate(const QString &pathOrUrl, QStringList *changed,
                                                                  QString *error, vl::project::MsqUnitReport *units)
{
    std::optional<vl::tune::MsqImportPlan> plan = planImport(pathOrUrl, error, nullptr, units);
    if (!plan)
        return std::nullopt;
    if (changed)
        *changed = plan->changed;
    // The move has to be spelled out: preview is a member of the plan, not a local variable, so a
    // plain return would copy the whole tune.
    return std::move(plan->preview);
}

QVariantMap AppController::previewMsqImport(const QString &pathOrUrl)
{
    return previewFor(pathOrUrl, {}, false);
}

// An empty list here is a choice, namely nothing ticked, and not the same as the first preview,
// which passes no ticks at all.
QVariantMap AppController::previewMsqImportTicked(const QString &pathOrUrl, const QStringList &ticked)
{
    return previewFor(pathOrUrl, ticked, true);
}

// Releases the old comparison, plans the import, gathers the texts for the dialog and hands the
// candidate tune to the comparison. It changes nothing in the project's tune; the import itself is
// a separate call that reads the file again.
QVariantMap AppController::previewFor(const QString &pathOrUrl, const QStringList &tickedNames, bool byTicks)
{
    QString error;
    vl::project::MsqUnitReport units;
    vl::tune::MsqDocument document;
    const QSet<QString> ticked(tickedNames.begin(), tickedNames.end());
    // The last preview's tunes are let go first: a preview never holds two.
    // A preview that fails therefore leaves no comparison.
    m_importCompare->release();
    // The tick set is passed on only when byTicks is set. Otherwise the empty set made from an
    // empty list would count as "nothing ticked" in the first preview.
    std::optional<vl::tune::MsqImportPlan> plan =
        planImport(pathOrUrl, &error, &document, &units, byTicks ? &ticked : nullptr);
    if (!plan) {
        m_importCompare->clear();
        return {{QStringLiteral("ok"), false}, {QStringLiteral("error"), error}};
    }
    QVariantList unitDifferences;
    for (const vl::project::UnitDifference &difference : units.unconverted) {
        unitDifferences.append(QVariantMap{{QStringLiteral("field"), difference.field},
                                           {QStringLiteral("fileUnits"), difference.fileUnits.trimmed()},
                                           {QStringLiteral("projectUnits"), difference.fieldUnits.trimmed()}});
    }
    // Each listed field by the title the views show it by.
    QVariantMap titles;
    const vl::tune::FieldTitles &titled = fieldTitles();
    for (const QString &name : std::as_const(plan->changed))
        titles.insert(name, titled.of(name));
    // Must come before the comparison takes the candidate: the note reads the scales out of
    // plan->preview, which is moved from further down.
    const QString reading = readingNote(*plan, document, *m_project.tune, *m_project.definition,
                                        m_project.scaleReaders(), titled, byTicks ? &ticked : nullptr);
    const QString path = localFilePath(pathOrUrl);
    // The candidate is handed over: the comparison holds the one copy.
    m_importCompare->compare(*m_project.tune, std::move(plan->preview), QStringLiteral("Current tune"),
                             QFileInfo(path).fileName());
    // Only the preview member was moved away, so the plan's lists are still whole. "fields" and
    // "selected" leave out the fields in unconverted units, while "titles" and "readers" are made
    // from all changed fields; the ones left out are told through "unitDifferences" and
    // "unitNote".
    return {{QStringLiteral("ok"), true},
            {QStringLiteral("signature"), document.signature},
            {QStringLiteral("author"), document.author},
            {QStringLiteral("writeDate"), document.writeDate},
            {QStringLiteral("fields"), withoutUnconverted(plan->changed, units)},
            {QStringLiteral("selected"), withoutUnconverted(plan->selected, units)},
            {QStringLiteral("notes"), plan->notes},
            {QStringLiteral("optionNotes"), plan->optionNotes},
            {QStringLiteral("readers"), scaleReaders(plan->changed, m_project.scaleReaders())},
            {QStringLiteral("readingNote"), reading},
            {QStringLiteral("titles"), titles},
            {QStringLiteral("formNote"), documentFormNote(document)},
            {QStringLiteral("unitDifferences"), unitDifferences},
            {QStringLiteral("unitNote"), units.unconverted.empty()
                                             ? QString()
                                             : QStringLiteral("In other units, not selected: ") + units.unconvertedText()}};
}

bool AppController::applyMsqImport(const QString &pathOrUrl, const QStringList &fieldNames, bool importNotes)
{
    // What counts is the name of the folder directly above the file: a file x.msq in a folder
    // "restorepoints" gets the reason "Before restoring x.msq" and the restore wording, and the
    // same file anywhere else is told as an MSQ import.
    const QFileInfo file(localFilePath(pathOrUrl));
    // A restore point's fields are told as restored, as a whole restore tells them.
    if (file.dir().dirName() == QLatin1String("restorepoints"))
        return importMsq(file.filePath(), fieldNames, importNotes,
                         QStringLiteral("Before restoring %1").arg(file.fileName()), nullptr,
                         {QStringLiteral("Tune restored (%1 field(s) changed)"), QString()});
    return importMsq(file.filePath(), fieldNames, importNotes,
                     QStringLiteral("Before MSQ import (%1)").arg(file.fileName()));
}

// Reads the file anew, then imports the document. Either step may throw, and both end as a status
// message and false, so callers need to look only at the result. A file that cannot be read fails
// before the import is begun.
bool AppController::importMsq(const QString &path, const QStringList &fieldNames, bool importNotes,
                              const QString &reason, QStringList *skipped, const MsqImportWording &wording)
{
    vl::tune::MsqDocument document;
    try {
        document = readMsqInProjectUnits(path);
    } catch (const std::exception &error) {
        setStatusMessage(QStringLiteral("MSQ import failed: %1").arg(exceptionText(error)));
        return false;
    }
    try {
        return importMsqDocument(document, fieldNames, importNotes, reason, skipped, nullptr, wording);
    } catch (const std::exception &error) {
        setStatusMessage(QStringLiteral("MSQ import failed: %1").arg(exceptionText(error)));
        return false;
    }
}

// An empty result is the sign of failure, with the reason in error. Unlike in planImport, error is
// written without a check and must not be null.
QByteArray AppController::msqExportText(QString *error)
{
    if (!m_project.project || !m_project.tune || !m_project.definition) {
        *error = QStringLiteral("no tune is open");
        return {};
    }
    try {
        const vl::tune::MsqBibliography bibliography{QStringLiteral("Velmora"),
                                                     msqWriteDate(QDateTime::currentDateTime()), tuneNotes()};
        return vl::tune::writeMsq(*m_project.definition, *m_project.tune, bibliography);
    } catch (const std::exception &failure) {
        *error = exceptionText(failure);
        return {};
    }
}

// False tells the caller that no file was written; answerUnsavedAtClose relies on it to keep its
// question open. Without an open tune it returns silently, while the other failures set the status
// message.
bool AppController::exportMsqFile(const QString &pathOrUrl)
{
    if (!m_project.project || !m_project.tune || !m_project.definition)
        return false;
    QString failure;
    const QByteArray text = msqExportText(&failure);
    // The text is complete before the target is touched, so a tune that cannot be written out as
    // text never reaches the user's file.
    if (text.isEmpty()) {
        setStatusMessage(QStringLiteral("MSQ export failed: %1").arg(failure));
        return false;
    }
    const QString path = localFilePath(pathOrUrl);
    // Through a save-file: a failed write keeps the old file.
    vl::SaveFileWriter file(path);
    QString reason;
    if (file.open(&reason))
        file.write(text);
    // The outcome rests on commit() alone: a failed open() skips the write but still arrives here,
    // and both calls report through the same reason.
    if (!file.commit(&reason)) {
        setStatusMessage(QStringLiteral("MSQ export failed: %1: %2").arg(path, reason));
        return false;
    }
    setStatusMessage(QStringLiteral("Tune exported to %1").arg(QFileInfo(path).fileName()));
    return true;
}

// The ids are what loadCompareSource takes back: the word "current" for the project's tune, the
// file path for a restore point. The current tune is listed first.
QVariantList AppController::compareSources() const
{
    QVariantList sources{QVariantMap{{QStringLiteral("id"), QStringLiteral("current")},
                                     {QStringLiteral("title"), QStringLiteral("Current tune")},
                                     {QStringLiteral("group"), QStringLiteral("Project")}}};
    for (const QVariant &point : restorePoints()) {
        const QVariantMap record = point.toMap();
        const QString reason = record.value(QStringLiteral("reason")).toString();
        QString title = record.value(QStringLiteral("date")).toString();
        // A point with a reason reads "date, reason"; one without shows the date alone, with no
        // comma left hanging.
        if (!reason.isEmpty())
            title += QStringLiteral(", ") + reason;
        sources.append(QVariantMap{{QStringLiteral("id"), record.value(QStringLiteral("filePath"))},
                                   {QStringLiteral("title"), title},
                                   {QStringLiteral("group"), QStringLiteral("Restore points")}});
    }
    return sources;
}

// The caller must have checked that a tune is open, since "current" reads it without a check, and
// label must not be null. For "current", error and units are left untouched.
std::optional<vl::tune::Tune> AppController::loadCompareSource(const QString &id, QString *label, QString *error,
                                                               vl::project::MsqUnitReport *units)
{
    if (id == QLatin1String("current")) {
        *label = QStringLiteral("Current tune");
        // Returns a copy, so the comparison may move from its result without emptying the
        // project's tune.
        return *m_project.tune;
    }
    *label = QFileInfo(localFilePath(id)).fileName();
    // The file name set above is the fallback: an id found in the list takes the title shown
    // there, and a file picked from elsewhere keeps its name.
    for (const QVariant &source : compareSources()) {
        const QVariantMap record = source.toMap();
        if (record.value(QStringLiteral("id")).toString() == id) {
            *label = record.value(QStringLiteral("title")).toString();
            break;
        }
    }
    // A file goes through the same reading, unit conversion and planning as an import preview
    // without ticks, so both show the same candidate.
    return buildImportCandidate(id, nullptr, error, units);
}

// An empty string means success; otherwise the text says what failed, with "A: " or "B: " naming
// the side. If either side fails, the comparison is not called and keeps what it held before.
QString AppController::compareTuneSources(const QString &a, const QString &b)
{
    if (!m_project.tune)
        return QStringLiteral("Open a project first.");
    QString labelA;
    QString labelB;
    QString error;
    vl::project::MsqUnitReport unitsA;
    vl::project::MsqUnitReport unitsB;
    // Cleared before anything is loaded, so that a failed or clean comparison does not show the
    // unit note of the one before.
    m_compareUnitNote.clear();
    const std::optional<vl::tune::Tune> first = loadCompareSource(a, &labelA, &error, &unitsA);
    if (!first)
        return QStringLiteral("A: ") + error;
    std::optional<vl::tune::Tune> second = loadCompareSource(b, &labelB, &error, &unitsB);
    if (!second)
        return QStringLiteral("B: ") + error;
    m_tuneCompare->compare(*first, std::move(*second), labelA, labelB);
    // Values in units that could not be converted are compared as written.
    QStringList notes;
    // The current tune leaves its report empty and so adds no note. With differences on both sides
    // the parts are joined as "A: ...; B: ...".
    if (!unitsA.unconverted.empty())
        notes.append(QStringLiteral("A: ") + unitsA.unconvertedText());
    if (!unitsB.unconverted.empty())
        notes.append(QStringLiteral("B: ") + unitsB.unconvertedText());
    if (!notes.isEmpty())
        m_compareUnitNote = QStringLiteral("In other units than the project's, compared as written: ")
                            + notes.join(QStringLiteral("; "));
    return {};
}
