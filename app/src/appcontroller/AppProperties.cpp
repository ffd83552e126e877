// Property reads and writes of the application controller that need more
// than a stored field: the user's menu shortcuts and the menu search.

#include "appcontroller/AppController.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

constexpr int kMaxSearchResults = 50;

QVariantMap searchResult(const QString &key, const QString &title, const QString &needle, const QString &type)
{
    const QString name = title.isEmpty() ? key : title;
    const qsizetype at = name.indexOf(needle, 0, Qt::CaseInsensitive);
    const QString prefix = at < 0 ? name : name.left(at);
    const QString match = at < 0 ? QString() : name.mid(at, needle.size());
    const QString suffix = at < 0 ? QString() : name.mid(at + needle.size());
    return {{QStringLiteral("name"), name}, {QStringLiteral("prefix"), prefix}, {QStringLiteral("match"), match},
            {QStringLiteral("suffix"), suffix}, {QStringLiteral("key"), key},   {QStringLiteral("type"), type}};
}

} // namespace

QVariantMap AppController::menuShortcuts() const
{
    if (!m_project.project)
        return {};
    const QJsonDocument document =
        QJsonDocument::fromJson(m_project.setting(QStringLiteral("menuShortcuts")).toUtf8());
    return document.isObject() ? document.object().toVariantMap() : QVariantMap();
}

void AppController::setSearchText(const QString &text)
{
    if (text == m_searchText)
        return;
    m_searchText = text;
    m_searchResults.clear();
    const QString needle = text.trimmed();
    const vl::ini::IniFile *definition = m_project.definition.get();
    if (needle.size() >= 2 && definition) {
        const auto matches = [&needle](const QString &id, const QString &title) {
            return id.contains(needle, Qt::CaseInsensitive) || title.contains(needle, Qt::CaseInsensitive);
        };
        for (const auto &[id, table] : definition->Tables) {
            if (m_searchResults.size() < kMaxSearchResults && matches(id, table.Title))
                m_searchResults.append(searchResult(id, table.Title, needle, QStringLiteral("Table")));
        }
        for (const auto &[id, curve] : definition->Curves) {
            if (m_searchResults.size() < kMaxSearchResults && matches(id, curve.Title))
                m_searchResults.append(searchResult(id, curve.Title, needle, QStringLiteral("Curve")));
        }
        for (const auto &[id, dialog] : definition->Dialogs) {
            if (m_searchResults.size() < kMaxSearchResults && matches(id, dialog.Label))
                m_searchResults.append(searchResult(id, dialog.Label, needle, QStringLiteral("Dialog")));
        }
    }
    emit searchResultsChanged();
}
