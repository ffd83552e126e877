// [OutputChannels] and [Replay]: the live channels, computed channels, the
// request command of the channel block and the replay channels.

#include "ini/IniFieldLine.h"
#include "ini/IniLimits.h"
#include "ini/IniParser.h"
#include "ini/IniValueSyntax.h"

#include <limits>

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

namespace {

// "{ expression }" optionally followed by ", units".
bool readComputedChannel(IniFile &definition, const QString &key, QStringView text)
{
    if (!text.startsWith(u'{'))
        return false;
    const qsizetype close = text.indexOf(u'}');
    if (close < 0)
        return false;
    const QString expression = text.mid(1, close - 1).trimmed().toString();
    if (key.isEmpty() || expression.isEmpty())
        return true;
    definition.ExpressionDefinitions.insertOrAssign(key, expression);
    IniField channel;
    channel.Name = key;
    channel.Type = IniFieldKind::Scalar;
    channel.DataType = QStringLiteral("F32");
    channel.Scale = 1.0;
    channel.Expression = expression;
    const QStringView after = text.mid(close + 1).trimmed();
    if (after.startsWith(u',')) {
        const QString units = unquote(after.mid(1).trimmed());
        if (!units.isEmpty())
            channel.Units = units;
    }
    definition.OutputChannels.insertOrAssign(key, std::move(channel));
    return true;
}

} // namespace

void IniParser::parseOutputChannel(IniFile &definition, const QString &key, const QString &value)
{
    if (keyIs(key, u"ochGetCommand")) {
        definition.OchGetCommand = unquote(QStringView(value).trimmed());
    } else if (keyIs(key, u"ochBlockSize")) {
        qint32 size = 0;
        // A block no controller could send is refused.
        if (parseInt(value, &size) && size <= kMaxDeclaredBytes)
            definition.OchBlockSize = size;
    } else if (keyIs(key, u"scatteredOffsetArray")) {
        definition.ScatteredOffsetArray = value.trimmed();
    } else if (keyIs(key, u"scatteredOchGetCommand")) {
        definition.ScatteredOchGetCommand = unquote(QStringView(value).trimmed());
    } else if (keyIs(key, u"scatteredGetEnabled")) {
        definition.ScatteredGetEnabled = value.trimmed();
    } else if (!readComputedChannel(definition, key, QStringView(value).trimmed())) {
        bool ok = false;
        IniField channel = parseFieldLine(key, value, &ok, &m_labelCache);
        if (!ok)
            return;
        qint64 offset = channel.Offset;
        if (channel.Offset == kNextOffset)
            offset = qint64(previousChannelOffset) + previousChannelSize;
        else if (channel.Offset == kLastOffset)
            offset = previousChannelOffset;
        if (offset > std::numeric_limits<qint32>::max())
            return;
        channel.Offset = qint32(offset);
        if (!fieldWithinLimits(channel))
            return;
        previousChannelOffset = channel.Offset;
        previousChannelSize = channel.byteSize();
        definition.OutputChannels.insertOrAssign(key, std::move(channel));
    }
}

void IniParser::parseReplayLine(IniFile &definition, const QString &key, const QString &value)
{
    bool ok = false;
    IniField channel = parseFieldLine(key, value, &ok, &m_labelCache);
    if (!ok || !fieldWithinLimits(channel))
        return;
    if (!definition.ReplayChannels)
        definition.ReplayChannels.emplace();
    definition.ReplayChannels->insertOrAssign(key, std::move(channel));
}

} // namespace vl::ini
