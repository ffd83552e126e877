#pragma once

// What the primecal data-file fuzz targets share: the input as a file map of
// one file, and a run of everything that reads the loaded data (the wizard
// with every part picked, generic values, plan building) so that records
// kept with their problems go all the way through.

#include "catalog/BuiltinFiles.h"
#include "catalog/DataFiles.h"
#include "mappings/GenericValues.h"
#include "mappings/Mapping.h"
#include "plugin/KeyTitles.h"
#include "plugin/Plan.h"
#include "plugin/Wizard.h"

#include <cstdint>
#include <string>

namespace fuzz {

inline vl::primecal::FileMap fileMapOf(char const *name, const std::uint8_t *data, std::size_t size)
{
    return {{name, std::string(reinterpret_cast<const char *>(data), size)}};
}

inline vl::primecal::FieldState arrayState(std::int32_t columns, std::int32_t rows)
{
    vl::primecal::FieldState state;
    state.info.kind = 2;
    state.info.columns = columns;
    state.info.rows = rows;
    state.values.assign(std::size_t(columns * rows), 1.0);
    return state;
}

inline void planEverything(vl::primecal::DataSet data, vl::primecal::Mapping const &mapping)
{
    using namespace vl::primecal;
    Wizard wizard(std::move(data));
    for (int list = 0; list < 8; ++list) {
        wizard.select(List(list), 1);
        wizard.rows(List(list));
        wizard.info(List(list));
    }
    std::vector<std::string> problems;
    Selection const selection = wizard.selection(problems);
    std::vector<Issue> issues;
    GenericValues const values = genericValues(selection, issues);
    std::map<std::string, FieldState> states;
    for (auto const &field : fieldsNeeded(values, mapping))
        states[field] = arrayState(4, field.size() % 2 ? 1 : 3);
    buildPlan(values, mapping, states);
}

inline vl::primecal::Mapping const &builtinMapping()
{
    static std::vector<vl::primecal::Issue> issues;
    static std::vector<vl::primecal::Mapping> const mappings = vl::primecal::loadMappings(vl::primecal::builtinFiles(), issues);
    return mappings.back();
}

} // namespace fuzz
