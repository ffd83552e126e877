/*
 * Reads a definition file line by line: the comment is cut off, the first equals sign parts the
 * key from its words, and the key decides whether a new layout begins or the last one is filled. A
 * loggerDef line must therefore come before the lines that belong to it; known keys ahead of the
 * first are passed over. Missing words read as empty text or zero unless a default is given, and a
 * file that cannot be opened gives an empty list.
 */
#pragma once

// Reads the logger blocks of a small definition fixture into decoder layouts
// the way the application fills them from the parsed definition: only the
// keywords the fixtures use, numbers as plain decimals.

#include "toothlog/LoggerLayout.h"

#include <QFile>
#include <QStringList>

namespace fixture {

// Splits at commas outside quotes and braces; words trimmed.
inline QStringList splitWords(const QString &text)
{
    QStringList words;
    QString word;
    bool quoted = false;
    int braces = 0;
    for (QChar c : text) {
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        else if (!quoted && c == QLatin1Char('{'))
            ++braces;
        else if (!quoted && c == QLatin1Char('}'))
            --braces;
        // Quotes and braces stay in the words, for the caller to strip. The text "a, b", {x, y}, 3
        // gives three words.
        if (c == QLatin1Char(',') && !quoted && braces == 0) {
            words.append(word.trimmed());
            word.clear();
        } else {
            word.append(c);
        }
    }
    // No comma follows the last word, so it is added here; an empty text gives one empty word.
    words.append(word.trimmed());
    return words;
}

inline QString unquoted(const QString &word)
{
    QString text = word.trimmed();
    // A lone quote both starts and ends the text; the length test leaves it as it is.
    if (text.size() >= 2 && text.startsWith(QLatin1Char('"')) && text.endsWith(QLatin1Char('"')))
        text = text.mid(1, text.size() - 2);
    return text;
}

inline QString withoutComment(const QString &line)
{
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        // Tracking quotes keeps a semicolon inside a quoted text from cutting the line.
        if (line.at(i) == QLatin1Char('"'))
            quoted = !quoted;
        else if (line.at(i) == QLatin1Char(';') && !quoted)
            return line.left(i);
    }
    return line;
}

inline QList<vl::toothlog::LoggerLayout> readLoggers(const QString &path)
{
    using namespace vl::toothlog;
    QList<LoggerLayout> loggers;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return loggers;
    while (!file.atEnd()) {
        const QString line = withoutComment(QString::fromUtf8(file.readLine())).trimmed();
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals < 0)
            continue;
        const QString key = line.left(equals).trimmed();
        // Only the first equals sign separates, so later ones, as in an expression, stay in the
        // words.
        const QStringList words = splitWords(line.mid(equals + 1));
        if (key == QLatin1String("loggerDef")) {
            LoggerLayout layout;
            layout.id = words.value(0);
            layout.label = unquoted(words.value(1));
            layout.type = words.size() > 2 ? words.at(2).toLower() : QStringLiteral("csv");
            loggers.append(layout);
            continue;
        }
        if (loggers.isEmpty())
            continue;
        // Fetched anew for each line, as appending a logger can move the list's elements.
        LoggerLayout &layout = loggers.last();
        if (key == QLatin1String("dataReadCommand")) {
            layout.dataReadCommand = unquoted(words.value(0));
        } else if (key == QLatin1String("recordDef")) {
            layout.headerLength = words.value(0).toInt();
            layout.footerLength = words.value(1).toInt();
            layout.recordLength = words.value(2).toInt();
        } else if (key == QLatin1String("recordField")) {
            ScaledField field;
            field.name = words.value(0);
            field.label = unquoted(words.value(1));
            if (field.label.isEmpty())
                field.label = field.name;
            field.startBit = words.value(2).toInt();
            field.bitCount = words.value(3).toInt();
            // The default applies only when the line has fewer than five words.
            field.scale = words.value(4, QStringLiteral("1.0")).toDouble();
            field.units = unquoted(words.value(5));
            layout.recordFields.append({field, false});
        } else if (key == QLatin1String("calcField")) {
            QString expression = words.value(3).trimmed();
            // The braces have protected commas in the expression during splitting and are dropped
            // now.
            if (expression.startsWith(QLatin1Char('{')) && expression.endsWith(QLatin1Char('}')))
                expression = expression.mid(1, expression.size() - 2).trimmed();
            layout.calcFields.append({words.value(0), unquoted(words.value(1)), unquoted(words.value(2)), expression,
                                      words.value(4).compare(QLatin1String("hidden"), Qt::CaseInsensitive) == 0});
        }
    }
    return loggers;
}

} // namespace fixture
