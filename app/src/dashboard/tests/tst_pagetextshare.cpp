// The passes over a page's widgets that share their texts' sizes: the page
// is handed to every widget with a page text, a text sized by its width is
// watched (its text, width and box size, nothing else, ask the page to look
// again), each kind reads at the least size its texts took and never larger
// than a larger kind of its role, and a kind is made smaller only for a
// text whole at its own size.

#include "dashboard/PageTextShare.h"
#include "dashboard/TextOwnSize.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTest>

#include <memory>

namespace {

// A page of widgets as the dashboard's canvas holds them: a Repeater of
// items with a page text, and the page's sizes counting the times it was
// asked to look again.
constexpr char kPage[] = R"(import QtQuick
Item {
    id: page
    property alias repeater: widgets
    property alias sizes: sizes
    property var model: []
    Item {
        id: sizes
        property int asked: 0
        function schedule() { asked += 1 }
    }
    Repeater {
        id: widgets
        model: page.model
        delegate: Item {
            id: widget
            required property var modelData
            property Item pageText: caption
            property Item pageTextSizes: null
            property int pageTextPx: 0
            Text {
                id: caption
                property string sizeRole: widget.modelData.role
                property bool sizedByItsWidth: widget.modelData.byWidth
                property real boxPixelSize: widget.modelData.box
                width: widget.modelData.width
                text: widget.modelData.text
                font.pixelSize: widget.pageTextPx > 0 ? widget.pageTextPx : widget.modelData.box
                minimumPixelSize: 6
                // As a widget's text does: one elided even at its least
                // size keeps its own.
                fontSizeMode: widget.pageTextPx > 0 || widget.modelData.keeps ? Text.FixedSize : Text.Fit
                elide: Text.ElideRight
            }
        }
    }
})";

QVariantMap widget(const QString &role, bool byWidth, double box, double width, const QString &text, bool keeps = false)
{
    return {{"role", role}, {"byWidth", byWidth}, {"box", box}, {"width", width}, {"text", text}, {"keeps", keeps}};
}

} // namespace

class TestPageTextShare : public QObject
{
    Q_OBJECT

    std::unique_ptr<QObject> page(QQmlEngine &engine, const QVariantList &widgets)
    {
        QQmlComponent component(&engine);
        component.setData(kPage, QUrl());
        std::unique_ptr<QObject> made(component.create());
        if (made)
            made->setProperty("model", widgets);
        return made;
    }
    static QQuickItem *itemOf(QObject *page, const char *name) { return page->property(name).value<QQuickItem *>(); }
    static QQuickItem *textAt(QObject *page, int index)
    {
        QQuickItem *widget = TextOwnSize::widgetsOf(itemOf(page, "repeater")).value(index);
        return widget ? widget->property("pageText").value<QQuickItem *>() : nullptr;
    }
    static int pxAt(QObject *page, int index)
    {
        return TextOwnSize::widgetsOf(itemOf(page, "repeater")).value(index)->property("pageTextPx").toInt();
    }

private slots:
    // What changes of a text sized by its width ask the page to look
    // again, and that a text laid out is left to tell its widget itself.
    void watchesTextsSizedByTheirWidth_data()
    {
        QTest::addColumn<bool>("byWidth");
        QTest::addColumn<QByteArray>("property");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("asks");
        QTest::newRow("text") << true << QByteArray("text") << QVariant(QStringLiteral("Coolant")) << true;
        QTest::newRow("width") << true << QByteArray("width") << QVariant(140.0) << true;
        QTest::newRow("box size") << true << QByteArray("boxPixelSize") << QVariant(18.0) << true;
        QTest::newRow("colour") << true << QByteArray("color") << QVariant(QColor(Qt::red)) << false;
        QTest::newRow("laid out, text") << false << QByteArray("text") << QVariant(QStringLiteral("Coolant")) << false;
    }
    void watchesTextsSizedByTheirWidth()
    {
        QFETCH(bool, byWidth);
        QFETCH(QByteArray, property);
        QFETCH(QVariant, value);
        QFETCH(bool, asks);
        QQmlEngine engine;
        const auto made = page(engine, {widget("title", byWidth, 14, 100, "Manifold pressure"),
                                        widget("title", byWidth, 14, 100, "")});
        QVERIFY(made);
        QQuickItem *sizes = itemOf(made.get(), "sizes");
        PageTextShare pass;
        // The widget without a text is handed the page and watched, but
        // takes no part; a second release watches no text twice.
        QCOMPARE(pass.release(itemOf(made.get(), "repeater"), sizes), 1);
        QCOMPARE(pass.release(itemOf(made.get(), "repeater"), sizes), 1);
        for (QQuickItem *each : TextOwnSize::widgetsOf(itemOf(made.get(), "repeater")))
            QCOMPARE(each->property("pageTextSizes").value<QQuickItem *>(), sizes);
        QCOMPARE(sizes->property("asked").toInt(), 0);
        textAt(made.get(), 0)->setProperty(property.constData(), value);
        QCOMPARE(sizes->property("asked").toInt(), asks ? 1 : 0);
        textAt(made.get(), 1)->setProperty(property.constData(), value);
        QCOMPARE(sizes->property("asked").toInt(), asks ? 2 : 0);
    }

    // Each kind reads at the least size its texts took at their own, no
    // larger than a kind of its role of a larger box; a text elided even at
    // its own size makes no kind smaller, and a release gives each text its
    // own size again.
    void givesEachKindItsLeastSize()
    {
        QQmlEngine engine;
        const auto made = page(engine, {widget("title", true, 14, 200, "Short"),
                                        widget("title", true, 14, 100, "A rather longer title"),
                                        widget("title", true, 12, 200, "Dial"),
                                        widget("title", true, 14, 8, "Elided even at its least size", true),
                                        widget("label", true, 12, 200, "Label")});
        QVERIFY(made);
        QQuickItem *repeater = itemOf(made.get(), "repeater");
        QList<int> own;
        for (int i = 0; i < 5; ++i)
            own.append(TextOwnSize::workedOut(*textAt(made.get(), i)));
        QVERIFY2(own.at(0) == 14 && own.at(1) > 6 && own.at(1) < 12 && own.at(2) == 12 && own.at(3) == -14 && own.at(4) == 12,
                 qPrintable(QStringLiteral("%1 %2 %3 %4 %5").arg(own[0]).arg(own[1]).arg(own[2]).arg(own[3]).arg(own[4])));
        PageTextShare pass;
        QCOMPARE(pass.release(repeater, itemOf(made.get(), "sizes")), 5);
        QCOMPARE(pass.share(repeater), 5);
        // The 14 px titles at the longer title's size, the 12 px title no
        // larger, the label of its own role at its own.
        for (int i : {0, 1, 3})
            QCOMPARE(pxAt(made.get(), i), own.at(1));
        QCOMPARE(pxAt(made.get(), 2), own.at(1));
        QCOMPARE(pxAt(made.get(), 4), 12);
        // Laid out at the size given, every text whole at its own size
        // reads whole: nothing to make smaller, though one is elided.
        QVERIFY(textAt(made.get(), 3)->property("truncated").toBool());
        QVERIFY(!pass.settle());
        // A text whole at its own size elided at the size given (its box
        // made narrower behind the pass's back) makes its kind a pixel
        // smaller, down to its least size.
        textAt(made.get(), 1)->setWidth(40);
        QVERIFY(textAt(made.get(), 1)->property("truncated").toBool());
        int settled = 0;
        while (pass.settle())
            ++settled;
        QCOMPARE(settled, own.at(1) - 6);
        for (int i : {0, 1, 2, 3})
            QCOMPARE(pxAt(made.get(), i), 6);
        QCOMPARE(pxAt(made.get(), 4), 12);
        QCOMPARE(pass.release(repeater, itemOf(made.get(), "sizes")), 5);
        for (int i = 0; i < 5; ++i)
            QCOMPARE(pxAt(made.get(), i), 0);
    }
};

QTEST_MAIN(TestPageTextShare)
#include "tst_pagetextshare.moc"
