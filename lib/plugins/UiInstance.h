/*
 * Holds a panel's state in two halves. The private fields change through setters that emit
 * changed(); the public ones are plain data, written directly and announced by no signal. Key,
 * title, placement and roots are CONSTANT to the views, so their fields must be filled before a
 * view reads the object.
 */
#pragma once

// One open plug-in panel: what the views show, and the fields the UI host's
// operations keep for it (revision, event numbers, close request, handle).

#include <velmora/plugin.h>

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

namespace vl::plugins {

class PluginSession;
class UiNode;

class UiInstance : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString key READ key CONSTANT)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(int placement READ placement CONSTANT)
    Q_PROPERTY(QVariantList roots READ rootList CONSTANT)
    Q_PROPERTY(QVariantMap geometry READ geometry WRITE setGeometry NOTIFY changed)
    Q_PROPERTY(bool available READ available WRITE setAvailable NOTIFY changed)
    Q_PROPERTY(bool closing READ closing WRITE setClosing NOTIFY changed)
    Q_PROPERTY(QString error READ error WRITE setError NOTIFY changed)
    Q_PROPERTY(QString focusNode READ focusNode WRITE setFocusNode NOTIFY changed)

public:
    explicit UiInstance(QObject *parent = nullptr);

    // Definition "acme.tools" with instance "2" gives "acme.tools/2".
    QString key() const { return definition + QLatin1Char('/') + instance; }
    QString title() const { return title_; }
    int placement() const { return placement_; }
    QVariantList rootList() const;
    QVariantMap geometry() const { return geometry_; }
    bool available() const { return available_; }
    bool closing() const { return closing_; }
    QString error() const { return error_; }
    QString focusNode() const { return focusNode_; }

    void setGeometry(const QVariantMap &geometry);
    void setAvailable(bool available);
    void setClosing(bool closing);
    void setError(const QString &error);
    void setFocusNode(const QString &node);

    PluginSession *session() const;
    // Null for an id the panel does not have.
    UiNode *node(const QString &id) const { return nodes.value(id); }

    // Set once by the host when it opens the panel.
    QString definition;
    QString instance;
    QString title_;
    int placement_ = 1;
    quint32 flags = 0;
    quint32 schema = 0;
    QString settingsKey;
    // Guarded, so a panel that outlives its session sees null instead of a dangling pointer.
    QPointer<PluginSession> session_;
    vl_handle handle{};
    QList<UiNode *> roots;
    QMap<QString, UiNode *> nodes;
    // Changed by the host's operations.
    quint32 revision = 1;
    quint32 originCounter = 0;
    quint32 closeOrigin = 0;
    QString lastChange = QStringLiteral("panel opened");

signals:
    // Shared by the five writable properties: a handler cannot tell which one changed and has to
    // read those it needs.
    void changed();
    void focusRequested();

private:
    QVariantMap geometry_;
    bool available_ = true;
    bool closing_ = false;
    QString error_;
    QString focusNode_;
};

} // namespace vl::plugins
