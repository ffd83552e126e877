// The grid model's roles and the table editor before a table is loaded.

#include "editors/CurveEditorController.h"
#include "editors/TableEditorController.h"
#include "editors/TableGridModel.h"

#include <QTest>

class EditorInterfaceTest : public QObject
{
    Q_OBJECT

private slots:
    void gridModelRoles()
    {
        // With null for all three collaborators, the editor must still be constructible and answer
        // as an empty one.
        TableEditorController editor(nullptr, nullptr, nullptr);
        TableGridModel *model = editor.model();
        const QHash<int, QByteArray> roles = model->roleNames();
        // The numbers run on from Qt::UserRole + 1, which is 257. Equal sizes plus a match for
        // each pair leave no room for an extra or renamed role.
        const QList<QPair<int, QByteArray>> expected{{257, "display"},   {258, "background"},   {259, "selected"},
                                                     {260, "isHeader"},  {261, "isTrace"},      {262, "editable"},
                                                     {263, "edited"},    {264, "editDirection"}, {265, "traceWeight"},
                                                     {266, "trail"}};
        QCOMPARE(roles.size(), expected.size());
        for (const auto &[role, name] : expected)
            QCOMPARE(roles.value(role), name);
        // The roles named isTrace, traceWeight and trail.
        QCOMPARE(model->property("traceRoles").value<QList<int>>(), (QList<int>{261, 265, 266}));
        QVERIFY(!editor.hasTable());
        QCOMPARE(model->rowCount(), 0);
        QCOMPARE(model->columnCount(), 0);
        // Without a project, load has to refuse any name by returning false.
        QVERIFY(!editor.load(QStringLiteral("anything")));
    }
};

QTEST_MAIN(EditorInterfaceTest)
#include "tst_editorinterface.moc"
