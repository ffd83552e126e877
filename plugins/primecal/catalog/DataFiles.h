#pragma once

// The plug-in's data files and the data set made of them. Data files travel
// as a file map: relative name ("parts.json", "tables/<engine>.json",
// "mappings/<id>.json") to the file's whole text. Every problem is an issue
// appended to the caller's list; none of these throws for bad or missing
// data.
//
// Data files are outside input: only regular files are read (a fifo or a
// device never blocks), at most 16 MiB each.

#include "catalog/Issue.h"
#include "catalog/Parts.h"
#include "json/JsonValue.h"

#include <cstddef>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace vl::primecal {

using FileMap = std::map<std::string, std::string>;

inline constexpr std::size_t MaxDataFileBytes = 16 * 1024 * 1024;

// The catalogue and the engine tables keyed by the stem of their file name.
// The mappings are loaded beside it, from the same file map.
struct DataSet
{
    Parts parts;
    std::map<std::string, EngineTables> tables;
};

// The parse error becomes an issue at `where` and the result the null value.
json::Value parseJsonText(std::string const &text, std::string const &where, std::vector<Issue> &issues);

json::Value readJsonFile(std::filesystem::path const &path, std::vector<Issue> &issues);

// Replaces the file's content in one step through "<path>.tmp": the target
// is either wholly old or wholly new. On failure returns false and sets
// error.
bool writeTextFile(std::filesystem::path const &path, std::string const &text, std::string &error);

// parts.json and the *.json files directly inside tables/ and mappings/.
FileMap readDataDir(std::filesystem::path const &dir, std::vector<Issue> &issues);

// The issues of each file read are bounded as FileIssues.h says.
DataSet loadDataSet(FileMap const &files, std::vector<Issue> &issues);
DataSet loadDataSet(std::filesystem::path const &dir, std::vector<Issue> &issues);

} // namespace vl::primecal
