/*
 * Turns board names and build signatures into forms that can be compared. Comparisons and the
 * family lookup go through the key form, so case, '-' and '_' make no difference. Signature
 * parsing first cuts the brand word, then splits the rest at dots. The variant fold and the INI
 * spelling follow the catalogue in use at the time of the call.
 */
#include "firmware/BoardNames.h"

#include "firmware/BoardCatalogue.h"

#include <QRegularExpression>
#include <QStringList>

namespace vl::firmware {

namespace {

const char *const kFamilies[] = {"Dralvex", "rusEFI", "Speeduino", "FOME", "MS2Extra", "MS3"};

} // namespace

QString normalizeBoardName(const QString &board)
{
    QString key = board.toLower();
    key.remove(QLatin1Char('-'));
    key.remove(QLatin1Char('_'));
    return key;
}

QString canonicalBoard(const QString &board)
{
    const QString key = normalizeBoardName(board);
    const BoardCatalogue &catalogue = boardCatalogue();
    for (const QString &variant : catalogue.variants) {
        // Both sides are put in key form, so the rows may be written in any style.
        if (normalizeBoardName(variant) == key)
            return normalizeBoardName(catalogue.foldBase);
    }
    return key;
}

bool sameBoardName(const QString &a, const QString &b)
{
    return !a.isEmpty() && normalizeBoardName(a) == normalizeBoardName(b);
}

bool sameBoard(const QString &a, const QString &b)
{
    return !a.isEmpty() && !b.isEmpty() && canonicalBoard(a) == canonicalBoard(b);
}

QString boardMcuFamily(const QString &board)
{
    // An id without a row yields value()'s default, an empty string.
    return boardFamilyTable().value(normalizeBoardName(board));
}

QString chipFamilyForSectorSize(qint64 bytes)
{
    switch (bytes) {
    case 16384:
        return QStringLiteral("F4");
    case 32768:
        return QStringLiteral("F7");
    case 131072:
        return QStringLiteral("H7");
    default:
        return {};
    }
}

QString signatureFamily(const QString &signature)
{
    const QString trimmed = signature.trimmed();
    // Without a space indexOf gives -1, and left(-1) returns the whole text.
    const QString first = trimmed.left(trimmed.indexOf(QLatin1Char(' ')));
    for (const char *family : kFamilies) {
        if (first.startsWith(QLatin1String(family), Qt::CaseInsensitive))
            return QString::fromLatin1(family);
    }
    return first;
}

QString stripBrandPrefix(const QString &text)
{
    static const QRegularExpression prefix(QStringLiteral("^(Dralvex|rusEFI)\\s+"),
                                           QRegularExpression::CaseInsensitiveOption);
    QString result = text.trimmed();
    const QRegularExpressionMatch match = prefix.match(result);
    if (match.hasMatch())
        result.remove(0, match.capturedLength());
    return result;
}

QString boardFromSignature(const QString &signature)
{
    const QStringList parts = stripBrandPrefix(signature).split(QLatin1Char('.'));
    if (parts.size() < 6)
        return {};
    // Counted from the end, so an extra dot in the first part does no harm: "rusEFI
    // main.2024.05.17.Some-Board.99" and "rusEFI main.x.2024.05.17.Some-Board.99" both give
    // "some-board".
    return parts.at(parts.size() - 2).toLower();
}

QString iniBoardName(const QString &board)
{
    const QString exception = boardCatalogue().iniUnderscoreBoard;
    if (!exception.isEmpty() && board.compare(exception, Qt::CaseInsensitive) == 0)
        return QString(exception).replace(QLatin1Char('-'), QLatin1Char('_'));
    return board;
}

} // namespace vl::firmware
