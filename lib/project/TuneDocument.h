#pragma once

// The tune document (".vltune"): every field value by name and, when the
// tune carries them, the raw page images.

#include "tune/Tune.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace vl {
struct DiskFingerprint;
}

namespace vl::project {

struct KeptTuneText;

// Written with the current value form (tune::kValueForm). Reading gives
// the document's value form where asked: 1 for a document without one,
// whose values the caller brings to today's form against its definition
// (tune::adoptEarlierValueForm); 0 for a marker that is there but not
// today's form (0, -1, 2.5, the text "2"): such a document is read as
// written, never as an earlier one. A page entry that is not base64 text
// is left out of the pages; its number goes to `unreadPages` where asked.
// The record of what the ECU holds ("ecuPages", with what it was taken
// under in "ecuPagesUnder") is dropped whole when an entry does not read;
// why goes to `ecuRecordProblem` where asked. The options the values were
// stored under go in "storedUnder", the numbers an open held in
// "heldAtOpen"; what the user chose in "chosen" (ChoiceRecord.h), and what
// of it was dropped goes to `chosenProblem`. Each of these is read under a
// bound (names, entries, the length of a name); a member of another kind or
// past its bound is left out whole (the entries of "heldAtOpen" one by one,
// those past its bound with them), and each such member is named, in a few
// words, in `memberProblems` where asked.
// A tune saved again and again writes its text faster when given what its
// last text was written as (KeptTuneText.h), which it then keeps of this
// one (and the record of choices keeps where its lines lie); the text is
// the same either way. The members after the fields are made only once
// the fields are written: fieldsWritten, where given, is called then, so
// that what completes those members (the options the tune is stored under)
// can be worked out while the fields are written.
QByteArray tuneToJson(const tune::Tune &tune);
QByteArray tuneToJson(tune::Tune &tune, KeptTuneText *kept, const std::function<void()> &fieldsWritten = {});
// Where `kept` is given and the record of choices lies at the end of the
// text as a save writes it, `kept` becomes the text read, so that the
// first save copies from it the lines of the fields and of the record that
// read exactly as it writes them.
tune::Tune tuneFromJson(QByteArray text, int *valueForm = nullptr, QList<int> *unreadPages = nullptr,
                        QString *ecuRecordProblem = nullptr, QString *chosenProblem = nullptr,
                        QStringList *memberProblems = nullptr, KeptTuneText *kept = nullptr);
// Where `read` is given, it is the fingerprint of exactly the bytes parsed
// (readJsonFile).
tune::Tune loadTuneFile(const QString &path, int *valueForm = nullptr, QList<int> *unreadPages = nullptr,
                        QString *ecuRecordProblem = nullptr, QString *chosenProblem = nullptr,
                        QStringList *memberProblems = nullptr, DiskFingerprint *read = nullptr,
                        KeptTuneText *kept = nullptr);
// Returns the bytes written.
QByteArray saveTuneFile(const QString &path, const tune::Tune &tune);

} // namespace vl::project
