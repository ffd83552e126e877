#pragma once

#include <QStringList>

#include <optional>

namespace vl::cli {

// Runs an agent command for the whole argument list (entry 0 the program).
// Returns nothing when the word is no agent command.
std::optional<int> runAgentCommand(const QStringList &arguments);

} // namespace vl::cli
