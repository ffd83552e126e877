#pragma once
// The rows that meta-object surface tests compare: one per property
// ("name type access notify", access r, rw or c for constant, notify "-"
// when none) and one per method of a kind ("returnType signature"), each
// from the class's own offset on, in declaration order.

#include <QMetaMethod>
#include <QMetaObject>
#include <QMetaProperty>
#include <QStringList>

inline QStringList propertyRows(const QMetaObject &meta)
{
    QStringList rows;
    for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i) {
        const QMetaProperty p = meta.property(i);
        const QString access = p.isConstant() ? QStringLiteral("c") : p.isWritable() ? QStringLiteral("rw") : QStringLiteral("r");
        rows.append(QStringLiteral("%1 %2 %3 %4")
                        .arg(QString::fromLatin1(p.name()), QString::fromLatin1(p.typeName()), access,
                             p.hasNotifySignal() ? QString::fromLatin1(p.notifySignal().name()) : QStringLiteral("-")));
    }
    return rows;
}

inline QStringList methodRows(const QMetaObject &meta, QMetaMethod::MethodType type)
{
    QStringList rows;
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
        const QMetaMethod m = meta.method(i);
        if (m.methodType() == type)
            rows.append(QString::fromLatin1(m.typeName()) + QLatin1Char(' ') + QString::fromLatin1(m.methodSignature()));
    }
    return rows;
}
