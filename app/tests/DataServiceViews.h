#pragma once

// Helpers of the dialog selector and port editor view tests: a project on a
// fixture definition, the item a real dialog builds, typing into a field.

#include "QmlViewFixture.h"

#include "dialogs/DialogController.h"

#include "TestSupport.h"

inline bool openOfflineProject(QmlViewFixture &fixture, const QString &definition)
{
    const QString folder = QDir(fixture.home.path()).filePath(QStringLiteral("projects"));
    QDir().mkpath(folder);
    return fixture.services.app.createProject(QStringLiteral("Views"), folder, QString(), fixturePath(definition),
                                              {{QStringLiteral("protocol"), QStringLiteral("Mock")},
                                               {QStringLiteral("workOffline"), true}});
}

// The first node of the dialog's tree whose key holds the value.
inline QVariantMap dialogNode(const QVariant &tree, const QString &key, const QString &value)
{
    if (tree.typeId() == QMetaType::QVariantMap) {
        const QVariantMap map = tree.toMap();
        if (map.value(key).toString() == value)
            return map;
        for (const QVariant &child : map)
            if (const QVariantMap found = dialogNode(child, key, value); !found.isEmpty())
                return found;
    } else if (tree.typeId() == QMetaType::QVariantList) {
        for (const QVariant &child : tree.toList())
            if (const QVariantMap found = dialogNode(child, key, value); !found.isEmpty())
                return found;
    }
    return {};
}

// Replaces the field's text as a user would and finishes with Enter.
inline void typeInto(QmlViewFixture &fixture, QQuickItem *field, const QString &text)
{
    field->forceActiveFocus();
    QTest::keyClick(fixture.window.get(), Qt::Key_A, Qt::ControlModifier);
    for (const QChar c : text)
        QTest::keyClick(fixture.window.get(), c.toLatin1());
    QTest::keyClick(fixture.window.get(), Qt::Key_Return);
}
