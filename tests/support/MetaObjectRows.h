#pragma once
// The rows that meta-object surface tests compare: one per property
// ("name type access notify", access r or rw, notify "-" when none) and one
// per method signature of a kind, each from the class's own offset on.

#include <QMetaMethod>
#include <QMetaObject>
#include <QMetaProperty>
#include <QStringList>

inline QStringList propertyRows(const QMetaObject &meta)
{
    QStringList rows;
    for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i) {
        const QMetaProperty p = meta.property(i);
        rows.append(QStringLiteral("%1 %2 %3 %4")
                        .arg(QString::fromLatin1(p.name()), QString::fromLatin1(p.typeName()),
                             p.isWritable() ? QStringLiteral("rw") : QStringLiteral("r"),
                             p.hasNotifySignal() ? QString::fromLatin1(p.notifySignal().name()) : QStringLiteral("-")));
    }
    return rows;
}

inline QStringList methodSignatures(const QMetaObject &meta, QMetaMethod::MethodType type)
{
    QStringList rows;
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
        const QMetaMethod m = meta.method(i);
        if (m.methodType() == type)
            rows.append(QString::fromLatin1(m.methodSignature()));
    }
    return rows;
}
