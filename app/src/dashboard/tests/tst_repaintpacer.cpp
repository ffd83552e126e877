// Repaints asked for at once go out a round at a time once the asking is
// done: each waiting canvas is told once, in the order it asked, and one
// gone before its turn is passed over.

#include "dashboard/RepaintPacer.h"

#include <QQuickItem>
#include <QTest>

#include <memory>
#include <vector>

namespace {

// Stands in for a canvas: notes when it is told to paint.
class AskedItem : public QQuickItem
{
    Q_OBJECT

public:
    AskedItem(int number, QList<int> *told) : m_number(number), m_told(told) {}
    Q_INVOKABLE void requestPaint() { m_told->append(m_number); }

private:
    int m_number;
    QList<int> *m_told;
};

// Stands in for a dial whose picture another has painted already: it says
// it had nothing to paint.
class PaintedItem : public QQuickItem
{
    Q_OBJECT

public:
    PaintedItem(int number, QList<int> *told) : m_number(number), m_told(told) {}
    Q_INVOKABLE QVariant requestPaint()
    {
        m_told->append(m_number);
        return false;
    }

private:
    int m_number;
    QList<int> *m_told;
};

QList<int> upTo(int count)
{
    QList<int> numbers;
    for (int i = 0; i < count; ++i)
        numbers << i;
    return numbers;
}

} // namespace

class TestRepaintPacer : public QObject
{
    Q_OBJECT

private slots:
    void tellsEachOnceInTheOrderAsked_data()
    {
        QTest::addColumn<int>("count");
        QTest::newRow("fewer than a round") << RepaintPacer::kPerRound - 1;
        QTest::newRow("one round") << RepaintPacer::kPerRound;
        QTest::newRow("a full page") << 714;
    }
    void tellsEachOnceInTheOrderAsked()
    {
        QFETCH(int, count);
        RepaintPacer pacer;
        QList<int> told;
        std::vector<std::unique_ptr<AskedItem>> items;
        for (int i = 0; i < count; ++i)
            items.push_back(std::make_unique<AskedItem>(i, &told));
        // Asked twice before its turn, as a face that flips back and forth.
        for (int pass = 0; pass < 2; ++pass) {
            for (const auto &item : items)
                pacer.request(item.get());
        }
        QVERIFY(told.isEmpty()); // none while the asking goes on
        QTRY_COMPARE_WITH_TIMEOUT(told.size(), count, 30000);
        QTRY_COMPARE(pacer.waiting(), 0);
        QCOMPARE(told, upTo(count));
        // Asked again once told, it is told again.
        pacer.request(items.front().get());
        QTRY_COMPARE(told.size(), count + 1);
        QCOMPARE(told.last(), 0);
    }

    // Those with nothing to paint take nothing of a round: a page of them
    // after one that paints is told in the first round.
    void nothingToPaintHoldsUpNone()
    {
        RepaintPacer pacer;
        QList<int> told;
        AskedItem first(0, &told);
        std::vector<std::unique_ptr<PaintedItem>> items;
        for (int i = 1; i <= 713; ++i)
            items.push_back(std::make_unique<PaintedItem>(i, &told));
        AskedItem last(714, &told);
        pacer.request(&first);
        for (const auto &item : items)
            pacer.request(item.get());
        pacer.request(&last);
        QTRY_VERIFY(!told.isEmpty());
        // The first round went out whole: every one of them, in order.
        QCOMPARE(told, upTo(715));
        QCOMPARE(pacer.waiting(), 0);
    }

    void passesOverOneGoneBeforeItsTurn()
    {
        RepaintPacer pacer;
        QList<int> told;
        std::vector<std::unique_ptr<AskedItem>> items;
        for (int i = 0; i < 3 * RepaintPacer::kPerRound; ++i)
            items.push_back(std::make_unique<AskedItem>(i, &told));
        for (const auto &item : items)
            pacer.request(item.get());
        QList<int> kept;
        for (int i = 0; i < int(items.size()); ++i) {
            if (i % 2 == 1)
                items[i].reset();
            else
                kept << i;
        }
        // One made since, perhaps where a gone one was, waits its own turn.
        items.push_back(std::make_unique<AskedItem>(1000, &told));
        pacer.request(items.back().get());
        kept << 1000;
        QTRY_COMPARE(pacer.waiting(), 0);
        QCOMPARE(told, kept);
        pacer.request(nullptr);
        QCOMPARE(pacer.waiting(), 0);
    }
};

QTEST_MAIN(TestRepaintPacer)
#include "tst_repaintpacer.moc"
