// The user's own key bindings for menu entries, project explorer items and
// plug-in panels, kept with the open project as a compact JSON object from
// entry key ("cmd:…", "nav:…", "plugin:…") to key sequence text.

#include "appcontroller/AppController.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QKeySequence>

namespace {

const QString kShortcutsKey = QStringLiteral("menuShortcuts");

// Combinations the program keeps for itself.
const QStringList kReserved{QStringLiteral("Ctrl+S"), QStringLiteral("Ctrl+W"), QStringLiteral("Ctrl+C"),
                            QStringLiteral("Ctrl+V"), QStringLiteral("Ctrl+Z"), QStringLiteral("Ctrl+Y"),
                            QStringLiteral("Ctrl+A")};

// Plain keys edit table cells, so a binding needs a command modifier or an
// F-key other than F1 (help).
bool bindable(QKeyCombination combination)
{
    const Qt::KeyboardModifiers commandModifiers = Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    const Qt::Key key = combination.key();
    return (combination.keyboardModifiers() & commandModifiers) || (key >= Qt::Key_F2 && key <= Qt::Key_F35);
}

} // namespace

QVariantMap AppController::menuShortcuts() const
{
    const QJsonDocument document = QJsonDocument::fromJson(m_project.setting(kShortcutsKey).toUtf8());
    return document.isObject() ? document.object().toVariantMap() : QVariantMap{};
}

QString AppController::setMenuShortcut(const QString &entryKey, const QString &sequence)
{
    if (!hasProject())
        return QStringLiteral("Open a project first; shortcuts are saved with the project.");
    QVariantMap bindings = menuShortcuts();
    if (sequence.isEmpty()) {
        bindings.remove(entryKey);
    } else {
        const QKeySequence parsed = QKeySequence::fromString(sequence, QKeySequence::PortableText);
        if (parsed.count() != 1 || parsed[0].key() == Qt::Key_unknown)
            return QStringLiteral("Not a valid shortcut.");
        if (!bindable(parsed[0]))
            return QStringLiteral("Use Ctrl, Alt or an F-key (F2-F35); plain keys edit tables.");
        const QString text = QKeySequence(parsed[0]).toString(QKeySequence::PortableText);
        if (kReserved.contains(text))
            return text + QStringLiteral(" is already used by Velmora.");
        for (auto binding = bindings.cbegin(); binding != bindings.cend(); ++binding) {
            if (binding.key() != entryKey && binding.value().toString() == text)
                return text + QStringLiteral(" is already bound to another menu entry.");
        }
        bindings.insert(entryKey, text);
    }
    m_project.setSetting(kShortcutsKey, QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(bindings))
                                                              .toJson(QJsonDocument::Compact)));
    emit menusChanged();
    return {};
}

QString AppController::keySequenceText(int key, int modifiers) const
{
    if (key == 0 || (key >= Qt::Key_Shift && key <= Qt::Key_Alt))
        return {};
    const auto plain = Qt::KeyboardModifiers(modifiers) & ~Qt::KeypadModifier;
    return QKeySequence(QKeyCombination(plain, Qt::Key(key))).toString(QKeySequence::PortableText);
}
