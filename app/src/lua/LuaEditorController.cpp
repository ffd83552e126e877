/*
 * Keeps a Lua script in step between an editor, the tune, the ECU and files, and relays a language
 * server's help. Edits pass through setText, which raises the document version; server answers,
 * completion entries and versioned problem lists that belong to another version are dropped. An
 * upload is asynchronous: sendToEcu sets the busy flag and emits uploadRequested, and
 * transferFinished later writes the sent text to the tune. While busy, reloading, importing,
 * applying and a second upload are refused, though typing goes on. Problem marks go to the
 * attached highlighter, through whose document completions are also inserted.
 */
#include "lua/LuaEditorController.h"

#include "appcontroller/ControllerHost.h"
#include "base/FileIo.h"
#include "diagnostics/DiagnosticsController.h"
#include "lua/LuaHighlighter.h"
#include "lua/LuaLanguageClient.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QQuickTextDocument>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>

#include <algorithm>

namespace {

QString defaultLanguageFolder()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/luals");
}

// Plain text of an LSP documentation or contents value.
QString plainText(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    if (value.isObject())
        return value.toObject().value(QStringLiteral("value")).toString();
    // An array is flattened by recursion, one piece per line. A null or missing value converts to
    // an empty array here and so gives an empty string.
    QStringList pieces;
    for (const QJsonValue &element : value.toArray())
        pieces.append(plainText(element));
    return pieces.join(QLatin1Char('\n'));
}

// Passing this test means one byte per character, so validationError can compare text size with
// capacity directly and toLatin1 in sendToEcu loses nothing. NUL is excluded because it is the
// padding byte of the field.
bool isAsciiWithoutNul(const QString &text)
{
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() != 0 && c.unicode() < 128; });
}

// Parameters shared by the completion, hover and signature help requests. The position is computed
// from the given text, so the server must already hold that same text.
QJsonObject documentPosition(const QString &uri, const QString &text, int cursor)
{
    return {{QStringLiteral("textDocument"), QJsonObject{{QStringLiteral("uri"), uri}}},
            {QStringLiteral("position"), lua::positionOf(text, cursor)}};
}

} // namespace

LuaEditorController::LuaEditorController(ControllerHost *app, QObject *parent, const QString &languageFolder)
    : QObject(parent), m_app(app),
      m_client(new LuaLanguageClient(languageFolder.isEmpty() ? defaultLanguageFolder() : languageFolder, this))
{
    // Each setText restarts this single-shot timer, so a burst of typing reaches the server as one
    // update once the keys rest for kChangeDelayMs.
    m_changeTimer.setSingleShot(true);
    m_changeTimer.setInterval(kChangeDelayMs);
    connect(&m_changeTimer, &QTimer::timeout, this, &LuaEditorController::flushDocument);
    connect(m_client, &LuaLanguageClient::statusChanged, this, &LuaEditorController::languageChanged);
    // setText starts the timer only while the server is ready, so text set earlier is sent from
    // here.
    connect(m_client, &LuaLanguageClient::becameReady, this, &LuaEditorController::flushDocument);
    connect(m_client, &LuaLanguageClient::answered, this, &LuaEditorController::takeAnswer);
    connect(m_client, &LuaLanguageClient::diagnosticsPublished, this, &LuaEditorController::takeDiagnostics);
    // The callback runs the private method projectChanged; Qt's emit expands to nothing, so this
    // is a plain call and not a signal.
    if (m_app)
        m_app->onProjectChanged(this, [this] { emit projectChanged(); });
}

LuaEditorController::~LuaEditorController()
{
    // Cut the connections before stopping, or a status change caused by stop() would call back
    // into an object that is being destroyed.
    m_client->disconnect(this);
    m_client->stop();
}

QString LuaEditorController::languageStatus() const
{
    return m_client->status();
}

bool LuaEditorController::languageReady() const
{
    return m_client->ready();
}

// Also notifies for modified, busy, capacity and the other properties tied to stateChanged. Change
// those members first and call this last, as transferFinished does with m_busy.
void LuaEditorController::setStatus(const QString &status)
{
    m_status = status;
    emit stateChanged();
}

QString LuaEditorController::validationError() const
{
    if (m_capacity <= 0)
        return QStringLiteral("This ECU definition has no Lua script storage field.");
    if (!isAsciiWithoutNul(m_text))
        return QStringLiteral("The ECU field is ASCII: remove non-ASCII characters and NUL bytes before sending.");
    // One byte is kept for the terminating NUL. With a capacity of 100, 99 characters pass, and
    // 100 characters are reported as 1 byte too many.
    if (m_text.size() > m_capacity - 1)
        return QStringLiteral("Script exceeds ECU capacity by %1 bytes.").arg(m_text.size() - m_capacity + 1);
    return {};
}

void LuaEditorController::setText(const QString &text)
{
    // Setting the same text again must not raise the version, as that would discard valid
    // completions and problem marks.
    if (text == m_text)
        return;
    m_text = text;
    // Raised before anything else reacts, so answers to requests made for the old text fail the
    // version check in takeAnswer.
    ++m_documentVersion;
    dismissCompletion();
    // During an upload the status line belongs to the transfer messages, so typing leaves it
    // alone.
    if (!m_busy)
        m_status = m_text == m_tuneText ? QStringLiteral("Current tune script")
                                        : QStringLiteral("Edited script · apply to tune or send to ECU");
    // The stored offsets refer to the old text, so the list and the underlines are emptied until
    // the server publishes anew.
    m_diagnostics.clear();
    emit diagnosticsChanged();
    emit textChanged();
    emit stateChanged();
    if (m_highlighter)
        m_highlighter->replaceDiagnostics({});
    if (m_client->ready())
        m_changeTimer.start();
}

// Looks the field up again and replaces the editor text with the tune's, discarding unsaved edits;
// open and projectChanged check for those first. It does nothing while busy, which keeps the field
// and capacity in place for the running upload.
void LuaEditorController::reload()
{
    if (m_busy)
        return;
    m_capacity = 0;
    m_fieldName.clear();
    vl::project::ProjectManager *project = m_app ? &m_app->projectManager() : nullptr;
    if (project && project->project && project->definition) {
        for (const auto &[number, page] : project->definition->Pages) {
            for (const vl::ini::IniField &field : page.Fields) {
                if (field.Type != vl::ini::IniFieldKind::String || field.Shape.empty())
                    continue;
                // The exact name wins wherever it stands; otherwise the first string field
                // containing "lua" is taken. With luaNotes before luaScript, luaNotes is chosen
                // first and then replaced; in the other order luaNotes is skipped because a name
                // is already held.
                const bool exact = field.Name == QLatin1String("luaScript");
                if (!exact && (!m_fieldName.isEmpty() || !field.Name.contains(QLatin1String("lua"), Qt::CaseInsensitive)))
                    continue;
                m_fieldName = field.Name;
                m_capacity = field.Shape.front();
                // Page numbers in the definition become zero-based indexes for the upload: page 1
                // is index 0.
                m_pageIndex = number - 1;
                m_fieldOffset = field.Offset;
            }
        }
    }
    // A field name can only have been found with a project present, so project is not null in the
    // second branch.
    m_tuneText = m_fieldName.isEmpty() ? QString() : project->valueText(m_fieldName, 0);
    setText(m_tuneText);
    // Follows setText because that call writes its own status.
    setStatus(m_capacity > 0 ? QStringLiteral("Loaded script from current tune")
                             : QStringLiteral("No Lua script field in this ECU definition"));
}

// Writes the script into the tune and makes it the new baseline for modified(). Needs m_app and a
// field name, which callers ensure by passing validationError first: a positive capacity comes
// only from a field found in a project.
void LuaEditorController::commitToTune(const QString &script)
{
    vl::project::ProjectManager &project = m_app->projectManager();
    // The fieldWritten callback is taken out so that it does not run for this write. It is set to
    // null explicitly because a moved-from callable need not be empty.
    auto forward = std::move(project.fieldWritten);
    project.fieldWritten = nullptr;
    try {
        project.setValueText(m_fieldName, script, 0);
    } catch (...) {
        // The callback must come back on failure too, or later field writes would go unannounced.
        // The rethrow skips the lines below, so m_tuneText still holds the old script.
        project.fieldWritten = std::move(forward);
        throw;
    }
    project.fieldWritten = std::move(forward);
    project.markBurnPending();
    m_tuneText = script;
    emit stateChanged();
}

void LuaEditorController::saveToTune()
{
    if (m_busy)
        return;
    if (const QString error = validationError(); !error.isEmpty()) {
        setStatus(error);
        return;
    }
    commitToTune(m_text);
    setStatus(QStringLiteral("Applied to local tune. Save project to keep it on disk; Send to ECU to upload."));
}

void LuaEditorController::sendToEcu()
{
    if (m_busy)
        return;
    if (const QString error = validationError(); !error.isEmpty()) {
        setStatus(error);
        return;
    }
    // The diagnostics controller may be absent, which counts as no proxy holding the link.
    const DiagnosticsController *diagnostics = m_app ? m_app->diagnostics() : nullptr;
    const bool linkFree = m_app && m_app->connectionStatus() == QLatin1String("Connected") && !m_app->workOffline()
                          && !(diagnostics && diagnostics->proxyReserved());
    if (!linkFree) {
        setStatus(QStringLiteral("Connect and finish tune synchronization; stop the packet proxy before uploading."));
        return;
    }
    // The text can still be edited while the transfer runs, so a copy of what is sent is kept;
    // transferFinished commits this copy and not the newer edits.
    m_uploadText = m_text;
    // Set before the signal goes out, as is the count below, so that a receiver answering from
    // within the emit already finds a running upload.
    m_busy = true;
    setStatus(QStringLiteral("Sending Lua script…"));
    QByteArray bytes = m_uploadText.toLatin1();
    // Fill the whole field so no tail of a longer earlier script remains. With capacity 8, "x = 1"
    // takes 5 bytes and gets 3 NULs; validation leaves room for at least one.
    bytes.append(QByteArray(m_capacity - bytes.size(), '\0'));
    ++m_uploadsOut;
    emit uploadRequested(m_pageIndex, m_fieldOffset, bytes);
}

void LuaEditorController::transferProgress(int completed, int total)
{
    // While answers of forgotten uploads are outstanding, progress may belong to one of them and
    // is not shown.
    if (m_busy && m_forgottenUploads == 0)
        setStatus(QStringLiteral("Sending Lua: %1 / %2 bytes").arg(completed).arg(total));
}

void LuaEditorController::transferFinished(bool ok, const QString &message)
{
    if (m_uploadsOut > 0)
        --m_uploadsOut;
    // The session answers every upload once and in order: the answers of
    // uploads forgotten by a project change come first.
    if (m_forgottenUploads > 0) {
        // For example, a project change with one upload out sets the forgotten count to 1. If a
        // new upload starts, two are out: the first answer lowers the count to 0 and returns here,
        // the second finishes the new upload.
        --m_forgottenUploads;
        return;
    }
    if (!m_busy)
        return;
    m_busy = false;
    // The tune takes the script only after the ECU accepted it. A failed transfer leaves the tune
    // as it was and just shows the message.
    if (ok) {
        try {
            commitToTune(m_uploadText);
        } catch (const std::exception &error) {
            // The ECU has the script but the tune write failed, so the error is shown in place of
            // the success message.
            setStatus(QString::fromUtf8(error.what()));
            return;
        }
    }
    setStatus(message);
}

void LuaEditorController::open()
{
    // Refresh from the tune only when there are no edits to lose.
    if (m_text == m_tuneText && !m_busy)
        reload();
    if (!m_client->running())
        m_client->start();
}

void LuaEditorController::resetForProject()
{
    // Assigned, not added: m_uploadsOut still includes uploads forgotten by an earlier project
    // change, and adding would count those twice.
    m_forgottenUploads = m_uploadsOut;
    // Must be cleared before reload, which returns at once while busy.
    m_busy = false;
    m_capacity = 0;
    m_fieldName.clear();
    m_tuneText.clear();
    setText(QString());
    reload();
}

void LuaEditorController::projectChanged()
{
    // A change in the project may replace the editor text only if the user has not edited it and
    // no upload is running.
    if (m_busy || m_text != m_tuneText || m_fieldName.isEmpty())
        return;
    if (m_app->projectManager().valueText(m_fieldName, 0) != m_text)
        reload();
}

bool LuaEditorController::loadFile(const QString &url)
{
    if (m_busy)
        return false;
    const QString path = vl::localPathOf(url);
    const vl::FileReadResult read = vl::readFileLimited(path, kImportLimit);
    if (read.refusal == vl::FileRefusal::TooLarge) {
        setStatus(QStringLiteral("Lua file is larger than 1 MiB."));
        return false;
    }
    if (!read.ok) {
        setStatus(read.error);
        return false;
    }
    const QByteArray &bytes = read.bytes;
    // Bytes that are not valid UTF-8 turn into replacement characters, which validationError later
    // rejects as non-ASCII.
    QString script = QString::fromUtf8(bytes);
    script.remove(QChar(0xFEFF));
    // The pair goes first; replacing single carriage returns first would turn each CRLF into two
    // line breaks.
    script.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    script.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // An import changes the editor text alone. The tune keeps its script until saveToTune or a
    // successful upload.
    setText(script);
    setStatus(QStringLiteral("Imported ") + path);
    return true;
}

// Exports the editor text as it stands, without validation, so a script too long for the ECU or
// holding non-ASCII text can still be written to disk.
bool LuaEditorController::saveFile(const QString &url)
{
    QString error;
    QString notKept;
    const QString path = vl::localPathOf(url);
    if (!vl::writeFileAtomically(path, m_text.toUtf8(), &error, &notKept)) {
        setStatus(QStringLiteral("Lua export failed: %1: %2").arg(path, error));
        return false;
    }
    setStatus(notKept.isEmpty() ? QStringLiteral("Exported Lua file")
                                : QStringLiteral("Exported Lua file. ") + vl::savedWithoutKeeping(path, notKept));
    return true;
}

void LuaEditorController::attachDocument(QQuickTextDocument *document)
{
    // Deleting clears the QPointer, so a null document leaves no highlighter and applyCompletion
    // then returns -1.
    delete m_highlighter.data();
    if (!document || !document->textDocument())
        return;
    m_highlighter = new LuaHighlighter(document->textDocument());
    // This only stores the marks; the full pass below draws them together with the token colours.
    m_highlighter->setDiagnostics(m_diagnostics);
    m_highlighter->rehighlight();
}

void LuaEditorController::rehighlight()
{
    if (m_highlighter)
        m_highlighter->replaceDiagnostics(m_diagnostics);
}

void LuaEditorController::restartLanguageServer()
{
    m_client->stop();
    m_client->start();
}

// Sends the text now in place of waiting for the timer. The request methods call it first so that
// their cursor positions refer to text the server has.
void LuaEditorController::flushDocument()
{
    if (!m_client->ready())
        return;
    m_changeTimer.stop();
    m_client->syncDocument(m_text, m_documentVersion);
}

void LuaEditorController::requestCompletion(int cursor)
{
    if (!m_client->ready())
        return;
    flushDocument();
    QJsonObject params = documentPosition(m_client->documentUri(), m_text, cursor);
    // In the language server protocol, trigger kind 1 means completion was invoked by hand or by
    // typing an identifier.
    params.insert(QStringLiteral("context"), QJsonObject{{QStringLiteral("triggerKind"), 1}});
    // Version and cursor travel with the request and come back to takeAnswer, which needs them to
    // reject stale answers and to place the edits.
    m_client->request(QStringLiteral("textDocument/completion"), params, m_documentVersion, cursor);
}

void LuaEditorController::requestHelp(int cursor)
{
    if (!m_client->ready())
        return;
    flushDocument();
    // Cleared once for both requests, because their answers are added to the same text.
    m_help.clear();
    emit helpChanged();
    const QJsonObject params = documentPosition(m_client->documentUri(), m_text, cursor);
    m_client->request(QStringLiteral("textDocument/hover"), params, m_documentVersion, cursor);
    m_client->request(QStringLiteral("textDocument/signatureHelp"), params, m_documentVersion, cursor);
}

void LuaEditorController::takeAnswer(const QString &method, int version, int cursor, const QJsonValue &result)
{
    if (version != m_documentVersion)
        return;
    if (method == QLatin1String("textDocument/completion")) {
        buildCompletions(cursor, result);
    } else if (method == QLatin1String("textDocument/hover")) {
        const QString text = plainText(result.toObject().value(QStringLiteral("contents")));
        if (!text.isEmpty()) {
            m_help += text + QLatin1Char('\n');
            emit helpChanged();
        }
    } else if (method == QLatin1String("textDocument/signatureHelp")) {
        const QJsonArray signatures = result.toObject().value(QStringLiteral("signatures")).toArray();
        if (!signatures.isEmpty()) {
            const QJsonObject first = signatures.first().toObject();
            // The signature goes in front while hover text is appended, so the signature ends up
            // on top whichever answer arrives first.
            m_help = first.value(QStringLiteral("label")).toString() + QLatin1Char('\n')
                     + plainText(first.value(QStringLiteral("documentation"))) + QLatin1Char('\n') + m_help;
            emit helpChanged();
        }
    }
}

void LuaEditorController::takeDiagnostics(const QJsonObject &params)
{
    // Compared as local paths, since the server may percent-encode the same file's URI
    // differently.
    if (QUrl(params.value(QStringLiteral("uri")).toString()).toLocalFile()
        != QUrl(m_client->documentUri()).toLocalFile())
        return;
    // The version is optional in the protocol; a list without one is taken as matching the current
    // text.
    const QJsonValue version = params.value(QStringLiteral("version"));
    if (version.isDouble() && version.toInt() != m_documentVersion)
        return;
    m_diagnostics.clear();
    for (const QJsonValue &value : params.value(QStringLiteral("diagnostics")).toArray()) {
        const QJsonObject entry = value.toObject();
        const QJsonObject range = entry.value(QStringLiteral("range")).toObject();
        const QJsonObject start = range.value(QStringLiteral("start")).toObject();
        const int from = lua::offsetOf(m_text, start);
        // Make each mark at least one character wide so it can be seen: a range from 12 to 12
        // becomes 12 to 13.
        const int to = qMax(from + 1, lua::offsetOf(m_text, range.value(QStringLiteral("end")).toObject()));
        // Protocol lines and columns count from 0, the displayed ones from 1. A missing severity
        // becomes 1, which the highlighter draws as an error.
        m_diagnostics.append(QVariantMap{
            {QStringLiteral("line"), start.value(QStringLiteral("line")).toInt() + 1},
            {QStringLiteral("column"), start.value(QStringLiteral("character")).toInt() + 1},
            {QStringLiteral("message"), entry.value(QStringLiteral("message")).toString()},
            {QStringLiteral("severity"), entry.value(QStringLiteral("severity")).toInt(1)},
            {QStringLiteral("start"), from},
            {QStringLiteral("end"), to}});
    }
    rehighlight();
    emit diagnosticsChanged();
}

// Steps back over letters, digits and underscores. In "gpio.se" with the cursor at 7 it stops
// after the dot and returns 5.
int LuaEditorController::wordStart(int cursor) const
{
    int start = qBound(0, cursor, int(m_text.size()));
    while (start > 0 && (m_text.at(start - 1).isLetterOrNumber() || m_text.at(start - 1) == QLatin1Char('_')))
        --start;
    return start;
}

void LuaEditorController::buildCompletions(int cursor, const QJsonValue &result)
{
    m_completions.clear();
    // The protocol allows a bare array or an object with items. A null result gives no items and
    // so empties the list.
    const QJsonArray items =
        result.isArray() ? result.toArray() : result.toObject().value(QStringLiteral("items")).toArray();
    const int end = qBound(0, cursor, int(m_text.size()));
    const int start = wordStart(cursor);
    for (const QJsonValue &value : items) {
        if (m_completions.size() >= kCompletionLimit)
            break;
        const QJsonObject item = value.toObject();
        // Format 2 marks a snippet, whose placeholders would end up in the script as literal text.
        if (item.value(QStringLiteral("insertTextFormat")).toInt() == 2)
            continue;
        const QJsonObject edit = item.value(QStringLiteral("textEdit")).toObject();
        // A plain text edit has range, an insert-and-replace edit has replace. With neither, the
        // word before the cursor is replaced.
        QJsonObject range = edit.value(QStringLiteral("range")).toObject();
        if (range.isEmpty())
            range = edit.value(QStringLiteral("replace")).toObject();
        int from = start;
        int to = end;
        if (!range.isEmpty()) {
            from = lua::offsetOf(m_text, range.value(QStringLiteral("start")).toObject());
            to = lua::offsetOf(m_text, range.value(QStringLiteral("end")).toObject());
        }
        const QString label = item.value(QStringLiteral("label")).toString();
        // The edit's newText takes precedence, then insertText, then the label.
        QString insert = label;
        if (edit.value(QStringLiteral("newText")).isString())
            insert = edit.value(QStringLiteral("newText")).toString();
        else if (item.value(QStringLiteral("insertText")).isString())
            insert = item.value(QStringLiteral("insertText")).toString();
        m_completions.append(QVariantMap{{QStringLiteral("label"), label},
                                         {QStringLiteral("detail"), item.value(QStringLiteral("detail")).toString()},
                                         {QStringLiteral("documentation"),
                                          plainText(item.value(QStringLiteral("documentation")))},
                                         {QStringLiteral("start"), from},
                                         {QStringLiteral("end"), to},
                                         {QStringLiteral("insert"), insert},
                                         {QStringLiteral("version"), m_documentVersion}});
    }
    // Entries starting with the typed word move to the front, and the server's order is kept
    // within both groups. For "se", the list print, setTick, abs, Sensor becomes setTick, Sensor,
    // print, abs.
    const QString prefix = m_text.mid(start, end - start);
    if (!prefix.isEmpty())
        std::stable_partition(m_completions.begin(), m_completions.end(), [&prefix](const QVariant &entry) {
            return entry.toMap().value(QStringLiteral("label")).toString().startsWith(prefix, Qt::CaseInsensitive);
        });
    emit completionsChanged();
}

// Returns an empty map for an index out of range or an entry built for an earlier text, whose
// offsets no longer fit.
QVariantMap LuaEditorController::completionEdit(int index) const
{
    if (index < 0 || index >= m_completions.size())
        return {};
    const QVariantMap entry = m_completions.at(index).toMap();
    if (entry.value(QStringLiteral("version")).toInt() != m_documentVersion)
        return {};
    return entry;
}

// Returns the cursor position after the inserted text, or -1 if nothing was inserted. Inserting
// "setTick" at 5 returns 12.
int LuaEditorController::applyCompletion(int index)
{
    // A copy, so it outlives the completion list, which is cleared as soon as setText runs or at
    // the dismissal below.
    const QVariantMap edit = completionEdit(index);
    if (edit.isEmpty() || !m_highlighter || m_busy)
        return -1;
    const int start = edit.value(QStringLiteral("start")).toInt();
    const QString insert = edit.value(QStringLiteral("insert")).toString();
    QTextCursor cursor(m_highlighter->document());
    // The edit block makes removal and insertion a single undo step. The change goes to the
    // document; m_text is not touched here.
    cursor.beginEditBlock();
    cursor.setPosition(start);
    cursor.setPosition(edit.value(QStringLiteral("end")).toInt(), QTextCursor::KeepAnchor);
    cursor.insertText(insert);
    cursor.endEditBlock();
    dismissCompletion();
    return start + int(insert.size());
}

void LuaEditorController::dismissCompletion()
{
    // Forget the request as well as the list: a late answer for the unchanged text would pass the
    // version check and fill the list again.
    m_client->forget(QStringLiteral("textDocument/completion"));
    m_completions.clear();
    emit completionsChanged();
}
