#pragma once

// A project for the data-service tests on one of the fixture definitions,
// optionally with further definition text appended, working offline
// unless a live session is asked for.

#include "AppFixture.h"

#include <QFile>

inline bool createFixtureProject(AppFixture &fixture, const QString &definition, const QByteArray &appended = {},
                                 bool online = false)
{
    QString path = fixturePath(definition);
    if (!appended.isEmpty()) {
        path = fixture.projects.filePath(QStringLiteral("extended-") + definition);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        file.write(readFixture(definition) + '\n' + appended);
    }
    QVariantMap connection{{QStringLiteral("protocol"), QStringLiteral("Mock")}};
    if (!online)
        connection.insert(QStringLiteral("workOffline"), true);
    return fixture.app->createProject(QStringLiteral("Data"), fixture.projects.path(), QString(), path, connection);
}

// The first node of a dialog tree whose key holds the value.
inline QVariantMap findNode(const QVariant &tree, const QString &key, const QString &value)
{
    if (tree.typeId() == QMetaType::QVariantMap) {
        const QVariantMap map = tree.toMap();
        if (map.value(key).toString() == value)
            return map;
        for (const QVariant &child : map)
            if (const QVariantMap found = findNode(child, key, value); !found.isEmpty())
                return found;
    } else if (tree.typeId() == QMetaType::QVariantList) {
        for (const QVariant &child : tree.toList())
            if (const QVariantMap found = findNode(child, key, value); !found.isEmpty())
                return found;
    }
    return {};
}
