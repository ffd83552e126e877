#include "plugins/StateFile.h"

#include "base/FileIo.h"
#include "base/UnreadableFile.h"

#include <QFileInfo>
#include <QSettings>
#include <QStringDecoder>

namespace vl::plugins {

namespace {

bool isSettingLine(QStringView line)
{
    return line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#')
           || (line.startsWith(u'[') && line.endsWith(u']')) || line.indexOf(u'=') > 0;
}

} // namespace

QString stateFileFault(const QString &path)
{
    const QFileInfo entry(path);
    if (!entry.exists() && !entry.isSymLink())
        return {};
    const FileReadResult file = readFileLimited(path, kMaxStateFileBytes);
    if (!file.ok)
        return file.error;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(file.bytes);
    if (decoder.hasError() || text.contains(QChar(0)))
        return QStringLiteral("it is not UTF-8 text");
    bool continued = false;
    int number = 0;
    for (QStringView line : QStringView(text).split(u'\n')) {
        ++number;
        if (line.endsWith(u'\r'))
            line.chop(1);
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
