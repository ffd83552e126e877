// A slice of one calibration page as raw bytes: read as hex text, preview
// which settings an overwrite would change, and overwrite it through the
// tune so that the tune stays the one source of truth.

#include "appcontroller/AppController.h"

#include <QRegularExpression>

#include <optional>

namespace {

// Moves raw page bytes between the project and hex text. Typed hex is parsed and its byte count
// checked before the project sees it, so preview and overwrite accept the same input. A preview
// turns the reported changes into before and after texts; an overwrite hands back the bytes as
// stored, which may differ from those entered. In both results a non-empty error text means
// failure.
QString hexByteText(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex(' ').toUpper());
}

// Accepts bytes parted by spaces, commas or line breaks, with or without 0x, and also run
// together: "0x0A,FF" and "0aff" both give the bytes 10 and 255. On failure the error is set and
// nothing is returned.
std::optional<QByteArray> parseHexBytes(QString text, int expected, QString *error)
{
    text.replace(QLatin1Char(','), QLatin1Char(' '));
    static const QRegularExpression space(QStringLiteral("\\s+"));
    QByteArray bytes;
    for (QString token : text.split(space, Qt::SkipEmptyParts)) {
        if (token.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
            token.remove(0, 2);
        // An odd number of digits gets a leading zero, so "F" is read as 0F and "123" as 01 23.
        if (token.size() % 2 == 1)
            token.prepend(QLatin1Char('0'));
        for (qsizetype i = 0; i < token.size(); i += 2) {
            bool ok = false;
            const uint value = token.mid(i, 2).toUInt(&ok, 16);
            if (!ok) {
                *error = QStringLiteral("\"%1\" is not hex.").arg(token);
                return std::nullopt;
            }
            bytes.append(char(value & 0xFF));
        }
    }
    // The count must match the slice exactly; input is neither padded nor cut to fit.
    if (bytes.size() != expected) {
        *error = QStringLiteral("Enter %1 bytes; there are %2.").arg(expected).arg(bytes.size());
        return std::nullopt;
    }
    return bytes;
}

// The order of the tests matters: a bit field with both a label and a raw value shows both, as in
// "On (1)", before the raw-only case is tried. A value with nothing set shows a dash.
QString valuePreviewText(const vl::tune::TuneValue &value)
{
    if (value.stringValue)
        return QLatin1Char('"') + *value.stringValue + QLatin1Char('"');
    if (value.bitsRawValue && value.enumValue)
        return QStringLiteral("%1 (%2)").arg(*value.enumValue).arg(*value.bitsRawValue);
    if (value.bitsRawValue)
        return QString::number(*value.bitsRawValue);
    if (value.arrayValues) {
        QStringList shown;
        // Only the first four elements are shown, with an ellipsis for the rest.
        for (qsizetype i = 0; i < qMin<qsizetype>(4, value.arrayValues->size()); ++i)
            shown.append(QString::number(value.arrayValues->at(i), 'g', 6));
        return QLatin1Char('[') + shown.join(QStringLiteral(", "))
               + (value.arrayValues->size() > 4 ? QStringLiteral(", …") : QString()) + QLatin1Char(']');
    }
    if (value.scalarValue)
        return QString::number(*value.scalarValue, 'g', 8);
    return QStringLiteral("—");
}

QVariantMap changeEntry(const vl::project::RawByteChange &change)
{
    const QString before = valuePreviewText(change.before);
    const QString after = valuePreviewText(change.after);
    // The notes go onto a copy, so that the comparison at the end still sees the plain value
    // texts.
    QString shownAfter = after;
    if (change.before.arrayValues && change.after.arrayValues
        && change.before.arrayValues->size() == change.after.arrayValues->size()) {
        const QList<double> &a = *change.before.arrayValues;
        const QList<double> &b = *change.after.arrayValues;
        qsizetype differing = 0;
        for (qsizetype i = 0; i < a.size(); ++i)
            differing += a.at(i) != b.at(i) ? 1 : 0;
        // The count covers the whole array, so it also tells of changes past the four elements
        // shown.
        shownAfter += QStringLiteral("  (%1 of %2 cells change)").arg(differing).arg(a.size());
    }
    if (change.readsChanged)
        shownAfter += QStringLiteral("  (its bytes stay; its scale reads a changed field)");
    return {{QStringLiteral("name"), change.field},
            {QStringLiteral("before"), before},
            {QStringLiteral("after"), shownAfter},
            {QStringLiteral("same"), before == after},
            {QStringLiteral("readsChanged"), change.readsChanged}};
}

} // namespace

QString AppController::rawBytes(int page, int offset, int length)
{
    // An unknown page gives an empty image, which the bounds check below turns into an empty
    // result.
    const QByteArray image = m_project.pageImages().value(page);
    // The sum is made in 64 bits, since a large offset plus the length could overflow an int. With
    // an image of 256 bytes, offset 250 allows a length of 6 but not 7.
    if (offset < 0 || length <= 0 || qint64(offset) + length > image.size())
        return {};
    return hexByteText(image.mid(offset, length));
}

QVariantMap AppController::previewRawBytes(int page, int offset, int length, const QString &hex)
{
    QString error;
    const std::optional<QByteArray> bytes = parseHexBytes(hex, length, &error);
    // A parse error returns without a changes key; past this point the key is there even if the
    // project reports an error.
    if (!bytes)
        return {{QStringLiteral("error"), error}};
    std::vector<vl::project::RawByteChange> changes;
    error = m_project.previewRawBytes(page, offset, *bytes, &changes);
    QVariantList entries;
    for (const vl::project::RawByteChange &change : changes)
        entries.append(changeEntry(change));
    return {{QStringLiteral("error"), error}, {QStringLiteral("changes"), entries}};
}

QVariantMap AppController::overwriteRawBytes(int page, int offset, int length, const QString &hex)
{
    QString error;
    const std::optional<QByteArray> bytes = parseHexBytes(hex, length, &error);
    if (!bytes)
        return {{QStringLiteral("error"), error}};
    QByteArray stored;
    error = m_project.overwriteRawBytes(page, offset, *bytes, &stored);
    if (!error.isEmpty())
        return {{QStringLiteral("error"), error}};
    // The length equals the number of bytes written, as the parser refused any other count.
    setStatusMessage(QStringLiteral("Overwrote %1 bytes at page %2 offset 0x%3")
                         .arg(length)
                         .arg(page)
                         .arg(QString::number(offset, 16).toUpper()));
    // Adjusted tells the view that the bytes read back are not the ones entered.
    return {{QStringLiteral("error"), QString()},
            {QStringLiteral("stored"), hexByteText(stored)},
            {QStringLiteral("adjusted"), stored != *bytes}};
}
