#pragma once

// The definition's expression language over the open project's tune: the
// engine the output channels are evaluated with, asked here for the
// formulas that a field's limits or digits name. Field names read the
// tune's values; a name that is neither a field nor a formula of the
// definition gives NaN, so that a limit naming it holds nothing.

#include "expr/ExpressionEvaluator.h"
#include "expr/ExpressionHost.h"

namespace vl::project {

class ProjectManager;

class TuneFormulas
{
public:
    explicit TuneFormulas(ProjectManager &manager);

    // The definition the evaluator was made for: a new definition needs a
    // new evaluator.
    const ini::IniFile *definition() const;
    double evaluate(const QString &text);
    // As evaluate, with the resolver answering the names of output channels.
    double evaluate(const QString &text, const expr::SymbolResolver &channels);

private:
    class Host : public expr::ExpressionHost
    {
    public:
        explicit Host(ProjectManager &manager);
        double value(const QString &name) const override;
        const ini::IniFile *definition() const override { return m_definition; }
        bool isOnline() const override { return false; }
        std::optional<std::vector<double>> arrayValues(const QString &name) const override;

    private:
        ProjectManager &m_manager;
        const ini::IniFile *m_definition;
    };

    Host m_host;
    expr::ExpressionEvaluator m_evaluator;
};

} // namespace vl::project
