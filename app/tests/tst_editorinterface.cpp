// The view-facing surface of the editors: properties in declaration order
// with their types, access and change signals, and the grid model's roles.

#include "editors/CurveEditorController.h"
#include "editors/TableEditorController.h"
#include "editors/TableGridModel.h"

#include <QMetaProperty>
#include <QtTest>

namespace {

struct PropertyRow {
    const char *name;
    const char *type;
    const char *access; // "read", "read/write" or "constant"
    const char *signal; // empty for a constant
};

QString accessOf(const QMetaProperty &property)
{
    if (property.isConstant())
        return QStringLiteral("constant");
    return property.isWritable() ? QStringLiteral("read/write") : QStringLiteral("read");
}

void compareProperties(const QMetaObject &meta, const QList<PropertyRow> &rows)
{
    const int first = meta.propertyOffset();
    QCOMPARE(meta.propertyCount() - first, rows.size());
    for (int i = 0; i < rows.size(); ++i) {
        const QMetaProperty property = meta.property(first + i);
        const PropertyRow &row = rows[i];
        QCOMPARE(QByteArray(property.name()), QByteArray(row.name));
        QCOMPARE(QByteArray(property.typeName()), QByteArray(row.type));
        QCOMPARE(accessOf(property), QString::fromLatin1(row.access));
        QCOMPARE(property.hasNotifySignal() ? QByteArray(property.notifySignal().name()) : QByteArray(),
                 QByteArray(row.signal));
    }
}

QByteArrayList signalNames(const QMetaObject &meta)
{
    QByteArrayList names;
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i)
        if (meta.method(i).methodType() == QMetaMethod::Signal)
            names << meta.method(i).name();
    return names;
}

} // namespace

class EditorInterfaceTest : public QObject
{
    Q_OBJECT

private slots:
    void curveEditorProperties()
    {
        compareProperties(CurveEditorController::staticMetaObject,
                          {{"curveId", "QString", "read", "curveChanged"},
                           {"title", "QString", "read", "curveChanged"},
                           {"xLabel", "QString", "read", "curveChanged"},
                           {"yLabel", "QString", "read", "curveChanged"},
                           {"hasCurve", "bool", "read", "curveChanged"},
                           {"xValues", "QVariantList", "read", "valuesChanged"},
                           {"yValues", "QVariantList", "read", "valuesChanged"},
                           {"pointCount", "int", "read", "valuesChanged"},
                           {"xDigits", "int", "read", "curveChanged"},
                           {"yDigits", "int", "read", "curveChanged"},
                           {"xReadOnly", "bool", "read", "curveChanged"},
                           {"yMin", "double", "read", "curveChanged"},
                           {"yMax", "double", "read", "curveChanged"},
                           {"graphYMin", "double", "read", "curveChanged"},
                           {"graphYMax", "double", "read", "curveChanged"},
                           {"graphYDivisions", "int", "read", "curveChanged"},
                           {"canUndo", "bool", "read", "undoChanged"},
                           {"canRedo", "bool", "read", "undoChanged"},
                           {"xChannel", "QString", "read", "curveChanged"},
                           {"gauge", "QString", "read", "curveChanged"},
                           {"lineCount", "int", "read", "curveChanged"},
                           {"lineLabels", "QStringList", "read", "curveChanged"},
                           {"lineValues", "QVariantList", "read", "valuesChanged"},
                           {"activeLine", "int", "read/write", "activeLineChanged"}});
        QCOMPARE(signalNames(CurveEditorController::staticMetaObject),
                 (QByteArrayList{"curveChanged", "valuesChanged", "undoChanged", "activeLineChanged"}));
    }

    void tableEditorProperties()
    {
        compareProperties(TableEditorController::staticMetaObject,
                          {{"tableId", "QString", "read", "tableChanged"},
                           {"title", "QString", "read", "tableChanged"},
                           {"xLabel", "QString", "read", "tableChanged"},
                           {"yLabel", "QString", "read", "tableChanged"},
                           {"zUnits", "QString", "read", "tableChanged"},
                           {"xUnits", "QString", "read", "tableChanged"},
                           {"yUnits", "QString", "read", "tableChanged"},
                           {"model", "TableGridModel*", "constant", ""},
                           {"hasTable", "bool", "read", "tableChanged"},
                           {"cursorRow", "int", "read", "selectionChanged"},
                           {"cursorCol", "int", "read", "selectionChanged"},
                           {"traceRow", "int", "read", "traceChanged"},
                           {"traceCol", "int", "read", "traceChanged"},
                           {"traceRowPosition", "double", "read", "traceChanged"},
                           {"traceColPosition", "double", "read", "traceChanged"},
                           {"canUndo", "bool", "read", "undoChanged"},
                           {"canRedo", "bool", "read", "undoChanged"},
                           {"colormapNames", "QStringList", "read", "colormapChanged"},
                           {"colormapName", "QString", "read/write", "colormapChanged"},
                           {"fontColor", "QString", "read", "colormapChanged"},
                           {"selectionSummary", "QString", "read", "selectionChanged"},
                           {"colorByValue", "bool", "read/write", "colormapChanged"},
                           {"defaultIncrement", "double", "read", "tableChanged"},
                           {"digitCount", "int", "read", "tableChanged"},
                           {"smartTune", "bool", "read/write", "smartTuneChanged"},
                           {"trailSeconds", "double", "read/write", "trailSecondsChanged"}});
        QCOMPARE(signalNames(TableEditorController::staticMetaObject),
                 (QByteArrayList{"tableChanged", "selectionChanged", "traceChanged", "trailChanged",
                                 "smartTuneChanged", "trailSecondsChanged", "undoChanged", "colormapChanged"}));
    }

    // The invokable methods the views call, with their argument types and
    // results, in declaration order.
    void tableEditorMethods()
    {
        const QMetaObject &meta = TableEditorController::staticMetaObject;
        QByteArrayList methods;
        for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
            const QMetaMethod method = meta.method(i);
            if (method.methodType() == QMetaMethod::Method)
                methods << QByteArray(method.typeName()) + ' ' + method.methodSignature();
        }
        const QByteArrayList expected{"QVariantList traceTrail()",
                                      "bool load(QString)",
                                      "void unload()",
                                      "void selectCell(int,int,bool)",
                                      "void toggleCell(int,int)",
                                      "void selectCells(QVariantList,int)",
                                      "void selectAll()",
                                      "void moveCursor(int,int,bool)",
                                      "bool isSelected(int,int)",
                                      "bool commitCellText(int,int,QString)",
                                      "QString cellEditText(int,int)",
                                      "void setSelectedValue(double)",
                                      "void addToSelected(double)",
                                      "void beginDragAdjust()",
                                      "void dragAdjust(double)",
                                      "void scaleSelected(double)",
                                      "void interpolateSelected()",
                                      "void interpolateHorizontal()",
                                      "void interpolateVertical()",
                                      "void smoothSelected()",
                                      "void scaleAllZ(double)",
                                      "void revertSelected()",
                                      "void fillUpAndRight()",
                                      "void copySelection()",
                                      "void pasteAtCursor()",
                                      "void pasteSpecial(QString)",
                                      "bool exportTable(QString)",
                                      "bool importTable(QString)",
                                      "void undo()",
                                      "void redo()",
                                      "void setTraceValues(double,double)",
                                      "QString xChannel()",
                                      "QString yChannel()",
                                      "QVariantMap surfaceData()",
                                      "QVariantMap rebinData()",
                                      "QVariantMap rebinPreview(QVariantList,QVariantList,bool)",
                                      "QString rebin(QVariantList,QVariantList,bool)",
                                      "QVariantMap generatePreview(QString,QVariantMap)",
                                      "bool applyGeneratedTable(QVariantMap)",
                                      "QColor heatColor(double,double,double)",
                                      "QString displayText(int,int)",
                                      "QColor cellColor(int,int)",
                                      "bool isEditable(int,int)",
                                      "bool isEdited(int,int)",
                                      "int editDirection(int,int)"};
        QCOMPARE(methods, expected);
    }

    void gridModelRoles()
    {
        TableEditorController editor(nullptr, nullptr, nullptr);
        TableGridModel *model = editor.model();
        const QHash<int, QByteArray> roles = model->roleNames();
        const QList<QPair<int, QByteArray>> expected{{257, "display"},   {258, "background"},   {259, "selected"},
                                                     {260, "isHeader"},  {261, "isTrace"},      {262, "editable"},
                                                     {263, "edited"},    {264, "editDirection"}, {265, "traceWeight"},
                                                     {266, "trail"}};
        QCOMPARE(roles.size(), expected.size());
        for (const auto &[role, name] : expected)
            QCOMPARE(roles.value(role), name);
        QCOMPARE(model->property("traceRoles").value<QList<int>>(), (QList<int>{261, 265, 266}));
        QVERIFY(!editor.hasTable());
        QCOMPARE(model->rowCount(), 0);
        QCOMPARE(model->columnCount(), 0);
        QVERIFY(!editor.load(QStringLiteral("anything")));
    }
};

QTEST_MAIN(EditorInterfaceTest)
#include "tst_editorinterface.moc"
