#pragma once

// Stand-in until the plug-in UI host is built: it keeps the two values the
// start-up hands it and shows no panel.

#include <QObject>
#include <QString>

namespace vl::plugins {

class PluginManager;

class UiHost : public QObject
{
    Q_OBJECT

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

private:
    QString m_project;
    bool m_preferFloating = false;
};

} // namespace vl::plugins
