// Single elements of array constants for the dialog rows, and expressions
// evaluated with values the caller supplies.

#include "appcontroller/AppController.h"

#include "viewdata/CheckedFieldEdits.h"
#include "expr/ExpressionEvaluator.h"

#include <exception>
#include <limits>

QVariantMap AppController::arrayElementInfo(const QString &field, int index)
{
    // A field without a count gives an empty map, as does an index outside 0 to count - 1: with 8
    // elements, 7 is the last one accepted.
    const std::optional<qint32> count = vl::viewdata::fieldElementCount(m_project, field);
    if (!count || index < 0 || index >= *count)
        return {};
    QVariantMap info = tuneFieldInfo(field, false);
    // insert() replaces a value already under this key, so the map carries the one element asked
    // for.
    info.insert(QStringLiteral("value"), m_project.value(field, index));
    info.insert(QStringLiteral("count"), *count);
    return info;
}

bool AppController::setArrayElement(const QString &field, int index, double value)
{
    try {
        // Validation comes before the write, so a refused value leaves the tune as it was and its
        // reason goes to the status line.
        vl::viewdata::validateFieldEdit(m_project, field, index, value);
        m_project.setValue(field, index, value);
    } catch (const std::exception &error) {
        setStatusMessage(QString::fromUtf8(error.what()));
        return false;
    }
    tellHeldValues();
    return true;
}

double AppController::evaluateWithValues(const QString &expression, const QHash<QString, double> &values) const
{
    try {
        // Supplied values win over live ones with the same name. Anything thrown ends as NaN.
        return m_evaluator->evaluateWith(expression, [this, &values](const QString &name) {
            const auto found = values.constFind(name);
            return found != values.constEnd() ? found.value() : liveValue(name);
        });
    } catch (...) {
        return std::numeric_limits<double>::quiet_NaN();
    }
}
