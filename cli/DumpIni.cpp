// dump-ini: parses a definition and writes its canonical JSON document.

#include "DumpIni.h"

#include "DumpOutput.h"
#include "IniJsonWriter.h"
#include "InputFiles.h"
#include "Usage.h"

#include <cstdio>

namespace vl::cli {
namespace {

// Bad arguments return 1, while a file or definition that cannot be read returns 2, so a caller
// can tell the two apart.
int usageError(const QString &message)
{
    std::fprintf(stderr, "ERROR: %s\n", message.toLocal8Bit().constData());
    return 1;
}

} // namespace

int dumpIni(const QStringList &args)
{
    QString preset;
    QStringList positional;
    // The option may stand before, between or after the two paths; when it is repeated, the last
    // preset wins.
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args.at(i) != QLatin1StringView("--sections")) {
            positional.append(args.at(i));
            continue;
        }
        if (i + 1 >= args.size())
            return usageError(QStringLiteral("--sections needs a preset name"));
        // Stepping i here consumes the preset name, so it is not counted as a path: "a.ini
        // --sections constants b.json" leaves exactly two positional arguments.
        preset = args.at(++i);
    }
    if (positional.size() != 2) {
        printUsage();
        return 1;
    }
    // An empty preset name passes this check and gives the whole document, as if the option were
    // absent.
    if (!preset.isEmpty() && preset != QLatin1StringView("constants") && preset != QLatin1StringView("ui-defs"))
        return usageError(QStringLiteral("unknown --sections preset '%1' (known: constants, ui-defs)").arg(preset));
    const QString &path = positional.at(0);
    if (!requireFile(path))
        return 2;

    // Declared outside the try because the definition ends with that block, while the document is
    // written after it.
    json::JsonValue document;
    try {
        ini::IniFile definition;
        if (!loadDefinition(path, definition))
            return 2;
        if (preset.isEmpty())
            document = writeIniJson(definition);
        else if (preset == QLatin1StringView("constants"))
            document = writeIniSectionJson(definition);
        else
            document = writeIniUiDefsJson(definition);
    } catch (const std::exception &error) {
        return reportError(QString::fromUtf8(error.what()));
    }
    return writeJsonFile(document, positional.at(1));
}

} // namespace vl::cli
