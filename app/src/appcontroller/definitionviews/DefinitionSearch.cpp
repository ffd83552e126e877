// The quick search over the definition's tables, curves and dialogs: at
// most 50 results, tables first, then curves, then dialogs, each in file
// order. The result parts are the definition's own text, never markup.

#include "appcontroller/AppController.h"

#include "ini/DialogTitle.h"

#include <QSet>

namespace {

constexpr int kResultLimit = 50;
constexpr int kShortestNeedle = 2;

class SearchResults
{
public:
    explicit SearchResults(const QString &needle) : m_needle(needle) {}

    bool full() const { return m_results.size() >= kResultLimit; }
    QVariantList take() { return std::move(m_results); }

    // Adds the item when its title, or else its name, holds the needle.
    // `shown` is the item a result opens, when another holds it; an item
    // already listed is not listed again.
    void consider(const QString &name, const QString &title, const QString &type, const QString &shown = {})
    {
        if (full())
            return;
        if (!title.contains(m_needle, Qt::CaseInsensitive) && !name.contains(m_needle, Qt::CaseInsensitive))
            return;
        const QString key = shown.isEmpty() ? name : shown;
        const QString listed = type + QLatin1Char('\n') + key;
        if (m_keys.contains(listed))
            return;
        m_keys.insert(listed);
        const QString text = title.isEmpty() ? name : title;
        const qsizetype at = text.indexOf(m_needle, 0, Qt::CaseInsensitive);
        const qsizetype length = at < 0 ? 0 : m_needle.size();
        const qsizetype split = at < 0 ? 0 : at;
        m_results.append(QVariantMap{{QStringLiteral("name"), text},
                                     {QStringLiteral("prefix"), text.left(split)},
                                     {QStringLiteral("match"), text.mid(split, length)},
                                     {QStringLiteral("suffix"), text.mid(split + length)},
                                     {QStringLiteral("key"), key},
                                     {QStringLiteral("type"), type}});
    }

private:
    QString m_needle;
    QVariantList m_results;
    QSet<QString> m_keys;
};

// A dialog without a title of its own nor a menu entry that opens it, shown
// only as a panel of a titled one ("veTableDialog_north" in "VE Table"):
// the name of that dialog; empty for any other.
QString holderOfUntitled(const vl::ini::IniFile &definition, const vl::ini::IniDialog &dialog)
{
    // Nesting deeper than this is no place a tuner would look for.
    constexpr int kDeepestPanel = 4;
    if (vl::ini::dialogTitle(definition, dialog) != dialog.Name)
        return {};
    QString inner = dialog.Name;
    QSet<QString> seen{inner};
    for (int depth = 0; depth <= kDeepestPanel; ++depth) {
        const vl::ini::IniDialog *holder = nullptr;
        for (const auto &[name, candidate] : definition.Dialogs) {
            for (const vl::ini::IniDialogItem &item : candidate.Items) {
                if (item.Type == QLatin1StringView("Panel") && item.Action == inner && !seen.contains(name)) {
                    holder = &candidate;
                    break;
                }
            }
            if (holder)
                break;
        }
        if (!holder)
            return {};
        if (vl::ini::dialogTitle(definition, *holder) != holder->Name)
            return holder->Name;
        inner = holder->Name;
        seen.insert(inner);
    }
    return {};
}

QVariantList searchDefinition(const vl::ini::IniFile &definition, const QString &needle)
{
    SearchResults results(needle);
    for (const auto &[name, table] : definition.Tables)
        results.consider(name, table.Title, QStringLiteral("Table"));
    for (const auto &[name, curve] : definition.Curves)
        results.consider(name, curve.Title, QStringLiteral("Curve"));
    for (const auto &[name, dialog] : definition.Dialogs) {
        // An untitled part of a dialog is found as the dialog it is part of.
        const QString holder = holderOfUntitled(definition, dialog);
        const vl::ini::IniDialog *shown = holder.isEmpty() ? &dialog : definition.Dialogs.find(holder);
        results.consider(name, vl::ini::dialogTitle(definition, *shown), QStringLiteral("Dialog"), holder);
    }
    return results.take();
}

} // namespace

void AppController::setSearchText(const QString &text)
{
    if (text == m_searchText)
        return;
    m_searchText = text;
    const QString needle = text.trimmed();
    const vl::ini::IniFile *definition = m_project.definition.get();
    m_searchResults = definition && needle.size() >= kShortestNeedle ? searchDefinition(*definition, needle)
                                                                     : QVariantList{};
    emit searchResultsChanged();
}

void AppController::navigateToSearchResult(const QVariantMap &result)
{
    setSearchText(QString());
    navigate(result.value(QStringLiteral("key")).toString());
}

QString AppController::menuPathOf(const QString &target) const
{
    const vl::ini::IniFile *definition = m_project.definition.get();
    return definition ? vl::ini::menuPlaceOf(*definition, target) : QString();
}
