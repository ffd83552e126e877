#include "FakeEcu.h"

#include "../TestDefinition.h"

#include "comms/SimEcuConnection.h"

#include <cstring>
#include <memory>

namespace {

struct FakeEcu {
    FakeEcu()
    {
        TestDefinitionShape shape;
        shape.signature = QStringLiteral("Fake CAN ECU 1.0");
        definition = testDefinition(shape);
        sim = std::make_unique<vl::comms::SimEcuConnection>(&definition, vl::comms::PageImages{});
        sim->open();
    }
    vl::ini::IniFile definition;
    std::unique_ptr<vl::comms::SimEcuConnection> sim;
};

} // namespace

std::size_t fakeEcuRespond(void *, const unsigned char *in, std::size_t count, unsigned char *out,
                           std::size_t capacity)
{
    static FakeEcu ecu;
    ecu.sim->write(QByteArray(reinterpret_cast<const char *>(in), qsizetype(count)));
    const QByteArray answer = ecu.sim->read(qint64(capacity));
    std::memcpy(out, answer.constData(), std::size_t(answer.size()));
    return std::size_t(answer.size());
}
