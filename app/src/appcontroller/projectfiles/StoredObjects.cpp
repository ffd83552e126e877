// The project settings that hold a JSON object which its reader takes as
// its defaults when the text does not read, and which the next change
// writes back whole: such a text is kept under a key of its own at open,
// and the user told, before anything can write over it.

#include "appcontroller/AppController.h"
#include "dyno/DynoController.h"

#include "base/JsonKinds.h"
#include "base/JsonRepeatedKeys.h"
#include "project/ProjectManager.h"

#include <QJsonDocument>
#include <QJsonParseError>

namespace {

// Ends the key a text is kept under; never read back.
const QString kKeptMark = QStringLiteral("Unreadable");

struct StoredObject {
    QString key; // a key, or with a trailing "/" every key that begins so
    QString what;
    vl::JsonKinds kinds; // what its members may hold
};

const QList<StoredObject> &storedObjects()
{
    static const QList<StoredObject> objects{
        {QStringLiteral("DynoSettings"), QStringLiteral("dyno settings"),
         vl::JsonKinds::ofExample(DynoController::defaultSettings())},
        // A device's CAN id and the file of its definition.
        {QStringLiteral("canDeviceDefinitions"), QStringLiteral("CAN device list"), vl::JsonKinds({}, vl::JsonText)},
        // A menu entry and its key sequence.
        {QStringLiteral("menuShortcuts"), QStringLiteral("menu shortcuts"), vl::JsonKinds({}, vl::JsonText)},
        // The last recording, the graphs, and each table panel's choice.
        {QStringLiteral("DatalogQt/"), QStringLiteral("datalog view settings"),
         vl::JsonKinds({{"path", vl::JsonText},
                        {"entries", vl::JsonList},
                        {"id", vl::JsonText | vl::JsonNumber | vl::JsonNull},
                        {"curve", vl::JsonBool},
                        {"follow", vl::JsonBool}})},
    };
    return objects;
}

// Why the stored text holds no JSON object, one that names a key twice or
// one with a member of a kind its reader does not take; empty when it reads
// (or is empty).
QString objectFault(const QString &text, const vl::JsonKinds &kinds)
{
    if (text.isEmpty())
        return {};
    QJsonParseError error;
    const QByteArray bytes = text.toUtf8();
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        return QStringLiteral("%1 at byte %2").arg(error.errorString()).arg(error.offset);
    if (const QString repeated = vl::repeatedJsonKey(bytes); !repeated.isEmpty())
        return repeated;
    return document.isObject() ? kinds.mismatch(document.object()) : QStringLiteral("it holds no JSON object");
}

} // namespace

void AppController::keepUnreadableStoredObjects()
{
    const QString file = vl::project::changeSuffix(m_project.projectPath, QStringLiteral(".vlsettings"));
    const QStringList keys = m_project.settings.keys();
    for (const QString &key : keys) {
        if (key.contains(kKeptMark)) // a copy kept before
            continue;
        for (const StoredObject &object : storedObjects()) {
            const bool matches = object.key.endsWith(u'/') ? key.startsWith(object.key) : key == object.key;
            if (!matches)
                continue;
            const QString text = m_project.setting(key);
            const QString fault = objectFault(text, object.kinds);
            if (fault.isEmpty())
                break;
            const QString kept = m_project.keepSettingAside(key + kKeptMark, text);
            m_project.setSetting(key, QString());
            reportSetAside(QStringLiteral("The stored %1 could not be read (%2). It is kept in the project settings "
                                          "file %3 under \"%4\"; defaults are used.")
                               .arg(object.what, fault, file, kept));
            break;
        }
    }
}
