/*
 * Filters a JSON array of paths down to one entry per source and board. Each path is matched,
 * turned into an entry and then appended, put in place of an older one, or dropped. The sort by
 * board comes last, because positions holds indexes into the unsorted list.
 */
#include "firmware/BundleList.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QVariantMap>

#include <algorithm>
#include <stdexcept>

namespace vl::firmware {

QVariantList parseBundleList(const QByteArray &body)
{
    // Malformed JSON gives a null document, which is no array and so throws too; an empty array
    // gives an empty list.
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isArray())
        throw std::runtime_error("Firmware server did not return a bundle list.");

    static const QRegularExpression pattern(
        QStringLiteral("^latest/(?:(\\d{4}-\\d{2}-\\d{2})-)?((dralvex|rusefi)_bundle_([A-Za-z0-9_-]+)\\.zip)$"),
        QRegularExpression::CaseInsensitiveOption);
    const QString separator = QStringLiteral("  \u00B7  ");

    QVariantList kept;
    QHash<QString, qsizetype> positions;
    for (const QJsonValue &element : document.array()) {
        // An element that is not a string becomes empty text, which the pattern rejects.
        const QString path = element.toString();
        const QRegularExpressionMatch match = pattern.match(path);
        if (!match.hasMatch())
            continue;
        const QString date = match.captured(1);
        const QString board = match.captured(4);
        const QString source = match.captured(3).toLower() == QLatin1String("dralvex") ? QStringLiteral("Dralvex")
                                                                                       : QStringLiteral("rusEFI");
        QString label = board + separator + source;
        if (!date.isEmpty())
            label += separator + date;
        const QVariantMap entry{{QStringLiteral("board"), board},
                                {QStringLiteral("source"), source},
                                {QStringLiteral("path"), path},
                                {QStringLiteral("date"), date},
                                {QStringLiteral("label"), label}};
        // Lower case, so spellings of a board that differ only in case share one entry.
        const QString key = (source + QLatin1Char('/') + board).toLower();
        const auto found = positions.constFind(key);
        if (found == positions.constEnd()) {
            positions.insert(key, kept.size());
            kept.append(entry);
        } else if (date > kept.at(*found).toMap().value(QStringLiteral("date")).toString()) {
            // Dates in year-month-day form order correctly as text: "2024-05-17" beats
            // "2024-04-30", and any date beats the empty one of an undated path. On equal dates
            // the first entry stays.
            kept[*found] = entry;
        }
    }
    std::sort(kept.begin(), kept.end(), [](const QVariant &a, const QVariant &b) {
        return a.toMap().value(QStringLiteral("board")).toString().toLower()
               < b.toMap().value(QStringLiteral("board")).toString().toLower();
    });
    return kept;
}

} // namespace vl::firmware
