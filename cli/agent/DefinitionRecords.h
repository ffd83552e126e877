#pragma once

// Read access to the definition's table, curve, gauge, front-page and
// datalog records. A member the definition model does not carry (yet) reads
// as an empty text, so the commands work with whatever the parser fills.

#include <QString>
#include <QStringList>

namespace vl::cli::records {

template <typename Record>
QString title(const Record &record)
{
    if constexpr (requires { record.Title; })
        return record.Title;
    else
        return {};
}

template <typename Record>
QString xBinVariable(const Record &record)
{
    if constexpr (requires { record.XBinVariable; })
        return record.XBinVariable;
    else
        return {};
}

template <typename Record>
QString yBinVariable(const Record &record)
{
    if constexpr (requires { record.YBinVariable; })
        return record.YBinVariable;
    else
        return {};
}

template <typename Record>
QString zBinVariable(const Record &record)
{
    if constexpr (requires { record.ZBinVariable; })
        return record.ZBinVariable;
    else
        return {};
}

// The output channel a gauge shows.
template <typename Gauge>
QString gaugeChannel(const Gauge &gauge)
{
    if constexpr (requires { gauge.Channel; })
        return gauge.Channel;
    else
        return {};
}

// The gauge names of the front page's slots, in order.
template <typename FrontPage>
QStringList frontPageGauges(const FrontPage &page)
{
    QStringList names;
    if constexpr (requires { page.GaugeRefs; }) {
        for (const auto &name : page.GaugeRefs)
            names.append(name);
    }
    return names;
}

// One datalog entry's texts.
struct DatalogEntryText {
    QString channel;
    QString label;
    QString type;
    QString format;
};

template <typename Entry>
DatalogEntryText datalogEntry(const Entry &entry)
{
    DatalogEntryText text;
    if constexpr (requires { entry.ChannelName; entry.Label; entry.Type; entry.Format; }) {
        text.channel = entry.ChannelName;
        text.label = entry.Label;
        text.type = entry.Type;
        text.format = entry.Format;
    }
    return text;
}

} // namespace vl::cli::records
