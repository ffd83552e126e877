#pragma once

// Stand-in until the curve editor is built: the surface the application
// controller uses. It remembers which curve it was asked for and counts
// refreshes; it shows no values.

#include <QObject>
#include <QString>

#include <functional>

namespace vl::project {
class ProjectManager;
}

class CurveEditorController : public QObject
{
    Q_OBJECT

public:
    CurveEditorController(vl::project::ProjectManager *project, QObject *parent);

    std::function<bool(const QString &)> conditionFunction;
    QString curveId;

    int refreshCount() const { return m_refreshes; }
    int dragEnds() const { return m_dragEnds; }

    Q_INVOKABLE void load(const QString &id);
    void unload() { curveId.clear(); }
    void refresh()
    {
        if (!curveId.isEmpty()) {
            ++m_refreshes;
            emit valuesChanged();
        }
    }
    void endDrag() { ++m_dragEnds; }

signals:
    void valuesChanged();
    void undoChanged();

private:
    vl::project::ProjectManager *m_project;
    int m_refreshes = 0;
    int m_dragEnds = 0;
};
