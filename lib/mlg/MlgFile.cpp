/*
 * Turns a file image or a file on disk into a parsed log and answers queries on it by name or by
 * time. Both ways in wrap their input in a source and run the same parser on it. Name lookups
 * share one linear search, and the time searches bisect the stored record times, so their results
 * hold only while those times do not fall. After a load with a visitor `records` is empty, so the
 * value and time methods then see a log without records.
 */
#include "mlg/MlgFile.h"

#include "base/RegularFile.h"
#include "mlg/MlgFormat.h"
#include "mlg/MlgParser.h"

#include <QFile>

#include <cmath>
#include <stdexcept>

namespace vl::mlg {

int MlgFile::fieldSize(quint8 type)
{
    return format::typeWidth(type);
}

bool MlgFile::isBitField(quint8 type)
{
    return format::isBitFieldType(type);
}

MlgFile MlgFile::parse(const QByteArray &bytes)
{
    detail::MemorySource source(bytes);
    return detail::MlgParser(source).run();
}

namespace {

MlgFile loadFile(const QString &path, MlgRecordVisitor *visitor)
{
    QFile file;
    const RegularFileOpen opened = openRegularFile(file, path, kMaxMlgFileSize);
    if (opened.refusal == FileRefusal::NotRegular)
        throw std::runtime_error(("MLG file is not a regular file: " + path).toStdString());
    if (opened.refusal == FileRefusal::CannotOpen)
        throw std::runtime_error(("Cannot open MLG file: " + path).toStdString());
    const qint64 size = opened.size;
    // Checked before the parser runs, so an oversized file is refused without reading its header.
    if (size > kMaxMlgFileSize)
        throw std::runtime_error(
            QStringLiteral("MLG file is larger than %1 MB and cannot be opened: %2")
                .arg(kMaxMlgFileSize / (1024 * 1024))
                .arg(path)
                .toStdString());
    detail::FileSource source(file, size);
    MlgFile log = detail::MlgParser(source, visitor).run();
    // The parser sees only a source, so the path has to be filled in here.
    log.path = path;
    return log;
}

} // namespace

MlgFile MlgFile::load(const QString &path)
{
    return loadFile(path, nullptr);
}

MlgFile MlgFile::load(const QString &path, MlgRecordVisitor &visitor)
{
    return loadFile(path, &visitor);
}


QString MlgFile::truncationNote() const
{
    if (!truncated)
        return {};
    // A load with a visitor leaves `records` empty, so the count then comes from visitedRecords.
    return QStringLiteral("The MLG file ends inside a block at byte %1: the %2 bytes of that block "
                          "were left out and the %3 complete records before it were kept.")
        .arg(truncatedOffset)
        .arg(truncatedBytes)
        .arg(records.isEmpty() ? visitedRecords : qint64(records.size()));
}

int MlgFile::fieldIndex(const QString &name) const
{
    for (int i = 0; i < fields.size(); ++i) {
        if (fields[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

std::optional<MlgField> MlgFile::field(const QString &name) const
{
    const int index = fieldIndex(name);
    if (index < 0)
        return std::nullopt;
    return fields[index];
}

QList<double> MlgFile::fieldValues(const QString &name, bool scaled) const
{
    const int index = fieldIndex(name);
    if (index < 0)
        return {};
    const MlgField &descriptor = fields[index];
    QList<double> values;
    values.reserve(records.size());
    for (qsizetype i = 0; i < records.size(); ++i) {
        const double raw = records.value(i, index);
        values.append(scaled ? descriptor.userValue(raw) : raw);
    }
    return values;
}

QList<double> MlgFile::times() const
{
    QList<double> result;
    result.reserve(records.size());
    for (qsizetype i = 0; i < records.size(); ++i)
        result.append(records.time(i));
    return result;
}

qsizetype MlgFile::lowerBound(double t) const
{
    qsizetype low = 0;
    qsizetype high = records.size();
    // Records before low are earlier than t, and those from high on are not. For times 0, 1, 1, 2
    // and t = 1 the result is 1; size() means that no record qualifies.
    while (low < high) {
        const qsizetype middle = low + (high - low) / 2;
        if (t > records.time(middle))
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

qsizetype MlgFile::upperBound(double t) const
{
    qsizetype low = 0;
    qsizetype high = records.size();
    while (low < high) {
        const qsizetype middle = low + (high - low) / 2;
        // Equal times move low on, which is the difference from lowerBound: times 0, 1, 1, 2 and t
        // = 1 give 3.
        if (records.time(middle) <= t)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

qsizetype MlgFile::nearestRecord(double t) const
{
    const qsizetype count = records.size();
    if (count == 0)
        return -1;
    if (t <= 0)
        return 0;
    if (t >= records.time(count - 1))
        return count - 1;
    // The last record is known to be later than t here, so the search ends on a valid index, the
    // first record not before t. The nearest is that one or its predecessor.
    qsizetype low = 0;
    qsizetype high = count - 1;
    while (low < high) {
        const qsizetype middle = (low + high) / 2;
        if (t > records.time(middle))
            low = middle + 1;
        else
            high = middle;
    }
    // A tie goes to the later record.
    if (low > 0 && std::fabs(records.time(low) - t) > std::fabs(t - records.time(low - 1)))
        return low - 1;
    return low;
}

} // namespace vl::mlg
