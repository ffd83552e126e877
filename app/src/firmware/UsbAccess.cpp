// Linux access to the STM32 ROM bootloader: whether a udev rule grants it,
// the terminal command that installs the rule, and installing it through
// pkexec.

#include "firmware/FirmwareController.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>

namespace {

// 256 KiB. This bounds each read, the bundled rule included, so text beyond that point in a rule
// file is not looked at.
constexpr qint64 kRuleReadLimit = 262144;
const QString kUsbAccess = QStringLiteral("USB access");

} // namespace

// The path goes unquoted into both shell commands below, so it must stay free of spaces and shell
// metacharacters.
QString FirmwareController::udevRuleFile()
{
    return QStringLiteral("/etc/udev/rules.d/70-velmora-stm32-dfu.rules");
}

QString FirmwareController::udevRuleText()
{
    QFile file(QStringLiteral(":/udev/99-stm32-dfu.rules"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.read(kRuleReadLimit));
}

void FirmwareController::refreshUsbAccess()
{
    bool found = false;
    for (const QString &folder : std::as_const(udevRuleFolders)) {
        const QDir dir(folder);
        for (const QString &name : dir.entryList({QStringLiteral("*.rules")}, QDir::Files, QDir::Name)) {
            QFile file(dir.filePath(name));
            if (!file.open(QIODevice::ReadOnly))
                continue;
            // Lower-casing lets a rule that writes DF11 match as well. Both ids have to occur in
            // the same file.
            const QString text = QString::fromUtf8(file.read(kRuleReadLimit)).toLower();
            if (text.contains(QLatin1String("0483")) && text.contains(QLatin1String("df11"))) {
                found = true;
                break;
            }
        }
    }
    // The flag is the inverse of found, and listeners are told only when it flips.
    if (m_usbAccessMissing != !found) {
        m_usbAccessMissing = !found;
        emit changed();
    }
}

QString FirmwareController::usbAccessCommand() const
{
    QString rule;
    // The last line that names df11 and does not start with # wins.
    for (const QString &line : udevRuleText().split(QLatin1Char('\n'))) {
        if (line.contains(QLatin1String("df11")) && !line.startsWith(QLatin1Char('#')))
            rule = line.trimmed();
    }
    // The single quotes carry the rule's double quotes through the shell unchanged. tee runs under
    // sudo because a plain redirection would be opened by the unprivileged shell.
    return QStringLiteral("printf '%s\\n' '%1' | sudo tee %2 >/dev/null && sudo udevadm control --reload-rules && "
                          "sudo udevadm trigger --subsystem-match=usb --attr-match=idVendor=0483")
        .arg(rule, udevRuleFile());
}

void FirmwareController::setupUsbAccess()
{
    if (m_busy)
        return;
    m_busy = true;
    report(kUsbAccess, QStringLiteral("Asking for the administrator password to let Velmora open ECUs in DFU mode\u2026"),
           0);
    auto *process = new QProcess(this);
    // QProcess sends no finished signal after FailedToStart, so the clean-up happens here for that
    // error alone. A crash is followed by finished, which does its own.
    connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        process->deleteLater();
        m_busy = false;
        report(kUsbAccess,
               QStringLiteral("pkexec is not installed. Run this in a terminal instead (Copy command):\n")
                   + usbAccessCommand(),
               0);
    });
    connect(process, &QProcess::finished, this, [this, process](int exitCode, QProcess::ExitStatus status) {
        process->deleteLater();
        m_busy = false;
        // Refreshed before the message is chosen: success needs exit code 0 and a rule that is
        // really found. pkexec exits with 126 when the user dismisses the prompt.
        refreshUsbAccess();
        if (exitCode == 0 && status == QProcess::NormalExit && !m_usbAccessMissing)
            report(kUsbAccess, QStringLiteral("USB access is set up. If the ECU is already in DFU mode, scan USB DFU again."),
                   1);
        else if (exitCode == 126)
            report(kUsbAccess, QStringLiteral("Cancelled. Nothing was changed."), 0);
        else
            report(kUsbAccess,
                   QStringLiteral("No password prompt could be shown. Run this in a terminal instead (Copy command):\n")
                       + usbAccessCommand(),
                   0);
    });
    const QString script = QStringLiteral("printf '%s' \"$1\" > %1 && chmod 644 %1 && udevadm control --reload-rules && "
                                          "udevadm trigger --subsystem-match=usb --attr-match=idVendor=0483")
                               .arg(udevRuleFile());
    // The argument after the script becomes $0 and the rule text $1, so the shell never parses the
    // rule as code.
    process->start(QStringLiteral("pkexec"), {QStringLiteral("/bin/sh"), QStringLiteral("-c"), script,
                                              QStringLiteral("sh"), udevRuleText()});
}

void FirmwareController::copyText(const QString &text) const
{
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(text, QClipboard::Clipboard);
}
