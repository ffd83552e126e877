/*
 * Caps what one data file can add to the shared issue list, both while it is being read and when
 * its issues are handed over.
 */
#include "catalog/FileIssues.h"

#include <algorithm>
#include <iterator>

namespace vl::primecal {

bool failedEnough(std::vector<Issue> const &fileIssues)
{
    return fileIssues.size() >= MaxFailedElements;
}

void appendFileIssues(std::vector<Issue> &issues, std::vector<Issue> &&fileIssues, std::string const &file)
{
    std::size_t const kept = std::min(fileIssues.size(), MaxIssuesPerFile);
    // Moving elements out leaves fileIssues.size() unchanged: 250 issues give 100 entries and one
    // for 150 more.
    issues.insert(issues.end(), std::make_move_iterator(fileIssues.begin()),
                  std::make_move_iterator(fileIssues.begin() + std::ptrdiff_t(kept)));
    if (fileIssues.size() > kept)
        issues.push_back({file, "\u2026 and " + std::to_string(fileIssues.size() - kept) + " more issues in " + file});
}

} // namespace vl::primecal
