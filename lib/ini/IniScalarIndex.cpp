// The scalar index, built after the last line of a definition.

#include "ini/IniScalarIndex.h"

#include <QHash>
#include <QSet>

namespace vl::ini {
namespace {

// Title per field name: the label of the first dialog whose first item for
// that name has a label. One walk over the dialogs instead of one per field.
QHash<QString, QString> dialogTitles(const IniFile &definition)
{
    QHash<QString, QString> titles;
    QSet<QString> seenInDialog;
    for (const auto &[name, dialog] : definition.Dialogs) {
        seenInDialog.clear();
        for (const IniDialogItem &item : dialog.Items) {
            if (seenInDialog.contains(item.FieldName))
                continue; // only the first item of a dialog counts
            seenInDialog.insert(item.FieldName);
            if (!item.Label.isEmpty() && !titles.contains(item.FieldName))
                titles.insert(item.FieldName, item.Label);
        }
    }
    return titles;
}

} // namespace

void buildScalarIndex(IniFile &definition)
{
    const QHash<QString, QString> titles = dialogTitles(definition);
    for (const auto &[number, page] : definition.Pages) {
        for (const IniField &field : page.Fields) {
            if (field.Type != IniFieldKind::Scalar || !field.Shape.empty() || definition.Scalars.contains(field.Name))
                continue;
            IniScalar scalar;
            scalar.Name = field.Name;
            scalar.Title = titles.value(field.Name, field.Name);
            scalar.Page = page.PageNumber;
            scalar.Offset = field.Offset;
            scalar.DataType = field.DataType;
            scalar.Units = field.Units;
            scalar.Scale = field.Scale;
            scalar.Translate = field.Translate;
            scalar.Min = field.Min;
            scalar.Max = field.Max;
            scalar.Digits = field.Digits;
            definition.Scalars.insertOrAssign(field.Name, std::move(scalar));
        }
    }
}

} // namespace vl::ini
