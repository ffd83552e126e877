// The module's views load offscreen against the program's real root objects;
// the placeholder page names its target as plain text.

#include "QmlViewFixture.h"

// Shows a PlaceholderView whose title holds markup and checks that an item keeps that title as
// literal characters in plain text format, that the icon and the themed background arrive, and
// that loading raises no QML warning.
class TestPlaceholderView : public QObject
{
    Q_OBJECT

private slots:
    void showsTheTargetAsPlainText()
    {
        QmlViewFixture fixture;
        QQuickItem *view = fixture.show(R"(PlaceholderView { title: "<b>Dyno</b>"; subtitle: "not here yet" })");
        QVERIFY2(view, qPrintable(fixture.warnings.join(QLatin1Char('\n'))));
        QCOMPARE(view->property("icon").toString(), QStringLiteral("\u2692"));
        QCOMPARE(view->property("color").value<QColor>(), fixture.services.theme.property("appBackground").value<QColor>());
        const QList<QQuickItem *> texts = view->findChildren<QQuickItem *>();
        // Stays false when no item carries the raw title at all, so a missing title fails the test
        // just as a rich text one does.
        bool plainTitle = false;
        for (QQuickItem *text : texts) {
            if (text->property("text").toString() == QLatin1String("<b>Dyno</b>"))
                plainTitle = text->property("textFormat").toInt() == 0; // Text.PlainText
        }
        QVERIFY(plainTitle);
        QVERIFY2(fixture.warnings.isEmpty(), qPrintable(fixture.warnings.join(QLatin1Char('\n'))));
    }
};

QTEST_MAIN(TestPlaceholderView)
#include "tst_placeholderview.moc"
