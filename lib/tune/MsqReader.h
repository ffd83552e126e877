#pragma once

// The MSQ tune file reader: version information, bibliography and the value
// text of every constant and PC variable, keyed by name. It needs no
// definition; matching names to fields is the caller's work.

#include "ini/OrderedMap.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace vl::tune {

// One constant or pcVariable element.
struct MsqConstant {
    QString name;
    int pageNumber = 0; // the enclosing page's number attribute; 0 when missing or invalid
    bool isPcVariable = false;
    int digits = 0;
    QString units;
    int rows = 0;
    int cols = 0;
    bool isArray = false;                    // rows or cols above 0
    std::optional<QList<double>> arrayValues; // arrays only
    // Non-arrays: a text between two line ends (the form of a string value)
    // as written, quotes and spaces included; a value on the element's own
    // line (the form of a label) trimmed and without one enclosing pair of
    // quotes. Line ends read as line feeds.
    QString stringValue;
    double numericValue = 0;                 // non-arrays: the content as a number
    bool isNumeric = false;
};

struct MsqDocument {
    QString signature;
    QString fileFormat;
    QString firmwareInfo;
    int pageCount = 0;
    // The value form this program marks its files with (versionInfo
    // attribute valueForm); 0 when the file carries none or one that is not
    // a positive whole number.
    int valueForm = 0;
    // The marker as found: the valueForm text of the versionInfo read
    // (empty when it has none), the count of versionInfo elements, and the
    // names of other elements that carry a valueForm.
    std::optional<QString> valueFormText;
    int versionInfoCount = 0;
    QStringList valueFormElsewhere;
    // Filled when the file is read for a tune (see EarlierValues.h): read as
    // a document of the earlier value form, the fields whose values that
    // form read otherwise, and what is wrong with a marker that is there.
    bool readAsEarlier = false;
    QStringList earlierFields;
    QString valueFormProblem;
    QString author;
    QString tuneComment;
    QString writeDate;
    // In order of first occurrence; a later element of the same name
    // replaces the earlier one in its place.
    ini::OrderedMap<QString, MsqConstant> fields;
    ini::OrderedMap<QString, MsqConstant> pcVariables;
};

// Largest MSQ file read.
inline constexpr qint64 kMsqReadLimit = 64LL * 1024 * 1024;
// Limits of the markup read. Tune files nest three or four elements deep,
// give an element at most seven attributes and declare one or two
// namespaces; a file beyond any limit is refused as soon as it is met,
// before the work the limit bounds.
inline constexpr int kMsqMaxDepth = 256;
inline constexpr int kMsqMaxAttributes = 64;              // of one element
inline constexpr int kMsqMaxNamespaceDeclarations = 64;   // in the whole file

// Reads and parses the file. Throws std::runtime_error "MSQ: …" when the
// file cannot be read, its encoding is not supported, it is not well formed
// XML, it declares entities or attribute lists, or it goes beyond one of the
// limits above.
MsqDocument readMsqFile(const QString &path);
MsqDocument parseMsq(const QByteArray &bytes);

} // namespace vl::tune
