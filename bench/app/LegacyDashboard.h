#pragma once

// A legacy XML dashboard of the given number of RPM gauges, padded with
// repeated units elements to about the given size: the shape of a large
// dashboard file that tuners bring from older installations.

#include <QByteArray>

namespace bench {

inline QByteArray legacyDashboard(int gauges, qsizetype size)
{
    QByteArray xml("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<dsh>\n<gaugeCluster>\n");
    const qsizetype padding = size / gauges;
    for (int i = 0; i < gauges; ++i) {
        QByteArray gauge = "<dashComp type=\"Gauge\">\n<OutputChannel type=\"String\">RPMValue</OutputChannel>\n"
                           "<Title type=\"String\">Gauge " + QByteArray::number(i) + "</Title>\n";
        while (gauge.size() < padding)
            gauge += "<Units type=\"String\">rpm</Units>\n";
        xml += gauge + "</dashComp>\n";
    }
    return xml + "</gaugeCluster>\n</dsh>\n";
}

} // namespace bench
