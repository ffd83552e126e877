#pragma once

// Makes the engine's shared tool tip, the one every attached ToolTip.text
// shows, the program's plain-text PlainToolTip. Call once per engine before a
// view shows a tool tip.

class QQmlEngine;

void installPlainToolTip(QQmlEngine &engine);
