/*
 * Moves a single, lazily created tip between controls. The three-argument follow() decides whether
 * to show, move or hide it; the two-argument one reads the text from the control and keeps a
 * connection to its change signal, which feeds later texts back through the same path. Tip and
 * controls are held in QPointers, so one destroyed elsewhere reads as null and is not touched.
 */
#include "WholeTextTip.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QQuickItem>
#include <QUrl>
#include <QVariant>

namespace {

const QUrl kTipComponent(QStringLiteral("qrc:/qt/qml/Velmora/App/qml/controls/PlainToolTip.qml"));
const char kTipTextProperty[] = "wholeTextTip";

} // namespace

WholeTextTip::WholeTextTip(QObject *parent) : QObject(parent) {}

WholeTextTip::~WholeTextTip() = default;

QObject *WholeTextTip::madeTip()
{
    if (m_tip)
        return m_tip;
    QQmlEngine *engine = qmlEngine(this);
    if (!engine)
        return nullptr;
    QQmlComponent component(engine, kTipComponent);
    QObject *tip = component.create();
    if (!tip) {
        qWarning("WholeTextTip: %s", qPrintable(component.errorString()));
        return nullptr;
    }
    // Without this the QML engine's garbage collector could claim the tip; the parent set next
    // deletes it instead.
    QQmlEngine::setObjectOwnership(tip, QQmlEngine::CppOwnership);
    tip->setParent(this);
    tip->setObjectName(QStringLiteral("wholeTextTip"));
    tip->setProperty("delay", kDelayMs);
    m_tip = tip;
    emit tipChanged();
    return tip;
}

void WholeTextTip::follow(QQuickItem *control, bool shown, const QString &text)
{
    if (!control)
        return;
    if (!shown || text.isEmpty()) {
        // A control may report its hiding after another has taken the tip over, so its call must
        // not hide the other's text.
        if (m_tip && m_control == control)
            m_tip->setProperty("visible", false);
        return;
    }
    QObject *tip = madeTip();
    if (!tip)
        return;
    if (m_control != control) {
        // Another control's text: that one's tip goes first, and the rest
        // begins anew by this control.
        tip->setProperty("visible", false);
        tip->setProperty("parent", QVariant::fromValue(control));
        m_control = control;
    }
    tip->setProperty("text", text);
    tip->setProperty("visible", true);
}

void WholeTextTip::follow(QQuickItem *control, bool shown)
{
    if (!control)
        return;
    if (shown)
        watch(control);
    else if (m_watched == control)
        watch(nullptr);
    follow(control, shown, control->property(kTipTextProperty).toString());
}

void WholeTextTip::watch(QQuickItem *control)
{
    // A control already watched but without a connection goes on, so that connecting is tried
    // again.
    if (m_watched == control && (!control || m_watch))
        return;
    QObject::disconnect(m_watch);
    m_watch = {};
    m_watched = control;
    if (!control)
        return;
    const QMetaObject *type = control->metaObject();
    const int index = type->indexOfProperty(kTipTextProperty);
    if (index < 0)
        return;
    const QMetaMethod changed = type->property(index).notifySignal();
    const int slot = staticMetaObject.indexOfMethod("watchedTextChanged()");
    if (changed.isValid() && slot >= 0)
        m_watch = QObject::connect(control, changed, this, staticMetaObject.method(slot));
}

void WholeTextTip::watchedTextChanged()
{
    // An empty text hides the tip but keeps the watch, so a later non-empty one shows it again.
    if (QQuickItem *control = m_watched)
        follow(control, true, control->property(kTipTextProperty).toString());
}
