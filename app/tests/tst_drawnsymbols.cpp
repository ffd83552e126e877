// A source check over every view: each character outside ASCII that a
// string of app/qml holds, written out or as an escape, has a glyph in the
// font the views draw their texts in. Where only the common fonts are
// installed (many tuners' machines, and the self-test's run), a symbol from
// outside them, an emoji above all, draws as an empty box; a symbol the
// font lacks is drawn as a shape instead.

#include <QDirIterator>
#include <QFile>
#include <QGuiApplication>
#include <QRawFont>
#include <QTest>

namespace {

struct Found {
    char32_t code;
    int line;
};

// The code point a \u escape at `at` (the backslash) stands for, and the
// length of the escape; {0, 0} where it is none.
std::pair<char32_t, qsizetype> unicodeEscape(const QString &source, qsizetype at)
{
    if (at + 1 >= source.size() || source.at(at + 1) != u'u')
        return {0, 0};
    bool ok = false;
    if (at + 2 < source.size() && source.at(at + 2) == u'{') {
        const qsizetype close = source.indexOf(u'}', at + 3);
        if (close < 0)
            return {0, 0};
        const uint code = source.mid(at + 3, close - at - 3).toUInt(&ok, 16);
        return ok ? std::pair<char32_t, qsizetype>{code, close - at + 1} : std::pair<char32_t, qsizetype>{0, 0};
    }
    const uint code = source.mid(at + 2, 4).toUInt(&ok, 16);
    return ok ? std::pair<char32_t, qsizetype>{code, 6} : std::pair<char32_t, qsizetype>{0, 0};
}

// Every character outside ASCII in the string literals of a QML or
// JavaScript source, comments left out.
QList<Found> literalCharacters(const QString &source)
{
    QList<Found> found;
    int line = 1;
    QChar quote;
    for (qsizetype i = 0; i < source.size(); ++i) {
        const QChar c = source.at(i);
        if (c == u'\n')
            ++line;
        if (quote.isNull()) {
            if (c == u'/' && i + 1 < source.size() && source.at(i + 1) == u'/') {
                i = source.indexOf(u'\n', i) - 1;
                if (i < 0)
                    break;
            } else if (c == u'/' && i + 1 < source.size() && source.at(i + 1) == u'*') {
                const qsizetype end = source.indexOf(QStringLiteral("*/"), i + 2);
                line += int(source.mid(i, (end < 0 ? source.size() : end) - i).count(u'\n'));
                if (end < 0)
                    break;
                i = end + 1;
            } else if (c == u'"' || c == u'\'' || c == u'`') {
                quote = c;
            }
            continue;
        }
        if (c == quote) {
            quote = QChar();
        } else if (c == u'\\') {
            const auto [code, length] = unicodeEscape(source, i);
            if (length > 0) {
                if (code >= 0x80)
                    found.append({code, line});
                i += length - 1;
            } else {
                ++i;
            }
        } else if (c.unicode() >= 0x80) {
            const char32_t code = c.isHighSurrogate() && i + 1 < source.size()
                                      ? QChar::surrogateToUcs4(c, source.at(++i))
                                      : char32_t(c.unicode());
            found.append({code, line});
        }
    }
    return found;
}

} // namespace

class DrawnSymbolsTest : public QObject
{
    Q_OBJECT

private slots:
    // The scan itself: written out and escaped, in every kind of quote,
    // and nothing from a comment.
    void scanFindsWhatAStringHolds()
    {
        const QString source = QStringLiteral(
            "// a \u2630 comment\n"
            "Text { text: \"a \u25A6\" }\n"
            "/* \u2602\n \u2603 */ Text { text: '\\u223F' + `\\u{1F512}` + \"\\\"\u00B0\" }\n");
        QList<std::pair<char32_t, int>> seen;
        for (const Found &found : literalCharacters(source))
            seen.append({found.code, found.line});
        const QList<std::pair<char32_t, int>> expected{{0x25A6, 2}, {0x223F, 4}, {0x1F512, 4}, {0x00B0, 4}};
        QCOMPARE(seen, expected);
    }

    void everySymbolOfTheViewsHasAGlyph()
    {
        const QRawFont font = QRawFont::fromFont(QGuiApplication::font());
        QVERIFY(font.isValid());
        QStringList missing;
        int files = 0;
        QDirIterator it(QStringLiteral(VL_APP_QML_DIR), {QStringLiteral("*.qml"), QStringLiteral("*.js")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile file(path);
            QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
            ++files;
            const QString relative = path.mid(QStringLiteral(VL_APP_QML_DIR).size() + 1);
            for (const Found &found : literalCharacters(QString::fromUtf8(file.read(4 * 1024 * 1024))))
                if (!font.supportsCharacter(found.code))
                    missing << QStringLiteral("%1:%2: U+%3 (%4)")
                                   .arg(relative)
                                   .arg(found.line)
                                   .arg(quint32(found.code), 4, 16, QLatin1Char('0'))
                                   .arg(QString::fromUcs4(&found.code, 1));
        }
        QVERIFY(files > 100);
        QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("not in %1:\n").arg(font.familyName()) + missing.join(u'\n')));
    }
};

QTEST_MAIN(DrawnSymbolsTest)
#include "tst_drawnsymbols.moc"
