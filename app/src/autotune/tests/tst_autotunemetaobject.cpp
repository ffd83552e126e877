// The property, signal and method surface of AutoTuneController that the
// AutoTune view is written against.

#include "autotune/AutoTuneController.h"

#include <QMetaMethod>
#include <QMetaProperty>
#include <QTest>

namespace {

// "name type access notify", access r, rw or c (constant).
QStringList propertyRows(const QMetaObject &meta)
{
    QStringList rows;
    // Starting at the offset leaves out what QObject itself declares, such as objectName. The rows
    // come in declaration order, which the test relies on.
    for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i) {
        const QMetaProperty p = meta.property(i);
        // Constant is asked first, so editor gives "c". A property without a WRITE accessor gives
        // "r" even when a setter method exists, as with mode and setMode(int).
        const QString access = p.isConstant() ? QStringLiteral("c") : p.isWritable() ? QStringLiteral("rw") : QStringLiteral("r");
        rows.append(QStringLiteral("%1 %2 %3 %4")
                        .arg(QString::fromLatin1(p.name()), QString::fromLatin1(p.typeName()), access,
                             p.hasNotifySignal() ? QString::fromLatin1(p.notifySignal().name()) : QStringLiteral("-")));
    }
    return rows;
}

// Lists the class's own methods of one type as return type and normalised signature: a const
// QString & parameter reads QString, and parameter names are gone. Asked for Method it finds the
// invokables; public slots have a type of their own and would not be listed. A default argument
// would add a second, shorter signature, since moc lists such a method once for each way to call
// it.
QStringList methodSignatures(const QMetaObject &meta, QMetaMethod::MethodType type)
{
    QStringList rows;
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
        const QMetaMethod m = meta.method(i);
        if (m.methodType() == type)
            rows.append(QString::fromLatin1(m.typeName()) + QLatin1Char(' ') + QString::fromLatin1(m.methodSignature()));
    }
    return rows;
}

} // namespace

// Reads the static meta-object only. No controller is created, so a guiless application is enough.
class AutoTuneMetaObjectTest : public QObject
{
    Q_OBJECT

private slots:
    void properties_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("row");
        // In the order of declaration in the class: moving a property there fails the rows it
        // shifts, even if its name and type stay the same.
        const QStringList rows{"config QVariantMap r configChanged",
                               "tables QStringList r configChanged",
                               "channels QStringList r configChanged",
                               "filters QVariantList r configChanged",
                               "state QVariantMap r changed",
                               "grid QVariantMap r gridChanged",
                               "status QString r changed",
                               "active bool r changed",
                               "paused bool r changed",
                               "replaying bool r changed",
                               "canUndo bool r changed",
                               "editor TableEditorController* c -",
                               "mode int r changed",
                               "resistancePresets QStringList r configChanged"};
        // Each row is named by its first word, so a failure reads properties(config) instead of an
        // index.
        for (int i = 0; i < rows.size(); ++i)
            QTest::newRow(qPrintable(rows[i].section(' ', 0, 0))) << i << rows[i];
    }
    void properties()
    {
        QFETCH(int, index);
        QFETCH(QString, row);
        const QStringList rows = propertyRows(AutoTuneController::staticMetaObject);
        // Comes before the lookup: it keeps rows[index] in range, and it catches a property added
        // at the end, which no data row would reach.
        QCOMPARE(rows.size(), 14);
        QCOMPARE(rows[index], row);
    }

    void signalsAndMethods()
    {
        const QMetaObject &meta = AutoTuneController::staticMetaObject;
        QCOMPARE(methodSignatures(meta, QMetaMethod::Signal),
                 (QStringList{"void changed()", "void gridChanged()", "void configChanged()"}));
        // Compared as a whole list, so an added, removed, reordered or retyped invokable fails it.
        QCOMPARE(methodSignatures(meta, QMetaMethod::Method),
                 (QStringList{"bool setConfig(QString,QVariant)", "void setFilters(QVariantList)", "void resetFilters()",
                              "void applyResistancePreset(int)", "void start()", "void stop()", "void togglePause()",
                              "void reset()", "void resetDelay()", "void undo()", "void setMode(int)",
                              "bool editCell(int,int,double)", "bool editRegion(int,int,int,int,double,QString)",
                              "void copyRegion(int,int,int,int)", "bool pasteRegion(int,int)",
                              "bool replayLog(QString)", "void save()"}));
    }
};

QTEST_GUILESS_MAIN(AutoTuneMetaObjectTest)
#include "tst_autotunemetaobject.moc"
