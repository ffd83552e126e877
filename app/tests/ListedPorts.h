#pragma once

// Serial ports that exist only for the test: the provider lists the names it
// is given and opens none of them.

#include "comms/SerialConnectionProvider.h"

#include <QStringList>

class ListedPorts : public vl::comms::SerialConnectionProvider
{
public:
    explicit ListedPorts(QStringList ports) : m_ports(std::move(ports)) {}
    QStringList availablePorts() const override { return m_ports; }

private:
    QStringList m_ports;
};
