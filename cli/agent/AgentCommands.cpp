#include "agent/AgentCommands.h"

namespace vl::cli {

std::optional<int> runAgentCommand(const QStringList &arguments)
{
    if (arguments.size() < 2)
        return std::nullopt;
    return std::nullopt;
}

} // namespace vl::cli
