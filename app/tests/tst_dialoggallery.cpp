// Every dialog and built-in screen of a definition drawn at 1280×800 and
// 760×620 into <build>/test-artifacts/dialogs-all/, and judged as a tuner
// reads it: no value box, drop-down or check box outside the area its pane
// can show, no units cut off, no caption cut off while its row has free
// width, and no QML warning; then each dialog kept open while the
// interface size changes, with no QML warning. VL_DEFINITION names the definition by an
// absolute path; without it the layout fixture is drawn.

#include "QmlViewFixture.h"

#include "DefinitionUnderTest.h"
#include "dialogs/DialogController.h"

#include <cstdio>

namespace {

// A dialog larger than this is left to the definition test, which builds
// it without drawing every row.
constexpr int kMostDrawnNodes = 5000;

QRectF rectIn(const QQuickItem *item, const QQuickItem *target)
{
    return item->mapRectToItem(target, QRectF(0, 0, item->width(), item->height()));
}

void collect(QQuickItem *root, const QStringList &prefixes, QList<QQuickItem *> &out)
{
    if (!root || !root->isVisible())
        return;
    for (const QString &prefix : prefixes) {
        if (root->objectName().startsWith(prefix)) {
            out.append(root);
            break;
        }
    }
    for (QQuickItem *child : root->childItems())
        collect(child, prefixes, out);
}

// The faults of the dialog shown in the view, one line each.
QStringList faultsOf(QQuickItem *view, const QString &name)
{
    QStringList faults;
    auto *pane = QmlViewFixture::findItem(view, QStringLiteral("dialogScroll"));
    if (!pane)
        return faults;
    QQuickItem *content = pane->property("contentItem").value<QQuickItem *>();
    const double reachableWidth = std::max(pane->width(), pane->property("contentWidth").toDouble());
    QList<QQuickItem *> controls;
    collect(view, {QStringLiteral("dialogValue:"), QStringLiteral("dialogCombo:"), QStringLiteral("dialogCheck:")},
            controls);
    for (QQuickItem *control : std::as_const(controls)) {
        const QRectF r = rectIn(control, content);
        if (r.left() < -0.5 || r.right() > reachableWidth + 0.5)
            faults << QStringLiteral("%1: %2 at %3 … %4 outside the %5 px it can show")
                          .arg(name, control->objectName())
                          .arg(r.left())
                          .arg(r.right())
                          .arg(reachableWidth);
    }
    QList<QQuickItem *> texts;
    collect(view, {QStringLiteral("dialogUnits:"), QStringLiteral("dialogCaption:")}, texts);
    for (QQuickItem *text : std::as_const(texts)) {
        if (!text->property("truncated").toBool())
            continue;
        QQuickItem *row = text->parentItem() ? text->parentItem()->parentItem() : nullptr;
        const bool units = text->objectName().startsWith(QStringLiteral("dialogUnits:"));
        const bool roomInRow = row && row->width() > row->implicitWidth() + 0.5;
        if (units || roomInRow)
            faults << QStringLiteral("%1: %2 \"%3\" cut off").arg(name, text->objectName(), text->property("text").toString());
    }
    return faults;
}

} // namespace

class DialogGalleryTest : public QObject
{
    Q_OBJECT

    QString definition;

private slots:
    void initTestCase()
    {
        QGuiApplication::setQuitOnLastWindowClosed(false);
        const auto [path, refusal] = chosenDefinition(QStringLiteral("dialogs-layout.ini"));
        if (!refusal.isEmpty())
            QFAIL(qPrintable(refusal));
        definition = path;
    }

    void everyDialogReadsWhole_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("1280x800") << QSize(1280, 800);
        QTest::newRow("760x620") << QSize(760, 620);
    }
    void everyDialogReadsWhole()
    {
        QFETCH(QSize, size);
        QmlViewFixture fixture;
        QVERIFY(openDefinitionProject(fixture, definition, false));
        AppController &app = fixture.services.app;
        const vl::ini::IniFile &ini = *app.projectManager().definition;
        QStringList names;
        for (qsizetype i = 0; i < ini.Dialogs.size(); ++i)
            names << ini.Dialogs.at(i).first;
        names << kStandardScreens;

        const QString folder =
            QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("test-artifacts/dialogs-all"));
        QDir().mkpath(folder);
        QQuickItem *view = fixture.show("DialogView {}", size);
        QVERIFY2(view, qPrintable(fixture.warnings.join(QLatin1Char('\n'))));
        QStringList faults;
        int drawn = 0;
        for (const QString &name : std::as_const(names)) {
            const QVariantMap tree = app.dialogs()->buildDialog(name);
            if (tree.isEmpty() || nodeCount(tree) > kMostDrawnNodes)
                continue;
            view->setProperty("dialogId", name);
            QVERIFY(fixture.nextFrame());
            ++drawn;
            fixture.window->grabWindow().save(
                QDir(folder).filePath(QStringLiteral("%1-%2x%3.png").arg(name).arg(size.width()).arg(size.height())));
            faults << faultsOf(view, name);
            if (!fixture.warnings.isEmpty())
                QFAIL(qPrintable(name + QStringLiteral(": ") + fixture.warnings.join(QLatin1Char('\n'))));
        }
        std::printf("drawn: %d\n", drawn);
        std::fflush(stdout);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    }

    // Each dialog stays open while the interface size goes up, down and
    // back, as a drag of Preferences' slider takes it, and lays out again
    // at every size without a QML warning.
    void everyDialogFollowsTheInterfaceSize_data()
    {
        QTest::addColumn<QString>("fixture");
        if (qEnvironmentVariableIsSet("VL_DEFINITION")) {
            QTest::newRow("given") << definition;
            return;
        }
        QTest::newRow("layouts") << fixturePath(QStringLiteral("dialogs-layout.ini"));
        QTest::newRow("panels and curves") << fixturePath(QStringLiteral("dialogs.ini"));
    }
    void everyDialogFollowsTheInterfaceSize()
    {
        QFETCH(QString, fixture);
        QmlViewFixture view;
        QVERIFY(openDefinitionProject(view, fixture, false));
        AppController &app = view.services.app;
        const vl::ini::IniFile &ini = *app.projectManager().definition;
        QQuickItem *host = view.show("DialogView {}", QSize(1280, 800));
        QVERIFY2(host, qPrintable(view.warnings.join(QLatin1Char('\n'))));
        for (qsizetype i = 0; i < ini.Dialogs.size(); ++i) {
            const QString name = ini.Dialogs.at(i).first;
            const QVariantMap tree = app.dialogs()->buildDialog(name);
            if (tree.isEmpty() || nodeCount(tree) > kMostDrawnNodes)
                continue;
            host->setProperty("dialogId", name);
            QVERIFY(view.nextFrame());
            for (const double scale : {1.25, 1.5, 0.75, 1.0}) {
                view.services.theme.setUiScale(scale);
                QVERIFY(view.nextFrame());
                if (!view.warnings.isEmpty())
                    QFAIL(qPrintable(QStringLiteral("%1 at %2 %: %3")
                                         .arg(name)
                                         .arg(qRound(scale * 100))
                                         .arg(view.warnings.join(QLatin1Char('\n')))));
            }
        }
    }
};

QTEST_MAIN(DialogGalleryTest)
#include "tst_dialoggallery.moc"
