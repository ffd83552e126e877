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
#include <QQmlListReference>
#include <QQuickItem>
#include <QTest>

#include <memory>
#include <vector>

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
        for (int width = 4; width <= 260; ++width) {
            item->setWidth(width);
            QVERIFY(QMetaObject::invokeMethod(item, "forceLayout"));
            const int laidOut = item->property("fontInfo").value<QJSValue>().property(QStringLiteral("pixelSize")).toInt();
            const bool truncated = item->property("truncated").toBool();
            const int worked = TextOwnSize::workedOut(*item);
            QVERIFY2(std::abs(worked) == laidOut && (worked > 0) == !truncated,
                     qPrintable(QStringLiteral("at %1 wide: worked out %2 px, %3; laid out %4 px, %5")
                                    .arg(width).arg(std::abs(worked))
                                    .arg(worked > 0 ? "whole" : "elided")
                                    .arg(laidOut).arg(truncated ? "elided" : "whole")));
        }
    }

    // A page's texts read in one pass: the least size each kind took, the
    // least size it may read at, and which read whole, whether a text is
    // worked out from its width or laid out; a widget without a text, and
    // what is not a widget, reads as not whole and takes no part.
    void readsAPage()
    {
        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData(QByteArrayLiteral(R"(import QtQuick
Item {
    component Caption: Text {
        property string sizeRole: "title"
        property int sizeAt100: 14
        property int leastSize: 7
        property bool sizedByItsWidth: true
        font.pixelSize: 14
        minimumPixelSize: 7
        fontSizeMode: Text.Fit
        elide: Text.ElideRight
    }
    property list<QtObject> texts: [
        Caption { width: 200; text: "Short" },
        Caption { width: 110; text: "A rather longer title" },
        Caption { width: 8; text: "Elided even at its least size"; fontSizeMode: Text.FixedSize },
        Caption { width: 200; text: "Dial"; sizeRole: "dial title"; sizeAt100: 12; leastSize: 6; sizedByItsWidth: false },
        Caption { width: 90; text: "Laid out and shrunk"; sizeRole: "dial title"; sizeAt100: 12; leastSize: 6; sizedByItsWidth: false },
        QtObject { }
    ]
})"),
                          QUrl());
        std::unique_ptr<QObject> made(component.create());
        QVERIFY2(made, qPrintable(component.errorString()));
        QVariantList texts;
        const QQmlListReference listed(made.get(), "texts");
        // Each text as the page text of a widget of its own.
        std::vector<std::unique_ptr<QObject>> widgets;
        QVariantList page;
        for (qsizetype i = 0; i < listed.count(); ++i) {
            texts.append(QVariant::fromValue(listed.at(i)));
            widgets.push_back(std::make_unique<QObject>());
            widgets.back()->setProperty("pageText", QVariant::fromValue(listed.at(i)));
            page.append(QVariant::fromValue(widgets.back().get()));
        }
        page.append(QVariant());
        QCOMPARE(texts.size(), 6);
        // What each takes as a laid-out Text item.
        QList<int> own;
        for (int i = 0; i < 5; ++i)
            own.append(TextOwnSize::laidOut(*qobject_cast<QQuickItem *>(texts.at(i).value<QObject *>())));
        QVERIFY2(own.at(0) == 14 && own.at(1) > 0 && own.at(1) < 14 && own.at(2) == -14 && own.at(3) == 14
                     && own.at(4) > 0 && own.at(4) < 14,
                 qPrintable(QStringLiteral("%1 %2 %3 %4 %5").arg(own[0]).arg(own[1]).arg(own[2]).arg(own[3]).arg(own[4])));
        const QVariantMap read = TextOwnSize().readPage(page);
        const QVariantMap least = read.value(QStringLiteral("least")).toMap();
        QCOMPARE(least.size(), 2);
        QCOMPARE(least.value(QStringLiteral("title:14")).toInt(), std::min({own[0], own[1], -own[2]}));
        QCOMPARE(least.value(QStringLiteral("dial title:12")).toInt(), std::min(own[3], std::abs(own[4])));
        const QVariantMap floors = read.value(QStringLiteral("floors")).toMap();
        QCOMPARE(floors.value(QStringLiteral("title:14")).toInt(), 7);
        QCOMPARE(floors.value(QStringLiteral("dial title:12")).toInt(), 6);
        QVariantList whole;
        for (int i = 0; i < 5; ++i)
            whole.append(own.at(i) > 0);
        whole.append(false);
        whole.append(false);
        QCOMPARE(read.value(QStringLiteral("whole")).toList(), whole);
    }
};

QTEST_MAIN(TestTextOwnSize)
#include "tst_textownsize.moc"
