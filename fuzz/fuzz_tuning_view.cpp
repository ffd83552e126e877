// Tuning-view XML: the import, the firmware signature and the preview image
// each give a result or throw their runtime error. An input holding
// "[TuningViews]" is read as a definition text as well: its views, and the
// views that fit one firmware, each made into a page.

#include "FuzzInput.h"

#include "dash/TuningViewFile.h"
#include "dash/TuningViewXml.h"

#include <QStringList>

#include <stdexcept>

namespace {

void importPage(const QByteArray &xml)
{
    QStringList notes;
    try {
        vl::dash::importTuningView(xml, QStringLiteral("fuzz"), &notes);
    } catch (const std::runtime_error &) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes = fuzz::bytesOf(data, size);
    importPage(bytes);
    try {
        vl::dash::readFirmwareSignature(bytes);
        vl::dash::previewImage(bytes);
    } catch (const std::runtime_error &) {
    }
    if (bytes.contains("[TuningViews]")) {
        QStringList refusals;
        vl::dash::parseTuningViewFile(bytes, &refusals);
        for (const vl::dash::IniTuningView &view :
             vl::dash::importIniTuningViews(bytes, QStringLiteral("speeduino 202504-dev"), &refusals))
            importPage(view.xml);
    }
    return 0;
}
