#pragma once

// Small helpers shared by the full run's inline checks: the failure lines,
// the main window, the run's event passes and the evidence folder. Every
// line starts with "smoke: ".

#include <QString>
#include <functional>
#include <Qt>
#include <QVariantMap>

namespace vl::ini {
struct IniFile;
}

class QObject;
class QQuickItem;
class QQuickWindow;

// Prints "smoke: <line>" and gives false.
bool failWith(const QString &line);
// A check that has no line of its own: prints "smoke: <check> failed" so
// that the log names it, and gives false.
bool checkFailed(const QString &check);

// The first top-level window of the application as a Qt Quick window.
QQuickWindow *firstQuickWindow();

// One call that processes pending events for at most 50 ms.
void eventPass();
// 15 event passes, each followed by a 10 ms sleep.
void settleRun();

// "VL_LAYOUT_EVIDENCE_DIR"; empty when evidence is off.
QString layoutEvidenceDir();

// The first descendant object (any type, visible or not) with the name.
QObject *findObjectBelow(QObject *root, const QString &name);
// The first Qt Quick item below root (root included, depth first, visible
// or not) with the name.
QQuickItem *findQuickItemBelow(QQuickItem *root, const QString &name);

// Reads "editor"-style properties that may hold a script value as a map.
QVariantMap variantToMap(const QVariant &value);

// A key press alone (no release) delivered directly to the window, then
// five event rounds.
void pressKeyOnly(QQuickWindow *window, int key, Qt::KeyboardModifiers modifiers, const QString &text = {});

// Deletes the objects whose deletion waits for the event loop. The run sits
// inside one event-loop call, where views rebuilt by a reload would keep
// their old items (still matching a lookup by name) until it returns.
void flushDeferredDeletes();

// A channel the ECU itself sends, as the definition declares it: the first
// plain number among its output channels (none computed on the PC side);
// empty when there is none.
QString ecuChannel(const vl::ini::IniFile &definition);

// A plain number of the tune's pages (fixed scale, translate and bounds)
// whose present value, read by `value`, leaves room for `reach` above it,
// and whose scale `step` is a whole multiple of, so that each step is held
// exactly; empty when there is none.
QString roomyConstant(const vl::ini::IniFile &definition, const std::function<double(const QString &)> &value,
                      double step, double reach);
