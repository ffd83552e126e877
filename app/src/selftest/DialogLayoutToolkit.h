#pragma once

// What the dialog-layout scenario uses beside the view driver: a
// definition dialog opened in its pop-out window, the table and curve
// editor views inside such a window, and a live graph reached through its
// script functions and list-valued properties. None of them owns what it
// returns. GUI thread only.

#include <QString>
#include <QVariantList>

class AppController;
class QObject;
class QQuickItem;
class QQuickWindow;

// Prints "dialog layouts: opening <name>", navigates to the dialog, waits
// 100 ms and gives the first top-level window named "tuningPopout:<name>",
// resized to 1100 x 850 and settled for another 100 ms; null (unresized
// windows, no second wait) when there is none.
QQuickWindow *openLayoutPopout(AppController &app, const QString &name);

QQuickItem *findTableEditorView(QQuickWindow *window);
QQuickItem *findCurveEditorView(QQuickWindow *window);

// Calls the graph's appendSample(time, [first, second, 1]); true when the
// call could be made, whatever the graph did with the sample.
bool appendGraphSample(QObject *graph, double time, double first, double second);
// The graph's history(), or an empty list when it cannot be called or
// gives no list.
QVariantList graphHistory(QObject *graph);
// A list-valued property with script arrays turned into plain lists of
// maps; empty for an unknown property.
QVariantList listProperty(QObject *object, const char *name);
