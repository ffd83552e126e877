// The project explorer pane offscreen with the real application controller
// and its tree model: taps, the row menu, the filter box and its expansion,
// the selection and expansion across a rebuild, context help and bound
// shortcuts.

#include "ViewProject.h"

#include "appcontroller/menus/ProjectTreeModel.h"

#include <QRawFont>
#include <QSignalSpy>

namespace {

#define VERIFY_NO_WARNINGS(fixture) QVERIFY2((fixture).warnings.isEmpty(), qPrintable((fixture).warnings.join(QLatin1Char('\n'))))

// The pane on a project of the menu test definition: Fuel (VE Table,
// "Limits & launch" (Rev limits, Launch control greyed)) and Spark (Spark
// launch).
class ExplorerView
{
public:
    bool open()
    {
        if (!openViewProject(fixture, QStringLiteral("menus-ecu.ini")))
            return false;
        pane = fixture.show("ProjectExplorerPane {}", QSize(320, 600));
        tree = QmlViewFixture::find<QQuickItem>(pane, QStringLiteral("projectExplorerTree"));
        return pane && tree && fixture.nextFrame();
    }

    // The shown row whose name is `name`, or null.
    QQuickItem *row(const QString &name) const
    {
        const auto *content = tree->property("contentItem").value<QQuickItem *>();
        for (QQuickItem *item : content->childItems()) {
            if (item->isVisible() && item->property("name").toString() == name)
                return item;
        }
        return nullptr;
    }

    QStringList shownNames() const
    {
        QList<QQuickItem *> rows;
        for (QQuickItem *item : tree->property("contentItem").value<QQuickItem *>()->childItems()) {
            if (item->isVisible() && item->property("name").isValid())
                rows << item;
        }
        std::sort(rows.begin(), rows.end(), [](QQuickItem *a, QQuickItem *b) { return a->y() < b->y(); });
        QStringList names;
        for (QQuickItem *item : rows)
            names << QString(item->property("depth").toInt() * 2, QLatin1Char(' ')) + item->property("name").toString();
        return names;
    }

    bool tap(const QString &name, Qt::MouseButton button = Qt::LeftButton)
    {
        QQuickItem *item = row(name);
        if (!item)
            return false;
        QTest::mouseClick(fixture.window.get(), button, {}, item->mapToScene(QPointF(60, item->height() / 2)).toPoint());
        return fixture.nextFrame();
    }

    bool isExpanded(int row) const
    {
        bool expanded = false;
        QMetaObject::invokeMethod(tree, "isExpanded", Q_RETURN_ARG(bool, expanded), Q_ARG(int, row));
        return expanded;
    }

    bool type(const QString &text)
    {
        auto *filter = QmlViewFixture::find<QQuickItem>(pane, QStringLiteral("explorerFilter"));
        filter->forceActiveFocus();
        for (const QChar c : text)
            QTest::keyClick(fixture.window.get(), c.toLatin1());
        return fixture.nextFrame();
    }

    bool erase(int count)
    {
        for (int i = 0; i < count; ++i)
            QTest::keyClick(fixture.window.get(), Qt::Key_Backspace);
        return fixture.nextFrame();
    }

    QString selectedKey() const { return pane->property("selectedKey").toString(); }
    AppController &app() { return fixture.services.app; }

    QmlViewFixture fixture;
    QQuickItem *pane = nullptr;
    QQuickItem *tree = nullptr;
};

QColor rowColour(QQuickItem *row)
{
    return row ? row->property("color").value<QColor>() : QColor();
}

} // namespace

class TestProjectExplorer : public QObject
{
    Q_OBJECT

private slots:
    void tapOpensAnEnabledEntryAndTogglesAMenu()
    {
        ExplorerView view;
        QVERIFY2(view.open(), qPrintable(view.fixture.warnings.join(QLatin1Char('\n'))));
        QCOMPARE(view.shownNames(), (QStringList{"Fuel", "Spark"}));

        // A menu row only toggles, with one tap each way.
        QVERIFY(view.tap(QStringLiteral("Fuel")));
        QVERIFY(view.isExpanded(0));
        QCOMPARE(view.shownNames(), (QStringList{"Fuel", "  VE Table", "  Limits & launch", "Spark"}));
        QCOMPARE(view.app().textViewKind(), QString());
        QVERIFY(view.tap(QStringLiteral("Limits & launch")));
        QVERIFY(view.tap(QStringLiteral("Fuel")));
        QVERIFY(!view.isExpanded(0));
        QVERIFY(view.tap(QStringLiteral("Fuel")));
        QVERIFY(view.isExpanded(0));

        // An entry opens its target and shows its help as plain text.
        QVERIFY(view.tap(QStringLiteral("Rev limits")));
        QCOMPARE(view.app().textViewKind(), QStringLiteral("dialog"));
        QCOMPARE(view.app().textViewParam().value(QStringLiteral("id")).toString(), QStringLiteral("limitsDialog"));
        QCOMPARE(view.selectedKey(), view.row(QStringLiteral("Rev limits"))->property("nodeKey").toString());
        QCOMPARE(rowColour(view.row(QStringLiteral("Rev limits"))), view.fixture.services.theme.surfaceBackground());
        auto *help = QmlViewFixture::find<QQuickItem>(view.pane, QStringLiteral("explorerContextHelp"));
        QVERIFY(help->isVisible());
        auto *helpText = QmlViewFixture::find(help, QStringLiteral("explorerHelpText"));
        QCOMPARE(helpText->property("text").toString(), QStringLiteral("Highest engine speed <b>before</b> the cut."));
        QCOMPARE(helpText->property("textFormat").toInt(), 0); // Text.PlainText

        // An entry without help hides the panel.
        QVERIFY(view.tap(QStringLiteral("VE Table")));
        QCOMPARE(view.app().textViewKind(), QStringLiteral("table"));
        QVERIFY(!help->isVisible());

        // A greyed entry is selected but does not open.
        QVERIFY(view.tap(QStringLiteral("Launch control")));
        QCOMPARE(view.selectedKey(), view.row(QStringLiteral("Launch control"))->property("nodeKey").toString());
        QCOMPARE(view.app().textViewKind(), QStringLiteral("table"));
        VERIFY_NO_WARNINGS(view.fixture);
    }

    void expansionAndSelectionSurviveARebuild()
    {
        ExplorerView view;
        QVERIFY2(view.open(), qPrintable(view.fixture.warnings.join(QLatin1Char('\n'))));
        QVERIFY(view.tap(QStringLiteral("Fuel")));
        QVERIFY(view.tap(QStringLiteral("VE Table")));
        const QString selected = view.selectedKey();
        QVERIFY(!selected.isEmpty());

        // What a tune edit does: the tree is built again and merged.
        view.app().projectTree()->rebuild();
        QVERIFY(view.fixture.nextFrame());
        QVERIFY(view.isExpanded(0));
        QCOMPARE(view.selectedKey(), selected);
        QCOMPARE(rowColour(view.row(QStringLiteral("VE Table"))), view.fixture.services.theme.surfaceBackground());
        QCOMPARE(rowColour(view.row(QStringLiteral("Spark"))), QColor(Qt::transparent));
        VERIFY_NO_WARNINGS(view.fixture);
    }

    void filterExpandsFromThreeCharacters()
    {
        ExplorerView view;
        QVERIFY2(view.open(), qPrintable(view.fixture.warnings.join(QLatin1Char('\n'))));
        QVERIFY(view.tap(QStringLiteral("Spark")));
        QVERIFY(view.tap(QStringLiteral("Spark launch")));
        const QStringList full{"Fuel", "Spark", "  Spark launch"};
        QCOMPARE(view.shownNames(), full);

        // One and two characters leave the tree as it is.
        QVERIFY(view.type(QStringLiteral("la")));
        QCOMPARE(view.app().projectTree()->filterText(), QStringLiteral("la"));
        QCOMPARE(view.shownNames(), full);

        // The third filters and opens every row.
        QVERIFY(view.type(QStringLiteral("u")));
        QCOMPARE(view.shownNames(),
                 (QStringList{"Fuel", "  Limits & launch", "    Launch control", "Spark", "  Spark launch"}));
        QCOMPARE(rowColour(view.row(QStringLiteral("Spark launch"))), view.fixture.services.theme.surfaceBackground());

        // Down to two characters: the three-character tree stays.
        QVERIFY(view.erase(1));
        QCOMPARE(view.shownNames(),
                 (QStringList{"Fuel", "  Limits & launch", "    Launch control", "Spark", "  Spark launch"}));

        // Cleared: the full tree; rows that stayed keep their expansion.
        QVERIFY(view.erase(2));
        QCOMPARE(view.app().projectTree()->filterText(), QString());
        QCOMPARE(view.shownNames(), (QStringList{"Fuel", "  VE Table", "  Limits & launch", "    Rev limits",
                                                 "    Launch control", "Spark", "  Spark launch"}));

        // A filter set elsewhere shows in the box.
        view.app().projectTree()->setFilterText(QStringLiteral("rev"));
        QCOMPARE(QmlViewFixture::find(view.pane, QStringLiteral("explorerFilter"))->property("text").toString(),
                 QStringLiteral("rev"));
        VERIFY_NO_WARNINGS(view.fixture);
    }

    void rowMenuBindsAShortcut()
    {
        ExplorerView view;
        QVERIFY2(view.open(), qPrintable(view.fixture.warnings.join(QLatin1Char('\n'))));
        QSignalSpy requests(view.pane, SIGNAL(shortcutRequested(QString, QString)));
        QObject *menu = QmlViewFixture::find(view.pane, QStringLiteral("explorerRowMenu"));
        QObject *item = QmlViewFixture::find(view.pane, QStringLiteral("explorerAddShortcut"));
        QVERIFY(menu && item);

        // Menu rows offer no menu.
        QVERIFY(view.tap(QStringLiteral("Fuel"), Qt::RightButton));
        QVERIFY(!menu->property("visible").toBool());

        // A greyed entry still offers it.
        QVERIFY(view.tap(QStringLiteral("Fuel")));
        QVERIFY(view.tap(QStringLiteral("Limits & launch")));
        QVERIFY(view.tap(QStringLiteral("Launch control"), Qt::RightButton));
        QTRY_VERIFY(menu->property("opened").toBool());
        QCOMPARE(menu->property("entryKey").toString(), QStringLiteral("nav:launchDialog"));
        QCOMPARE(item->property("text").toString(), QStringLiteral("Add shortcut…"));
        QCOMPARE(item->property("shortcutText").toString(), QString());
        QMetaObject::invokeMethod(item, "triggered");
        QCOMPARE(requests.count(), 1);
        QCOMPARE(requests.at(0), (QList<QVariant>{QStringLiteral("nav:launchDialog"), QStringLiteral("Launch control")}));
        menu->setProperty("visible", false);

        // A binding shows at the row's edge and in the row menu.
        QCOMPARE(view.app().setMenuShortcut(QStringLiteral("nav:launchDialog"), QStringLiteral("Ctrl+L")), QString());
        QVERIFY(view.fixture.nextFrame());
        QQuickItem *launch = view.row(QStringLiteral("Launch control"));
        QCOMPARE(QmlViewFixture::find(launch, QStringLiteral("explorerRowShortcut"))->property("text").toString(),
                 QStringLiteral("Ctrl+L"));
        QVERIFY(view.tap(QStringLiteral("Launch control"), Qt::RightButton));
        QTRY_VERIFY(menu->property("opened").toBool());
        QCOMPARE(item->property("text").toString(), QStringLiteral("Change shortcut…"));
        QCOMPARE(item->property("shortcutText").toString(), QStringLiteral("Ctrl+L"));
        VERIFY_NO_WARNINGS(view.fixture);
    }

    // Every symbol a row may show is drawn by the font the row's symbol is
    // set in (where only the common fonts are installed, a symbol outside
    // them draws as an empty box), in a colour of the theme; the tree's
    // rows of every kind show one.
    void everyRowSymbolHasAGlyph_data()
    {
        QTest::addColumn<QString>("kind");
        for (const char *kind : {"folder", "table", "curve", "dialog", "page", "bit", "scalar", "constant", "info"})
            QTest::newRow(kind) << QString::fromLatin1(kind);
    }
    void everyRowSymbolHasAGlyph()
    {
        QFETCH(QString, kind);
        ExplorerView view;
        QVERIFY2(view.open(), qPrintable(view.fixture.warnings.join(QLatin1Char('\n'))));
        QMetaObject::invokeMethod(view.tree, "expandRecursively");
        QVERIFY(view.fixture.nextFrame());
        // The font a row's symbol is drawn in.
        QQuickItem *veTable = view.row(QStringLiteral("VE Table"));
        QVERIFY(veTable);
        auto *symbol = QmlViewFixture::find<QQuickItem>(veTable, QStringLiteral("explorerRowSymbol"));
        QVERIFY(symbol);
        const QFont font = symbol->property("font").value<QFont>();
        const QRawFont raw = QRawFont::fromFont(font);
        QVERIFY(raw.isValid());

        QVariant shown;
        QVERIFY(QMetaObject::invokeMethod(view.pane, "symbolFor", Q_RETURN_ARG(QVariant, shown), Q_ARG(QVariant, kind)));
        const QString text = shown.toString();
        QVERIFY2(!text.isEmpty(), qPrintable(kind));
        for (const char32_t code : text.toUcs4())
            QVERIFY2(raw.supportsCharacter(code),
                     qPrintable(QStringLiteral("%1: U+%2 is not in %3").arg(kind).arg(quint32(code), 4, 16, QLatin1Char('0')).arg(raw.familyName())));

        // The rows of the kind the tree shows draw it, readable on the pane.
        for (QQuickItem *row : view.tree->property("contentItem").value<QQuickItem *>()->childItems()) {
            if (!row->isVisible() || row->property("iconName").toString() != kind)
                continue;
            auto *drawn = QmlViewFixture::find<QQuickItem>(row, QStringLiteral("explorerRowSymbol"));
            QVERIFY(drawn);
            QCOMPARE(drawn->property("text").toString(), text);
            QCOMPARE(drawn->property("color").value<QColor>(), view.fixture.services.theme.textSecondary());
        }
        VERIFY_NO_WARNINGS(view.fixture);
    }

    void longNamesKeepTheirMinimumWidth()
    {
        ExplorerView view;
        QVERIFY2(view.open(), qPrintable(view.fixture.warnings.join(QLatin1Char('\n'))));
        view.fixture.window->resize(60, 600);
        view.pane->setWidth(60);
        QVERIFY(view.fixture.nextFrame());
        auto *name = QmlViewFixture::find<QQuickItem>(view.row(QStringLiteral("Spark")), QStringLiteral("explorerRowName"));
        QCOMPARE(name->width(), 40.0);
        QCOMPARE(name->property("elide").toInt(), int(Qt::ElideRight));
        VERIFY_NO_WARNINGS(view.fixture);
    }
};

QTEST_MAIN(TestProjectExplorer)
#include "tst_projectexplorer.moc"
