// Importing an MSQ file into a project, as the import preview and Compare
// Tunes take it: the document read (one that an earlier version of the
// program wrote takes today's value form), its PC variables merged, its
// values converted into the project's units, the import planned and the
// current tune compared with the candidate. The project is one on a
// definition with arithmetic scales, units that follow options and fields
// over shared bytes. Each document is also taken as one of the program's
// earlier documents. Only the reader's own "MSQ: " failures are thrown.

#include "FuzzInput.h"
#include "ScaledDefinition.h"

#include "project/MsqUnits.h"
#include "project/ProjectManager.h"
#include "tune/EarlierValues.h"
#include "tune/MsqImportPlan.h"
#include "tune/MsqReader.h"
#include "tune/TuneDifference.h"

#include <QTemporaryDir>

#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace {

vl::project::ProjectManager &project()
{
    static QTemporaryDir folder;
    static vl::project::ProjectManager manager;
    static const bool created = [] {
        manager.createProject(QStringLiteral("Fuzz"), fuzz::scaledDefinitionPath(), folder.path(),
                              vl::project::IniSettings());
        manager.setValue(QStringLiteral("stoich"), 0, 14.7);
        manager.setValue(QStringLiteral("divider"), 0, 3);
        return true;
    }();
    (void)created;
    return manager;
}

void import(vl::tune::MsqDocument document)
{
    vl::project::ProjectManager &manager = project();
    const vl::ini::IniFile &definition = *manager.definition;
    vl::tune::adoptEarlierValueForm(document, definition);
    for (const auto &[name, entry] : document.pcVariables) {
        if (!document.fields.contains(name))
            document.fields.insertOrAssign(name, entry);
    }
    vl::project::convertMsqUnits(document, manager);
    const vl::tune::MsqImportPlan plan = vl::tune::planMsqImport(document, *manager.tune, definition);
    vl::tune::diffTunes(*manager.tune, plan.preview, definition);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    vl::tune::MsqDocument document;
    try {
        document = vl::tune::parseMsq(fuzz::bytesOf(data, size));
    } catch (const std::runtime_error &error) {
        if (std::strncmp(error.what(), "MSQ: ", 5) != 0)
            std::abort();
        return 0;
    }
    import(document);
    document.author = QStringLiteral("Velmora 0.9");
    document.valueForm = 0;
    import(document);
    return 0;
}
