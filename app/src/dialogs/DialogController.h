#pragma once

// The dialog engine: turns a name into the node tree a dialog view shows.
// The name may be a dialog of the open project's definition, a built-in
// "std_" screen, or another definition object that can stand on its own
// (the port editor, a tool, a help topic, a table by its 3-D name, an
// indicator or readout panel). The tree is a plain QVariantMap of nested
// records (kind, label, layout, items, ...), built afresh on every request
// with every enable and visibility condition evaluated; the empty map means
// nothing by that name can be shown.
//
// Split by concept: DialogController.cpp (names, definition dialogs,
// conditions), DialogItemConversion.cpp (one dialog item to nodes),
// StandardScreens.cpp (the "std_" screens). GUI thread only.

#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>

namespace vl::expr {
class ExpressionEvaluator;
}
namespace vl::ini {
struct IniDialog;
struct IniDialogItem;
struct IniFile;
struct IniGauge;
struct IniLiveGraph;
} // namespace vl::ini
namespace vl::project {
class ProjectManager;
}

class DialogController : public QObject
{
    Q_OBJECT

public:
    // Embedding levels below the requested dialog that are still built.
    static constexpr int kMaxDepth = 6;
    // Item nodes one build adds at most; the rest of the tree is left out.
    static constexpr int kMaxNodes = 20000;

    DialogController(vl::project::ProjectManager *projectManager, vl::expr::ExpressionEvaluator *evaluator,
                     QObject *parent);

    // Answers symbol values while conditions are evaluated (the live values).
    std::function<double(const QString &)> valueResolver;

    Q_INVOKABLE QVariantMap buildDialog(const QString &name);
    QVariantMap buildDialogInternal(const QString &name, int depth, QSet<QString> &visited);
    // True when the last build evaluated a condition that read an output channel.
    bool liveDependent() const { return m_liveDependent; }

    // Empty when opening the name shows a screen: a built-in one, or what
    // the definition holds under it (a name the definition lacks is told
    // in the panel). For a "std_" name this program draws no screen for,
    // the sentence that says so, as the menus show it.
    QString noScreenReason(const QString &name);
    // The built-in screens; the empty map for a base that is none of them.
    QVariantMap buildStdScreen(const QString &name);
    QVariantMap missingPrerequisite(const QString &name, const QString &title, const QStringList &missing);
    QVariantMap fieldPanel(const QString &name, const QString &word, const QString &label,
                           const QList<QPair<QString, QString>> &rows);

private:
    QVariantMap buildDefinitionDialog(const vl::ini::IniDialog &dialog, int depth, QSet<QString> &visited);
    void convertItem(const vl::ini::IniDialogItem &item, int depth, QSet<QString> &visited, QVariantList &out);
    void convertPanel(const vl::ini::IniDialogItem &item, const QVariantMap &base, int depth, QSet<QString> &visited,
                      QVariantList &out);
    void convertFieldLike(const vl::ini::IniDialogItem &item, QVariantMap base, QVariantList &out);
    void convertArray(const vl::ini::IniDialogItem &item, const QVariantMap &base, QVariantList &out);
    QVariantMap liveGraphNode(const vl::ini::IniLiveGraph &graph) const;
    // The first gauge of the definition that shows the channel, or null.
    const vl::ini::IniGauge *gaugeOf(const QString &channel) const;
    // Decimals a live value of the channel shows: its gauge's, else the
    // output channel's, held to 0 … 6; 1 for a channel the definition lacks.
    int channelDigits(const QString &channel) const;
    QVariantMap runtimePanelNode(const QString &name, bool indicators) const;
    bool embeddable(const QString &target) const;
    // What a link to a target that has no label of its own reads: the
    // target's title, else its name.
    QString linkTitle(const QString &target);
    bool condition(const QString &text);
    // Appends a node while the build's budget lasts.
    bool append(QVariantList &out, QVariantMap node);
    bool hasConstant(const QString &name) const;
    bool hasOutputChannel(const QString &name) const;
    QString summaryChannel(const QString &candidate) const;
    const vl::ini::IniFile *definition() const;

    QVariantMap injectionScreen(const QString &name, const QString &page, bool constants);
    QVariantMap throttleScreen(const QString &name);
    QVariantMap triggerWizardScreen(const QString &name);
    QVariantMap realtimeScreen(const QString &name);

    vl::project::ProjectManager *m_project;
    vl::expr::ExpressionEvaluator *m_evaluator;
    bool m_liveDependent = false;
    // The build in progress: nodes added so far, and whether its tree was cut.
    int m_nodeCount = 0;
    bool m_cut = false;
    // Dialogs whose cut tree has been reported, so that it is logged once.
    QSet<QString> m_reportedCuts;
};
