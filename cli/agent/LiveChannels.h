#pragma once

// The live values of one poll as the program's session holds them: the
// output channels decoded from the block and the computed channels
// evaluated over them by the live data service, with the tune's values for
// the names that are no channel.

#if __has_include("comms/EcuConnection.h")

#include "agent/EcuSession.h"

#include "comms/LiveDataService.h"
#include "expr/EvaluationState.h"
#include "expr/ExpressionEvaluator.h"
#include "expr/ExpressionHost.h"

#include <optional>

namespace vl::cli {

class LiveChannels
{
public:
    explicit LiveChannels(EcuSession &session);
    LiveChannels(const LiveChannels &) = delete;
    LiveChannels &operator=(const LiveChannels &) = delete;

    // One poll: the regular channels in the definition's order, then the
    // computed channels; nothing when the poll gave no values.
    std::optional<ChannelValues> poll(PollFailure *failure);
    // The values of the last poll, computed channels included.
    const comms::LiveDataService::ValueTable &values() const { return m_values; }
    expr::ExpressionEvaluator &evaluator() { return m_evaluator; }
    // Why a computed channel of the last poll has no number; empty when it
    // read one.
    QString refusal(const QString &name) const { return m_service.refusal(name); }

private:
    // A name that is no channel reads the tune's scalar or raw bits value
    // (0 for any other name), as in the program's session.
    class TuneHost : public expr::ExpressionHost
    {
    public:
        explicit TuneHost(const project::ProjectManager &manager) : m_manager(manager) {}
        double value(const QString &name) const override;
        const ini::IniFile *definition() const override { return m_manager.definition.get(); }
        bool isOnline() const override { return true; }

    private:
        const project::ProjectManager &m_manager;
    };

    EcuSession &m_session;
    TuneHost m_host;
    expr::EvaluationState m_state;
    expr::ExpressionEvaluator m_evaluator;
    comms::LiveDataService m_service;
    comms::LiveDataService::ValueTable m_values;
};

} // namespace vl::cli

#endif
