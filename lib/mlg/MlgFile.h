#pragma once

// One MLG datalog in memory: built by parsing bytes or loading a file and
// afterwards only read, so it can be shared between threads.

#include "mlg/MlgField.h"
#include "mlg/MlgMarker.h"
#include "mlg/MlgMarkers.h"
#include "mlg/MlgRecord.h"
#include "mlg/MlgRecords.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace vl::mlg {

// Largest log that load reads.
inline constexpr qint64 kMaxMlgFileSize = 1024LL * 1024 * 1024;
// The records and markers of a parse or load take at most this many bytes
// of memory per byte of the file: a data block of n value bytes takes n + 5
// bytes in the file and n + 4 stored bytes plus its 8-byte time in memory,
// so the worst case, a block without values, takes 12 bytes for 5; a marker
// block takes 54 bytes in the file and 61 in memory.
inline constexpr double kMaxMlgMemoryPerFileByte = 2.4;

class MlgFile;

// Receives the records of a log one at a time as the reader decodes them, so
// that a caller can keep them in its own form without the reader's copy.
class MlgRecordVisitor
{
public:
    virtual ~MlgRecordVisitor() = default;
    // Called once before the first record: the header, fields and info are
    // read. recordCapacity is the most records the rest of the file can hold.
    virtual void begin(const MlgFile &header, qint64 recordCapacity)
    {
        Q_UNUSED(header);
        Q_UNUSED(recordCapacity);
    }
    // One record in file order, with its raw values (those of the fields
    // before the first that lies outside the record; that one and the rest
    // read 0) and its time in seconds.
    virtual void record(const MlgRecord &record) = 0;
    // One marker in file order. True when the visitor keeps it itself: the
    // log then leaves it out of `markers`.
    virtual bool marker(const MlgMarker &marker)
    {
        Q_UNUSED(marker);
        return false;
    }
};

class MlgFile
{
public:
    quint16 version = 0;
    quint32 timestamp = 0; // creation time, seconds since the Unix epoch
    quint32 infoOffset = 0;
    quint32 dataOffset = 0;
    quint16 recordLength = 0;
    quint16 fieldCount = 0;
    QList<MlgField> fields;
    std::optional<QString> info; // present exactly when the info offset is not 0
    // Kept in their stored form: a load holds little more than the file's
    // size (see kMaxMlgMemoryPerFileByte).
    MlgRecords records;
    MlgMarkers markers;
    QString path; // empty after a parse of bytes

    // A recording cut short (crash, kill, full disk) ends inside a block. The
    // complete blocks before it are kept; these say where the cut block
    // starts and how many bytes of it were left out.
    bool truncated = false;
    qint64 truncatedOffset = 0;
    qint64 truncatedBytes = 0;
    // Records handed to a visitor instead of being kept in `records`.
    qint64 visitedRecords = 0;

    static int fieldSize(quint8 type);
    static bool isBitField(quint8 type);

    // Reads a whole file image. Throws std::runtime_error.
    static MlgFile parse(const QByteArray &bytes);
    // Reads the file at path. Throws std::runtime_error.
    static MlgFile load(const QString &path);
    // As load, but every record goes to the visitor instead of `records`,
    // which stays empty; markers the visitor does not keep, fields and the
    // truncation note are kept.
    static MlgFile load(const QString &path, MlgRecordVisitor &visitor);

    // A sentence about the cut tail, empty when the log is complete.
    QString truncationNote() const;

    // Index of the first field whose name equals name without regard to case, or -1.
    int fieldIndex(const QString &name) const;
    std::optional<MlgField> field(const QString &name) const;
    // One value per record: raw, or with scaled the user value. Empty when no
    // field has the name.
    QList<double> fieldValues(const QString &name, bool scaled) const;
    QList<double> times() const;

    // Searches over the records in file order, which they take as time order.
    qsizetype lowerBound(double t) const; // first record whose time is at least t
    qsizetype upperBound(double t) const; // first record whose time is greater than t
    qsizetype nearestRecord(double t) const; // -1 for a log without records
};

} // namespace vl::mlg
