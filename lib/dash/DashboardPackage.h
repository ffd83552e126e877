#pragma once

// Reading a dashboard file of any of its three forms: a package (a ZIP
// archive with "dashboard.json" and content-named "images/" and "audio/"
// members), a bare layout JSON file, or a legacy gauge-cluster dashboard.
// Every limit is checked before the work it guards; every failure throws
// std::runtime_error whose text is the message for the user.

#include "dash/DashboardLayout.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <stdexcept>

class QTemporaryFile;

namespace vl::dash {

inline constexpr int kMaxPackageEntries = 10000;
inline constexpr qint64 kMaxPackageMemberSize = 268435456;  // 256 MiB
inline constexpr qint64 kMaxPackageTotalSize = 536870912;   // 512 MiB
// Largest layout document read (a bare layout file or a package's
// "dashboard.json"), checked before it is parsed; real layouts take a few
// hundred KB. It holds the compact document of the largest layout the
// records allow (kMaxLayoutRecords widgets of about 1.6 KB each, with
// their texts), so that whatever the program keeps it exports and reads
// again.
inline constexpr qint64 kMaxLayoutJsonSize = 64LL * 1024 * 1024; // 64 MiB

// A layout whose document (its compact JSON, documentSize bytes, with the
// room its asset paths may take as package member names) would pass
// kMaxLayoutJsonSize: what the program keeps, it can export and import
// again. Its text is the sentence for the user.
class LayoutDocumentTooLarge : public std::runtime_error
{
public:
    LayoutDocumentTooLarge();
};
// The bytes an export of the layout writes as its document at most, given
// the size of its compact JSON.
qint64 exportedDocumentSize(const DashboardLayout &layout, qint64 documentSize);
// What one page of a layout document takes of that, read as the program
// reads it (every member it leaves out written with its default).
qint64 exportedPageSize(const QJsonObject &page);
// Throws LayoutDocumentTooLarge when that is more than kMaxLayoutJsonSize.
void checkDocumentSize(const DashboardLayout &layout, qint64 documentSize);

class CheckedPackage;

struct DashboardBundle {
    DashboardLayout layout;
    std::map<QString, QByteArray> assets; // package members but the layout, by name (none given to a sink)
    // Every such member's SHA-256 digits, taken as it was read; empty for a
    // member nothing took, or when no digests were asked for.
    std::map<QString, QString> assetDigests;
    QString baseFolder;                   // absolute folder of the file read
    bool packaged = false;
    QString fileKey; // the file read as it stood when it was opened (base/FileKey.h)
    // What a reading asked to keep set aside of the members it checked
    // (PackageReading::keep); null otherwise.
    std::shared_ptr<const CheckedPackage> checked;
};

// How a package is read. A listing takes no digests: it keeps nothing to
// name. The members taken are those the page of index `page` names, or
// every page with -1 (none for an index the layout lacks); the others are
// checked and dropped, never hashed. A reading of a file whose key is
// `checkedWhole` (read and checked whole before, unchanged since) extracts,
// after the layout, only the members taken: the others were checked then.
//
// A reading that keeps (`keep`, with a sink) sets every member the pages
// name aside as it checks it, the layout too, in a private temporary file
// instead of handing it to the sink, and gives them in the bundle's
// `checked`. A reading handed that (`checked`) while the file's key is
// still the one it was checked under takes each member it takes from there
// (its size and CRC-32 as the entry lists them) instead of inflating it once
// more; a member that could not be set aside (no temporary folder, or no
// room in it) is inflated as before. What is set aside is bounded as the
// package is: its members' total within kMaxPackageTotalSize. The file
// goes with the last holder of what was set aside.
struct PackageReading {
    bool digests = true;
    QString checkedWhole;
    int page = -1;
    bool keep = false;
    std::shared_ptr<const CheckedPackage> checked;
};

// The members a whole check of a package set aside, by name, with the key
// of the file as it was checked.
class CheckedPackage
{
public:
    CheckedPackage();
    ~CheckedPackage();
    CheckedPackage(const CheckedPackage &) = delete;
    CheckedPackage &operator=(const CheckedPackage &) = delete;

    const QString &fileKey() const { return m_fileKey; }
    // Members set aside, and their bytes all told.
    qsizetype members() const { return qsizetype(m_kept.size()); }
    qint64 bytes() const { return m_end; }
    bool holds(const QString &name) const { return m_kept.count(name) > 0; }

private:
    friend struct CheckedPackageAccess;
    struct Kept {
        qint64 offset = 0;
        qint64 size = 0;
        quint32 crc32 = 0;
    };
    QString m_fileKey;
    std::unique_ptr<QTemporaryFile> m_file;
    std::map<QString, Kept> m_kept;
    qint64 m_end = 0;
    bool m_writable = true;
};

// What reading packages has cost so far in this process: members extracted
// and members hashed.
struct PackageWork {
    qint64 extracted = 0;
    qint64 hashed = 0;
};
PackageWork packageWork();

// A member name or asset path that stays inside a package: not empty, no
// backslash, ":" or NUL, not absolute, no "." or ".." piece.
bool isSafePackagePath(const QString &text);

// The layout document checked: at most kMaxLayoutJsonSize bytes, a JSON
// object with a "pages" array of at most 1000 entries, each page within the
// widget bound and all of them within the records of a layout (counted
// before any page is read, WidgetBound.h), 1 to
// 1000 pages with finite positive canvases, widgets with finite positions
// and finite positive sizes; the active page index clamped into the pages.
DashboardLayout parseLayoutJson(const QByteArray &bytes);
// The sentence for a layout document that nests past what the JSON reader
// follows, whichever way it comes in.
const char *layoutNestsTooDeeply();

// The member name a package gives an asset of these bytes: "audio/" or
// "images/", the SHA-256 digits, "." and the cleaned extension of nameSource.
QString packageMemberName(const QString &nameSource, const QByteArray &bytes);

// Takes a package member the layout names as soon as it is read and
// checked, so that a package's pictures are never all held at once: the
// layout read so far, the member's name, its bytes and their digits.
using PackageAssetSink =
    std::function<void(const DashboardLayout &layout, const QString &name, const QByteArray &bytes, const QString &digest)>;

// Reads the file (a path or a file URL). With a sink, the members taken go
// to it instead of into the bundle's assets (those read
// before the layout are held until it is), and the others are dropped.
DashboardBundle readBundle(const QString &pathOrUrl, const PackageAssetSink &sink = {},
                           const PackageReading &reading = {});
// Reads file bytes named fileName (its suffix and base name count; its
// folder becomes the base folder). A ZIP archive is read as a package, a
// ".json" name as a bare layout, anything else with "<dsh" near its start
// as a legacy dashboard, and the rest as a package.
DashboardBundle readBundleBytes(const QByteArray &bytes, const QString &fileName);

} // namespace vl::dash
