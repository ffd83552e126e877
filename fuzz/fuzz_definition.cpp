// Definition parse: the input is cut at zero bytes into the main file, an
// include beside it and one in projectCfg/. A main file that may include
// another (it names #include, or is UTF-16, where that name is not found
// byte for byte) is written with its includes into a temporary folder that
// is removed after every run; includes resolve only inside that folder, so
// nothing outside it is read or written. Any other main file is parsed from
// memory, with nothing written. A parse throws nothing.
//
// The scales and translates of the definition read are then evaluated as a
// tune of it is read and written: its pages (when each is at most 64 KiB)
// decoded from a patterned image, every field's scaling evaluated today's
// way and the way earlier documents were read, and the tune encoded again.
// The lines the definition's choices left out are read into fields too, as
// the other choices of its setting groups read them, and their scalings
// evaluated on the same tune.

#include "FuzzInput.h"

#include "ini/IniParser.h"
#include "ini/IniSettingSymbols.h"
#include "tune/TuneCodec.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <vector>

namespace {

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
}

bool mayInclude(const QByteArray &main)
{
    return main.contains("#include") || main.startsWith("\xFF\xFE") || main.startsWith("\xFE\xFF");
}

constexpr qint64 kLargestPage = 64 * 1024;

void evaluateScales(const vl::ini::IniFile &definition)
{
    vl::tune::PageImages images;
    for (qsizetype i = 0; i < qsizetype(definition.PageSizes.size()) && i < definition.NPages; ++i) {
        const qint64 size = definition.PageSizes[size_t(i)];
        if (size > kLargestPage)
            return;
        QByteArray image(qsizetype(std::max<qint64>(size, 0)), '\0');
        for (qsizetype byte = 0; byte < image.size(); ++byte)
            image[byte] = char(byte * 37 + 11);
        images.insert(int(i + 1), image);
    }
    const vl::tune::TuneCodec codec;
    const vl::tune::Tune tune = codec.decodePages(images, definition);
    for (const auto &[number, page] : definition.Pages) {
        for (const vl::ini::IniField &field : page.Fields) {
            codec.scalingOf(field, tune, definition);
            codec.earlierScalingOf(field, tune, definition);
        }
    }
    // The symbols with each of the first options switched, and each flag.
    const vl::ini::IniSettingSymbols symbols(definition);
    std::vector<vl::ini::IniSettingSwitch> switches;
    for (const auto &[name, group] : definition.SettingGroups) {
        for (const vl::ini::IniSettingOption &option : group.Options) {
            if (switches.size() < 64)
                switches.push_back(symbols.groupSwitched(name, option.Name));
        }
    }
    for (const auto &[name, flag] : definition.SettingFlags) {
        if (switches.size() < 96)
            switches.push_back(vl::ini::IniSettingSymbols::flagSwitched(name, !flag.IsActive));
    }
    for (const vl::ini::IniAlternativeField &alternative : vl::ini::readAlternativeFields(definition)) {
        symbols.termsHold(alternative.When);
        for (const vl::ini::IniSettingSwitch &choice : switches)
            symbols.termsHold(alternative.When, choice);
        codec.scalingOf(alternative.Field, tune, definition);
    }
    codec.encodePages(tune, definition);
}

void parseWithIncludes(const QList<QByteArray> &parts)
{
    QTemporaryDir dir;
    if (!dir.isValid())
        return;
    QDir(dir.path()).mkdir(QStringLiteral("projectCfg"));
    const QString main = dir.filePath(QStringLiteral("main.ini"));
    writeFile(main, parts.value(0));
    writeFile(dir.filePath(QStringLiteral("inc.ini")), parts.value(1));
    writeFile(dir.filePath(QStringLiteral("projectCfg/custom.ini")), parts.value(2));
    evaluateScales(vl::ini::IniParser().parse(main));
}

// An empty folder that no parse writes to, for the main files parsed from memory.
const QString &emptyFolder()
{
    static const QTemporaryDir dir;
    static const QString path = dir.path();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray input = fuzz::bytesOf(data, size);
    const qsizetype end = input.indexOf('\0');
    const QByteArray main = end < 0 ? input : input.left(end);
    if (mayInclude(main))
        parseWithIncludes(input.split('\0'));
    else
        evaluateScales(vl::ini::IniParser().parse(emptyFolder() + QStringLiteral("/main.ini"), main));
    return 0;
}
