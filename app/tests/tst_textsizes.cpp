// Every text a view shows takes its size from the theme, so that it grows
// and shrinks with the interface size: a text left at the system's default
// size stays small at 150 % beside everything else.

#include "QmlViewFixture.h"

#include <QFont>

namespace {

// The shown texts below root whose size the theme does not set.
QStringList unsizedTexts(QObject *root)
{
    QStringList found;
    const QList<QQuickItem *> items = root->findChildren<QQuickItem *>();
    for (QQuickItem *item : items) {
        if (!item->inherits("QQuickText") && !item->inherits("QQuickTextEdit") && !item->inherits("QQuickTextInput"))
            continue;
        if (!item->isVisible() || item->property("text").toString().isEmpty())
            continue;
        if (item->property("font").value<QFont>().pixelSize() <= 0)
            found << item->property("text").toString().left(50);
    }
    return found;
}

} // namespace

class TestTextSizes : public QObject
{
    Q_OBJECT

private slots:
    void textsFollowTheInterfaceSize_data()
    {
        QTest::addColumn<QByteArray>("view");
        QTest::newRow("update panel of Preferences") << QByteArray("UpdateSettings {}");
        QTest::newRow("update notice") << QByteArray("UpdateNotificationBar { visible: true }");
        QTest::newRow("definition mismatch") << QByteArray("SignatureMismatchDialog {}");
        QTest::newRow("rebin") << QByteArray("RebinDialog {}");
    }

    void textsFollowTheInterfaceSize()
    {
        QFETCH(QByteArray, view);
        QmlViewFixture fixture;
        fixture.services.theme.setUiScale(1.5);
        QQuickItem *host = fixture.show("Item {\n" + view + "\n}");
        QVERIFY2(host, qPrintable(fixture.warnings.join(QLatin1Char('\n'))));
        // A pop-up makes its content when it opens.
        for (QObject *child : host->children())
            QMetaObject::invokeMethod(child, "open");
        QVERIFY(fixture.nextFrame());
        const QStringList unsized = unsizedTexts(host);
        QVERIFY2(unsized.isEmpty(), qPrintable(QStringLiteral("at the system's size: ") + unsized.join(u" | ")));
    }
};

QTEST_MAIN(TestTextSizes)
#include "tst_textsizes.moc"
