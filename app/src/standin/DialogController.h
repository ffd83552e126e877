#pragma once

// Stand-in until the dialog engine is built: the surface the application
// controller uses. It builds no dialogs.

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>

namespace vl::expr {
class ExpressionEvaluator;
}
namespace vl::project {
class ProjectManager;
}

class DialogController : public QObject
{
    Q_OBJECT

public:
    DialogController(vl::project::ProjectManager *, vl::expr::ExpressionEvaluator *, QObject *parent)
        : QObject(parent)
    {
    }

    std::function<double(const QString &)> valueCallback;

    Q_INVOKABLE QVariantMap buildDialog(const QString &) { return {}; }
};
