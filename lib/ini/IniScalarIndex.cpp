// The scalar index, built after the last line of a definition.

#include "ini/IniScalarIndex.h"

#include <QHash>
#include <QStringView>

namespace vl::ini {
namespace {

// Title per field name: the label of the first dialog whose first item for
// that name has a label. One walk over the dialogs instead of one per field;
// one table notes for each name the last dialog that named it, so that only
// the first item of a dialog counts.
struct NameInDialogs {
    qsizetype lastDialog = -1;
    const QString *title = nullptr; // in the definition
};

QHash<QStringView, NameInDialogs> dialogTitles(const IniFile &definition)
{
    QHash<QStringView, NameInDialogs> names;
    qsizetype dialogIndex = 0;
    for (const auto &[name, dialog] : definition.Dialogs) {
        for (const IniDialogItem &item : dialog.Items) {
            NameInDialogs &entry = names[QStringView(item.FieldName)];
            if (entry.lastDialog == dialogIndex)
                continue;
            entry.lastDialog = dialogIndex;
            if (!item.Label.isEmpty() && !entry.title)
                entry.title = &item.Label;
        }
        ++dialogIndex;
    }
    return names;
}

} // namespace

void buildScalarIndex(IniFile &definition)
{
    const QHash<QStringView, NameInDialogs> titles = dialogTitles(definition);
    for (const auto &[number, page] : definition.Pages) {
        for (const IniField &field : page.Fields) {
            if (field.Type != IniFieldKind::Scalar || !field.Shape.empty() || definition.Scalars.contains(field.Name))
                continue;
            IniScalar scalar;
            scalar.Name = field.Name;
            const auto title = titles.constFind(QStringView(field.Name));
            scalar.Title = title != titles.cend() && title->title ? *title->title : field.Name;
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
