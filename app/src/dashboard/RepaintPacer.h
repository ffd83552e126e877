#pragma once

// Repaints that many widgets ask for at one moment, spread over the frames
// that follow: the singleton RepaintPacer of Velmora.App 1.0. A live value
// that crosses a limit turns the face of every dial on its channel at once;
// on a full page that is hundreds of canvases, and painting them all before
// the next frame held the program's thread for a second or more, with no
// live value shown meanwhile. Here each canvas asks once, however often it
// asks before its turn, and a few of them paint each round, in the order
// they asked, so that the page goes on refreshing while they change; those
// that find nothing to paint in their turn do not hold up the others. Lives
// on the GUI thread.

#include <QMetaMethod>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QTimer>
#include <QVariant>
#include <QtQml/qqml.h>

#include <algorithm>
#include <deque>

class RepaintPacer : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(RepaintPacer)
    QML_SINGLETON

public:
    // Canvases told to paint each round, and the time between rounds: about
    // a frame's worth of painting, then a frame.
    static constexpr int kPerRound = 16;
    static constexpr int kRoundMs = 16;

    explicit RepaintPacer(QObject *parent = nullptr) : QObject(parent)
    {
        connect(&m_round, &QTimer::timeout, this, &RepaintPacer::releaseRound);
    }

    // The canvas (an item with a requestPaint() method) paints in a coming
    // round: the first round goes out once the program's thread is free
    // again, before the next frame.
    Q_INVOKABLE void request(QQuickItem *canvas)
    {
        // A canvas gone since it asked reads as null here, so one made since
        // at its address is not taken for it.
        if (!canvas || std::any_of(m_waiting.cbegin(), m_waiting.cend(),
                                   [canvas](const QPointer<QQuickItem> &waiting) { return waiting.data() == canvas; }))
            return;
        m_waiting.emplace_back(canvas);
        if (!m_round.isActive())
            m_round.start(0); // the first round once the asking is done
    }
    // Canvases not yet told.
    int waiting() const { return int(m_waiting.size()); }

private:
    void releaseRound()
    {
        int told = 0;
        while (told < kPerRound && !m_waiting.empty()) {
            const QPointer<QQuickItem> canvas = m_waiting.front();
            m_waiting.pop_front();
            if (!canvas)
                continue; // gone before its turn
            // A canvas whose requestPaint() says it had nothing to paint
            // (false: a picture already painted for another) takes nothing
            // of the round.
            const QMetaObject *meta = canvas->metaObject();
            const QMetaMethod method = meta->method(meta->indexOfMethod("requestPaint()"));
            QVariant painted;
            if (method.returnMetaType() == QMetaType::fromType<QVariant>())
                method.invoke(canvas.data(), Qt::DirectConnection, Q_RETURN_ARG(QVariant, painted));
            else
                method.invoke(canvas.data(), Qt::DirectConnection);
            if (!painted.isValid() || painted.toBool())
                ++told;
        }
        if (m_waiting.empty())
            m_round.stop();
        else
            m_round.start(kRoundMs);
    }

    std::deque<QPointer<QQuickItem>> m_waiting;
    QTimer m_round;
};
