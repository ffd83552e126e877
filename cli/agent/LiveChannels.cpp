/*
 * Polls the output channels, copies them into a table, lets the live data service evaluate the
 * computed channels over it and puts those results into the returned values. The host answers
 * names from the tune. It all compiles only where the connection header exists.
 */
#if __has_include("comms/EcuConnection.h")

#include "agent/LiveChannels.h"

namespace vl::cli {

double LiveChannels::TuneHost::value(const QString &name) const
{
    if (!m_manager.tune)
        return 0.0;
    const tune::TuneValue *field = m_manager.tune->fields.find(name);
    if (!field)
        return 0.0;
    if (field->scalarValue)
        return *field->scalarValue;
    if (field->bitsRawValue)
        return double(*field->bitsRawValue);
    return 0.0;
}

LiveChannels::LiveChannels(EcuSession &session)
    : m_session(session), m_host(session.loader.manager), m_evaluator(&m_host), m_service(session.commands.get())
{
    m_evaluator.state = &m_state;
    m_service.configure(session.loader.manager.definition.get(), &m_evaluator);
}

std::optional<ChannelValues> LiveChannels::poll(PollFailure *failure)
{
    std::optional<ChannelValues> values = readOutputChannels(m_session, failure);
    // A poll without values returns before the table is cleared, so m_values keeps the previous
    // poll's numbers.
    if (!values || values->isEmpty())
        return values;
    m_values.clear();
    m_values.reserve(values->size());
    for (const auto &[name, value] : *values)
        m_values.insert(name, value);
    m_service.evaluateComputedChannels(m_values);
    for (const comms::LiveDataService::ComputedChannel &channel : m_service.computedChannels())
        values->insertOrAssign(channel.name, m_values.value(channel.name));
    return values;
}

} // namespace vl::cli

#endif
