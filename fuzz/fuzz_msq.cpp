// MSQ tune files: parseMsq either reads a document or throws its "MSQ: "
// failure. Where the plain reader takes the decoded text, the XML reader
// must read the same document from it. A document read is then also read as
// one that an earlier version of the program wrote, whose values take
// today's value form on a definition with arithmetic scales.

#include "FuzzInput.h"
#include "MsqDocumentDifference.h"
#include "ScaledDefinition.h"

#include "tune/EarlierValues.h"
#include "tune/MsqMarkup.h"
#include "tune/MsqReader.h"
#include "tune/MsqText.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <stdexcept>

namespace {

void compareReaders(const QByteArray &bytes)
{
    const std::optional<QString> text = vl::tune::decodeMsqText(bytes);
    if (!text)
        return;
    const std::optional<vl::tune::MsqDocument> plain = vl::tune::readPlainMsqMarkup(*text);
    if (!plain)
        return;
    QString difference;
    try {
        difference = msqtest::documentDifference(*plain, vl::tune::readMsqMarkup(*text));
    } catch (const std::runtime_error &error) {
        difference = QStringLiteral("the XML reader refuses it: ") + QString::fromUtf8(error.what());
    }
    if (!difference.isEmpty()) {
        std::fprintf(stderr, "plain reader differs: %s\n", qPrintable(difference));
        std::abort();
    }
}

void readAsEarlierDocument(vl::tune::MsqDocument document)
{
    document.author = QStringLiteral("Velmora 0.9");
    document.valueForm = 0;
    vl::tune::adoptEarlierValueForm(document, fuzz::scaledDefinition());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes = fuzz::bytesOf(data, size);
    try {
        readAsEarlierDocument(vl::tune::parseMsq(bytes));
    } catch (const std::runtime_error &error) {
        if (std::strncmp(error.what(), "MSQ: ", 5) != 0)
            std::abort();
    }
    compareReaders(bytes);
    return 0;
}
