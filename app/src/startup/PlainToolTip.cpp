#include "startup/PlainToolTip.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QVariant>

namespace {

// Where Qt Quick Controls keep the shared instance of an engine; the
// attached tool tip creates a default one only while this is unset.
constexpr char kSharedToolTip[] = "_q_QQuickToolTip";

} // namespace

void installPlainToolTip(QQmlEngine &engine)
{
    if (engine.property(kSharedToolTip).isValid())
        return;
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Velmora/App/qml/controls/PlainToolTip.qml")));
    QObject *tip = component.create();
    if (!tip) {
        qWarning("PlainToolTip: %s", qPrintable(component.errorString()));
        return;
    }
    tip->setParent(&engine);
    engine.setProperty(kSharedToolTip, QVariant::fromValue(tip));
}
