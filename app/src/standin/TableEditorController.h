#pragma once

// Stand-in until the table editor is built: the surface the application
// controller and the welcome page use. It remembers which table it was asked
// for and counts refreshes; it shows no cells and offers one colour map.

#include "standin/TableGridModel.h"

#include <QColor>
#include <QObject>
#include <QString>
#include <QStringList>

namespace vl::project {
class AppSettingsService;
class ProjectManager;
}

class TableEditorController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool hasTable READ hasTable NOTIFY tableChanged)
    Q_PROPERTY(bool canUndo READ canUndo NOTIFY undoChanged)
    Q_PROPERTY(bool canRedo READ canRedo NOTIFY undoChanged)
    Q_PROPERTY(QStringList colormapNames READ colormapNames NOTIFY colormapChanged)

public:
    TableEditorController(vl::project::ProjectManager *project, vl::project::AppSettingsService *settings,
                          QObject *parent);

    QString tableId;
    TableGridModel *grid;

    bool hasTable() const { return !tableId.isEmpty(); }
    bool canUndo() const { return false; }
    bool canRedo() const { return false; }
    int refreshCount() const { return m_refreshes; }

    Q_INVOKABLE void load(const QString &id);
    Q_INVOKABLE void undo() {}
    Q_INVOKABLE void redo() {}
    QStringList colormapNames() const { return {QStringLiteral("Heat")}; }
    // The colour of value between min and max: blue at min through green to
    // red at max; the middle of the scale when min is not below max.
    Q_INVOKABLE QColor heatColor(double value, double min, double max) const;
    Q_INVOKABLE void setColormapName(const QString &name);
    void refreshColors() { emit colormapChanged(); }
    void unload();
    void refresh()
    {
        if (hasTable())
            ++m_refreshes;
    }

signals:
    void tableChanged();
    void undoChanged();
    void colormapChanged();

private:
    vl::project::ProjectManager *m_project;
    vl::project::AppSettingsService *m_settings;
    int m_refreshes = 0;
};
