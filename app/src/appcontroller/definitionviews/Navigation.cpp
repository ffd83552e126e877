// Opening definition items by name: tables, curves, definition dialogs and
// the built-in screens, in the tuning view's text view or in pop-out
// windows; the project explorer's context help and the jump from the
// tuning-view editor into layout editing.

#include "appcontroller/AppController.h"

#include "editors/CurveEditorController.h"
#include "dialogs/DialogController.h"
#include "editors/TableEditorController.h"
#include "dashboard/TuningViewEditorController.h"

#include <QTextDocumentFragment>

namespace {

const QString kLastTuningView = QStringLiteral("lastTuningView");

// A dialog's topic help as the explorer shows it: a help topic of the
// definition by its title and its text (markup read as such), anything else
// as written.
QString dialogHelpText(const vl::ini::IniFile &definition, const QString &topicHelp)
{
    const vl::ini::IniHelpTopic *topic = definition.HelpDefinitions.find(topicHelp);
    if (!topic)
        return topicHelp;
    const QStringList &lines = topic->AllTextLines.isEmpty() ? topic->TextLines : topic->AllTextLines;
    const QString text = QTextDocumentFragment::fromHtml(lines.join(QLatin1Char(' '))).toPlainText().trimmed();
    const QString title = topic->Title.trimmed();
    if (title.isEmpty())
        return text;
    return text.isEmpty() ? title : title + QStringLiteral("\n\n") + text;
}

} // namespace

void AppController::navigate(const QString &action)
{
    const vl::ini::IniFile *definition = m_project.definition.get();
    if (action.isEmpty() || !definition)
        return;
    // Every way here (menus, the project explorer, shortcuts, panel links,
    // widget actions, the tuning view reopened with the project) meets this:
    // a built-in name this program has no screen for opens no empty panel.
    if (const QString noScreen = m_dialogs->noScreenReason(action); !noScreen.isEmpty()) {
        setStatusMessage(noScreen + QLatin1Char('.'));
        return;
    }

    QString kind = QStringLiteral("dialog");
    QString title = action;
    if (const vl::ini::IniTable *table = definition->Tables.find(action)) {
        kind = QStringLiteral("table");
        title = table->Title;
    } else if (const vl::ini::IniCurve *curve = definition->Curves.find(action)) {
        kind = QStringLiteral("curve");
        title = curve->Title;
    } else {
        // The dialog builder heads a dialog by its title, or the menu
        // entry that opens it; the page, the pane and the window say the same.
        const QVariantMap dialog = m_dialogs->buildDialog(action);
        // A name the definition has nothing for opens no window of its own:
        // the text view says so in place, a pop-out would stand empty.
        if (dialog.isEmpty() && usePopoutsOnly()) {
            setStatusMessage(QStringLiteral("The definition does not contain a dialog named '%1'.").arg(action));
            return;
        }
        const QString label = dialog.value(QStringLiteral("label")).toString();
        if (!label.isEmpty())
            title = label;
    }
    const QVariantMap param{{QStringLiteral("id"), action}, {QStringLiteral("title"), title}};

    emit featureUsed(kind);
    rememberTuningView(kind, action);
    if (usePopoutsOnly()) {
        emit popoutRequested(kind, param);
        return;
    }
    openTextView(kind, action, param);
}

// Stores the item as the one to reopen with the project; a dialog that the
// dialog engine cannot build is not worth reopening.
void AppController::rememberTuningView(const QString &kind, const QString &action)
{
    if (kind == QLatin1String("dialog") && m_dialogs->buildDialog(action).isEmpty())
        return;
    if (m_project.setting(kLastTuningView) == action)
        return;
    m_project.setSetting(kLastTuningView, action);
}

void AppController::openTextView(const QString &kind, const QString &action, const QVariantMap &param)
{
    if (kind == QLatin1String("table"))
        m_tableEditor->load(action);
    else if (kind == QLatin1String("curve"))
        m_curveEditor->load(action);
    m_textViewKind = kind;
    m_textViewParam = param;
    emit textViewChanged();
    if (m_viewKind != QLatin1String("dashboard"))
        setView(QStringLiteral("dashboard"), {});
}

void AppController::showHelpForAction(const QString &action)
{
    QString help;
    if (const vl::ini::IniFile *definition = m_project.definition.get(); definition && !action.isEmpty()) {
        if (const QString *entry = definition->ContextHelp.find(action))
            help = *entry;
        else if (const vl::ini::IniDialog *dialog = definition->Dialogs.find(action))
            help = dialogHelpText(*definition, dialog->TopicHelp);
    }
    if (help == m_contextHelp)
        return;
    m_contextHelp = help;
    emit contextHelpChanged();
}

QString AppController::editTuningViewLayout(int row)
{
    const QString error = m_tuningViewEditor->editLayout(row);
    if (!error.isEmpty())
        return error;
    if (m_viewKind != QLatin1String("dashboard"))
        setView(QStringLiteral("dashboard"), {});
    return {};
}
