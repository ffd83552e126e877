#pragma once

// The programmable output ports editor of the [PortEditor] section. Every
// member ending in FieldName names the constant that holds that setting.

#include <QString>
#include <QStringList>

namespace vl::ini {

struct IniPortEditor {
    QString Name;
    QString Title;
    QString TopicHelp;
    QStringList EnabledPorts; // port labels
    QString EnabledFieldName;
    QStringList Operators; // operator labels
    QString OperatorsFieldName;
    QString ThresholdFieldName;
    QString HysteresisFieldName;
    QString PowerOnValueFieldName;
    QString TriggerValueFieldName;
    QString OutputOffsetFieldName;
    QString OutputSizeFieldName;
    QString OutputNameFieldName;
    QString ActiveDelayFieldName;
    QString InactiveDelayFieldName;
    QStringList ConditionRelationships; // relationship labels
    QString ConditionRelationshipFieldName;
    qint32 ConditionsPerPort = 3;
    bool ExtendedDataInSize = false;
    bool Filter32BitChannels = false;
    QString OutputCanIdFieldName;
};

} // namespace vl::ini
