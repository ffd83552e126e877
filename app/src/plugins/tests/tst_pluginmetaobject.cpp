// The property and method surface of the tune service that the plug-in
// views are written against.

#include "plugins/PluginTuneAdapter.h"

#include "MetaObjectRows.h"

#include <QMetaMethod>
#include <QTest>

// Pins the meta-object of the tune service, so that a renamed, added or retyped property, signal
// or invokable makes a test fail. One test compares the properties, signals and slots as whole
// lists and the invokables by their count. The other looks up each invokable by signature and
// checks its kind and return type. Both read the static meta-object, so no adapter is built.
class PluginMetaObjectTest : public QObject
{
    Q_OBJECT

private slots:
    void tuneAdapterSurface()
    {
        const QMetaObject &meta = PluginTuneAdapter::staticMetaObject;
        QCOMPARE(propertyRows(meta), (QStringList{"editable bool r changed", "burnRequested bool r changed"}));
        QCOMPARE(methodSignatures(meta, QMetaMethod::Signal), QStringList{"changed()"});
        QCOMPARE(methodSignatures(meta, QMetaMethod::Slot), QStringList());
        // The nine rows of tuneAdapterMethods_data match this count. A new invokable needs a row
        // there as well as a higher number here, since the count alone does not name it.
        QCOMPARE(methodSignatures(meta, QMetaMethod::Method).size(), 9);
    }

    void tuneAdapterMethods_data()
    {
        QTest::addColumn<QString>("signature");
        QTest::addColumn<QString>("returnType");
        QTest::newRow("copyText") << "copyText(QString)" << "void";
        QTest::newRow("pasteText") << "pasteText()" << "QString";
        QTest::newRow("sample") << "sample(QObject*,QString)" << "QVariantMap";
        QTest::newRow("allowed") << "allowed(QObject*,int)" << "bool";
        QTest::newRow("releaseEditor") << "releaseEditor(QObject*)" << "void";
        QTest::newRow("editor") << "editor(QObject*,QString,bool)" << "QObject*";
        QTest::newRow("field") << "field(QObject*,QString)" << "QVariantMap";
        QTest::newRow("setField") << "setField(QObject*,QString,double,double)" << "QString";
        QTest::newRow("confirmBurn") << "confirmBurn(bool)" << "void";
    }

    void tuneAdapterMethods()
    {
        QFETCH(QString, signature);
        QFETCH(QString, returnType);
        const QMetaObject &meta = PluginTuneAdapter::staticMetaObject;
        const int index = meta.indexOfMethod(QMetaObject::normalizedSignature(signature.toLatin1().constData()));
        // indexOfMethod also searches the base classes and gives -1 when nothing matches.
        // Comparing with methodOffset() rejects both a missing method and one inherited from
        // QObject.
        QVERIFY2(index >= meta.methodOffset(), qPrintable(signature));
        const QMetaMethod method = meta.method(index);
        QCOMPARE(method.methodType(), QMetaMethod::Method);
        QCOMPARE(QString::fromLatin1(method.typeName()), returnType);
    }
};

QTEST_MAIN(PluginMetaObjectTest)
#include "tst_pluginmetaobject.moc"
