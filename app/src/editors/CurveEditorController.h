#pragma once

// The editor of one curve of the definition: its x breakpoints and one or
// more lines of y values, writes into the tune through the project manager
// and an undo history of whole-curve snapshots. A drag keeps its values in
// the editor and writes them as one edit group when it ends, so no edit group
// stays open between the view's events.

#include "editors/EditHistory.h"
#include "tune/Tune.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>
#include <optional>
#include <vector>

namespace vl::project {
class ProjectManager;
}

class CurveEditorController : public QObject, public EditHooks
{
    Q_OBJECT
    Q_PROPERTY(QString curveId READ curveId NOTIFY curveChanged)
    Q_PROPERTY(QString title READ title NOTIFY curveChanged)
    Q_PROPERTY(QString xLabel READ xLabel NOTIFY curveChanged)
    Q_PROPERTY(QString yLabel READ yLabel NOTIFY curveChanged)
    Q_PROPERTY(bool hasCurve READ hasCurve NOTIFY curveChanged)
    Q_PROPERTY(QVariantList xValues READ xValues NOTIFY valuesChanged)
    Q_PROPERTY(QVariantList yValues READ yValues NOTIFY valuesChanged)
    Q_PROPERTY(int pointCount READ pointCount NOTIFY valuesChanged)
    Q_PROPERTY(int xDigits READ xDigits NOTIFY curveChanged)
    Q_PROPERTY(int yDigits READ yDigits NOTIFY curveChanged)
    Q_PROPERTY(bool xReadOnly READ xReadOnly NOTIFY curveChanged)
    Q_PROPERTY(double yMin READ yMin NOTIFY curveChanged)
    Q_PROPERTY(double yMax READ yMax NOTIFY curveChanged)
    Q_PROPERTY(double graphYMin READ graphYMin NOTIFY curveChanged)
    Q_PROPERTY(double graphYMax READ graphYMax NOTIFY curveChanged)
    Q_PROPERTY(int graphYDivisions READ graphYDivisions NOTIFY curveChanged)
    Q_PROPERTY(bool canUndo READ canUndo NOTIFY undoChanged)
    Q_PROPERTY(bool canRedo READ canRedo NOTIFY undoChanged)
    Q_PROPERTY(QString xChannel READ xChannel NOTIFY curveChanged)
    Q_PROPERTY(QString gauge READ gauge NOTIFY curveChanged)
    Q_PROPERTY(int lineCount READ lineCount NOTIFY curveChanged)
    Q_PROPERTY(QStringList lineLabels READ lineLabels NOTIFY curveChanged)
    Q_PROPERTY(QVariantList lineValues READ lineValues NOTIFY valuesChanged)
    Q_PROPERTY(int activeLine READ activeLine WRITE setActiveLine NOTIFY activeLineChanged)

public:
    CurveEditorController(vl::project::ProjectManager *project, QObject *parent);
    ~CurveEditorController() override;

    // Whether a line's condition holds; every line shows when empty.
    std::function<bool(const QString &)> conditionEvaluator;

    QString curveId() const { return m_curveId; }
    QString title() const { return m_title; }
    QString xLabel() const { return m_xLabel; }
    QString yLabel() const { return m_yLabel; }
    bool hasCurve() const { return !m_curveId.isEmpty(); }
    QVariantList xValues() const;
    QVariantList yValues() const;
    int pointCount() const { return int(m_values.x.size()); }
    int xDigits() const { return m_xDigits; }
    int yDigits() const { return m_yDigits; }
    bool xReadOnly() const { return m_xReadOnly; }
    double yMin() const { return m_yMin; }
    double yMax() const { return m_yMax; }
    // The graph's y range: the definition's yAxis range when it gives one,
    // else the values' limits; its divisions, 0 when it names none.
    double graphYMin() const { return m_graphYMin; }
    double graphYMax() const { return m_graphYMax; }
    int graphYDivisions() const { return m_graphYDivisions; }
    bool canUndo() const { return m_history.canUndo(); }
    bool canRedo() const { return m_history.canRedo(); }
    QString xChannel() const { return m_xChannel; }
    QString gauge() const { return m_gauge; }
    int lineCount() const { return int(m_lines.size()); }
    QStringList lineLabels() const;
    QVariantList lineValues() const;
    int activeLine() const { return m_activeLine; }
    void setActiveLine(int line);

    Q_INVOKABLE bool load(const QString &curveId);
    Q_INVOKABLE void unload();
    Q_INVOKABLE bool setXValue(int index, double value);
    Q_INVOKABLE bool setYValue(int index, double value);
    Q_INVOKABLE bool setValues(int column, int first, const QVariantList &values);
    Q_INVOKABLE void beginDrag();
    Q_INVOKABLE void dragY(int index, double value);
    Q_INVOKABLE void endDrag();
    Q_INVOKABLE void undo();
    Q_INVOKABLE void redo();

    // Re-reads the curve from the tune; another writer's change empties the
    // history. A running drag keeps showing its own values.
    void refresh();
    bool isDragging() const { return m_dragging; }

signals:
    void curveChanged();
    void valuesChanged();
    void undoChanged();
    void activeLineChanged();

private:
    struct Line {
        QString field;
        QString label;
    };
    struct Values {
        std::vector<double> x;
        std::vector<std::vector<double>> lines;
        // The record of what the user chose then, which an undo gives back;
        // not part of what the curve holds.
        vl::tune::RecordOfChoices chosen;
        friend bool operator==(const Values &a, const Values &b) { return a.x == b.x && a.lines == b.lines; }
    };

    Values readValues() const;
    void reload();
    // Writes the values of target that differ from the tune in one edit
    // group; on a failed write puts the tune back and answers false.
    // The points a step asked a number of: `count` of them from `first` in
    // one column (0 the x axis, k the line k); each is written where the
    // limits would not keep what it holds.
    struct Asked {
        int column = -1;
        int first = 0;
        int count = 0;
    };
    bool writeDifferences(const Values &target, const Asked &asked);
    // Writes target as one undo step; on failure the step is taken back.
    bool commitStep(const Values &target, const Asked &asked);
    bool stepHistory(bool redo);

    vl::project::ProjectManager *m_project;
    QString m_curveId;
    QString m_title;
    QString m_xLabel;
    QString m_yLabel;
    QString m_xField;
    QString m_xChannel;
    QString m_gauge;
    bool m_xReadOnly = false;
    int m_xDigits = 1;
    int m_yDigits = 1;
    double m_yMin = 0;
    double m_yMax = 100;
    double m_graphYMin = 0;
    double m_graphYMax = 100;
    int m_graphYDivisions = 0;
    std::vector<Line> m_lines;
    int m_activeLine = 0;
    Values m_values;
    TuneWriter m_writer;
    EditHistory<Values> m_history;
    bool m_dragging = false;
    Values m_dragStart; // the values when the running drag began
};
