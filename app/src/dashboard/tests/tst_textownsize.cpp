// The size a one-line text takes at its own size, worked out from its font
// and its width, is the size a Text item laid out so takes, and it is whole
// there exactly when the item is not elided: over a sweep of widths, for
// texts that fit their width and texts that keep their size, drawn either
// way.

#include "dashboard/TextOwnSize.h"

#include <QGuiApplication>
#include <QJSValue>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTest>

#include <memory>

class TestTextOwnSize : public QObject
{
    Q_OBJECT

private slots:
    void readsAsTheLaidOutText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("largest");
        QTest::addColumn<int>("least");
        QTest::addColumn<bool>("fits");
        QTest::addColumn<bool>("native");
        QTest::addColumn<bool>("bold");
        QTest::newRow("short title that fits") << QStringLiteral("W 123") << 14 << 7 << true << false << false;
        QTest::newRow("long title that fits") << QStringLiteral("Exhaust gas temperature bank 2") << 21 << 7 << true << false << false;
        QTest::newRow("title that keeps its size") << QStringLiteral("Manifold pressure") << 14 << 7 << false << false << false;
        QTest::newRow("drawn natively") << QStringLiteral("Coolant °C") << 18 << 8 << true << true << false;
        QTest::newRow("bold, wide letters") << QStringLiteral("WWW MMM 0000") << 16 << 6 << true << false << true;
        QTest::newRow("least as large as largest") << QStringLiteral("RPM") << 12 << 12 << true << false << false;
    }
    void readsAsTheLaidOutText()
    {
        QFETCH(QString, text);
        QFETCH(int, largest);
        QFETCH(int, least);
        QFETCH(bool, fits);
        QFETCH(bool, native);
        QFETCH(bool, bold);
        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData(QByteArrayLiteral("import QtQuick\nText { elide: Text.ElideRight; textFormat: Text.PlainText }"),
                          QUrl());
        std::unique_ptr<QObject> made(component.create());
        auto *item = qobject_cast<QQuickItem *>(made.get());
        QVERIFY2(item, qPrintable(component.errorString()));
        QFont font = item->property("font").value<QFont>();
        font.setPixelSize(largest);
        font.setBold(bold);
        item->setProperty("font", font);
        item->setProperty("text", text);
        item->setProperty("minimumPixelSize", least);
        item->setProperty("fontSizeMode", fits ? 3 : 0);
        item->setProperty("renderType", native ? 1 : 0);
        TextOwnSize sizes;
        for (int width = 4; width <= 260; ++width) {
            item->setWidth(width);
            QVERIFY(QMetaObject::invokeMethod(item, "forceLayout"));
            const int laidOut = item->property("fontInfo").value<QJSValue>().property(QStringLiteral("pixelSize")).toInt();
            const bool truncated = item->property("truncated").toBool();
            const QList<int> worked = sizes.ownSizes({QVariant::fromValue<QObject *>(item)});
            QCOMPARE(worked.size(), 1);
            QVERIFY2(std::abs(worked.first()) == laidOut && (worked.first() > 0) == !truncated,
                     qPrintable(QStringLiteral("at %1 wide: worked out %2 px, %3; laid out %4 px, %5")
                                    .arg(width).arg(std::abs(worked.first()))
                                    .arg(worked.first() > 0 ? "whole" : "elided")
                                    .arg(laidOut).arg(truncated ? "elided" : "whole")));
        }
    }

    void whatIsNoTextReadsAsNothing()
    {
        TextOwnSize sizes;
        QObject plain;
        QCOMPARE(sizes.ownSizes({QVariant::fromValue<QObject *>(&plain), QVariant()}), (QList<int>{0, 0}));
    }
};

QTEST_MAIN(TestTextOwnSize)
#include "tst_textownsize.moc"
