#pragma once

// Bounds on the issues of one data file. A broken or hostile file can fail
// in every one of its elements; the host gets each issue as a log line, so
// a file reports its first issues and a count of the rest, and its readers
// stop taking elements once enough of them have failed.

#include "catalog/Issue.h"

#include <cstddef>
#include <string>
#include <vector>

namespace vl::primecal {

inline constexpr std::size_t MaxIssuesPerFile = 100;
inline constexpr std::size_t MaxFailedElements = 10000;

// True once the list holds MaxFailedElements issues. The loaders give each
// file a list of its own, so that a reader looping over the values or keys
// of a file stops there.
bool failedEnough(std::vector<Issue> const &fileIssues);

// Appends the first MaxIssuesPerFile of the file's issues and, when it had
// more, one entry at file: "… and N more issues in <file>".
void appendFileIssues(std::vector<Issue> &issues, std::vector<Issue> &&fileIssues, std::string const &file);

} // namespace vl::primecal
