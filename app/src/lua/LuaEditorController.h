#pragma once

// The Lua script that the ECU keeps in a string constant of its definition:
// finding that field and its capacity, editing and validating the text,
// applying it to the tune, uploading it through the ECU session, importing
// and exporting .lua files, colouring the editor's document and asking the
// outside Lua language server for completion, help and problems.

#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QVariantList>
#include <QVariantMap>

class ControllerHost;
class LuaHighlighter;
class LuaLanguageClient;
class QQuickTextDocument;

class LuaEditorController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(QString status READ status NOTIFY stateChanged)
    Q_PROPERTY(QString languageStatus READ languageStatus NOTIFY languageChanged)
    Q_PROPERTY(bool languageReady READ languageReady NOTIFY languageChanged)
    Q_PROPERTY(bool available READ available NOTIFY stateChanged)
    Q_PROPERTY(bool modified READ modified NOTIFY stateChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY stateChanged)
    Q_PROPERTY(int capacity READ capacity NOTIFY stateChanged)
    Q_PROPERTY(int usedBytes READ usedBytes NOTIFY stateChanged)
    Q_PROPERTY(int remainingBytes READ remainingBytes NOTIFY stateChanged)
    Q_PROPERTY(QString validationError READ validationError NOTIFY stateChanged)
    Q_PROPERTY(QVariantList completions READ completions NOTIFY completionsChanged)
    Q_PROPERTY(QVariantList diagnostics READ diagnostics NOTIFY diagnosticsChanged)
    Q_PROPERTY(QString help READ help NOTIFY helpChanged)

public:
    static constexpr qint64 kImportLimit = 1024 * 1024;
    static constexpr int kCompletionLimit = 150;
    static constexpr int kChangeDelayMs = 180;

    // languageFolder holds bin/lua-language-server; empty means the
    // program's own <application dir>/luals.
    explicit LuaEditorController(ControllerHost *app, QObject *parent = nullptr, const QString &languageFolder = {});
    ~LuaEditorController() override;

    QString text() const { return m_text; }
    void setText(const QString &text);
    QString status() const { return m_status; }
    QString languageStatus() const;
    bool languageReady() const;
    bool available() const { return m_capacity > 0; }
    bool modified() const { return m_text != m_tuneText; }
    bool busy() const { return m_busy; }
    int capacity() const { return m_capacity; }
    int usedBytes() const { return int(m_text.size()); }
    int remainingBytes() const { return m_capacity >= 1 ? m_capacity - 1 - usedBytes() : 0; }
    QString validationError() const;
    QVariantList completions() const { return m_completions; }
    QVariantList diagnostics() const { return m_diagnostics; }
    QString help() const { return m_help; }
    int documentVersion() const { return m_documentVersion; }
    QString fieldName() const { return m_fieldName; }
    LuaLanguageClient *languageClient() const { return m_client; }

    // After a project was opened or closed.
    void resetForProject();

    Q_INVOKABLE void open();
    Q_INVOKABLE void reload();
    Q_INVOKABLE void saveToTune();
    Q_INVOKABLE void sendToEcu();
    Q_INVOKABLE bool loadFile(const QString &url);
    Q_INVOKABLE bool saveFile(const QString &url);
    Q_INVOKABLE void attachDocument(QQuickTextDocument *document);
    Q_INVOKABLE void requestCompletion(int cursor);
    Q_INVOKABLE void requestHelp(int cursor);
    Q_INVOKABLE QVariantMap completionEdit(int index) const;
    Q_INVOKABLE int applyCompletion(int index);
    Q_INVOKABLE void dismissCompletion();
    Q_INVOKABLE void restartLanguageServer();

public slots:
    void transferFinished(bool ok, const QString &message);
    void transferProgress(int completed, int total);

signals:
    void textChanged();
    void stateChanged();
    void languageChanged();
    void completionsChanged();
    void diagnosticsChanged();
    void helpChanged();
    void uploadRequested(int pageIndex, int offset, const QByteArray &bytes);

private:
    // Lets other features' tests hold the editor busy without an upload.
    friend struct LuaEditorTestHook;

    void setStatus(const QString &status);
    void commitToTune(const QString &script);
    void projectChanged();
    void flushDocument();
    void rehighlight();
    void takeAnswer(const QString &method, int version, int cursor, const QJsonValue &result);
    void takeDiagnostics(const QJsonObject &params);
    void buildCompletions(int cursor, const QJsonValue &result);
    int wordStart(int cursor) const;

    ControllerHost *m_app;
    QString m_text;
    QString m_tuneText;
    QString m_status;
    QString m_fieldName;
    QString m_uploadText;
    QString m_help;
    int m_capacity = 0;
    int m_pageIndex = 0;
    int m_fieldOffset = 0;
    int m_documentVersion = 0;
    bool m_busy = false;
    // Uploads whose answer is still to come but that resetForProject
    // forgot: their answers must not finish a newer upload.
    int m_forgottenUploads = 0;
    int m_uploadsOut = 0;
    QTimer m_changeTimer;
    LuaLanguageClient *m_client;
    QVariantList m_completions;
    QVariantList m_diagnostics;
    QPointer<LuaHighlighter> m_highlighter;
};
