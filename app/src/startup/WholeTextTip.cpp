#include "WholeTextTip.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QUrl>
#include <QVariant>

namespace {

const QUrl kTipComponent(QStringLiteral("qrc:/qt/qml/Velmora/App/qml/controls/PlainToolTip.qml"));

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
