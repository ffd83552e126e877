// The program's file dialogs open offscreen, where Qt has no native dialog
// and builds its own from QML modules: the new-project folder and
// definition Browse buttons, Open log, Import Tune and the dashboard
// import's Browse. A module that implementation needs and the machine lacks
// (the folder-list model, above all) fails the test with the module's
// message instead of crashing the program at the first Browse.
//
// VL_QML_IMPORT_PATH, when set, replaces the system's QML import path, so
// that a run can be pointed at a copy of the Qt QML folder with a module
// taken out.

#include "QmlViewFixture.h"
#include "ViewActions.h"

#include <QRegularExpression>

#include <cstdio>
#include <cstdlib>

namespace {

QtMessageHandler standardHandler = nullptr;

// Qt prints this and then dereferences the dialog it could not build; the
// test ends here, with the reason, before that happens.
void stopAtAMissingImplementation(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    static const QRegularExpression failedLoad(QStringLiteral("Failed to load non-native \\w+ implementation"));
    if (failedLoad.match(message).hasMatch()) {
        std::fprintf(stderr, "FAIL! the file dialog cannot be built on this machine: %s\n", qPrintable(message));
        std::fflush(stderr);
        std::_Exit(1);
    }
    if (standardHandler)
        standardHandler(type, context, message);
}

struct DialogHost {
    DialogHost()
    {
        const QString only = qEnvironmentVariable("VL_QML_IMPORT_PATH");
        if (!only.isEmpty())
            fixture.engine.setImportPathList({only, QStringLiteral("qrc:/qt/qml")});
    }

    // The view fills a window it is created in, as in the program: a
    // dialog finds its window when it is made.
    bool show(const QByteArray &qml)
    {
        window = qobject_cast<QQuickWindow *>(
            fixture.create("Window { width: 1280; height: 800; visible: true\n" + qml + "\n}"));
        return window && QTest::qWaitForWindowExposed(window);
    }

    QObject *find(const QString &name) const
    {
        if (QObject *found = QmlViewFixture::find(window, name))
            return found;
        return QmlViewFixture::findItem(window->contentItem(), name);
    }

    QmlViewFixture fixture;
    QQuickWindow *window = nullptr;
};

} // namespace

class TestBrowseDialogs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { standardHandler = qInstallMessageHandler(stopAtAMissingImplementation); }

    void eachBrowseOpensItsDialog_data()
    {
        QTest::addColumn<QByteArray>("qml");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("dialog");
        QTest::newRow("new project folder")
            << QByteArray("NewProjectView { anchors.fill: parent }") << "" << "projectDirectoryBrowse" << "projectFolderDialog";
        QTest::newRow("new project definition")
            << QByteArray("NewProjectView { anchors.fill: parent; step: 2 }") << "" << "projectDefinitionBrowse" << "projectDefinitionDialog";
        QTest::newRow("open log") << QByteArray("DatalogView { anchors.fill: parent }") << "" << "openDatalog" << "datalogOpenDialog";
        QTest::newRow("import tune") << QByteArray("MainView { anchors.fill: parent }") << "import-msq" << "" << "importMsqDialog";
        QTest::newRow("import dashboard")
            << QByteArray("DashboardTransferDialog { Component.onCompleted: openForImport(true) }")
            << "" << "dashboardTransferBrowse" << "dashboardTransferPicker";
    }

    void eachBrowseOpensItsDialog()
    {
        QFETCH(QByteArray, qml);
        QFETCH(QString, command);
        QFETCH(QString, button);
        QFETCH(QString, dialog);
        DialogHost host;
        QVERIFY2(host.show(qml), qPrintable(failures(host.fixture)));
        if (!command.isEmpty())
            emit host.fixture.services.app.uiCommandRequested(command);
        if (!button.isEmpty()) {
            auto *opener = qobject_cast<QQuickItem *>(host.find(button));
            QVERIFY2(opener, qPrintable(button));
            QTRY_VERIFY2(opener->isVisible() && opener->width() > 0, qPrintable(button));
            click(host.window, opener);
        }
        QObject *picker = host.find(dialog);
        QVERIFY2(picker, qPrintable(dialog));
        QTRY_VERIFY2(picker->property("visible").toBool(), qPrintable(dialog + QStringLiteral(" did not open")));
        QTest::qWait(50);
        QMetaObject::invokeMethod(picker, "reject");
        QTRY_VERIFY(!picker->property("visible").toBool());
        QVERIFY2(host.fixture.warnings.isEmpty(), qPrintable(failures(host.fixture)));
    }
};

QTEST_MAIN(TestBrowseDialogs)
#include "tst_browsedialogs.moc"
