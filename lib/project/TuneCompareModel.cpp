/*
 * Holds two tunes and the result of comparing them, and shapes that result into the lists and maps
 * the views read. compare() lets go of the last tunes, takes the new ones, runs
 * tune::compareTunes() over them and then emits changed(); menus() and item() only read what is
 * held. For one target, item() first lets a Walk note which table, curve or dialog row shows each
 * field, then goes through the target's changed fields. A single value becomes a row through
 * parameterRow(), and an array becomes a grid through gridMap(), which adds the changed axes and
 * the flags of each cell.
 */
#include "project/TuneCompareModel.h"

#include "project/ProjectManager.h"

#include "ini/DialogTitle.h"
#include "tune/FieldTitles.h"
#include "tune/MenuGrouping.h"
#include "tune/StorageType.h"
#include "tune/StoredBytes.h"
#include "tune/TuneCodec.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace vl::project {

namespace {

// One storage step in user units: the scale of an integer-stored number,
// 0 for others (floats, bits, texts).
double storageStep(const ini::IniField *field, const tune::Tune &tune, const ini::IniFile *definition)
{
    if (!field || !definition || field->Type == ini::IniFieldKind::Bits || field->Type == ini::IniFieldKind::String)
        return 0;
    const tune::StorageType type = tune::storageTypeOf(field->DataType);
    if (type == tune::StorageType::F32 || type == tune::StorageType::Other)
        return 0;
    // Only the scale counts: the translate moves all numbers alike and leaves the distance between
    // two unchanged. A scale of -0.5 gives a step of 0.5, and an infinite or NaN scale gives 0.
    const double scale = std::fabs(tune::TuneCodec().scalingOf(*field, tune, *definition).first);
    return std::isfinite(scale) ? scale : 0;
}

// item() tests for this before it looks up any name, so a dialog of the same name could not be
// reached through it.
const QString outsideTarget = QStringLiteral("__outside__");

// Cells of a grid whose values field the definition lacks count as changed
// this far apart; the others by their bytes.
constexpr double kCellTolerance = 0.0001;

QString outsideTitle()
{
    return QStringLiteral("Settings outside the menus");
}

// A table or curve may carry fewer labels than axes: with one label, position 1 gives an empty
// text in place of a read past the end. The position must be 0 or more.
QString entryAt(const QStringList &list, qsizetype position)
{
    return position < list.size() ? list.at(position) : QString();
}

// The first entry for a key stays, so of two tables that show the same field, the one walked first
// gets it. The order of the run() calls thus decides which grid a field appears in.
void keepFirst(QHash<QString, QString> &map, const QString &key, const QString &value)
{
    if (!map.contains(key))
        map.insert(key, value);
}

// The titles of the tables and curves other than the grid's own (its kind
// and id) that show the field, as values or as an axis: a write of the
// field changes them too.
QStringList otherUsers(const ini::IniFile &definition, const QString &kind, const QString &owner,
                       const QString &field)
{
    QStringList titles;
    // Titles are compared, not ids, so two tables of the same title are told once.
    const auto add = [&titles](const QString &title) {
        if (!titles.contains(title))
            titles.append(title);
    };
    // Tables and curves lie in separate maps, so one id can stand in both. The owner is therefore
    // left out by kind and id together: for the curve "a", a table "a" is still listed.
    for (const auto &entry : definition.Tables) {
        const ini::IniTable &table = entry.second;
        if ((kind != QLatin1String("table") || table.Id != owner)
            && (table.ZBinVariable == field || table.XBinVariable == field || table.YBinVariable == field))
            add(table.Title.isEmpty() ? table.Id : table.Title);
    }
    for (const auto &entry : definition.Curves) {
        const ini::IniCurve &curve = entry.second;
        if (kind == QLatin1String("curve") && curve.Id == owner)
            continue;
        bool uses = curve.XBinVariable == field || curve.YBinVariable == field;
        for (const ini::IniCurveYBin &line : curve.AdditionalYBins)
            uses = uses || line.Variable == field;
        if (uses)
            add(curve.Title.isEmpty() ? curve.Id : curve.Title);
    }
    return titles;
}

} // namespace

// Which table, curve or dialog item shows each field, for one call of item().
struct TuneCompareModel::Walk {
    // Held by reference, so a Walk is good only while the definition lives. item() fills the
    // members by position, so this one has to stay first.
    const ini::IniFile &definition;
    QSet<QString> visited;
    // From a field's name to the id of the table that shows it, as values or as an axis; the next
    // map does the same for curves.
    QHash<QString, QString> table;
    QHash<QString, QString> curve;
    // The text of the dialog row that shows the field; section holds the label of the dialog that
    // row stands in.
    QHash<QString, QString> label;
    QHash<QString, QString> section;

    // Takes the name for a table, then a curve, then a dialog, and records the fields it shows. A
    // name that is none of these records nothing.
    void run(const QString &name)
    {
        if (name.isEmpty() || visited.contains(name))
            return;
        // Marked before the panels are followed: where dialog A has a panel B and B has a panel A,
        // the second call for A returns at once. Marked afterwards, the recursion would not end.
        visited.insert(name);
        if (const ini::IniTable *found = tune::findTable(definition, name)) {
            // The axes lead to the table just as the values do, so a change of an axis alone still
            // brings up the whole table. The table's own id is kept, not the name asked for,
            // because item() looks the table up by that id.
            for (const QString *variable : {&found->ZBinVariable, &found->XBinVariable, &found->YBinVariable}) {
                if (!variable->isEmpty())
                    keepFirst(table, *variable, found->Id);
            }
        } else if (const ini::IniCurve *found = definition.Curves.find(name)) {
            const auto mark = [this, found](const QString &variable) {
                if (!variable.isEmpty())
                    keepFirst(curve, variable, found->Id);
            };
            mark(found->YBinVariable);
            mark(found->XBinVariable);
            for (const ini::IniCurveYBin &line : found->AdditionalYBins)
                mark(line.Variable);
        } else if (const ini::IniDialog *dialog = definition.Dialogs.find(name)) {
            for (const ini::IniDialogItem &entry : dialog->Items) {
                // What a panel embeds may itself be a table, a curve or another dialog, so its
                // Action goes through the same lookup.
                if (entry.Type == QLatin1StringView("Panel")) {
                    run(entry.Action);
                } else if (!entry.FieldName.isEmpty() && !label.contains(entry.FieldName)) {
                    // The first row met for a field gives both texts, even where its label is
                    // empty. The test on label guards both maps, so the two inserts belong
                    // together.
                    label.insert(entry.FieldName, entry.Label);
                    section.insert(entry.FieldName, dialog->Label);
                }
            }
        }
    }
};

// The project is kept as a bare pointer and used without a null check, so it has to be there and
// outlive the model.
TuneCompareModel::TuneCompareModel(ProjectManager *project, QObject *parent) : QObject(parent), project(project) {}

void TuneCompareModel::compare(const tune::Tune &a, const tune::Tune &b, const QString &aLabel,
                               const QString &bLabel)
{
    // The temporary copy selects the overload that takes B by rvalue; passing b itself would call
    // this same overload again without end.
    compare(a, tune::Tune(b), aLabel, bLabel);
}

void TuneCompareModel::compare(const tune::Tune &a, tune::Tune &&b, const QString &aLabel, const QString &bLabel)
{
    // Nothing can be compared without a definition: the last result is dropped and clear() tells
    // the views, while b stays unmoved and the captions keep their texts.
    if (!project->definition) {
        clear();
        return;
    }
    // The tunes held are the model's own, never handed out: none of them is a.
    release();
    // b is moved from before a is copied, so the two must be different objects.
    tuneB = std::move(b);
    tuneA = a;
    aCaption = aLabel;
    bCaption = bLabel;
    comparison = tune::compareTunes(tuneA, tuneB, *project->definition, project->storageOverlaps());
    // Set once the result is whole, with the signal last, so that a slot of changed() finds the
    // new tunes, captions and counts together.
    readyFlag = true;
    emit changed();
}

// readyFlag and the captions are left alone, so until compare() or clear() follows, the model
// still reports ready over an empty comparison, and item() would give a title with empty lists.
void TuneCompareModel::release()
{
    tuneA = tune::Tune();
    tuneB = tune::Tune();
    comparison = tune::TuneComparison();
}

// Unlike release(), this ends the ready state and tells the views; item() gives an empty map from
// then on. The captions keep their last texts.
void TuneCompareModel::clear()
{
    release();
    readyFlag = false;
    emit changed();
}

QVariantList TuneCompareModel::menus() const
{
    QVariantList groups;
    for (const tune::TuneComparison::MenuGroup &group : comparison.menus) {
        QVariantList items;
        for (const tune::TuneComparison::MenuTarget &target : group.items) {
            // The target is the string item() takes; what goes out as its title is the path.
            items.append(QVariantMap{{QStringLiteral("target"), target.target},
                                     {QStringLiteral("title"), target.path},
                                     {QStringLiteral("kind"), target.kind},
                                     {QStringLiteral("changes"), target.changeCount}});
        }
        groups.append(QVariantMap{{QStringLiteral("title"), group.title}, {QStringLiteral("items"), items}});
    }
    return groups;
}

QStringList TuneCompareModel::changedFields() const
{
    return comparison.fields.keys();
}

// An empty name, a field the tune lacks and a value without a list all give an empty list. Callers
// compare the sizes of two such lists, so two sides without numbers count as the same shape with
// no cells.
QVariantList TuneCompareModel::arrayValues(const tune::Tune &tune, const QString &name)
{
    QVariantList values;
    if (name.isEmpty())
        return values;
    const tune::TuneValue *value = tune.fields.find(name);
    if (!value || !value->arrayValues)
        return values;
    values.reserve(value->arrayValues->size());
    for (double element : *value->arrayValues)
        values.append(element);
    return values;
}

QVariantList TuneCompareModel::cellChanges(const ini::IniField *field, const QString &name, bool sameShape) const
{
    const tune::TuneValue *a = name.isEmpty() ? nullptr : tuneA.fields.find(name);
    const tune::TuneValue *b = name.isEmpty() ? nullptr : tuneB.fields.find(name);
    QVariantList changed;
    // sameShape is what lets the loop without a field read b at a's indexes. If a holds an empty
    // list and b none, both sizes are 0 and b's list is never touched.
    if (!sameShape || !a || !b || !a->arrayValues)
        return changed;
    const qsizetype count = a->arrayValues->size();
    std::vector<bool> differing;
    // With a field, numbers stored as the same bytes are no change, however they differ as
    // doubles. Without one, 1.0 against 1.00005 is unchanged and 1.0 against 1.0002 is changed.
    if (field) {
        differing = tune::differingElements(*field, {*a, tuneA}, {*b, tuneB}, *project->definition);
    } else {
        // Without a field there are no bytes: the numbers decide.
        for (qsizetype i = 0; i < count; ++i)
            differing.push_back(std::abs(a->arrayValues->at(i) - b->arrayValues->at(i)) > kCellTolerance);
    }
    changed.reserve(count);
    // One flag for each value of A; a cell past the end of the differing list counts as unchanged.
    for (qsizetype i = 0; i < count; ++i)
        changed.append(size_t(i) < differing.size() && differing[size_t(i)]);
    return changed;
}

QVariantList TuneCompareModel::chosenCells(const QString &name, qsizetype count, const QVariantList &changed) const
{
    QVariantList chosen;
    // Only A's record is read. With 4 values, a record of 1 and 3 and a change at 1 alone, the
    // result is false, true, false, false. Where changed is empty because the shapes differ, no
    // cell is marked.
    const QSet<qint32> recorded = name.isEmpty() ? QSet<qint32>() : tuneA.chosen.value(name);
    if (recorded.isEmpty())
        return chosen;
    chosen.reserve(count);
    // A choice the other side holds too is no difference to mark.
    for (qsizetype i = 0; i < count; ++i)
        chosen.append(recorded.contains(qint32(i)) && i < changed.size() && changed.at(i).toBool());
    return chosen;
}

// An empty name is no field, so a grid without a Y axis reports that axis as unchanged.
bool TuneCompareModel::isChanged(const QString &name) const
{
    return !name.isEmpty() && comparison.fields.contains(name);
}

QVariantMap TuneCompareModel::item(const QString &target) const
{
    if (!project->definition || !readyFlag)
        return {};
    const ini::IniFile &definition = *project->definition;
    Walk walk{definition, {}, {}, {}, {}, {}};
    QStringList names;
    // Stays as the title for the outside target, and also for a target that names no table, curve
    // or dialog.
    QString title = outsideTitle();
    if (target == outsideTarget) {
        // Tables and curves are walked so that an outside array still appears in the grid that
        // shows it. No dialog is walked by name here, so parameterRow() mostly has no row label to
        // use and takes the field's title.
        names = comparison.outsideFields;
        for (const auto &entry : definition.Tables)
            walk.run(entry.second.Id);
        for (const auto &entry : definition.Curves)
            walk.run(entry.second.Id);
    } else {
        // The names to show and the places that show them are gathered separately; a changed name
        // the Walk did not meet still gets a row or a grid of its own.
        names = tune::dialogFieldNames(definition, target);
        walk.run(target);
        if (const ini::IniTable *table = tune::findTable(definition, target))
            title = table->Title;
        else if (const ini::IniCurve *curve = definition.Curves.find(target))
            title = curve->Title;
        else if (const ini::IniDialog *dialog = definition.Dialogs.find(target))
            title = ini::dialogTitle(definition, *dialog);
    }

    QVariantList parameters;
    QVariantList grids;
    // Ids of the grids already made. If a table's values and its X axis both changed, both names
    // lead to one id, and the second adds nothing, since gridMap() already carries the changed
    // axes.
    QSet<QString> shown;
    for (const QString &name : names) {
        const tune::TuneComparison::FieldChange *change = comparison.fields.find(name);
        if (!change)
            continue;
        if (!change->isArray) {
            parameters.append(parameterRow(name, walk.label.value(name), walk.section.value(name)));
        } else if (walk.table.contains(name)) {
            // Tables are asked before curves, so an array that both show appears in the table's
            // grid.
            const QString id = walk.table.value(name);
            if (shown.contains(id))
                continue;
            shown.insert(id);
            if (const ini::IniTable *table = definition.Tables.find(id)) {
                grids.append(gridMap(QStringLiteral("table"), table->Id, table->Title, table->ZBinVariable,
                                     table->XBinVariable,
                                     table->YBinVariable, entryAt(table->XyLabels, 0),
                                     entryAt(table->XyLabels, 1)));
            }
        } else if (walk.curve.contains(name)) {
            const QString id = walk.curve.value(name);
            if (shown.contains(id))
                continue;
            shown.insert(id);
            if (const ini::IniCurve *curve = definition.Curves.find(id)) {
                grids.append(gridMap(QStringLiteral("curve"), curve->Id, curve->Title, curve->YBinVariable,
                                     curve->XBinVariable,
                                     QString(), entryAt(curve->ColumnLabels, 0), entryAt(curve->ColumnLabels, 1)));
            }
        } else {
            // An array that no walked table or curve shows becomes a grid without owner or axes,
            // named by its dialog row or else by its title.
            const QString label = walk.label.value(name);
            grids.append(gridMap(QStringLiteral("array"), QString(),
                                 label.isEmpty() ? tune::fieldTitle(definition, name) : label, name, QString(),
                                 QString(), QString(), QString()));
        }
    }
    return {{QStringLiteral("title"), title},
            {QStringLiteral("parameters"), parameters},
            {QStringLiteral("grids"), grids}};
}

QVariantMap TuneCompareModel::parameterRow(const QString &field, const QString &label, const QString &section) const
{
    // The field must be among the changed ones, as the result of find() is used unchecked; item()
    // calls this only after its own find() succeeded.
    const tune::TuneComparison::FieldChange &change = *comparison.fields.find(field);
    QString units;
    int digits = 0;
    const ini::IniField *definitionField = project->findField(field).field;
    if (definitionField) {
        units = project->unitsOf(*definitionField);
        digits = project->digitsOf(*definitionField);
    }
    // A field no dialog row labels is shown by its title, as every other
    // sentence of the program names it.
    const QString shownLabel = label.isEmpty() && project->definition ? tune::fieldTitle(*project->definition, field)
                                                                      : label;
    // The label falls back in turn from the dialog row to the field's title to its bare name. A
    // single value is element 0, which is why the record of choices is asked for 0.
    return {{QStringLiteral("field"), field},
            {QStringLiteral("label"), shownLabel.isEmpty() ? field : shownLabel},
            {QStringLiteral("section"), section},
            {QStringLiteral("numeric"), change.isScalar},
            {QStringLiteral("aText"), change.aText},
            {QStringLiteral("bText"), change.bText},
            {QStringLiteral("a"), change.aValue},
            {QStringLiteral("b"), change.bValue},
            {QStringLiteral("units"), units},
            {QStringLiteral("digits"), digits},
            {QStringLiteral("step"), storageStep(definitionField, tuneB, project->definition.get())},
            {QStringLiteral("chosen"), tuneA.chosen.value(field).contains(0)}};
}

QVariantList TuneCompareModel::changedAxes(const QString &kind, const QString &owner, const QString &xField, const QString &yField,
                                           const QString &xLabel, const QString &yLabel) const
{
    QVariantList axes;
    // The pairs hold addresses so that the axis can be told by which parameter the name came from,
    // not by its text: a field that serves as both X and Y gets one entry for each.
    const std::pair<const QString *, const QString *> named[] = {{&xField, &xLabel}, {&yField, &yLabel}};
    for (const auto &[name, label] : named) {
        if (!isChanged(*name))
            continue;
        const ini::IniField *field = project->findField(*name).field;
        const QVariantList a = arrayValues(tuneA, *name);
        const QVariantList b = arrayValues(tuneB, *name);
        const QVariantList changed = cellChanges(field, *name, a.size() == b.size());
        axes.append(QVariantMap{{QStringLiteral("field"), *name},
                                {QStringLiteral("axis"), name == &xField ? QStringLiteral("x") : QStringLiteral("y")},
                                {QStringLiteral("label"), *label},
                                {QStringLiteral("units"), field ? project->unitsOf(*field) : QString()},
                                {QStringLiteral("digits"), field ? project->digitsOf(*field) : 0},
                                {QStringLiteral("a"), a},
                                {QStringLiteral("b"), b},
                                {QStringLiteral("changed"), changed},
                                {QStringLiteral("chosen"), chosenCells(*name, a.size(), changed)},
                                {QStringLiteral("sharedWith"), otherUsers(*project->definition, kind, owner, *name)}});
    }
    return axes;
}

QVariantMap TuneCompareModel::gridMap(const QString &kind, const QString &owner, const QString &title,
                                      const QString &valuesField,
                                      const QString &xField, const QString &yField, const QString &xLabel,
                                      const QString &yLabel) const
{
    const ini::IniField *field = valuesField.isEmpty() ? nullptr : project->findField(valuesField).field;
    int cols = 0;
    int rows = 0;
    // The first dimension is the columns and the second the rows: a shape of 16, 12 means 16
    // columns by 12 rows, and a shape of 16 alone means one row.
    if (field && !field->Shape.empty()) {
        cols = field->Shape[0];
        rows = field->Shape.size() > 1 ? field->Shape[1] : 1;
    }
    const QVariantList aList = arrayValues(tuneA, valuesField);
    const QVariantList bList = arrayValues(tuneB, valuesField);
    // A shape that does not fit A's values is dropped for a single row: 100 values under a shape
    // of 16 by 12, which needs 192, are laid out as 100 columns. The product is taken in 64 bits
    // so that it cannot overflow an int.
    if (aList.size() != qint64(cols) * rows) {
        cols = int(aList.size());
        rows = 1;
    }

    // The digits also set the tolerance: 2 digits give 0.5 * 10^-2 = 0.005, half of the last place
    // shown, and 0 digits give kCellTolerance.
    const int digits = field ? project->digitsOf(*field) : 0;
    // Kept for views of grids that carry no per-cell flags.
    const double tolerance = digits >= 1 ? 0.5 * std::pow(10.0, -digits) : kCellTolerance;
    const QVariantList changedList = cellChanges(field, valuesField, aList.size() == bList.size());
    // Counts the flags, so it is 0 where the sides differ in size, even though the field itself
    // changed.
    const int changedCells = int(std::count(changedList.begin(), changedList.end(), QVariant(true)));

    QStringList fields;
    // A grid can come up for a changed axis alone; the list then names that axis and not the
    // values field.
    for (const QString &name : {valuesField, xField, yField}) {
        if (isChanged(name))
            fields.append(name);
    }
    const auto axisDigits = [this](const QString &name) {
        if (name.isEmpty())
            return 0;
        const ini::IniField *axis = project->findField(name).field;
        return axis ? project->digitsOf(*axis) : 0;
    };

    QString units;
    if (field)
        units = project->unitsOf(*field);
    // rows and cols describe A alone: where sameShape is false, b holds another number of values
    // and does not fit them. The step is worked out with B's tune, as the scale is resolved
    // against a tune.
    return {{QStringLiteral("kind"), kind},
            {QStringLiteral("title"), title},
            {QStringLiteral("field"), valuesField},
            {QStringLiteral("fields"), fields},
            {QStringLiteral("units"), units},
            {QStringLiteral("digits"), digits},
            {QStringLiteral("step"), storageStep(field, tuneB, project->definition.get())},
            {QStringLiteral("tolerance"), tolerance},
            {QStringLiteral("changed"), changedList},
            {QStringLiteral("chosen"), chosenCells(valuesField, aList.size(), changedList)},
            {QStringLiteral("rows"), rows},
            {QStringLiteral("cols"), cols},
            {QStringLiteral("a"), aList},
            {QStringLiteral("b"), bList},
            {QStringLiteral("xA"), arrayValues(tuneA, xField)},
            {QStringLiteral("xB"), arrayValues(tuneB, xField)},
            {QStringLiteral("yA"), arrayValues(tuneA, yField)},
            {QStringLiteral("yB"), arrayValues(tuneB, yField)},
            {QStringLiteral("xLabel"), xLabel},
            {QStringLiteral("yLabel"), yLabel},
            {QStringLiteral("xDigits"), axisDigits(xField)},
            {QStringLiteral("yDigits"), axisDigits(yField)},
            {QStringLiteral("sameShape"), aList.size() == bList.size()},
            {QStringLiteral("changedCells"), changedCells},
            {QStringLiteral("axesDiffer"), isChanged(xField) || isChanged(yField)},
            {QStringLiteral("axes"), changedAxes(kind, owner, xField, yField, xLabel, yLabel)}};
}

} // namespace vl::project
