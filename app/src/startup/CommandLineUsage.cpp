/*
 * Sorts the raw arguments into the program's options, the toolkit's options and unknown ones by
 * comparing strings in argv. The walks stop where endOfOptions says, and that function steps over
 * option values with takesValue, so a new option with a value must be made known there.
 * answerCommandLine tries the usage, then unknown options, then the version, and gives an exit
 * code or nothing. ToolkitArguments builds the separate list that the toolkit reads.
 */
#include "startup/CommandLineUsage.h"

#include "startup/VelopackStartup.h"

#include "base/Version.h"

#include <cstdio>
#include <cstring>

namespace {

bool isOneOf(const char *argument, std::initializer_list<const char *> names)
{
    for (const char *name : names) {
        if (std::strcmp(argument, name) == 0)
            return true;
    }
    return false;
}

// Names without their dashes, which both lookups strip first. A name in this list makes the next
// argument its value, unless the value is joined with "=".
const std::initializer_list<const char *> kToolkitValueOptions = {
    "platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry", "qwindowtitle", "qwindowicon",
    "session", "display", "name", "title", "geometry", "icon", "style", "stylesheet"};

// The name of a toolkit option that takes a value, when the argument gives
// it with its value after "=" ("--platform=offscreen"); else empty.
QByteArray toolkitNameBeforeValue(const char *argument)
{
    if (argument[0] != '-')
        return {};
    const char *name = argument[1] == '-' ? argument + 2 : argument + 1;
    const char *equals = std::strchr(name, '=');
    if (!equals)
        return {};
    // The copy ends the name with a null byte, which isOneOf needs; in argv the name runs on into
    // "=". For "--platform=offscreen" it holds the eight bytes "platform".
    const QByteArray before(name, equals - name);
    return isOneOf(before.constData(), kToolkitValueOptions) ? before : QByteArray();
}

// The toolkit's own options, which the application object takes from the
// command line; written with one dash or two, a value after a space or "=".
bool isToolkitOption(const char *argument, bool *takesValue)
{
    *takesValue = false;
    if (argument[0] != '-')
        return false;
    // The value is inside this argument, so takesValue stays false and the next argument is not
    // skipped.
    if (!toolkitNameBeforeValue(argument).isEmpty())
        return true;
    const char *name = argument[1] == '-' ? argument + 2 : argument + 1;
    *takesValue = isOneOf(name, kToolkitValueOptions);
    return *takesValue || isOneOf(name, {"reverse", "testability", "nograb", "dograb", "sync", "widgetcount"})
           || std::strncmp(name, "qmljsdebugger=", 14) == 0;
}

// Whether the next argument belongs to this one: true for "--style", false for "--style=x" and
// "--sync".
bool takesValue(const char *argument)
{
    bool toolkitValue = false;
    return isOneOf(argument, {"--smoke", "--plugin-manifest"})
           || (isToolkitOption(argument, &toolkitValue) && toolkitValue);
}

void print(std::FILE *stream, const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
}

} // namespace

int endOfOptions(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0)
            return i;
        // Steps over the value. When the option stands last, i passes argc, the loop ends and argc
        // is still the result.
        if (takesValue(argv[i]))
            ++i;
    }
    return argc;
}

ToolkitArguments::ToolkitArguments(int argc, char **argv)
{
    const int end = endOfOptions(argc, argv);
    for (int i = 0; i < end; ++i) {
        const QByteArray name = i > 0 ? toolkitNameBeforeValue(argv[i]) : QByteArray();
        if (name.isEmpty()) {
            m_texts.emplace_back(argv[i]);
        } else {
            // Written with one dash however it was typed: "--style=x" becomes "-style" and "x".
            m_texts.push_back(QByteArrayLiteral("-") + name);
            m_texts.emplace_back(std::strchr(argv[i], '=') + 1);
        }
    }
    // A second pass, once m_texts has its final size: the pointers lead into the texts held there,
    // so that vector must not change afterwards.
    for (QByteArray &text : m_texts)
        m_pointers.push_back(text.data());
    m_count = int(m_texts.size());
    // An argument array ends with a null pointer, which the count leaves out.
    m_pointers.push_back(nullptr);
}

bool asksForUsage(int argc, char **argv)
{
    argc = endOfOptions(argc, argv);
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
            return true;
    }
    return false;
}

QString usageText()
{
    return QStringLiteral("Usage: velmora [options]\n"
                          "Velmora V2 %1: calibration of engine control units.\n"
                          "\n"
                          "Options:\n"
                          "  --dev                     show the developer menus\n"
                          "  --safe-mode               start with every plug-in disabled\n"
                          "  --plugin-development      allow unsigned local plug-ins\n"
                          "  --plugin-manifest <path>  load a development plug-in from its manifest (repeatable)\n"
                          "  --smoke <ini path>        run the built-in UI self-test with that ECU definition\n"
                          "  --version                 print the version and exit\n"
                          "  -h, --help                print this help and exit\n")
        .arg(vl::versionString());
}

QString unknownOption(int argc, char **argv)
{
    // With a hook in first place, what follows belongs to it. A hook that stands alone goes on to
    // the loop, which accepts it too.
    if (argc > 2 && isInstallerHook(argv[1]))
        return {};
    argc = endOfOptions(argc, argv);
    for (int i = 1; i < argc; ++i) {
        const char *argument = argv[i];
        bool toolkitValue = false;
        if (takesValue(argument)) {
            ++i;
            continue;
        }
        // A word without a leading dash passes; it is not reported as an unknown option.
        if (!isToolkitOption(argument, &toolkitValue)
            && !isOneOf(argument, {"--dev", "--safe-mode", "--plugin-development", "--version", "--help", "-h"})
            && !isInstallerHook(argument) && argument[0] == '-')
            return QString::fromLocal8Bit(argument);
    }
    return {};
}

std::optional<int> answerCommandLine(int argc, char **argv)
{
    if (asksForUsage(argc, argv)) {
        print(stdout, usageText());
        return 0;
    }
    // Comes before the version, so "--version --foo" is refused with code 2, while "--help --foo"
    // has already printed the usage.
    if (const QString unknown = unknownOption(argc, argv); !unknown.isEmpty()) {
        print(stderr, QStringLiteral("velmora: unknown option %1\n\n").arg(unknown) + usageText());
        return 2;
    }
    const int end = endOfOptions(argc, argv);
    for (int i = 1; i < end; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            print(stdout, QStringLiteral("Velmora V2 %1\n").arg(vl::versionString()));
            return 0;
        }
    }
    return std::nullopt;
}
