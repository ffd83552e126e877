#pragma once

// The budgets of one read of a definition's tuning views. The XML of the
// views kept comes out of one budget; what a view left out inflated returns
// to it, so that every view that fits beside the views kept is kept,
// whatever the order. Every byte inflated in the read, for any purpose,
// comes out of a second, larger one, which bounds the work of the read. An
// inflation stops where either ends without holding a byte past it. A view
// whose data would pass either is left out, with a sentence naming it.

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace vl::dash {

// Largest inflated tuning view, and largest tuning-view file the editor reads.
inline constexpr qsizetype kMaxInflatedSize = 64LL * 1024 * 1024;
// The budget: largest XML of the views kept in one read of a definition's
// tuning views, over all of them (a view line counts with its data even
// where several name one data line). Real definitions carry a few hundred
// KB.
inline constexpr qsizetype kMaxInflatedTotal = 4LL * 1024 * 1024;
// Largest XML inflated in all in one read: views kept, views left out by the
// budget and the heads of views for other firmware together.
inline constexpr qsizetype kMaxInflatedWork = 32LL * 1024 * 1024;

// The sentence for a view left out by the budget.
QString tuningViewLeftOut(const QString &name);
// The sentence for a view left out because the read has inflated all it may.
QString tuningViewPastWork(const QString &name);

// Inflates the data lines of one read, each at most once.
class TuningViewInflater
{
public:
    explicit TuningViewInflater(QStringList *refusals = nullptr) : m_refusals(refusals) {}

    // The XML of the data under name for one view; empty when there is none,
    // it does not inflate or it would pass what is left of either budget
    // (then leftOut is set and the view named). A further view of the same
    // data line takes its XML from the budget again.
    QByteArray xmlOf(const QString &name, const QByteArray &encoded, bool *leftOut = nullptr);
    // Takes size bytes of XML held whole by the view name; false, taking
    // nothing and naming the view, when they would pass what is left.
    bool take(const QString &name, qsizetype size);
    // Whether the data under name carries a firmware signature that fits
    // wanted. The data is inflated only until its signature is read, from
    // the head where the head holds it: a view for other firmware costs its
    // head, one that fits is inflated whole, once. Data that reaches the end
    // of the budget before its signature counts as fitting, so that the view
    // is named when it is taken; so does data past the end of the work.
    bool fitsFirmware(const QString &name, const QByteArray &encoded, const QString &wanted);

    // Bytes of XML inflated so far, for any purpose.
    qsizetype inflated() const { return m_inflated; }
    // Bytes of XML the views kept so far hold.
    qsizetype held() const { return m_held; }
    // What is left of the budget.
    qsizetype left() const { return kMaxInflatedTotal - m_held; }
    // What is left to inflate in this read.
    qsizetype workLeft() const { return kMaxInflatedWork - m_inflated; }
    // The views left out so far, each once, in the order they were met.
    const QStringList &leftOut() const { return m_leftOut; }

private:
    struct Line {
        QByteArray xml;           // held while the view may be taken
        bool whole = false;       // xml holds the data inflated to its end
        bool pastBudget = false;  // the data reached the end of the budget
        bool pastWork = false;    // the data reached the end of the work
        bool damaged = false;     // no data, or data that does not inflate
        std::optional<bool> fits; // the signature, once read, fits
    };

    void inflate(Line &line, const QByteArray &encoded, const QString *wanted);
    void refuse(const QString &name, const QString &sentence);

    QStringList *m_refusals;
    qsizetype m_inflated = 0;
    qsizetype m_held = 0;
    QHash<QString, Line> m_lines;
    QSet<QString> m_refused;
    QStringList m_leftOut;
};

} // namespace vl::dash
