// Rings of named formulas found from their texts. A group of named
// formulas in which each, whenever it is read, reads another of the group
// has no number whatever values it reads: each reads, through the others, a
// ring. That follows from the texts alone, so it is found once, where the
// group is first worked out, and kept with the texts it was found from; at
// every later evaluation the group is worked out as one, without running a
// text of it, for as long as the definition gives each of it that text.

#include "expr/DefinitionLookup.h"
#include "expr/ExpressionEvaluator.h"
#include "expr/ExpressionHost.h"

#include <QSet>

#include <algorithm>
#include <limits>

namespace vl::expr {

// The members of a ring as the definition gave them when it was found:
// each one's name and text.
struct ExpressionEvaluator::Ring {
    std::vector<std::pair<QString, QString>> members;
};

namespace {

// Whether a run of the program reads each name it holds: it is made of
// numbers, names and operators alone, and each operator finds its operands,
// so that no step ends the run before the last.
bool readsEveryName(const QList<ExpressionEvaluator::Step> &program)
{
    using Step = ExpressionEvaluator::Step;
    qsizetype operands = 0;
    for (const Step &step : program) {
        switch (step.kind) {
        case Step::Number:
        case Step::Symbol: ++operands; break;
        case Step::UnaryOperator:
            if (operands < 1)
                return false;
            break;
        case Step::BinaryOperator:
            if (operands < 2)
                return false;
            --operands;
            break;
        default: return false;
        }
    }
    return true;
}

} // namespace

// A text with a conditional or a function call reads some of its names
// only on some values (a branch not taken, an argument that names an
// array), so only a member that compiles to a plain program reads for
// certain each name it holds.
bool ExpressionEvaluator::formsRing(const QList<std::pair<QString, QString>> &members)
{
    QSet<QString> names;
    for (const std::pair<QString, QString> &member : members)
        names.insert(member.first);
    for (const std::pair<QString, QString> &member : members) {
        auto form = m_cache.constFind(member.second);
        if (form == m_cache.constEnd())
            form = m_cache.insert(member.second, compileCounted(member.second));
        if (form->kind != Compiled::Program || !form->program || !readsEveryName(*form->program))
            return false;
        const QList<Step> &program = *form->program;
        if (std::none_of(program.cbegin(), program.cend(), [&names](const Step &step) {
                return step.kind == Step::Symbol && names.contains(step.text);
            }))
            return false;
    }
    return true;
}

std::shared_ptr<const ExpressionEvaluator::Ring>
ExpressionEvaluator::keepRing(const QList<std::pair<QString, QString>> &members)
{
    auto ring = std::make_shared<Ring>();
    ring->members.assign(members.cbegin(), members.cend());
    ++m_ringsFound;
    for (const std::pair<QString, QString> &member : members)
        m_rings.insert(member.first, ring);
    return ring;
}

bool ExpressionEvaluator::workOutKnownRing(const QString &name)
{
    const auto found = m_rings.constFind(name);
    const ini::IniFile *definition = m_host->definition();
    if (found == m_rings.constEnd() || !definition)
        return false;
    const std::shared_ptr<const Ring> ring = *found;
    for (const auto &[member, text] : ring->members) {
        const QString *now = namedExpression(*definition, member);
        if (now && *now == text)
            continue;
        // A text changed: the ring is found again, if it still is one,
        // where the group is next worked out.
        for (const auto &[forgotten, unused] : ring->members) {
            if (const auto held = m_rings.find(forgotten); held != m_rings.end() && *held == ring)
                m_rings.erase(held);
        }
        return false;
    }
    // A member the caller answers for, or one this evaluation is working
    // out already, is left to the walk.
    const bool walking = !m_evaluatingNamed.isEmpty() || !m_waitingNamed.isEmpty() || !m_deferredNamed.isEmpty();
    for (const auto &[member, text] : ring->members) {
        if (m_named.contains(member) || isPublished(member))
            return false;
        if (walking
            && (m_evaluatingNamed.contains(member) || m_waitingNamed.contains(member)
                || m_deferredNamed.contains(member)))
            return false;
    }
    return markRing(*ring);
}

bool ExpressionEvaluator::markRing(const Ring &ring)
{
    const auto count = qsizetype(ring.members.size());
    if (m_depth >= kMaxDepth || m_evaluationsLeft <= count)
        return false;
    // Each is worked out once, at the nesting the walk would work it out.
    m_evaluationsLeft -= int(count);
    m_reached = std::max(m_reached, m_depth + 1);
    for (const auto &[member, text] : ring.members) {
        m_named.insert(member, std::numeric_limits<double>::quiet_NaN());
        m_ringNamed.insert(member, {true, Bound::None});
    }
    return true;
}

} // namespace vl::expr
