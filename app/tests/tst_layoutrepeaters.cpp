// Delegates that leave a Qt Quick layout while its window is hidden: the
// layout must not read them once they are deleted, when the window is shown
// and resized before its first frame. A deleted object's memory is kept and
// filled with a pattern no pointer has while the delegates go, so that an
// item the layout still holds is read as garbage and the test crashes,
// instead of reading freed memory that usually still looks alive (a
// sanitizer build reports the read itself).

#include "QmlViewFixture.h"

#include <QEventLoop>
#include <QQuickWindow>
#include <QRandomGenerator>
#include <QTimer>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <malloc.h>

namespace {

#ifndef VL_SANITIZED_BUILD
std::atomic<bool> keepFreed{false};
std::mutex keptLock;
constexpr std::size_t kMaxKept = 1 << 16;
void *kept[kMaxKept];
std::size_t keptCount = 0;

// Frees what was kept; from here on memory is given back as usual.
void stopKeeping()
{
    keepFreed = false;
    const std::lock_guard<std::mutex> lock(keptLock);
    for (std::size_t i = 0; i < keptCount; ++i)
        std::free(kept[i]);
    keptCount = 0;
}
#endif

// Deleted objects' memory stays unused and filled while it lives; a test
// ends it before its own objects go.
class FreedMemoryKept
{
public:
    FreedMemoryKept()
    {
#ifndef VL_SANITIZED_BUILD
        keepFreed = true;
#endif
    }
    ~FreedMemoryKept()
    {
#ifndef VL_SANITIZED_BUILD
        stopKeeping();
#endif
    }
    FreedMemoryKept(const FreedMemoryKept &) = delete;
    FreedMemoryKept &operator=(const FreedMemoryKept &) = delete;
};

// One turn of an event loop, as the program's: the window system's events,
// the calls queued so far and the deletions put off until then, in the
// order they came.
void nextLoopTurn()
{
    QEventLoop loop;
    QTimer::singleShot(0, &loop, &QEventLoop::quit);
    loop.exec();
}

#define VERIFY_NO_WARNINGS(fixture) QVERIFY2((fixture).warnings.isEmpty(), qPrintable((fixture).warnings.join(QLatin1Char('\n'))))

} // namespace

#ifndef VL_SANITIZED_BUILD
void operator delete(void *pointer) noexcept
{
    if (!pointer)
        return;
    if (keepFreed) {
        std::memset(pointer, 0xa5, malloc_usable_size(pointer));
        const std::lock_guard<std::mutex> lock(keptLock);
        if (keptCount < kMaxKept) {
            kept[keptCount++] = pointer;
            return;
        }
        return; // past the table the block is left unused for good
    }
    std::free(pointer);
}

void operator delete(void *pointer, std::size_t) noexcept
{
    operator delete(pointer);
}
#endif

class TestLayoutRepeaters : public QObject
{
    Q_OBJECT

private slots:
    // A hidden window's layouts, each holding a repeater whose delegates
    // all go or some go; then the window is shown, which resizes it before
    // it draws.
    void delegatesGoneBeforeShowing_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<QString>("change");

        const QStringList layouts = {QStringLiteral("RowLayout"), QStringLiteral("ColumnLayout"),
                                     QStringLiteral("GridLayout { columns: 2")};
        const QStringList changes = {QStringLiteral("new list"), QStringLiteral("fewer"),
                                     QStringLiteral("none left")};
        for (const QString &layout : layouts) {
            for (const QString &change : changes)
                QTest::addRow("%s, %s", qPrintable(layout.section(QLatin1Char(' '), 0, 0)), qPrintable(change))
                    << layout << change;
        }
    }

    void delegatesGoneBeforeShowing()
    {
        QFETCH(QString, layout);
        QFETCH(QString, change);

        QmlViewFixture fixture;
        const QString open = layout.contains(QLatin1Char('{')) ? layout : layout + QStringLiteral(" {");
        const QByteArray qml = QStringLiteral(R"(
import QtQuick.Layouts
Window {
    width: 420; height: 300
    property var labels: ["one", "two", "three", "four"]
    ColumnLayout {
        anchors.fill: parent
        %1
            objectName: "inner"
            Layout.fillWidth: true
            LayoutRepeater {
                model: labels
                Text { required property var modelData; text: modelData; Layout.preferredWidth: 60 }
            }
            Item { Layout.fillWidth: true; implicitHeight: 10 }
        }
        Item { Layout.fillHeight: true }
    }
}
)").arg(open).toUtf8();
        auto *window = qobject_cast<QQuickWindow *>(fixture.create(qml));
        QVERIFY(window);
        VERIFY_NO_WARNINGS(fixture);
        QVERIFY(!window->isVisible());

        QVariantList next;
        if (change == QLatin1String("new list"))
            next = {QStringLiteral("five"), QStringLiteral("six"), QStringLiteral("seven"), QStringLiteral("eight")};
        else if (change == QLatin1String("fewer"))
            next = {QStringLiteral("one")};
        {
            FreedMemoryKept keep;
            window->setProperty("labels", next);
            nextLoopTurn();
            window->show();
            QVERIFY(QTest::qWaitForWindowExposed(window));
        }
        QQuickItem *inner = QmlViewFixture::findItem(window->contentItem(), QStringLiteral("inner"));
        QVERIFY(inner);
        // The delegates now there, and the filler, are what the layout shows.
        QCOMPARE(inner->childItems().size(), next.size() + 2);
        VERIFY_NO_WARNINGS(fixture);
    }

    // Random steps on a repeater's list in a row layout (entries added,
    // removed, all replaced, cleared), with the window hidden, shown,
    // resized: after every step the delegates are the list's entries in its
    // order, and no step reads a deleted one. Fixed seeds; each step is
    // printed, so that a crash shows the steps that led to it.
    void everyStepKeepsTheList()
    {
        QmlViewFixture fixture;
        auto *window = qobject_cast<QQuickWindow *>(fixture.create(R"(
import QtQuick.Layouts
Window {
    width: 420; height: 200
    property alias repeater: repeater
    function add(labels) { for (const label of labels) entries.append({ label: label }) }
    function takeOut(index, count) { entries.remove(index, count) }
    function replaceAll(labels) { entries.clear(); add(labels) }
    ListModel { id: entries }
    ColumnLayout {
        anchors.fill: parent
        RowLayout {
            Layout.fillWidth: true
            LayoutRepeater {
                id: repeater
                model: entries
                Text { required property string label; text: label; Layout.preferredWidth: 30 }
            }
        }
        Item { Layout.fillHeight: true }
    }
}
)"));
        QVERIFY(window);
        auto *repeater = window->property("repeater").value<QQuickItem *>();
        QVERIFY(repeater);
        const auto labelsOf = [](QRandomGenerator &random, int &next) {
            QStringList labels;
            const int count = int(random.bounded(4));
            for (int i = 0; i < count; ++i)
                labels << QString::number(next++);
            return labels;
        };
        for (const quint32 seed : {11u, 12u, 13u}) {
            QRandomGenerator random(seed);
            QStringList model;
            QStringList steps;
            int next = 0;
            FreedMemoryKept keep;
            for (int step = 0; step < 40; ++step) {
                switch (random.bounded(6)) {
                case 0: {
                    const QStringList labels = labelsOf(random, next);
                    QMetaObject::invokeMethod(window, "add", Q_ARG(QVariant, labels));
                    model << labels;
                    steps << QStringLiteral("add %1").arg(labels.join(QLatin1Char(' ')));
                    break;
                }
                case 1: {
                    if (model.isEmpty())
                        continue;
                    const int index = int(random.bounded(int(model.size())));
                    const int count = 1 + int(random.bounded(int(model.size()) - index));
                    QMetaObject::invokeMethod(window, "takeOut", Q_ARG(QVariant, index), Q_ARG(QVariant, count));
                    model.remove(index, count);
                    steps << QStringLiteral("remove %1 from %2").arg(count).arg(index);
                    break;
                }
                case 2: {
                    const QStringList labels = labelsOf(random, next);
                    QMetaObject::invokeMethod(window, "replaceAll", Q_ARG(QVariant, labels));
                    model = labels;
                    steps << QStringLiteral("replace with %1").arg(labels.join(QLatin1Char(' ')));
                    break;
                }
                case 3:
                    window->hide();
                    steps << QStringLiteral("hide");
                    break;
                case 4: {
                    const QSize size(300 + int(random.bounded(300)), 150 + int(random.bounded(200)));
                    window->resize(size);
                    steps << QStringLiteral("resize %1 x %2").arg(size.width()).arg(size.height());
                    break;
                }
                default: {
                    // Shown again at a new size, as a window whose size
                    // follows the interface size comes back.
                    const QSize size(300 + int(random.bounded(300)), 150 + int(random.bounded(200)));
                    window->resize(size);
                    window->show();
                    steps << QStringLiteral("show at %1 x %2").arg(size.width()).arg(size.height());
                    break;
                }
                }
                qInfo("seed %u step %d: %s", seed, step, qPrintable(steps.last()));
                const auto where = [&] {
                    return QStringLiteral("seed %1, steps: %2").arg(seed).arg(steps.join(QStringLiteral(", ")));
                };
                nextLoopTurn();
                if (window->isVisible())
                    QVERIFY2(QTest::qWaitForWindowExposed(window), qPrintable(where()));
                QCOMPARE_EQ(repeater->property("count").toInt(), model.size());
                for (int i = 0; i < model.size(); ++i) {
                    QQuickItem *item = nullptr;
                    QMetaObject::invokeMethod(repeater, "itemAt", Q_RETURN_ARG(QQuickItem *, item), Q_ARG(int, i));
                    QVERIFY2(item && item->property("text").toString() == model.at(i), qPrintable(where()));
                }
            }
            window->hide();
            QMetaObject::invokeMethod(window, "replaceAll", Q_ARG(QVariant, QStringList()));
            nextLoopTurn();
        }
        VERIFY_NO_WARNINGS(fixture);
    }

    // The tuning view editor is made hidden when the program starts; a new
    // interface size while it is hidden remakes its column headings. Opening
    // it afterwards shows them laid out, the old ones never read.
    void tuningViewEditorAfterNewInterfaceSize_data()
    {
        QTest::addColumn<QList<double>>("scales");
        QTest::newRow("larger") << QList<double>{1.5};
        QTest::newRow("larger, then back") << QList<double>{1.5, 1.0};
        QTest::newRow("three sizes") << QList<double>{1.25, 2.0, 0.9};
    }

    void tuningViewEditorAfterNewInterfaceSize()
    {
        QFETCH(QList<double>, scales);

        QmlViewFixture fixture;
        auto *window = qobject_cast<QQuickWindow *>(fixture.create("TuningViewEditorWindow {}"));
        QVERIFY(window);
        QVERIFY(!window->isVisible());
        {
            FreedMemoryKept keep;
            for (double scale : scales) {
                fixture.services.theme.setProperty("uiScale", scale);
                nextLoopTurn();
            }
            window->show();
            QVERIFY(QTest::qWaitForWindowExposed(window));
        }
        window->close();
        fixture.services.theme.setProperty("uiScale", 1.0);
        VERIFY_NO_WARNINGS(fixture);
    }
};

QTEST_MAIN(TestLayoutRepeaters)
#include "tst_layoutrepeaters.moc"
