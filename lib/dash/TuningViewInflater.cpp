#include "dash/TuningViewInflater.h"

#include "dash/TuningViewXml.h"
#include "base/Deflate.h"

#include <algorithm>

namespace vl::dash {
namespace {

// The head of a view's XML that is searched for its firmware signature
// before the rest is inflated; written views carry it in the first few
// hundred bytes.
constexpr qsizetype kSignatureHead = 64 * 1024;

// Ends an inflation from its sink.
struct StopInflating {};

// Appends bytes to xml without letting its buffer grow past limit.
void appendWithin(QByteArray &xml, QByteArrayView bytes, qsizetype limit)
{
    const qsizetype needed = xml.size() + bytes.size();
    if (needed > xml.capacity())
        xml.reserve(std::min(limit, std::max(needed, 2 * xml.capacity())));
    xml.append(bytes);
}

} // namespace

QString tuningViewLeftOut(const QString &name)
{
    return QStringLiteral("Tuning view %1: its data would take the tuning views of this definition past %2 MiB, "
                          "so it is left out.")
        .arg(name)
        .arg(kMaxInflatedTotal / (1024 * 1024));
}

QString tuningViewPastWork(const QString &name)
{
    return QStringLiteral("Tuning view %1: the tuning views before it inflate to %2 MiB in all, so it is left out.")
        .arg(name)
        .arg(kMaxInflatedWork / (1024 * 1024));
}

QByteArray TuningViewInflater::xmlOf(const QString &name, const QByteArray &encoded, bool *leftOut)
{
    Line &line = m_lines[name];
    if (!line.whole && !line.pastBudget && !line.pastWork && !line.damaged)
        inflate(line, encoded, nullptr);
    if (line.pastWork)
        refuse(name, tuningViewPastWork(name));
    if (line.pastWork || line.pastBudget || (line.whole && !take(name, line.xml.size()))) {
        if (line.pastBudget)
            refuse(name, tuningViewLeftOut(name));
        if (leftOut)
            *leftOut = true;
        return {};
    }
    if (!line.whole)
        return {};
    return line.xml;
}

bool TuningViewInflater::take(const QString &name, qsizetype size)
{
    if (size > left()) {
        refuse(name, tuningViewLeftOut(name));
        return false;
    }
    m_held += size;
    return true;
}

bool TuningViewInflater::fitsFirmware(const QString &name, const QByteArray &encoded, const QString &wanted)
{
    if (wanted.isEmpty() || encoded.isEmpty())
        return false;
    Line &line = m_lines[name];
    if (!line.fits && line.whole)
        line.fits = firmwareSignatureMatches(wanted, readFirmwareSignature(line.xml));
    if (!line.fits && !line.pastBudget && !line.pastWork && !line.damaged)
        inflate(line, encoded, &wanted);
    if (line.fits)
        return *line.fits;
    return line.pastBudget || line.pastWork; // named when it is taken
}

// One pass over the data, to its end or until it is decided: with wanted,
// the signature is read from the head once the head is in, and the data is
// dropped as soon as it shows other firmware.
void TuningViewInflater::inflate(Line &line, const QByteArray &encoded, const QString *wanted)
{
    const QByteArray decoded = QByteArray::fromBase64(encoded);
    if (decoded.isEmpty()) {
        line.damaged = true;
        return;
    }
    // The bound that ends first; at equal ends the view would not fit beside
    // the views kept anyway.
    const qsizetype budget = std::min(kMaxInflatedSize, left());
    const qsizetype limit = std::min(budget, workLeft());
    bool headRead = wanted == nullptr || line.fits.has_value();
    QByteArray xml;
    // Reads the signature from what has come; true when it shows other firmware.
    const auto otherFirmware = [&] {
        const QString signature = readFirmwareSignature(xml);
        if (!signature.isEmpty())
            line.fits = firmwareSignatureMatches(*wanted, signature);
        return line.fits == false;
    };
    bool given = false;
    const InflateSource source = [&] {
        if (given)
            return QByteArrayView();
        given = true;
        return QByteArrayView(decoded);
    };
    const InflateSink sink = [&](QByteArrayView piece) {
        while (!piece.isEmpty()) {
            qsizetype n = piece.size();
            if (!headRead)
                n = std::min(n, kSignatureHead - xml.size());
            if (xml.size() + n > limit) {
                appendWithin(xml, piece.first(limit - xml.size()), limit);
                (limit == budget ? line.pastBudget : line.pastWork) = true;
                if (!headRead)
                    otherFirmware();
                throw StopInflating();
            }
            appendWithin(xml, piece.first(n), limit);
            piece = piece.sliced(n);
            if (!headRead && xml.size() >= kSignatureHead) {
                headRead = true;
                if (otherFirmware())
                    throw StopInflating();
            }
        }
    };
    try {
        vl::zlibInflate(source, sink, kMaxInflatedSize);
        line.whole = true;
    } catch (const StopInflating &) {
    } catch (const InflateError &) {
        line.damaged = true;
    }
    m_inflated += xml.size();
    if (!line.whole)
        return;
    if (wanted && !line.fits)
        line.fits = firmwareSignatureMatches(*wanted, readFirmwareSignature(xml));
    if (wanted && !*line.fits) {
        line.whole = false; // inflated, and not held
        return;
    }
    xml.squeeze();
    line.xml = std::move(xml);
}

// One sentence per view name, however many lines name it.
void TuningViewInflater::refuse(const QString &name, const QString &sentence)
{
    if (m_refused.contains(name))
        return;
    m_refused.insert(name);
    m_leftOut.append(name);
    if (m_refusals)
        m_refusals->append(sentence);
}

} // namespace vl::dash
