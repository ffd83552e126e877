#pragma once

// What the MSQ reader keeps of the markup it is shown, one event at a time:
// the first versionInfo and bibliography of each namespace, the pages in
// document order and the constant and PC-variable children of pages.
// Nothing else of the document is held, and nothing recurses however deep
// the file nests. Both markup readers drive it with the same events.

#include "tune/MsqReader.h"

#include <QString>
#include <QStringView>

#include <memory>

namespace vl::tune {

// The attributes of one start tag, looked up by qualified name.
class MsqAttributes
{
public:
    virtual ~MsqAttributes() = default;
    // The value, or a null view when the tag has no attribute of the name.
    virtual QStringView value(QStringView qualifiedName) const = 0;
};

class MsqCollector
{
public:
    // Thrown by a collector that reads straight into the document when the
    // file's layout needs the records kept: pages nested in pages, or pages
    // and their constants not all in one namespace (the MSQ one or none).
    struct NeedsRecords {};

    // A direct collector puts each constant into the document as it ends
    // and keeps no records; the other kind reads any layout.
    explicit MsqCollector(bool direct = false);
    ~MsqCollector();
    MsqCollector(const MsqCollector &) = delete;
    MsqCollector &operator=(const MsqCollector &) = delete;

    // Room for about this many constants and PC variables in the document.
    void reserve(qsizetype constants, qsizetype pcVariables);

    // Throws "MSQ: elements nested deeper than …" beyond the depth limit.
    void startElement(QStringView localName, QStringView namespaceUri, const MsqAttributes &attributes);
    void endElement();
    // Character data, in as many runs as the reader gives it.
    void characters(QStringView text);
    // Any markup other than a start or end tag (a comment, a processing
    // instruction): it ends the text run in progress.
    void markup();
    // A whole text run between two markup items: characters and the
    // markup that ends it in one call.
    void textRun(QStringView text);

    MsqDocument document();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace vl::tune
