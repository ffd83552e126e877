#pragma once

// Stand-in until the plug-in UI host is built: it keeps the values the
// start-up and the main view hand it, opens no panel and defines no menu.

#include <QObject>
#include <QString>
#include <QVariantList>

namespace vl::plugins {

class PluginManager;

class UiHost : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariantList panels READ panels NOTIFY panelsChanged)
    Q_PROPERTY(QString activeWorkspace READ activeWorkspace WRITE setActiveWorkspace NOTIFY activeWorkspaceChanged)
    Q_PROPERTY(QVariantList menus READ menus NOTIFY menusChanged)

public:
    UiHost(PluginManager *, const QString &, QObject *parent) : QObject(parent) {}

    void setProject(const QString &identity, bool replace)
    {
        if (replace || identity != m_project)
            m_project = identity;
    }
    void setPreferFloating(bool prefer) { m_preferFloating = prefer; }
    QString project() const { return m_project; }
    bool preferFloating() const { return m_preferFloating; }

    QVariantList panels() const { return {}; }
    QVariantList menus() const { return {}; }
    QString activeWorkspace() const { return m_activeWorkspace; }
    void setActiveWorkspace(const QString &key)
    {
        if (key == m_activeWorkspace)
            return;
        m_activeWorkspace = key;
        emit activeWorkspaceChanged();
    }

    Q_INVOKABLE void focusPanel(QObject *) {}
    Q_INVOKABLE void openPanel(const QString &, const QString &) {}

signals:
    void panelsChanged();
    void activeWorkspaceChanged();
    void menusChanged();

private:
    QString m_project;
    QString m_activeWorkspace;
    bool m_preferFloating = false;
};

} // namespace vl::plugins
