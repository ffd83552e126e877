// The tune access of plug-in panels: capability checks against the panel's
// session, channel samples, field reads and compare-and-set writes, shared
// table and curve editors guarded like the plug-in's own writes, and the
// clipboard.

#include "plugins/PluginTuneAdapter.h"

#include "appcontroller/ControllerHost.h"
#include "editors/CurveEditorController.h"
#include "editors/TableEditorController.h"
#include "plugins/PluginSession.h"
#include "plugins/ReadHost.h"
#include "plugins/UiInstance.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonArray>

namespace {

// Gives a plug-in panel tune and channel access by the rights of the session behind it. Reads and
// writes pass allowed() first, and only then is the panel's session pointer used. A single write
// goes through the same apply, record and read-back steps as a plug-in's commit. Table and curve
// editors are shared by key and counted: each successful editor() call needs one releaseEditor(),
// and a guard installed on the editor decides about its edits. The clipboard calls check size
// only.
constexpr qsizetype kMaxClipboardBytes = 4096;
const char kEditorKey[] = "pluginEditorKey";

} // namespace

vl::plugins::UiInstance *PluginTuneAdapter::panelOf(QObject *panel) const
{
    return qobject_cast<vl::plugins::UiInstance *>(panel);
}

bool PluginTuneAdapter::allowed(QObject *panel, int capability) const
{
    const vl::plugins::UiInstance *instance = panelOf(panel);
    if (!instance || !instance->available() || instance->closing())
        return false;
    const vl::plugins::PluginSession *session = instance->session();
    if (!session || session->state() != vl::plugins::PluginSession::Ready)
        return false;
    // Going through quint32 keeps a negative int from spreading its sign into the upper 32 bits.
    // All wanted bits must be granted: wanted 5 against capabilities 4 leaves 4 and is refused,
    // while 0 asks for nothing beyond a live panel with a ready session.
    const quint64 wanted = quint64(quint32(capability));
    return (session->manifest().capabilities & wanted) == wanted;
}

QVariantMap PluginTuneAdapter::sample(QObject *panel, const QString &channel)
{
    if (!allowed(panel, VL_CAP_CHANNELS_READ))
        return {};
    const QJsonObject request{{QStringLiteral("op"), 3},
                              {QStringLiteral("generation"), generationText()},
                              {QStringLiteral("handle"), QJsonObject()},
                              {QStringLiteral("offset"), 0},
                              {QStringLiteral("count"), 1},
                              {QStringLiteral("flags"), 0},
                              {QStringLiteral("schema"), 0},
                              {QStringLiteral("id"), QString()},
                              {QStringLiteral("text"), QString()},
                              {QStringLiteral("channels"), QJsonArray{channel}},
                              {QStringLiteral("value"), 0},
                              {QStringLiteral("timestamp"), 0}};
    const QJsonArray items = m_host.dispatch(panelOf(panel)->session(), request).value(QLatin1String("items")).toArray();
    return items.isEmpty() ? QVariantMap() : items.first().toObject().toVariantMap();
}

QVariantMap PluginTuneAdapter::field(QObject *panel, const QString &id)
{
    if (!allowed(panel, VL_CAP_TUNE_READ))
        return {};
    // An unknown id leaves the description empty, so the map then holds value alone. Only element
    // 0 is read.
    QVariantMap description = fieldInfo(id).toVariantMap();
    description.insert(QStringLiteral("value"), m_app.projectManager().value(id, 0));
    return description;
}

QString PluginTuneAdapter::setField(QObject *panel, const QString &id, double expected, double value)
{
    if (!allowed(panel, VL_CAP_TUNE_APPLY) || !editable())
        return QStringLiteral("Editing unavailable");
    vl::plugins::PluginSession *session = panelOf(panel)->session();
    // Has to be read before the edit: undo gives this record back along with the old number.
    vl::tune::RecordOfChoices chosenBefore = chosenNow();
    std::vector<vl::project::FieldEdit> stored;
    if (QString error = applyEdits({vl::project::FieldEdit{id, 0, expected, value}}, true, &stored, true);
        !error.isEmpty())
        return error;
    // The session's reset must also drop a change made from its panel.
    attachSession(session);
    recordApplied(session, stored, QStringLiteral("Edit ") + id, std::move(chosenBefore));
    beginReadback();
    return {};
}

QObject *PluginTuneAdapter::editor(QObject *panel, const QString &id, bool curve)
{
    vl::plugins::UiInstance *instance = panelOf(panel);
    const vl::ini::IniFile *definition = m_app.projectManager().definition.get();
    if (!allowed(panel, VL_CAP_TUNE_READ) || !definition)
        return nullptr;
    const vl::ini::IniTable *table = curve ? nullptr : definition->Tables.find(id);
    if (curve ? !definition->Curves.contains(id) : !table)
        return nullptr;

    // Session, slot, kind and id make the key, for example 7:2:table:main. The kind keeps a table
    // and a curve of the same id apart, and panels with different handles get separate editors.
    const QString key = QStringLiteral("%1:%2:%3%4")
                            .arg(instance->handle.session)
                            .arg(instance->handle.slot)
                            .arg(curve ? QStringLiteral("curve:") : QStringLiteral("table:"), id);
    // A held editor is handed out again with its first guard, made generation included. An entry
    // whose editor is gone falls through and is replaced with a count of 1.
    if (const auto found = m_editors.find(key); found != m_editors.end() && found->editor) {
        ++found->count;
        return found->editor;
    }
    QObject *made = curve ? m_app.createCurveEditor(id) : m_app.createTableEditor(id);
    if (!made)
        return nullptr;
    m_editors.insert(key, EditorEntry{made, 1});
    made->setProperty(kEditorKey, key);
    // A panel that goes away gives up its editor whatever the count. A key made twice has two such
    // connections; the first take empties the entry and the second gets a null editor.
    connect(instance, &QObject::destroyed, this, [this, key] {
        const EditorEntry entry = m_editors.take(key);
        if (entry.editor)
            m_app.releaseEditor(entry.editor);
    });

    const QPointer<vl::plugins::UiInstance> guarded(instance);
    const quint64 madeGeneration = generation();
    // Shared by the guard and markSchema, so the guard already copied into the editor sees the
    // mark move. When the editor's own change leaves the mark and the schema at 6, undo is
    // allowed; a change elsewhere brings the schema to 7 and undo stops, while new edits go on.
    const auto schemaMark = std::make_shared<quint32>(m_schema);
    // A table with a user password can be shown but not edited from a panel; a curve has no table
    // here and is not locked.
    const bool locked = table && !table->UserPassword.isEmpty();
    auto guard = [this, guarded, madeGeneration, schemaMark, locked](bool historyStep) {
        return guardAllows(guarded, madeGeneration, schemaMark, locked, historyStep);
    };
    const auto markSchema = [this, schemaMark] { *schemaMark = m_schema; };
    if (auto *tableEditor = qobject_cast<TableEditorController *>(made)) {
        tableEditor->editGuard = guard;
        connect(tableEditor, &TableEditorController::undoChanged, this, markSchema);
    } else if (auto *curveEditor = qobject_cast<CurveEditorController *>(made)) {
        curveEditor->editGuard = guard;
        connect(curveEditor, &CurveEditorController::undoChanged, this, markSchema);
    }
    return made;
}

// A panel's editor follows the plug-in's own rules; its undo and redo stop
// once anything outside the editor moved the tune context on since the
// editor's last change.
bool PluginTuneAdapter::guardAllows(const QPointer<vl::plugins::UiInstance> &panel, quint64 madeGeneration,
                                    const std::shared_ptr<quint32> &schemaMark, bool tableLocked,
                                    bool historyStep) const
{
    if (tableLocked || !panel || generation() != madeGeneration || !allowed(panel.data(), VL_CAP_TUNE_APPLY))
        return false;
    return editable() && (!historyStep || *schemaMark == m_schema);
}

void PluginTuneAdapter::releaseEditor(QObject *editor)
{
    if (!editor)
        return;
    const QString key = editor->property(kEditorKey).toString();
    const auto found = m_editors.find(key);
    if (key.isEmpty() || found == m_editors.end())
        return;
    if (--found->count > 0)
        return;
    const QPointer<QObject> held = found->editor;
    m_editors.erase(found);
    if (held)
        m_app.releaseEditor(held);
}

void PluginTuneAdapter::copyText(const QString &text)
{
    // The limit counts UTF-8 bytes, not characters: 1365 three-byte characters make 4095 and pass,
    // 1366 make 4098 and leave the clipboard unchanged.
    if (text.toUtf8().size() > kMaxClipboardBytes)
        return;
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(text);
}

QString PluginTuneAdapter::pasteText() const
{
    const QClipboard *clipboard = QGuiApplication::clipboard();
    const QString text = clipboard ? clipboard->text() : QString();
    // Too long a text comes back empty rather than cut.
    return text.toUtf8().size() > kMaxClipboardBytes ? QString() : text;
}
