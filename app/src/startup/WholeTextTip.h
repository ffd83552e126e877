#pragma once

// The tool tip that shows a control's whole text while the pointer rests on
// a control too narrow for it: one per engine, made the first time a control
// asks for it and moved to each control that asks after. A window holds
// hundreds of buttons, fields and drop-downs and shows one such tip at a
// time; a tip of their own would be a popup each, made with every view and
// taken apart again when the program ends. WholeTextTip (Velmora.App 1.0) is
// the views' singleton; the tip is the program's plain-text PlainToolTip.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqml.h>

class QQuickItem;

class WholeTextTip : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // The tip while it has been made, else null.
    Q_PROPERTY(QObject *tip READ tip NOTIFY tipChanged)

public:
    explicit WholeTextTip(QObject *parent = nullptr);
    ~WholeTextTip() override;

    // While `shown`, the tip says `text` by the control, after the pointer
    // has rested a moment; else the tip hides if it stands by that control.
    // An empty text shows nothing.
    Q_INVOKABLE void follow(QQuickItem *control, bool shown, const QString &text);
    // The same for a control whose `wholeTextTip` property holds the text
    // (empty while it shows whole): while `shown`, the tip follows a change
    // of that text by itself, so that the control needs no handler of its
    // own for it.
    Q_INVOKABLE void follow(QQuickItem *control, bool shown);

    QObject *tip() const { return m_tip; }

    // The pointer's rest before the tip shows, in milliseconds.
    static constexpr int kDelayMs = 500;

signals:
    void tipChanged();

private:
    QObject *madeTip();
    void watch(QQuickItem *control);
    Q_SLOT void watchedTextChanged();

    QPointer<QObject> m_tip;
    QPointer<QQuickItem> m_control;
    // The control shown whose tip text is followed, and the watch on it.
    QPointer<QQuickItem> m_watched;
    QMetaObject::Connection m_watch;
};
