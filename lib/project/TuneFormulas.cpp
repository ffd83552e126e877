/*
 * Works out formula texts against the open project's tune: the evaluator asks the host for names,
 * and the host looks each one up as a field before it asks the manager, so that a name of no field
 * gives NaN or no array.
 */
#include "project/TuneFormulas.h"

#include "project/ProjectManager.h"

#include <limits>

namespace vl::project {

TuneFormulas::Host::Host(ProjectManager &manager) : m_manager(manager), m_definition(manager.definition.get()) {}

double TuneFormulas::Host::value(const QString &name) const
{
    if (!m_manager.findField(name).field)
        return std::numeric_limits<double>::quiet_NaN();
    return m_manager.value(name, 0);
}

std::optional<std::vector<double>> TuneFormulas::Host::arrayValues(const QString &name) const
{
    if (!m_manager.findField(name).field)
        return std::nullopt;
    return m_manager.arrayValues(name);
}

TuneFormulas::TuneFormulas(ProjectManager &manager) : m_host(manager), m_evaluator(&m_host)
{
    m_evaluator.readsFieldFormulas = true;
}

const ini::IniFile *TuneFormulas::definition() const
{
    return m_host.definition();
}

double TuneFormulas::evaluate(const QString &text)
{
    return m_evaluator.evaluate(text);
}

double TuneFormulas::evaluate(const QString &text, const expr::SymbolResolver &channels)
{
    return m_evaluator.evaluateWith(text, channels);
}

TuneFormulas &ProjectManager::formulas()
{
    // The engine keeps the definition pointer it was made with, so another pointer means a new
    // engine; a reference taken earlier may then dangle.
    if (!formulaEngine || formulaEngine->definition() != definition.get())
        formulaEngine = std::make_shared<TuneFormulas>(*this);
    return *formulaEngine;
}

} // namespace vl::project
