#pragma once

// One comparison of two tunes, side A against side B, shaped for the views:
// a summary, the changed menu targets grouped by menu, and for one target
// the changed single values as rows and the changed tables, curves and
// arrays as grids carrying both sides' values and which of A's cells its
// record names as the user's own changes. Titles, labels, units, digits
// and shapes are read from the project's definition at each call.

#include "tune/Tune.h"
#include "tune/TuneComparison.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

namespace vl::project {

class ProjectManager;

class TuneCompareModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool ready READ ready NOTIFY changed)
    Q_PROPERTY(QString aLabel READ aLabel NOTIFY changed)
    Q_PROPERTY(QString bLabel READ bLabel NOTIFY changed)
    Q_PROPERTY(int fieldCount READ fieldCount NOTIFY changed)
    Q_PROPERTY(int arrayCount READ arrayCount NOTIFY changed)
    Q_PROPERTY(int itemCount READ itemCount NOTIFY changed)
    Q_PROPERTY(int outsideCount READ outsideCount NOTIFY changed)
    Q_PROPERTY(QVariantList menus READ menus NOTIFY changed)
    Q_PROPERTY(QStringList changedFields READ changedFields NOTIFY changed)

public:
    TuneCompareModel(ProjectManager *project, QObject *parent = nullptr);

    // The last comparison is let go before the new one is built, so that
    // the two are never held at once; B may be handed over.
    void compare(const tune::Tune &a, const tune::Tune &b, const QString &aLabel, const QString &bLabel);
    void compare(const tune::Tune &a, tune::Tune &&b, const QString &aLabel, const QString &bLabel);
    void clear();
    // Lets go of the tunes and the comparison held, without a notice, while
    // the caller works out the next comparison, so that the two are never
    // held at once; the caller follows with compare() or clear().
    void release();

    bool ready() const { return readyFlag; }
    QString aLabel() const { return aCaption; }
    QString bLabel() const { return bCaption; }
    int fieldCount() const { return int(comparison.fields.size()); }
    int arrayCount() const { return comparison.arrayCount; }
    int itemCount() const { return comparison.itemCount; }
    int outsideCount() const { return int(comparison.outsideFields.size()); }
    QVariantList menus() const;
    QStringList changedFields() const;

    // The detail of one menu target, or of "__outside__" for the changed
    // fields no menu reaches; empty before a comparison.
    Q_INVOKABLE QVariantMap item(const QString &target) const;

signals:
    void changed();

private:
    struct Walk;

    static QVariantList arrayValues(const tune::Tune &tune, const QString &name);
    bool isChanged(const QString &name) const;
    // Per cell of a grid's values, whether its bytes differ between A and B;
    // empty unless both sides hold the same number of values.
    QVariantList cellChanges(const ini::IniField *field, const QString &name, bool sameShape) const;
    // Per cell of A's values, whether A's record of what the user chose
    // (Tune::chosen) names it: of the project's tune, the user's own changes
    // since the ECU was last seen, where the cell differs (`changed`, as
    // cellChanges gives it). Empty where the record names none.
    QVariantList chosenCells(const QString &name, qsizetype count, const QVariantList &changed) const;
    QVariantMap parameterRow(const QString &field, const QString &label, const QString &section) const;
    // owner: the table's or curve's id (empty for an array), which the
    // grid's axes name the other users of their fields apart from.
    QVariantMap gridMap(const QString &kind, const QString &owner, const QString &title, const QString &valuesField,
                        const QString &xField, const QString &yField, const QString &xLabel,
                        const QString &yLabel) const;
    // The grid's changed axis fields with both sides' numbers: what its
    // box writes besides its values.
    QVariantList changedAxes(const QString &kind, const QString &owner, const QString &xField, const QString &yField,
                             const QString &xLabel, const QString &yLabel) const;

    ProjectManager *project;
    tune::Tune tuneA;
    tune::Tune tuneB;
    tune::TuneComparison comparison;
    QString aCaption;
    QString bCaption;
    bool readyFlag = false;
};

} // namespace vl::project
