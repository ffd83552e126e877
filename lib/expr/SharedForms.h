#pragma once

// The compiled forms of texts, shared by every evaluator of the process
// while one of them holds the form: an evaluator that compiles a text
// another one holds takes that one's form instead of a copy of its own. A
// form is immutable once made (what a written text remembers of its last
// reading is locked as it is read), so evaluators on any thread share it.
// The table holds no form itself: a form lives as long as an evaluator
// keeps it.

#include <QHash>
#include <QString>

#include <algorithm>
#include <memory>
#include <mutex>

namespace vl::expr {

template <typename Form>
class SharedForms
{
public:
    // The form of the text an evaluator holds, or else the one make()
    // gives (made without the table locked), then held for the others.
    // A null form is given as it is and not held.
    template <typename Make>
    std::shared_ptr<const Form> formOf(const QString &text, Make make)
    {
        {
            const std::lock_guard lock(m_mutex);
            if (std::shared_ptr<const Form> held = m_forms.value(text).lock())
                return held;
        }
        std::shared_ptr<const Form> made = make();
        if (!made)
            return made;
        const std::lock_guard lock(m_mutex);
        std::weak_ptr<const Form> &entry = m_forms[text];
        if (std::shared_ptr<const Form> held = entry.lock())
            return held;
        entry = made;
        // The entries of forms no evaluator holds any more are let go as
        // the table grows.
        if (m_forms.size() >= m_sweepAt) {
            m_forms.removeIf([](const auto &form) { return form.value().expired(); });
            m_sweepAt = std::max(kFirstSweep, 2 * m_forms.size());
        }
        return made;
    }

private:
    static constexpr qsizetype kFirstSweep = 256;
    std::mutex m_mutex;
    QHash<QString, std::weak_ptr<const Form>> m_forms;
    qsizetype m_sweepAt = kFirstSweep;
};

} // namespace vl::expr
