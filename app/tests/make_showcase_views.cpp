// Makes the tuning views that the showcase film shows, with the program's own
// export, so that they never drift from what the program reads:
//
//   make-showcase-views <definition> <out file>
//
// The out file holds a [TuningViews] section with one view "Fuel Tab" (the
// VE table beside RPM and MAP gauges and AFR and coolant readouts) made for
// the definition's signature, and its [EncodedData]. Exit code 0 when it was
// written.

#include "dash/DashboardLayout.h"
#include "dash/TuningViewFile.h"
#include "dash/TuningViewXml.h"
#include "ini/IniFile.h"
#include "ini/IniParser.h"

#include <QCoreApplication>
#include <QFile>
#include <QRect>

#include <cstdio>
#include <exception>
#include <stdexcept>

namespace {

// Builds one dashboard page of five widgets in memory and writes it out as a tuning view. make
// parses the given definition first, for its signature and to see that the table shown exists;
// fuelTab then lays out the page through widget, and the exported XML becomes the single entry of
// the out file. A definition without signature or table, or a failed write, throws to main, which
// answers with exit code 1.
vl::dash::DashboardWidget widget(vl::dash::WidgetType type, const QString &channel, const QString &title,
                                 QRect geometry)
{
    vl::dash::DashboardWidget made = vl::dash::defaultWidget();
    // The channel names the widget, or the title where there is no channel: the table becomes
    // fuelTab-VE Table, the first gauge fuelTab-RPMValue. Two widgets on one channel would get the
    // same id.
    made.id = QStringLiteral("fuelTab-") + (channel.isEmpty() ? title : channel);
    made.widgetType = int(type);
    made.channel = channel;
    made.title = title;
    made.x = geometry.x();
    made.y = geometry.y();
    made.width = geometry.width();
    made.height = geometry.height();
    return made;
}

vl::dash::DashboardPage fuelTab()
{
    using Type = vl::dash::WidgetType;
    vl::dash::DashboardPage page;
    page.id = QStringLiteral("fuelTab");
    page.title = QStringLiteral("Fuel Tab");
    // The table spans x 20 to 980. The right-hand column starts at 1010: its two gauges end at
    // 1300 + 270 = 1570, the same edge as the readouts at 1010 + 560.
    vl::dash::DashboardWidget table = widget(Type::Table, QString(), QStringLiteral("VE Table"), {20, 20, 960, 600});
    table.tableOrCurveId = QStringLiteral("veTableTbl");
    vl::dash::DashboardWidget rpm = widget(Type::Gauge, QStringLiteral("RPMValue"), QStringLiteral("RPM"),
                                           {1010, 20, 270, 270});
    rpm.max = 8000;
    rpm.highWarning = 6500;
    vl::dash::DashboardWidget map = widget(Type::Gauge, QStringLiteral("MAPValue"), QStringLiteral("MAP"),
                                           {1300, 20, 270, 270});
    map.max = 250;
    vl::dash::DashboardWidget afr = widget(Type::Readout, QStringLiteral("AFRValue"), QStringLiteral("AFR"),
                                           {1010, 320, 560, 130});
    vl::dash::DashboardWidget coolant = widget(Type::Readout, QStringLiteral("coolant"), QStringLiteral("Coolant"),
                                               {1010, 480, 560, 130});
    page.widgets = {table, rpm, map, afr, coolant};
    return page;
}

void make(const QString &definitionPath, const QString &out)
{
    vl::ini::IniParser parser;
    const vl::ini::IniFile definition = parser.parse(definitionPath);
    // Checked before the out file is opened, so a definition that does not fit leaves an older out
    // file as it was.
    if (definition.Signature.isEmpty() || !definition.Tables.find(QStringLiteral("veTableTbl")))
        throw std::runtime_error("the definition has no signature or no veTableTbl");
    vl::dash::TuningViewEntry entry;
    entry.name = QStringLiteral("tvFuelTab");
    entry.title = QStringLiteral("Fuel Tab");
    entry.xml = vl::dash::exportTuningViewXml(fuelTab(), definition.Signature, QString(),
                                              {QStringLiteral("veTableTbl")});
    // The base text holds just the two section heads and not the definition parsed above, so the
    // result carries the view alone.
    const QByteArray text = vl::dash::writeTuningViewFile(
        QByteArrayLiteral("; The showcase film's tuning views.\n[TuningViews]\n[EncodedData]\n"), {entry});
    QFile file(out);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        throw std::runtime_error("cannot write " + out.toStdString());
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    // The program's own name counts, so two arguments make a list of 3.
    if (arguments.size() != 3) {
        std::fprintf(stderr, "usage: make-showcase-views <definition> <out file>\n");
        return 2;
    }
    try {
        make(arguments.at(1), arguments.at(2));
    } catch (const std::exception &error) {
        std::fprintf(stderr, "make-showcase-views: %s\n", error.what());
        return 1;
    }
    return 0;
}
