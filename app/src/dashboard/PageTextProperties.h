#pragma once

// What a pass over a page's widgets reads of them and of their texts (see
// PageTextSizes): a named property, looked up once for each type in a row
// of objects of the same type (a page's widgets share theirs), a dynamic
// property where the type has none of the name; a widget's page text, and
// whether it takes part.

#include <QMetaMethod>
#include <QMetaObject>
#include <QMetaProperty>
#include <QObject>
#include <QQuickItem>
#include <QVariant>

class NamedProperty
{
public:
    explicit NamedProperty(const char *name) : m_name(name) {}

    QMetaProperty of(const QObject &object)
    {
        if (object.metaObject() != m_type) {
            m_type = object.metaObject();
            m_property = m_type->property(m_type->indexOfProperty(m_name));
        }
        return m_property;
    }
    QVariant read(const QObject &object)
    {
        const QMetaProperty property = of(object);
        return property.isValid() ? property.read(&object) : object.property(m_name);
    }
    void write(QObject &object, const QVariant &value)
    {
        const QMetaProperty property = of(object);
        if (property.isValid())
            property.write(&object, value);
    }
    // The property's change signal on the object; invalid where it has none.
    QMetaMethod notifier(const QObject &object) { return of(object).notifySignal(); }

private:
    const char *m_name;
    const QMetaObject *m_type = nullptr;
    QMetaProperty m_property;
};

// The properties a pass reads of every widget and its page text.
struct PageTextProperties {
    NamedProperty pageText{"pageText"};
    NamedProperty visible{"visible"};
    NamedProperty text{"text"};

    // The widget's page text, where it has one.
    QQuickItem *pageTextOf(const QObject &widget)
    {
        return qobject_cast<QQuickItem *>(pageText.read(widget).value<QObject *>());
    }
    // The page text takes part: shown, with a text.
    bool takesPart(const QQuickItem &shown) { return visible.read(shown).toBool() && !text.read(shown).toString().isEmpty(); }
};
