// A source check over every view: each Text and Label in app/qml sets its
// textFormat, or shows only the program's own words (a string literal,
// perhaps through qsTr). Text from a definition, a layout, an ECU, a plug-in
// or a file is thus never drawn as rich text by accident.

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The text between the brace at `open` and its partner, and the part of it
// outside nested blocks (the element's own properties).
struct Block {
    QString own;
    bool closed = false;
};

Block blockAt(const QString &source, qsizetype open)
{
    Block block;
    int depth = 1;
    for (qsizetype i = open + 1; i < source.size(); ++i) {
        const QChar c = source.at(i);
        if (c == u'{') {
            ++depth;
        } else if (c == u'}') {
            if (--depth == 0) {
                block.closed = true;
                return block;
            }
        } else if (depth == 1) {
            block.own += c;
        }
    }
    return block;
}

// The offenders of one file as "file:line: text binding".
QStringList offenders(const QString &path, const QString &relative)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {relative + QStringLiteral(": cannot be read")};
    const QString source = QString::fromUtf8(file.readAll());
    static const QRegularExpression element(QStringLiteral("(?<![\\w.])(?:Basic\\.|Controls\\.|T\\.)?(?:Text|Label)\\s*\\{"));
    static const QRegularExpression textBinding(QStringLiteral("^\\s*text\\s*:\\s*(.*)$"),
                                                QRegularExpression::MultilineOption);
    static const QRegularExpression literal(QStringLiteral("^(qsTr\\()?\"(?:[^\"\\\\]|\\\\.)*\"\\)?$"));
    QStringList found;
    for (auto it = element.globalMatch(source); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const Block block = blockAt(source, match.capturedEnd() - 1);
        if (block.own.contains(QLatin1String("textFormat")))
            continue;
        const QRegularExpressionMatch text = textBinding.match(block.own);
        if (text.hasMatch() && literal.match(text.captured(1).trimmed()).hasMatch())
            continue;
        const qsizetype line = source.left(match.capturedStart()).count(u'\n') + 1;
        found << QStringLiteral("%1:%2: %3").arg(relative).arg(line).arg(text.captured(1).trimmed());
    }
    return found;
}

} // namespace

class QmlTextFormatTest : public QObject
{
    Q_OBJECT

private slots:
    void everyOutsideTextIsPlain()
    {
        const QString root = QStringLiteral(VL_APP_QML_DIR);
        QStringList found;
        int files = 0;
        QDirIterator it(root, {QStringLiteral("*.qml")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            ++files;
            found << offenders(path, path.mid(root.size() + 1));
        }
        QVERIFY(files > 50);
        QVERIFY2(found.isEmpty(), qPrintable(QStringLiteral("Text or Label without textFormat:\n") + found.join('\n')));
    }

    // The check itself, on small views.
    void recognises_data()
    {
        QTest::addColumn<QString>("qml");
        QTest::addColumn<int>("offenders");
        QTest::newRow("outside text") << "Text { text: row.title }" << 1;
        QTest::newRow("plain outside text") << "Text {\n  text: row.title\n  textFormat: Text.PlainText\n}" << 0;
        QTest::newRow("program's words") << "Label { text: qsTr(\"Start\") }" << 0;
        QTest::newRow("literal") << "Text { text: \"RPM\" }" << 0;
        QTest::newRow("literal with an escape") << "Text { text: \"a \\u00B7 b\" }" << 0;
        QTest::newRow("format only in a child") << "Text { text: a\n Text { textFormat: Text.PlainText } }" << 1;
        QTest::newRow("component base") << "component Note: Text { color: \"red\" }" << 1;
        QTest::newRow("basic label") << "Basic.Label { text: a + b }" << 1;
        QTest::newRow("not a text element") << "TextField { text: a }\nMyText { text: a }" << 0;
    }
    void recognises()
    {
        QFETCH(QString, qml);
        QFETCH(int, offenders);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("View.qml"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(qml.toUtf8());
        file.close();
        QCOMPARE(::offenders(path, QStringLiteral("View.qml")).size(), offenders);
    }
};

QTEST_GUILESS_MAIN(QmlTextFormatTest)
#include "tst_qmltextformat.moc"
