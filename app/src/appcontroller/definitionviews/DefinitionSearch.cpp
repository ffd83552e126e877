// The quick search over the definition's tables, curves and dialogs: at
// most 50 results, tables first, then curves, then dialogs, each in file
// order. The result parts are the definition's own text, never markup.

#include "appcontroller/AppController.h"

#include "ini/DialogTitle.h"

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
    void consider(const QString &name, const QString &title, const QString &type)
    {
        if (full())
            return;
        if (!title.contains(m_needle, Qt::CaseInsensitive) && !name.contains(m_needle, Qt::CaseInsensitive))
            return;
        const QString text = title.isEmpty() ? name : title;
        const qsizetype at = text.indexOf(m_needle, 0, Qt::CaseInsensitive);
        const qsizetype length = at < 0 ? 0 : m_needle.size();
        const qsizetype split = at < 0 ? 0 : at;
        m_results.append(QVariantMap{{QStringLiteral("name"), text},
                                     {QStringLiteral("prefix"), text.left(split)},
                                     {QStringLiteral("match"), text.mid(split, length)},
                                     {QStringLiteral("suffix"), text.mid(split + length)},
                                     {QStringLiteral("key"), name},
                                     {QStringLiteral("type"), type}});
    }

private:
    QString m_needle;
    QVariantList m_results;
};

QVariantList searchDefinition(const vl::ini::IniFile &definition, const QString &needle)
{
    SearchResults results(needle);
    for (const auto &[name, table] : definition.Tables)
        results.consider(name, table.Title, QStringLiteral("Table"));
    for (const auto &[name, curve] : definition.Curves)
        results.consider(name, curve.Title, QStringLiteral("Curve"));
    for (const auto &[name, dialog] : definition.Dialogs)
        results.consider(name, vl::ini::dialogTitle(definition, dialog), QStringLiteral("Dialog"));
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
