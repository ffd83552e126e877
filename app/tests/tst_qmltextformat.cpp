// A source check over every view: each Text, Label and placeholder text in
// app/qml sets its textFormat, or shows only the program's own words (a
// string literal, perhaps through qsTr). A control of the Basic style draws
// its placeholder, and the label of a button or delegate that keeps the
// style's content item (as a content item itself, for one), with the
// style's own items in the default format, so there only the program's own
// words may stand. Text from a definition, a layout, an ECU, a plug-in or a file is
// thus never drawn as rich text by accident.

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

// The value bound to a property among an element's own properties, and
// whether it is bound at all.
struct Binding {
    bool bound = false;
    QString value;
};

Binding bindingOf(const QString &own, const QString &property)
{
    const QRegularExpression pattern(QStringLiteral("(?:^|;)\\s*%1\\s*:\\s*([^;\\n]*)").arg(property),
                                     QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = pattern.match(own);
    return {match.hasMatch(), match.captured(1).trimmed()};
}

bool isLiteral(const QString &value)
{
    static const QRegularExpression literal(QStringLiteral("^(qsTr\\()?\"(?:[^\"\\\\]|\\\\.)*\"\\)?$"));
    return literal.match(value).hasMatch();
}

// The controls of the style, whose own items draw the texts given to them:
// every control named through the Basic or Controls module, and under their
// bare names the two text controls, which draw a placeholder, and the
// buttons and delegates, whose label draws their text.
QStringList styledOffenders(const QString &source, const QString &relative)
{
    static const QRegularExpression control(
        QStringLiteral("(?<![\\w.])(?:(?:Basic|Controls)\\.(\\w+)|(TextField|TextArea|Button|ToolButton|RoundButton|"
                       "DelayButton|TabButton|CheckBox|RadioButton|Switch|ItemDelegate|CheckDelegate|RadioDelegate|"
                       "SwitchDelegate|SwipeDelegate|MenuItem|MenuBarItem))\\s*\\{"));
    QStringList found;
    for (auto it = control.globalMatch(source); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const QString name = match.captured(1).isEmpty() ? match.captured(2) : match.captured(1);
        if (name == QLatin1String("Text") || name == QLatin1String("Label"))
            continue; // held like every other text
        const Block block = blockAt(source, match.capturedEnd() - 1);
        const qsizetype line = source.left(match.capturedStart()).count(u'\n') + 1;
        // The style's placeholder keeps the default format whatever the
        // control's own textFormat says.
        const Binding placeholder = bindingOf(block.own, QStringLiteral("placeholderText"));
        if (placeholder.bound && !isLiteral(placeholder.value))
            found << QStringLiteral("%1:%2: placeholder %3").arg(relative).arg(line).arg(placeholder.value);
        // The text of a control that keeps the style's content item (as a
        // content item itself, for one), unless it is the typed text of a
        // field, which is always plain.
        if (name == QLatin1String("TextField") || name == QLatin1String("TextArea")
            || block.own.contains(QLatin1String("contentItem")))
            continue;
        const Binding text = bindingOf(block.own, QStringLiteral("text"));
        if (text.bound && !isLiteral(text.value) && !block.own.contains(QLatin1String("textFormat")))
            found << QStringLiteral("%1:%2: style's label %3").arg(relative).arg(line).arg(text.value);
    }
    return found;
}

// The offenders of one file as "file:line: text binding".
QStringList offenders(const QString &path, const QString &relative)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {relative + QStringLiteral(": cannot be read")};
    const QString source = QString::fromUtf8(file.readAll());
    static const QRegularExpression element(
        QStringLiteral("(?<![\\w.])(?:Basic\\.|Controls\\.|T\\.)?(?:Text|Label|PlaceholderText)\\s*\\{"));
    static const QRegularExpression textBinding(QStringLiteral("^\\s*text\\s*:\\s*(.*)$"),
                                                QRegularExpression::MultilineOption);
    QStringList found = styledOffenders(source, relative);
    for (auto it = element.globalMatch(source); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const Block block = blockAt(source, match.capturedEnd() - 1);
        if (block.own.contains(QLatin1String("textFormat")))
            continue;
        const QRegularExpressionMatch text = textBinding.match(block.own);
        if (text.hasMatch() && isLiteral(text.captured(1).trimmed()))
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
        QVERIFY2(found.isEmpty(),
                 qPrintable(QStringLiteral("Text, Label, placeholder or style's label without textFormat:\n") + found.join('\n')));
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
        QTest::newRow("placeholder in the default format")
            << "PlaceholderText {\n  text: control.placeholderText\n}" << 1;
        QTest::newRow("plain placeholder")
            << "PlaceholderText {\n  text: control.placeholderText\n  textFormat: Text.PlainText\n}" << 0;
        QTest::newRow("style's placeholder as a content item")
            << "contentItem: Basic.TextField {\n  text: control.editText\n  placeholderText: control.placeholderText\n}"
            << 1;
        QTest::newRow("style's placeholder beside other bindings")
            << "Basic.TextField { padding: 0; placeholderText: hint }" << 1;
        QTest::newRow("style's placeholder despite the text's format")
            << "TextArea {\n  textFormat: TextEdit.PlainText\n  placeholderText: row.hint\n}" << 1;
        QTest::newRow("style's placeholder in the program's words")
            << "Basic.TextArea {\n  placeholderText: qsTr(\"Notes\")\n}\nTextField { placeholderText: \"Host\" }" << 0;
        QTest::newRow("the program's field draws its placeholder plain") << "ETextField { placeholderText: row.hint }"
                                                                        << 0;
        QTest::newRow("style's control as a content item")
            << "contentItem: Basic.ItemDelegate {\n  text: model.name\n}" << 1;
        QTest::newRow("style's control as a content item with its words")
            << "contentItem: Basic.ItemDelegate {\n  text: qsTr(\"None\")\n}" << 0;
        QTest::newRow("style's button with its label") << "Button {\n  text: action.name\n}" << 1;
        QTest::newRow("style's button with a plain content item")
            << "Basic.Button {\n  text: action.name\n  contentItem: Text {\n    text: parent.text\n"
               "    textFormat: Text.PlainText\n  }\n}"
            << 0;
        QTest::newRow("the program's button") << "EButton { text: action.name }" << 0;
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
