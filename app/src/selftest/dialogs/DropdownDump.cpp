/*
 * Builds one text line for each distinct bit-option field on the definition's pages and writes the
 * result to the path in VL_DROPDOWN_DUMP. dropdownDump checks the setup and supplies a lookup into
 * the controller, so dropdownDumpText itself needs nothing but the definition and that callback.
 */
#include "selftest/dialogs/DropdownDump.h"

#include "appcontroller/AppController.h"
#include "base/FileIo.h"
#include "ini/IniFile.h"
#include "project/ProjectManager.h"

#include <QSet>

#include <cstdio>

namespace {

const QChar kSeparator(0x1F);

bool fail(const QString &reason)
{
    std::fprintf(stderr, "dialog layouts: %s\n", reason.toLocal8Bit().constData());
    return false;
}

} // namespace

QByteArray dropdownDumpText(const vl::ini::IniFile &definition,
                            const std::function<QVariantMap(const QString &)> &fieldInfo)
{
    QString text;
    QSet<QString> written;
    for (const auto &[number, page] : definition.Pages) {
        for (const vl::ini::IniField &field : page.Fields) {
            // A name that occurs on several pages is written at its first occurrence only, so page
            // and field order decide where its line stands.
            if (field.Type != vl::ini::IniFieldKind::Bits || written.contains(field.Name))
                continue;
            written.insert(field.Name);
            QStringList parts{field.Name};
            // Options Off and On with indexes 0 and 1 give the name, then Off=0, then On=1; a
            // field without options still gets a line holding just its name.
            const QVariantList options = fieldInfo(field.Name).value(QStringLiteral("options")).toList();
            for (const QVariant &entry : options) {
                const QVariantMap option = entry.toMap();
                parts.append(option.value(QStringLiteral("label")).toString() + QLatin1Char('=')
                             + option.value(QStringLiteral("index")).toString());
            }
            text += parts.join(kSeparator) + QLatin1Char('\n');
        }
    }
    return text.toUtf8();
}

bool dropdownDump(SmokeContext &context)
{
    AppController &app = context.app;
    const QString path = qEnvironmentVariable("VL_DROPDOWN_DUMP");
    const vl::ini::IniFile *definition = app.projectManager().definition.get();
    if (!definition || path.isEmpty())
        return fail(QStringLiteral("dropdown dump setup"));
    const QByteArray text =
        dropdownDumpText(*definition, [&app](const QString &name) { return app.tuneFieldInfo(name, false); });
    QString error;
    if (!vl::writeFileAtomically(path, text, &error))
        return fail(QStringLiteral("dropdown dump not written: ") + error);
    return true;
}
