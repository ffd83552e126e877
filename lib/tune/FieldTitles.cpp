#include "tune/FieldTitles.h"

#include "ini/AxisLabel.h"

namespace vl::tune {
namespace {

// "VE Table RPM axis", by the label the table gives the axis.
QString axisTitle(const QString &title, const QString &label, const QString &fallback)
{
    const QString shown = ini::axisLabelShown(label);
    return QStringLiteral("%1 %2 axis").arg(title.trimmed(), shown.isEmpty() ? fallback : shown);
}

// Offers every field the definition gives a title, with a maker of that
// title, in the order of precedence: the first offer of a name is its
// title. Stops once offer returns true.
template <typename Offer>
void offerTitles(const ini::IniFile &definition, Offer &&offer)
{
    for (const auto &[dialogName, dialog] : definition.Dialogs) {
        for (const ini::IniDialogItem &item : dialog.Items) {
            if (!item.Label.trimmed().isEmpty() && offer(item.FieldName, [&item] { return item.Label.trimmed(); }))
                return;
        }
    }
    // Named references: a structured binding is not captured by every compiler.
    for (const auto &[id, tableOfId] : definition.Tables) {
        const auto &table = tableOfId;
        if (!table.Title.trimmed().isEmpty() && offer(table.ZBinVariable, [&table] { return table.Title.trimmed(); }))
            return;
    }
    for (const auto &[id, curveOfId] : definition.Curves) {
        const auto &curve = curveOfId;
        if (!curve.Title.trimmed().isEmpty() && offer(curve.YBinVariable, [&curve] { return curve.Title.trimmed(); }))
            return;
    }
    for (const auto &[id, tableOfId] : definition.Tables) {
        const auto &table = tableOfId;
        if (table.Title.trimmed().isEmpty())
            continue;
        if (offer(table.XBinVariable,
                  [&table] { return axisTitle(table.Title, table.XyLabels.value(0), QStringLiteral("X")); })
            || offer(table.YBinVariable,
                     [&table] { return axisTitle(table.Title, table.XyLabels.value(1), QStringLiteral("Y")); }))
            return;
    }
    for (const auto &[id, curveOfId] : definition.Curves) {
        const auto &curve = curveOfId;
        if (!curve.Title.trimmed().isEmpty()
            && offer(curve.XBinVariable,
                     [&curve] { return axisTitle(curve.Title, curve.ColumnLabels.value(0), QStringLiteral("X")); }))
            return;
    }
}

// The fields the program's own screens show under a title of their own
// (the built-in injection screen's "Required fuel"), else the name.
QString untitled(const QString &name)
{
    if (name == QLatin1StringView("reqFuel"))
        return QStringLiteral("Required fuel");
    return name;
}

// A field no menu, table or curve titles and the definition calls unused
// ("unused13_35_49") is told by where it lies, in the words the memory map
// uses: "Unused field at page 13, offset 42".
bool calledUnused(const QString &name)
{
    return name.contains(QLatin1StringView("unused"), Qt::CaseInsensitive);
}

QString placeWords(const ini::IniPage &page, const ini::IniField &field)
{
    return QStringLiteral("Unused field at page %1, offset %2").arg(page.PageNumber).arg(field.Offset);
}

// Offers every field the definition calls unused, first place first.
template <typename Offer>
void offerUnused(const ini::IniFile &definition, Offer &&offer)
{
    for (const auto &[number, page] : definition.Pages) {
        for (const ini::IniField &field : page.Fields) {
            if (calledUnused(field.Name) && offer(field.Name, placeWords(page, field)))
                return;
        }
    }
}

} // namespace

FieldTitles::FieldTitles(const ini::IniFile &definition)
{
    offerTitles(definition, [this](const QString &name, const auto &title) {
        if (!m_titles.contains(name))
            m_titles.insert(name, title());
        return false;
    });
    offerUnused(definition, [this](const QString &name, const QString &words) {
        if (!m_titles.contains(name))
            m_titles.insert(name, words);
        return false;
    });
}

QString FieldTitles::of(const QString &name) const
{
    const auto found = m_titles.constFind(name);
    return found != m_titles.constEnd() ? *found : untitled(name);
}

QString fieldTitle(const ini::IniFile &definition, const QString &name)
{
    QString title;
    offerTitles(definition, [&](const QString &offered, const auto &make) {
        if (offered != name)
            return false;
        title = make();
        return true;
    });
    if (title.isNull() && calledUnused(name)) {
        offerUnused(definition, [&](const QString &offered, const QString &words) {
            if (offered != name)
                return false;
            title = words;
            return true;
        });
    }
    return title.isNull() ? untitled(name) : title;
}

} // namespace vl::tune
