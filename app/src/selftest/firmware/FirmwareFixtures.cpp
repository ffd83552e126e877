/*
 * Side-effect-free helpers that derive the firmware test's inputs from a signature, a definition
 * or a command string, leaving file writes and process starts to the caller.
 */
#include "selftest/firmware/FirmwareFixtures.h"

namespace {

constexpr int kImageSize = 4096;
constexpr int kSignatureOffset = 64;
constexpr char kFill = 0x55;
constexpr char kTestDigits[] = "42424242";

void putLittleEndian(QByteArray &bytes, int at, quint32 value)
{
    // Lowest byte first: 0x20010000 is stored as 00 00 01 20. The buffer must already hold four
    // bytes from the offset on.
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char((value >> (8 * i)) & 0xFF);
}

} // namespace

QString firmwareTestSignature(const QString &current)
{
    const qsizetype dot = current.lastIndexOf(u'.');
    return (dot < 0 ? QString() : current.left(dot + 1)) + QLatin1String(kTestDigits);
}

QByteArray firmwareTestImage(const QString &signature)
{
    QByteArray image(kImageSize, kFill);
    putLittleEndian(image, 0, 0x20010000u);
    putLittleEndian(image, 4, 0x08000041u);
    const QByteArray text = signature.toUtf8() + '\0';
    image.replace(kSignatureOffset, text.size(), text);
    // A signature of more than 4031 UTF-8 bytes makes the replacement grow the array; cutting it
    // back keeps the size fixed.
    image.truncate(kImageSize);
    return image;
}

QByteArray firmwareTestDefinition(QByteArray definition, const QString &from, const QString &to)
{
    return definition.replace(from.toUtf8(), to.toUtf8());
}

QString localRuleCommand(const QString &command, const QString &rulesPath)
{
    QString local = command;
    local.remove(QStringLiteral("sudo "));
    local.replace(rulesPath, QStringLiteral("\"$1\""));
    const qsizetype chain = local.indexOf(QStringLiteral(" && "));
    return chain < 0 ? local : local.left(chain);
}

QStringList localRuleArguments(const QString &localCommand, const QString &ruleFile)
{
    // The word after the command becomes $0, so the rule file arrives as $1.
    return {QStringLiteral("-c"), localCommand, QStringLiteral("sh"), ruleFile};
}
