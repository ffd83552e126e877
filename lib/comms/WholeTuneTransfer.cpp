// The whole-tune read and write of the tune transfer service: page images
// to and from a tune through the page codec.

#include "comms/TuneCommsService.h"

#include "ini/IniFile.h"
#include "tune/Tune.h"
#include "tune/TuneCodec.h"

#include <QDateTime>

namespace vl::comms {

tune::Tune TuneCommsService::readTuneFromEcu(EcuConnection *connection, const ini::IniFile &definition,
                                             PageImages *pagesOut, const Progress &progress)
{
    const PageImages pages = readPages(connection, definition, progress);
    if (pagesOut)
        *pagesOut = pages;
    tune::Tune tune = tune::TuneCodec().decodePages(pages, definition);
    tune.signature = definition.Signature;
    tune.nPages = definition.NPages;
    tune.writeTimestamp = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
    return tune;
}

PagesWriteResult TuneCommsService::writeTune(EcuConnection *connection, const ini::IniFile &definition,
                                             const tune::Tune &tune, bool burn)
{
    PageImages pages;
    if (!tune.fields.isEmpty())
        pages = tune::TuneCodec().encodePages(tune, definition);
    else if (tune.pages)
        pages = *tune.pages;
    return writePages(connection, definition, pages, burn);
}

} // namespace vl::comms
