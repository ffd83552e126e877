#include "ini/IniFile.h"

namespace vl::ini {
namespace {

int hexDigitValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return c.isDigit() ? c.digitValue() : -1; // decimal digits of any script
}

} // namespace

QByteArray IniFile::outputChannelsCommand() const
{
    if (OchGetCommand.isEmpty())
        return {};
    if (OchGetCommand.startsWith(QLatin1StringView("\\x"))) {
        const QStringView digits = QStringView(OchGetCommand).mid(2).trimmed();
        int value = 0;
        bool single = !digits.isEmpty();
        for (const QChar c : digits) {
            const int digit = hexDigitValue(c);
            if (digit < 0 || digit > 15) {
                single = false;
                break;
            }
            value = value * 16 + digit;
            if (value >= 256) {
                single = false;
                break;
            }
        }
        if (single)
            return QByteArray(1, char(value));
    }
    QByteArray bytes;
    bytes.reserve(OchGetCommand.size());
    for (const QChar c : OchGetCommand)
        bytes.append(c.unicode() < 128 ? char(c.unicode()) : '?');
    return bytes;
}

} // namespace vl::ini
