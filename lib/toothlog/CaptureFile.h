#pragma once

// Trigger capture files: UTF-8 text with a firmware line, a label line, a
// units line, then the decoded rows of every frame, each frame closed by a
// "MARK nnn" line. Rows hold the record values of the logger's fields in
// field order, followed by the logger's delta columns (a field minus its own
// previous value); a reader finds its fields by label and ignores the rest.

#include "toothlog/LoggerLayout.h"
#include "toothlog/RowTable.h"
#include "toothlog/ScaledField.h"

#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <QString>

#include <functional>

namespace vl::toothlog {

// A derived column: the field at sourceIndex minus its value in the row before.
struct DeltaColumn {
    QString label;
    QString units;
    int sourceIndex = 0;
};

// Lines longer than this are not rows of a capture.
constexpr qint64 kMaxCaptureLineBytes = 1024 * 1024;

// The delta columns the logger's calculated fields declare
// ("x - pastValue(x, 1)", braces optional), one per matching record field.
QList<DeltaColumn> deltaColumns(const LoggerLayout &layout);

// A value as a capture file writes it: at most 12 significant digits.
QString captureNumber(double value);

// The firmware, label and units lines.
QByteArray captureHeader(const QString &firmware, const LoggerLayout &layout);
// The frame's rows with their delta columns, then its mark line.
QByteArray captureFrame(const LoggerLayout &layout, const RowTable &rows, qint64 mark);

// Where frames written on to a capture file that holds bytes go: the file
// is this logger's capture (it begins with exactly the header this logger
// writes), it ends with a whole frame (the header alone, or a mark line),
// and the mark number the next frame takes.
struct CaptureContinuation {
    bool sameCapture = false;
    bool wholeFrames = false;
    qint64 nextMark = 0; // at most the largest qint64: the numbers never wrap

};
// Bytes of a capture file's end that hold its last mark line.
constexpr qint64 kCaptureTailBytes = 32;
// From the header this logger writes, the file's first header.size()
// bytes, its last kCaptureTailBytes bytes (fewer in a shorter file) and
// its size.
CaptureContinuation captureContinuation(QByteArrayView header, QByteArrayView head, QByteArrayView tail,
                                        qint64 size);

// Bytes of a capture file's end read before frames are added to it: more
// than the longest line a capture may hold, so that its last line but one
// is either seen whole or seen to be too long for a row.
constexpr qint64 kCaptureLookBytes = kMaxCaptureLineBytes + 64 * 1024;

// What a capture reads of a file it adds frames to, to read as this
// logger's capture: the header, then the file's last frame (the lines
// after its last mark line but the final one), or all of the file where no
// mark line comes before the final one within its last kCaptureLookBytes.
// endLines is 0 where text is the whole file, else the number of its lines,
// so that a line of it is told by its place from the file's end (see
// readCaptureFrames). Where the last frame is longer than that, its lines
// within those bytes are read, and the part of a line they begin with only
// where it is too long for a row already. readFailed where the file gave
// fewer bytes than asked.
struct CaptureLook {
    QByteArray text;
    qint64 endLines = 0;
    bool readFailed = false;
};
// Gives the count bytes of the file from offset from, fewer where it cannot.
using CaptureBytes = std::function<QByteArray(qint64 from, qint64 count)>;
// Of a file of the given size that begins with header, read from its end
// in pieces that grow from a few KiB to kCaptureLookBytes, as far as the
// last frame's start.
CaptureLook lookAtCaptureEnd(QByteArrayView header, qint64 size, const CaptureBytes &read);

// The fewest bytes a frame of this logger takes in a capture file: one row,
// each of its values (the record fields' and the delta columns') a single
// digit, and the mark line of the given number. A file with less room left
// within its bound takes no frame, whatever the file holds.
qint64 smallestCaptureFrameBytes(const LoggerLayout &layout, qint64 mark);

// Reads the next line of a capture (its "\n" included) into line, reusing
// line's buffer; the buffer grows with the line, and a line longer than
// kMaxCaptureLineBytes is cut off after one byte more. False at the end.
bool readCaptureLine(QIODevice &device, QByteArray &line);

// The label line of a capture: the first line, trimmed, that is no comment,
// mark or "Header:" line; empty when there is none. The device is then put
// back at its start.
QString captureLabelsLine(QIODevice &device);

// The frames of a capture file as rows of the logger's fields, handed to
// frame one at a time in file order as each one ends, so that a caller
// keeps only the frames it needs. Each frame's values take the room they
// need and no more where the device can be read twice: a first pass over
// the lines gives every frame the room its lines can fill, at most 4 bytes
// of memory per byte of the file. False with the message (beginning with
// the logger's or the line's facts the way the program shows them) on
// failure, which can come after frames were handed out.
// With endLines above 0 the device holds a capture's header followed by
// the last lines of a longer file, endLines lines in all: rows and frames
// came before those lines, and a failing line is told by its place from the
// end ("Line 2 from the end").
bool readCaptureFrames(QIODevice &device, const LoggerLayout &layout,
                       const std::function<void(RowTable &&frame)> &frame, QString *error = nullptr,
                       qint64 endLines = 0);
// The same gathered into a list; on failure the message and an empty list.
QList<RowTable> readCaptureFrames(QIODevice &device, const LoggerLayout &layout, QString *error = nullptr);

} // namespace vl::toothlog
