/*
 * Plays a user's session in the Lua editor against the simulated ECU, using the editor controller
 * for most actions and synthetic key presses where keyboard handling itself is under test. The
 * steps run in order and stop at the first failure, which prints one line. Text left in the editor
 * links them: the language server step ends with a small valid script, highlighting is checked on
 * it, and export saves it as the reference for upload, tune and draft checks. Waiting goes through
 * the driver, so events are handled while the program works.
 */
#include "selftest/firmware/LuaSmoke.h"

#include "appcontroller/AppController.h"
#include "lua/LuaEditorController.h"
#include "project/ProjectManager.h"
#include "selftest/UiDriver.h"

#include <QDir>
#include <QGuiApplication>
#include <QQuickTextDocument>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>

#include <cstdio>
#include <functional>

namespace {

constexpr qint64 kLanguageBoundMs = 30000;
constexpr qint64 kUploadBoundMs = 30000;
constexpr qint64 kAnswerBoundMs = 12000;
// Has to match the size the loaded definition gives the script field; the boundary checks below
// are computed from it.
constexpr int kCapacity = 65000;

HelperSet luaHelpers()
{
    HelperSet set;
    set.waitSliceMs = 20;
    set.waitSleepMs = 3;
    set.settleMs = 0;
    set.findVisibleOnly = false;
    set.failurePrefix = "lua: FAIL ";
    return set;
}

// Keeps the window, the editor and the reference script between steps. openEditor() fills the
// pointers that the later steps use without checking again, so it must succeed before any of them
// runs.
class LuaRun
{
public:
    explicit LuaRun(AppController &app) : m_app(app), m_driver(luaHelpers()) {}

    bool run()
    {
        if (!connect() || !openEditor() || !capacityAndEncoding() || !languageServer() || !highlighting()
            || !exportAndImport() || !upload() || !clearScript() || !tuneAndDraft() || !restartAndOffline())
            return false;
        std::fprintf(stderr, "lua: PASS bundled LuaLS completion/diagnostics/help/restart, native "
                             "editor/highlighting, capacity/encoding checks, import/export, verified upload/clear, "
                             "responsive UI, draft retention\n");
        return true;
    }

private:
    bool fail(const QString &reason) const
    {
        m_driver.reportFailure(reason);
        return false;
    }

    bool waitFor(const std::function<bool()> &condition, qint64 bound) const
    {
        QElapsedTimer timer;
        timer.start();
        // The condition is evaluated again after the loop, so success during the last slice still
        // counts. It therefore runs at least twice and must tolerate repetition. With a bound of
        // 12000 the last slice can start at 11999 ms.
        while (!condition() && timer.elapsed() <= bound - 1)
            m_driver.waitMs(20);
        return condition();
    }

    // Sends a press and its release to the window, not to a particular item. The event ends up
    // where the keyboard focus is, so the code area must have it first.
    void key(int key, Qt::KeyboardModifiers modifiers, const QString &text = {}) const
    {
        UiDriver::sendSystemKey(m_window, QEvent::KeyPress, key, modifiers, text);
        UiDriver::sendSystemKey(m_window, QEvent::KeyRelease, key, modifiers, text);
    }

    // A prefix match, because a label may carry more than the bare name: "getSensor(name)" counts
    // for "getSensor". The comparison is case-sensitive.
    bool completionStartsWith(const QString &prefix) const
    {
        for (const QVariant &entry : m_editor->completions()) {
            if (entry.toMap().value(QStringLiteral("label")).toString().startsWith(prefix))
                return true;
        }
        return false;
    }

    bool waitCompletion(const char *prefix) const
    {
        return waitFor([this, prefix] { return completionStartsWith(QLatin1String(prefix)); }, kAnswerBoundMs);
    }

    bool waitLanguageReady() const
    {
        return waitFor([this] { return m_editor->languageReady(); }, kLanguageBoundMs);
    }

    // Also true at once when no transfer was started, so callers look at the status text before
    // they call an upload successful.
    bool waitIdle() const
    {
        return waitFor([this] { return !m_editor->busy(); }, kUploadBoundMs);
    }

    void grab(const char *stem) const { UiDriver::grabPng(m_evidence, m_window, QLatin1String(stem)); }

    bool connect()
    {
        m_app.applyConnectionSettings({{QStringLiteral("protocol"), QStringLiteral("Mock")},
                                       {QStringLiteral("requestRateHz"), 50}});
        m_app.setWorkOffline(false);
        const auto connected = [this] {
            // A sync question would otherwise stay open with nobody to answer it, so it is settled
            // with choice 0 whenever the poll meets it.
            if (m_app.syncPending())
                m_app.resolveSync(0);
            return m_app.connectionStatus() == QLatin1String("Connected");
        };
        if (!waitFor(connected, kSmokeConnectBoundMs))
            return fail(QStringLiteral("mock connection"));
        return true;
    }

    bool openEditor()
    {
        m_app.runCommand(QStringLiteral("lua-editor"));
        m_driver.waitMs(100);
        m_window = UiDriver::findWindow(QStringLiteral("luaEditorWindow"));
        m_editor = m_app.luaEditor();
        if (!m_window || !m_window->isVisible() || !m_editor)
            return fail(QStringLiteral("menu did not open editor"));
        m_evidence = qEnvironmentVariable("VL_WIDGET_EVIDENCE_DIR");
        if (!m_evidence.isEmpty())
            QDir().mkpath(m_evidence);
        m_code = m_driver.findItem(m_window->contentItem(), QStringLiteral("luaCode"));
        // Looked up only to prove that the button exists; uploads below call the controller
        // directly.
        QQuickItem *send = m_driver.findItem(m_window->contentItem(), QStringLiteral("luaSend"));
        if (!m_code || !send)
            return fail(QStringLiteral("editor controls missing"));
        // Guards the layout: the code area must keep at least 500 by 180 units with the helper
        // panels around it.
        if (m_code->height() < 180 || m_code->width() < 500)
            return fail(QStringLiteral("editor collapsed by helper panels"));
        return true;
    }

    bool capacityAndEncoding()
    {
        if (m_editor->capacity() != kCapacity)
            return fail(QStringLiteral("INI storage capacity"));
        // The longest script that fits: 64999 characters must leave 0 bytes of 65000, so one byte
        // beyond the text counts as used.
        m_editor->setText(QString(kCapacity - 1, QLatin1Char('a')));
        if (m_editor->remainingBytes() != 0 || !m_editor->validationError().isEmpty())
            return fail(QStringLiteral("capacity boundary rejected: used=%1 capacity=%2 remaining=%3 error=%4")
                            .arg(m_editor->usedBytes())
                            .arg(m_editor->capacity())
                            .arg(m_editor->remainingBytes())
                            .arg(m_editor->validationError()));
        // One character more than fits. The upload must be turned down before it starts, which is
        // why busy() is read directly after the call.
        m_editor->setText(QString(kCapacity, QLatin1Char('a')));
        m_editor->sendToEcu();
        if (m_editor->busy() || m_editor->validationError().isEmpty())
            return fail(QStringLiteral("oversize upload accepted"));
        // Six characters are far below the capacity, so an error here can only come from the last
        // one, which has no ASCII code.
        m_editor->setText(QStringLiteral("-- caf") + QChar(0x00E9));
        if (m_editor->validationError().isEmpty())
            return fail(QStringLiteral("non-ASCII accepted for ASCII ECU field"));
        return true;
    }

    bool languageServer()
    {
        // The name to complete is declared in the script's own first line, so a hit shows that the
        // server analysed this text and not just a fixed word list.
        m_editor->setText(QStringLiteral("local engineRpm = 1000\nlocal value = engineR"));
        if (!waitLanguageReady())
            return fail(m_editor->languageStatus());
        m_driver.waitMs(1000);
        // Positions are character offsets into the whole text; its size puts the request right
        // behind the unfinished word.
        m_editor->requestCompletion(int(m_editor->text().size()));
        if (!waitCompletion("engineRpm"))
            return fail(QStringLiteral("LuaLS local-symbol completion"));

        m_editor->setText(QStringLiteral("getSen"));
        m_driver.waitMs(250);
        // Offset 6 is the end of "getSen".
        m_editor->requestCompletion(6);
        if (!waitCompletion("getSensor"))
            return fail(QStringLiteral("ECU API completion"));

        // The shortcut goes through the window, so focus and cursor must be placed first; without
        // them the keys would not reach the word to complete.
        m_code->forceActiveFocus();
        m_code->setProperty("cursorPosition", 6);
        key(Qt::Key_Space, Qt::ControlModifier, QStringLiteral(" "));
        if (!waitFor([this] { return !m_editor->completions().isEmpty(); }, kAnswerBoundMs))
            return fail(QStringLiteral("Ctrl+Space completion"));
        if (!m_evidence.isEmpty()) {
            m_driver.waitMs(100);
            grab("lua-completion");
        }
        // Needs the text to be still "getSen" and the completion list open, so it comes directly
        // after the shortcut.
        if (!acceptGetSensor())
            return false;

        // Members are offered without their table, so the expected label is "sqrt" and not
        // "math.sqrt".
        m_editor->setText(QStringLiteral("local value = math.sq"));
        m_driver.waitMs(250);
        m_editor->requestCompletion(int(m_editor->text().size()));
        if (!waitCompletion("sqrt"))
            return fail(QStringLiteral("standard library member completion"));

        m_editor->setText(QStringLiteral("local =\n"));
        const auto hasError = [this] {
            for (const QVariant &entry : m_editor->diagnostics()) {
                // Severity 1 is an error in the Language Server Protocol; warnings and hints have
                // higher numbers and do not count here.
                if (entry.toMap().value(QStringLiteral("severity")).toInt() == 1)
                    return true;
            }
            return false;
        };
        if (!waitFor(hasError, kAnswerBoundMs))
            return fail(QStringLiteral("live syntax diagnostics"));
        if (!m_evidence.isEmpty()) {
            m_driver.waitMs(100);
            grab("lua-diagnostics");
        }

        m_editor->setText(QStringLiteral(
            "local rpm = getSensor('RPM')\nfunction onTick()\n    setLuaGauge(1, rpm or 0)\nend\n"));
        m_driver.waitMs(300);
        // Offset 15 lies inside the call: "local rpm = " takes offsets 0 to 11, getSensor starts
        // at 12, and 15 is its "S".
        m_editor->requestHelp(15);
        if (!waitFor([this] { return m_editor->help().contains(QLatin1String("getSensor")); }, kAnswerBoundMs))
            return fail(QStringLiteral("API hover help"));
        return true;
    }

    // Down to the first "getSensor" entry, Tab accepts it, one Ctrl+Z
    // takes it back.
    bool acceptGetSensor()
    {
        const QVariantList completions = m_editor->completions();
        qsizetype index = -1;
        for (qsizetype i = 0; i < completions.size() && index < 0; ++i) {
            if (completions[i].toMap().value(QStringLiteral("label")).toString().startsWith(QLatin1String("getSensor")))
                index = i;
        }
        if (index < 0)
            return fail(QStringLiteral("getSensor completion missing"));
        // Relies on the selection starting at the first entry: an index of 2 takes two presses, an
        // index of 0 none.
        for (qsizetype i = 0; i < index; ++i)
            key(Qt::Key_Down, Qt::NoModifier);
        key(Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t"));
        m_driver.waitMs(100);
        if (!m_editor->text().startsWith(QLatin1String("getSensor")))
            return fail(QStringLiteral("completion insertion"));
        key(Qt::Key_Z, Qt::ControlModifier, QStringLiteral("z"));
        m_driver.waitMs(100);
        // Exact equality matters: a single undo must remove the whole insertion and bring back the
        // typed prefix, not take away a part of it.
        if (m_editor->text() != QLatin1String("getSen"))
            return fail(QStringLiteral("completion was not one undo step"));
        return true;
    }

    bool highlighting()
    {
        auto *document = m_code->property("textDocument").value<QQuickTextDocument *>();
        // Highlighting is read from the formats in the first line's layout. That line holds the
        // script's "local" statement, so an empty list means nothing was coloured.
        if (!document || !document->textDocument()
            || document->textDocument()->firstBlock().layout()->formats().isEmpty())
            return fail(QStringLiteral("syntax highlighting"));
        return true;
    }

    bool exportAndImport()
    {
        m_saved = m_editor->text();
        const QString path = m_folder.filePath(QStringLiteral("script.lua"));
        if (!m_folder.isValid() || !m_editor->saveFile(path))
            return fail(QStringLiteral("export"));
        // Empties the editor so that the comparison after the import cannot succeed on text that
        // was simply still there.
        m_editor->setText(QString());
        if (!m_editor->loadFile(path) || m_editor->text() != m_saved)
            return fail(QStringLiteral("import round trip"));
        return true;
    }

    bool upload()
    {
        m_ticks = 0;
        // Counts timer events during the transfer. They arrive only while the event loop turns, so
        // a count of zero at the end means the interface was blocked.
        QObject::connect(&m_tickTimer, &QTimer::timeout, &m_tickContext, [this] { ++m_ticks; });
        m_tickTimer.setInterval(1);
        m_tickTimer.start();
        m_editor->sendToEcu();
        if (!waitIdle())
            return fail(QStringLiteral("upload timed out"));
        // Three separate proofs: the status reports verification, the editor no longer counts as
        // modified, and the project holds the same script that was sent.
        if (!m_editor->status().contains(QLatin1String("verified")) || m_editor->modified()
            || m_app.projectManager().valueText(QStringLiteral("luaScript"), 0) != m_saved)
            return fail(QStringLiteral("upload/verify/restart: ") + m_editor->status());
        if (m_ticks <= 0)
            return fail(QStringLiteral("UI blocked during transfer"));
        return true;
    }

    bool clearScript()
    {
        // An empty script is a legitimate upload and has to pass the same verification as a full
        // one.
        m_editor->setText(QString());
        m_editor->sendToEcu();
        if (!waitIdle() || !m_editor->status().contains(QLatin1String("verified")))
            return fail(QStringLiteral("clear script upload"));
        return true;
    }

    bool tuneAndDraft()
    {
        m_editor->setText(m_saved);
        m_editor->saveToTune();
        // This text exists only in the editor, so reload() has to drop it and return the script
        // saved to the tune just before.
        m_editor->setText(QStringLiteral("draft"));
        m_editor->reload();
        if (m_editor->text() != m_saved)
            return fail(QStringLiteral("local tune reload"));

        m_editor->setText(m_saved + QStringLiteral("\n-- retained draft"));
        // Closed without saving. The pointer from openEditor() is used again afterwards, so the
        // window object must outlive its closing.
        m_window->close();
        m_app.runCommand(QStringLiteral("lua-editor"));
        m_driver.waitMs(100);
        if (!m_editor->text().contains(QLatin1String("retained draft")))
            return fail(QStringLiteral("draft lost on window close"));
        grab("lua-editor");
        return true;
    }

    bool restartAndOffline()
    {
        m_editor->restartLanguageServer();
        if (!waitLanguageReady())
            return fail(QStringLiteral("LSP restart"));
        // The draft is short and plain ASCII, which leaves offline mode as the reason for refusing
        // the upload.
        m_app.setWorkOffline(true);
        m_editor->sendToEcu();
        if (m_editor->busy())
            return fail(QStringLiteral("offline upload accepted"));
        m_window->close();
        return true;
    }

    AppController &m_app;
    UiDriver m_driver;
    QQuickWindow *m_window = nullptr;
    LuaEditorController *m_editor = nullptr;
    QQuickItem *m_code = nullptr;
    QString m_evidence;
    QString m_saved;
    QTemporaryDir m_folder;
    int m_ticks = 0;
    QTimer m_tickTimer;
    // Context of the tick connection. Declared last, it is destroyed first and takes the
    // connection along before the counter and timer disappear.
    QObject m_tickContext;
};

} // namespace

bool luaSmoke(SmokeContext &context)
{
    // The temporary object lives until run() returns; its export folder and timer go with it.
    return LuaRun(context.app).run();
}
