#pragma once

// A host over a table of values, an optional definition, an online flag and
// named arrays, for the expression tests.

#include "expr/ExpressionHost.h"

#include <QHash>
#include <QStringList>

#include <map>

class TestHost : public vl::expr::ExpressionHost
{
public:
    double value(const QString &name) const override
    {
        asked.append(name);
        return values.value(name, 0.0);
    }
    const vl::ini::IniFile *definition() const override { return iniFile; }
    bool isOnline() const override { return online; }
    std::optional<std::vector<double>> arrayValues(const QString &name) const override
    {
        arraysAsked.append(name);
        const auto it = arrays.find(name);
        if (it == arrays.end())
            return std::nullopt;
        return it->second;
    }

    QHash<QString, double> values;
    const vl::ini::IniFile *iniFile = nullptr;
    bool online = false;
    std::map<QString, std::vector<double>> arrays;
    mutable QStringList asked;
    mutable QStringList arraysAsked;
};

// A host that keeps the interface's own answer for arrays.
class PlainHost : public vl::expr::ExpressionHost
{
public:
    double value(const QString &) const override { return 0.0; }
    const vl::ini::IniFile *definition() const override { return iniFile; }
    bool isOnline() const override { return false; }

    const vl::ini::IniFile *iniFile = nullptr;
};
