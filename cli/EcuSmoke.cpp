/*
 * Runs a live test against an ECU on a serial port: it reads the tune, writes and restores a small
 * pattern, then writes all pages back and compares. ecuSmoke checks the definition before it opens
 * a port and tries the candidates until one answers with a signature; runSmoke then carries out
 * the steps on that link. All pages must be read before the first write, because those images are
 * the source for the restore and for the later comparisons. Results are counted in g_failures,
 * which decides the exit code.
 */
#include "EcuSmoke.h"

#include "EcuDetect.h"
#include "InputFiles.h"

#include "comms/EcuCommandService.h"
#include "comms/PageImages.h"
#include "comms/SerialEcuConnection.h"
#include "comms/TuneCommsService.h"
#include "ini/IniFile.h"
#include "tune/TuneCodec.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QSerialPortInfo>

#include <cstdio>
#include <exception>

namespace vl::cli {
namespace {

constexpr int kBaudRate = 115200;
constexpr quint16 kStmVendor = 0x0483;
constexpr quint16 kStmVcpProduct = 0x5740;
// Its length sets how many bytes are saved, overwritten and restored. The scratch area starts 16
// bytes before the end of the page, so a pattern longer than that would make scratchOffset return
// -1.
const QByteArray kPattern("VLSMOKE1");

// Shared by smokeCheck and the exception handler in ecuSmoke. It only grows; nothing here sets it
// back to 0.
int g_failures = 0;

// Flushed each time so the last line shown tells which step is running when a device stalls.
void say(const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), stdout);
    std::fflush(stdout);
}

// The identifiers are compared only when the port reports having them. Several boards may match,
// so the result is a list and may be empty.
QStringList stmCandidates()
{
    QStringList names;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts()) {
        if (info.hasVendorIdentifier() && info.hasProductIdentifier() && info.vendorIdentifier() == kStmVendor
            && info.productIdentifier() == kStmVcpProduct)
            names << info.portName();
    }
    return names;
}

// The scratch area's offset on the last page, or -1 when the page is too
// short (or missing) to hold it.
qint64 scratchOffset(const ini::IniFile &definition)
{
    // Guards the index below: the last page is NPages - 1, so NPages must be at least 1 and not
    // exceed the list of sizes.
    if (definition.NPages < 1 || size_t(definition.NPages) > definition.PageSizes.size())
        return -1;
    const qint64 size = definition.PageSizes[size_t(definition.NPages - 1)];
    // A page of 1024 bytes gives offset 1008, and the pattern covers 1008 to 1015. A page of 16
    // bytes gives 0, and one of 15 bytes gives -1.
    const qint64 offset = size - 16;
    return offset >= 0 && offset + kPattern.size() <= size ? offset : -1;
}

// Differing positions below the shorter length plus the difference of the
// lengths.
qsizetype byteDelta(const QByteArray &a, const QByteArray &b)
{
    // Lengths of 4 and 6 with one mismatch in the first four bytes give 2 + 1 = 3.
    const qsizetype common = qMin(a.size(), b.size());
    qsizetype delta = qAbs(a.size() - b.size());
    for (qsizetype i = 0; i < common; ++i)
        delta += a.at(i) != b.at(i) ? 1 : 0;
    return delta;
}

// Decodes the pages into fields and encodes them again: the bytes that come
// back different are the ones no field covers. Informational only.
void reportFieldRebuild(const ini::IniFile &definition, const comms::PageImages &images)
{
    const tune::TuneCodec codec;
    // The decoded tune already carries the definition's signature and page
    // count, which encoding needs.
    const tune::Tune tune = codec.decodePages(images, definition);
    say(QStringLiteral("  extracted %1 fields\n").arg(tune.fields.size()));
    const tune::PageImages rebuilt = codec.encodePages(tune, definition);
    for (auto it = images.cbegin(); it != images.cend(); ++it) {
        // A page missing from the rebuilt set yields an empty array, so its delta is the full page
        // length.
        say(QStringLiteral("  page %1 field-rebuild delta: %2 byte(s) (gap bytes not covered by fields; informational)\n")
                .arg(it.key())
                .arg(byteDelta(rebuilt.value(it.key()), it.value())));
    }
}

// One page read that reports an exception as a missing image.
std::optional<QByteArray> readPageSafely(comms::TuneCommsService &service, comms::EcuConnection *link,
                                         const ini::IniFile &definition, int index)
{
    // Used once writing has begun, where an exception from a read would otherwise leave runSmoke
    // before the restore. The caller sees an empty optional both for a skipped page and for an
    // exception, and either one fails its comparison. The index counts from 0, the printed page
    // number from 1.
    try {
        return service.readPage(link, definition, index);
    } catch (const std::exception &error) {
        say(QStringLiteral("  page %1: EXCEPTION %2\n").arg(index + 1).arg(QString::fromLocal8Bit(error.what())));
        return std::nullopt;
    }
}

// False when the run stopped before writing anything (no summary then).
bool runSmoke(const ini::IniFile &definition, comms::SerialEcuConnection &link, comms::TuneCommsService &service)
{
    // Comes before any other request of this run, so an ECU that does not fit the definition is
    // neither read nor written.
    if (!smokeCheck(service.verifySignature(&link, definition), QStringLiteral("signature matches INI"))) {
        say(QStringLiteral("  ABORT: refusing to touch an ECU whose signature does not match the INI\n"));
        return false;
    }
    say(QStringLiteral("  firmware version: '%1'\n").arg(escapeDeviceText(service.readVersionInfo(&link, definition))));
    const std::optional<QString> configError = service.readConfigError(&link, definition);
    say(QStringLiteral("  config error: %1\n").arg(configError ? escapeDeviceText(*configError) : QStringLiteral("<none>")));

    QElapsedTimer timer;
    timer.start();
    // Keyed by page number from 1, whereas the service counts pages from 0; hence the - 1 in the
    // calls below.
    comms::PageImages images;
    bool readFailed = false;
    for (int number = 1; number <= definition.NPages; ++number) {
        try {
            if (const std::optional<QByteArray> image = service.readPage(&link, definition, number - 1)) {
                images.insert(number, *image);
                const QByteArray digest = QCryptographicHash::hash(*image, QCryptographicHash::Sha256).toHex().left(16);
                say(QStringLiteral("  page %1: %2 bytes, sha256 %3...\n").arg(number).arg(image->size()).arg(QString::fromLatin1(digest)));
            } else {
                say(QStringLiteral("  page %1: skipped\n").arg(number));
            }
        } catch (const std::exception &error) {
            say(QStringLiteral("  page %1: EXCEPTION %2\n").arg(number).arg(QString::fromLocal8Bit(error.what())));
            // The loop goes on after a failed page so the output covers all of them; the check
            // after the loop then stops the run.
            readFailed = true;
        }
    }
    // A skipped page counts as incomplete too: 2 images for 3 pages fail here. Returning at this
    // point guarantees that nothing is written unless each page has a saved image to restore from.
    if (!smokeCheck(!readFailed && images.size() == definition.NPages,
                    QStringLiteral("full tune read (%1 pages in %2 ms)").arg(images.size()).arg(timer.elapsed())))
        return false;
    reportFieldRebuild(definition, images);

    // Scratch round trip: the restore always follows the pattern write,
    // whatever the reads in between did.
    const int last = definition.NPages;
    // ecuSmoke has already refused definitions for which this is negative, and the code below
    // relies on that.
    const int offset = int(scratchOffset(definition));
    const QByteArray original = images.value(last);
    const QByteArray saved = original.mid(offset, kPattern.size());
    // A false result is counted but does not end the run, so the restoring write is still sent.
    smokeCheck(service.writeChunk(&link, definition, last - 1, offset, kPattern),
               QStringLiteral("chunk write of test pattern @ page %1 offset %2").arg(last).arg(offset));
    // The expected page is the original with only the pattern bytes exchanged. Comparing the whole
    // page also catches a write that touched bytes outside the scratch area.
    QByteArray expected = original;
    expected.replace(offset, kPattern.size(), kPattern);
    const std::optional<QByteArray> patterned = readPageSafely(service, &link, definition, last - 1);
    smokeCheck(patterned && *patterned == expected, QStringLiteral("read-back shows the pattern (rest of page untouched)"));
    smokeCheck(service.writeChunk(&link, definition, last - 1, offset, saved),
               QStringLiteral("chunk write restoring original bytes"));
    const std::optional<QByteArray> restored = readPageSafely(service, &link, definition, last - 1);
    smokeCheck(restored && *restored == original, QStringLiteral("read-back matches original page"));

    // The pages go back with the contents read at the start, so this step exercises writing the
    // full tune without meaning to change it. The timer restarts so the figure covers only this
    // step.
    timer.restart();
    for (auto it = images.cbegin(); it != images.cend(); ++it)
        service.writePage(&link, definition, it.key() - 1, it.value(), true);
    say(QStringLiteral("  wrote + burned %1 pages in %2 ms\n").arg(images.size()).arg(timer.elapsed()));

    bool identical = true;
    // The loop condition includes identical because each pass overwrites it; without that, a
    // matching later page would hide an earlier mismatch.
    for (auto it = images.cbegin(); it != images.cend() && identical; ++it) {
        const std::optional<QByteArray> image = readPageSafely(service, &link, definition, it.key() - 1);
        identical = image && *image == it.value();
    }
    smokeCheck(identical, QStringLiteral("post-burn read-back byte-identical to the original tune"));
    return true;
}

} // namespace

// Returns its input so a caller can record a result and branch on it in one expression. Steps that
// ignore the return value are still counted.
bool smokeCheck(bool ok, const QString &label)
{
    say((ok ? QStringLiteral("  PASS  ") : QStringLiteral("  FAIL  ")) + label + u'\n');
    if (!ok)
        ++g_failures;
    return ok;
}

// Returns 0 only when an ECU answered, the run reached its end and no failure was counted; all
// other outcomes give 1. An explicit port is tried without looking at its USB identifiers.
int ecuSmoke(const QStringList &args)
{
    const QString path = args.value(0);
    const QString port = args.value(1);
    ini::IniFile definition;
    if (!loadDefinition(path, definition))
        return 1;
    say(QStringLiteral("INI: %1\n    signature '%2', %3 pages, blockingFactor %4, endianness %5\n")
            .arg(path, definition.Signature)
            .arg(definition.NPages)
            .arg(definition.BlockingFactor)
            .arg(definition.Endianness));
    // Checked before a port is opened, since runSmoke needs a valid scratch area and the message
    // states that nothing was sent.
    if (scratchOffset(definition) < 0) {
        say(QStringLiteral("FAIL: the last page of the INI is too short for the 8-byte scratch area "
                           "(needs at least 16 bytes); nothing was sent\n"));
        return 1;
    }

    QStringList candidates;
    if (!port.isEmpty()) {
        candidates << port;
    } else {
        candidates = stmCandidates();
        if (candidates.isEmpty()) {
            say(QStringLiteral("FAIL: no STM32 virtual COM port (0483:5740) found and no port given\n"));
            return 1;
        }
        say(QStringLiteral("Auto-detected STM32 VCP candidates: %1\n").arg(candidates.join(QStringLiteral(", "))));
    }

    comms::EcuCommandService commands;
    comms::TuneCommsService service(&commands);
    for (const QString &candidate : std::as_const(candidates)) {
        say(QStringLiteral("\n=== Port %1 ===\n").arg(candidate));
        comms::SerialEcuConnection link(candidate, kBaudRate);
        if (!link.open()) {
            say(QStringLiteral("  cannot open %1, skipping\n").arg(candidate));
            continue;
        }
        // Done on each newly opened link before its first request.
        service.forceCrcProtocol(&link);
        const std::optional<QString> signature = service.readSignature(&link);
        say(QStringLiteral("  ECU signature: '%1'\n").arg(signature ? escapeDeviceText(*signature) : QStringLiteral("<none>")));
        // Silence moves on to the next candidate. Once a port answers, it is the one tested: a
        // signature that does not match the definition ends the command instead of trying further
        // ports.
        if (!signature) {
            say(QStringLiteral("  no signature response, skipping port\n"));
            link.close();
            continue;
        }
        bool reachedEnd = true;
        // An exception counts as a failure but leaves reachedEnd true, so the link is closed and
        // the summary still appears. Only a false return from runSmoke skips the summary.
        try {
            reachedEnd = runSmoke(definition, link, service);
        } catch (const std::exception &error) {
            say(QStringLiteral("  ABORT: %1\n").arg(QString::fromLocal8Bit(error.what())));
            ++g_failures;
        }
        link.close();
        if (!reachedEnd)
            return 1;
        say(QStringLiteral("\n%1 on %2 (%3 failure(s))\n")
                .arg(g_failures == 0 ? QStringLiteral("SMOKE PASS") : QStringLiteral("SMOKE FAIL"), candidate)
                .arg(g_failures));
        // Returning inside the loop means at most one ECU is tested per call, even when several
        // candidates were found.
        return g_failures == 0 ? 0 : 1;
    }
    say(QStringLiteral("FAIL: no candidate port produced a matching ECU\n"));
    return 1;
}

} // namespace vl::cli
