/*
 * Tests whether an INI state file reads whole, and has one that does not set aside with a message
 * for the user. The text is checked line by line before QSettings parses it, so a stray line is
 * reported by its number.
 */
#include "plugins/StateFile.h"

#include "base/FileIo.h"
#include "base/UnreadableFile.h"

#include <QFileInfo>
#include <QSettings>

namespace vl::plugins {

namespace {

bool isSettingLine(QStringView line)
{
    // The key before the = must not be empty: "a=" passes, "=5" does not.
    return line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#')
           || (line.startsWith(u'[') && line.endsWith(u']')) || line.indexOf(u'=') > 0;
}

} // namespace

QString stateFileFault(const QString &path)
{
    const QFileInfo entry(path);
    // A dangling link does not exist but is a link, so it goes on to the read instead of passing
    // for no file.
    if (!entry.exists() && !entry.isSymLink())
        return {};
    const TextReadResult file = readUtf8FileLimited(path, kMaxStateFileBytes);
    if (!file.ok)
        return file.error;
    const QString &text = file.text;
    bool continued = false;
    int number = 0;
    for (QStringView line : QStringView(text).split(u'\n')) {
        ++number;
        if (line.endsWith(u'\r'))
            line.chop(1);
        // Tested after the \r is cut, which would otherwise hide the backslash of a CRLF line. The
        // line after "key=a\" is then taken unchecked.
        const bool continues = line.endsWith(u'\\');
        if (!continued && !isSettingLine(line.trimmed()))
            return QStringLiteral("line %1 is not a setting").arg(number);
        continued = continues;
    }
    const QSettings settings(path, QSettings::IniFormat);
    if (settings.status() != QSettings::NoError)
        return QStringLiteral("its settings are malformed");
    return {};
}

QString setAsideUnreadableState(const QString &path, const QString &what)
{
    const QString fault = stateFileFault(path);
    if (fault.isEmpty())
        return {};
    return setAsideUnreadable(path, what, fault, QStringLiteral("plug-ins start without the state it held")).message;
}

} // namespace vl::plugins
