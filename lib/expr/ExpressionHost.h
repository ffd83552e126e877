#pragma once

// What an expression evaluator reads from its owner: symbol values, the
// definition, whether an ECU is connected, and named arrays.

#include <QString>

#include <optional>
#include <vector>

namespace vl::ini {
struct IniFile;
}

namespace vl::expr {

class ExpressionHost
{
public:
    virtual ~ExpressionHost() = default;

    // The value of a symbol that neither the definition's named expressions
    // nor a resolver answered; each host decides what an unknown name gives.
    virtual double value(const QString &name) const = 0;
    // The definition whose named expressions and output channels the
    // evaluator consults; null when there is none.
    virtual const ini::IniFile *definition() const = 0;
    virtual bool isOnline() const = 0;
    // The elements of a named array; no answer for an unknown name.
    virtual std::optional<std::vector<double>> arrayValues(const QString &name) const;
};

} // namespace vl::expr
