// The project, tune, settings and application-settings documents: each
// reader gives a document or throws its runtime error, chosen by the first
// byte. A tune's record of choices reads as the whole text's JSON reader
// reads it, however the text ends, and the first save after the read,
// which copies from the text read what reads as it writes it, writes what
// a fresh save of the same tune writes.

#include "FuzzInput.h"

#include "project/AppSettings.h"
#include "project/ChoiceRecord.h"
#include "project/JsonReading.h"
#include "project/KeptTuneText.h"
#include "project/ProjectDocument.h"
#include "project/TuneDocument.h"

#include <cstdlib>
#include <optional>
#include <stdexcept>

namespace {

// The tune read, then its record read again by the whole text's reader:
// the same elements chosen and note, or the same refusal of the text.
void readTuneBothWays(const QByteArray &text)
{
    std::optional<QString> wholeError;
    vl::tune::Tune whole;
    QString wholeNote;
    try {
        vl::project::readChosen(vl::project::parseJsonObject(text, "tune file"), whole, &wholeNote);
    } catch (const std::runtime_error &error) {
        wholeError = QString::fromUtf8(error.what());
    }
    int form = 0;
    QList<int> unread;
    QString record;
    QString chosen;
    QStringList members;
    vl::tune::Tune read;
    try {
        read = vl::project::tuneFromJson(text, &form, &unread, &record, &chosen, &members);
    } catch (const std::runtime_error &error) {
        // A refusal of the whole text is the reader's own; others come after it.
        if (wholeError && *wholeError != QString::fromUtf8(error.what()))
            std::abort();
        return;
    }
    // readChosen reads the elements chosen alone, not their marks.
    if (wholeError || read.chosen.table() != whole.chosen.table() || read.chosenComplete != whole.chosenComplete
        || chosen != wholeNote)
        std::abort();
    vl::project::KeptTuneText kept;
    vl::tune::Tune again = vl::project::tuneFromJson(text, nullptr, nullptr, nullptr, nullptr, nullptr, &kept);
    QByteArray fresh;
    try {
        fresh = vl::project::tuneToJson(std::as_const(again));
    } catch (const std::runtime_error &) {
        return;
    }
    if (vl::project::tuneToJson(again, &kept) != fresh)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    fuzz::InputReader input(data, size);
    const int reader = input.byte() % 4;
    const QByteArray text = input.rest();
    try {
        switch (reader) {
        case 0: vl::project::projectFromJson(text); break;
        case 1: readTuneBothWays(text); break;
        case 2: vl::project::settingsFromJson(text); break;
        default: vl::project::appSettingsFromJson(text); break;
        }
    } catch (const std::runtime_error &) {
    }
    return 0;
}
