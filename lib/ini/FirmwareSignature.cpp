/*
 * Splits a signature into its parts by trying three whole-text patterns in turn. Each form has its
 * own function that fills a fresh result or returns none, and parseSignature takes the first that
 * succeeds and adds the original text. A form leaves the fields it has no part for at their
 * defaults.
 */
#include "ini/FirmwareSignature.h"

#include <QRegularExpression>

namespace vl::ini {
namespace {

// Anchored to the whole text: "$" alone would also accept a final line feed.
QRegularExpression wholeText(const QString &pattern, QRegularExpression::PatternOptions options = {})
{
    return QRegularExpression(QRegularExpression::anchoredPattern(pattern), options);
}

// "Speeduino 2023.5.4" gives Year 2023, Month 5 and the version "202305.4": the month is padded to
// two digits so that both spellings, 5 and 05, lead to the same key.
std::optional<FirmwareSignature> datedSpeeduino(const QString &signature)
{
    static const QRegularExpression pattern =
        wholeText(QStringLiteral("[Ss]peeduino\\s+(\\d{4})\\.(\\d{1,2})\\.(\\d+)"),
                  QRegularExpression::CaseInsensitiveOption);
    const auto match = pattern.match(signature);
    if (!match.hasMatch())
        return std::nullopt;
    FirmwareSignature result;
    result.IsSpeeduino = true;
    result.Firmware = QStringLiteral("Speeduino");
    result.Year = match.captured(1).toInt();
    result.Month = match.captured(2).toInt();
    result.SpeeduinoVersion =
        match.captured(1) + match.captured(2).rightJustified(2, u'0') + u'.' + match.captured(3);
    return result;
}

// "Speeduino 202305" gives the version "202305", Year 2023 and Month 5. The version has no dot,
// which tells definitionDownloadUrls that the release number is open.
std::optional<FirmwareSignature> sixDigitSpeeduino(const QString &signature)
{
    static const QRegularExpression pattern =
        wholeText(QStringLiteral("[Ss]peeduino\\s+(\\d{6})"), QRegularExpression::CaseInsensitiveOption);
    const auto match = pattern.match(signature);
    if (!match.hasMatch())
        return std::nullopt;
    const QString digits = match.captured(1);
    FirmwareSignature result;
    result.IsSpeeduino = true;
    result.Firmware = QStringLiteral("Speeduino");
    result.SpeeduinoVersion = digits;
    result.Year = digits.left(4).toInt();
    result.Month = digits.mid(4, 2).toInt();
    return result;
}

// "Abc main.2023.05.14.board-x.789" gives Firmware "Abc main", Branch "main", Year 2023, Month 5,
// Day 14, Board "board-x" and Build "789".
std::optional<FirmwareSignature> genericForm(const QString &signature)
{
    static const QRegularExpression pattern = wholeText(
        QStringLiteral("(.+?\\s+(\\w+))\\.(\\d{4})\\.(\\d{1,2})\\.(\\d{1,2})\\.([\\w-]+)\\.(\\d+)"));
    const auto match = pattern.match(signature);
    if (!match.hasMatch())
        return std::nullopt;
    FirmwareSignature result;
    result.Firmware = match.captured(1);
    result.Branch = match.captured(2);
    result.Year = match.captured(3).toInt();
    result.Month = match.captured(4).toInt();
    result.Day = match.captured(5).toInt();
    result.Board = match.captured(6);
    result.Build = match.captured(7);
    return result;
}

} // namespace

std::optional<FirmwareSignature> parseSignature(const QString &signature)
{
    if (signature.trimmed().isEmpty())
        return std::nullopt;
    std::optional<FirmwareSignature> result = datedSpeeduino(signature);
    if (!result)
        result = sixDigitSpeeduino(signature);
    if (!result)
        result = genericForm(signature);
    if (result)
        result->Text = signature;
    return result;
}

} // namespace vl::ini
