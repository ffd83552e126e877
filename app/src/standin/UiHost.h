#pragma once

// Stand-in until the plug-in UI host is built: it keeps the values the
// start-up and the main view hand it and defines no menu. It runs no
// plug-in, so no panel opens by itself; whoever stands in for the plug-in
// runtime hands it the open panels (objects with key, title and placement,
// placement 1 for a panel of the main window's workspace).

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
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

    QVariantList panels() const
    {
        QVariantList list;
        for (const QPointer<QObject> &panel : m_panels) {
            if (panel)
                list << QVariant::fromValue(panel.data());
        }
        return list;
    }
    // The open panels, in order. A workspace that is no longer among them
    // stops being the active one, so the main area never stays empty.
    void setPanels(const QList<QObject *> &panels)
    {
        m_panels.clear();
        for (QObject *panel : panels)
            m_panels << panel;
        emit panelsChanged();
        if (!m_activeWorkspace.isEmpty() && !isOpenWorkspace(m_activeWorkspace))
            setActiveWorkspace(QString());
    }
    QVariantList menus() const { return {}; }
    QString activeWorkspace() const { return m_activeWorkspace; }
    void setActiveWorkspace(const QString &key)
    {
        if (key == m_activeWorkspace)
            return;
        m_activeWorkspace = key;
        emit activeWorkspaceChanged();
    }

    // An open workspace panel becomes the active workspace.
    Q_INVOKABLE void focusPanel(QObject *panel)
    {
        if (!panel || !m_panels.contains(panel) || !isWorkspacePanel(panel))
            return;
        setActiveWorkspace(panel->property("key").toString());
    }
    Q_INVOKABLE void openPanel(const QString &, const QString &) {}

signals:
    void panelsChanged();
    void activeWorkspaceChanged();
    void menusChanged();

private:
    static bool isWorkspacePanel(const QObject *panel) { return panel->property("placement").toInt() == 1; }
    bool isOpenWorkspace(const QString &key) const
    {
        for (const QPointer<QObject> &panel : m_panels) {
            if (panel && isWorkspacePanel(panel) && panel->property("key").toString() == key)
                return true;
        }
        return false;
    }

    QList<QPointer<QObject>> m_panels;
    QString m_project;
    QString m_activeWorkspace;
    bool m_preferFloating = false;
};

} // namespace vl::plugins
