// The project, tune, settings and application-settings documents: each
// reader gives a document or throws its runtime error, chosen by the first
// byte.

#include "FuzzInput.h"

#include "project/AppSettings.h"
#include "project/ProjectDocument.h"
#include "project/TuneDocument.h"

#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    fuzz::InputReader input(data, size);
    const int reader = input.byte() % 4;
    const QByteArray text = input.rest();
    try {
        switch (reader) {
        case 0: vl::project::projectFromJson(text); break;
        case 1: {
            int form = 0;
            QList<int> unread;
            QString record;
            QString chosen;
            QStringList members;
            vl::project::tuneFromJson(text, &form, &unread, &record, &chosen, &members);
            break;
        }
        case 2: vl::project::settingsFromJson(text); break;
        default: vl::project::appSettingsFromJson(text); break;
        }
    } catch (const std::runtime_error &) {
    }
    return 0;
}
