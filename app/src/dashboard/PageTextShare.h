#pragma once

// The passes of a page's shared text sizes (PageTextSizes, whose rules the
// passes follow) over the page's widgets, each in one C++ pass: the page
// handed to its widgets, what their texts take at their own sizes, the size
// each kind reads at given to them, and a kind made smaller where a text
// whole at its own size is elided at it. The widgets of a page of a
// thousand readouts are never handed to the script engine, which would
// then keep a wrapper of each and walk it at every collection.

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QtQml/qqml.h>

#include <vector>

class PageTextShare : public QObject
{
    Q_OBJECT
    QML_ELEMENT

public:
    using QObject::QObject;

    // Every widget of the repeater that has a page text is handed the page
    // (`pageTextSizes`), and its text takes its own size again (`pageTextPx`
    // 0). A text worked out from its width is watched besides: a change of
    // its text, its width or its size at 100 % calls the page's schedule()
    // (any other text tells its widget's lookAtPageText() itself). The
    // number of texts that take part (shown, with a text).
    Q_INVOKABLE int release(QQuickItem *repeater, QQuickItem *sizes);
    // The texts that take part read at their own sizes (TextOwnSize), and
    // each given the least size its kind took, no larger than a kind of its
    // role of a larger size reads. The number of texts that took part.
    Q_INVOKABLE int share(QQuickItem *repeater);
    // Each kind a text of which read whole at its own size and is elided
    // at the size given is made a pixel smaller, down to its least size, and
    // the sizes given again. Whether a kind was made smaller.
    Q_INVOKABLE bool settle();

private:
    void apply();

    struct Taking {
        QPointer<QQuickItem> widget;
        QString key;
        bool wholeAtOwn = false;
    };
    std::vector<Taking> m_taking;
    QMap<QString, int> m_shared;
    QMap<QString, int> m_floors;
};
