#pragma once

// The inputs the firmware self-test flashes: a signature of a build that
// differs from the project's, a definition carrying it and a raw STM32 image
// that names it, and the local form of the USB access command that writes
// the udev rule into a file of the test's own.

#include <QByteArray>
#include <QString>
#include <QStringList>

// The signature up to and including its last "." followed by "42424242";
// "42424242" alone for a signature without ".".
QString firmwareTestSignature(const QString &current);

// 4096 bytes of 0x55 with the stack pointer 0x20010000 and the reset vector
// 0x08000041 at the start (little-endian) and, from byte 64 on, the
// signature's UTF-8 bytes and a zero byte.
QByteArray firmwareTestImage(const QString &signature);

// The definition bytes with every occurrence of one signature replaced by
// another.
QByteArray firmwareTestDefinition(QByteArray definition, const QString &from, const QString &to);

// The part of the USB access command before its first " && ", without
// "sudo ", with the rules path replaced by "$1" so that the path is handed
// to the shell as an argument, never spliced into the command text.
QString localRuleCommand(const QString &command, const QString &rulesPath);

// The arguments of /bin/sh that run the local command on the rule file.
QStringList localRuleArguments(const QString &localCommand, const QString &ruleFile);
