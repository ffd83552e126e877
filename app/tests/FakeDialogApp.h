/*
 * Stands in for the application controller behind QML dialog views, with its state held in plain
 * public containers. Views read through tuneFieldInfo, arrayElementInfo and the live objects. The
 * tune setters update the matching entry in fields and then emit projectChanged, while setLive
 * feeds the live objects and raises the display revision. A test fills fields before the views
 * read them, drives the views, then checks the recorded lists.
 */
#pragma once

// The part of the application controller that the dialog views use, with
// tune fields and live values the test sets. Like the real controller it
// emits projectChanged synchronously inside every write, so the views'
// re-entrant refresh paths run as they do in the program. Every write,
// command and navigation is recorded.

#include "appcontroller/livevalues/LiveExpression.h"

#include <QHash>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <cmath>

class FakeDialogApp : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int displayRevision READ displayRevision NOTIFY displayValuesChanged)
    Q_PROPERTY(QString connectionStatus READ connectionStatus NOTIFY connectionChanged)
    Q_PROPERTY(bool showEnableConditionTooltips MEMBER tooltips NOTIFY settingsChanged)
    Q_PROPERTY(QObject *dialogs READ dialogs CONSTANT)

public:
    // Field descriptions by name, as tuneFieldInfo answers them.
    QHash<QString, QVariantMap> fields;
    // "name=value" per write, "name[i]=value" per element write.
    QStringList writes;
    QStringList commands;
    QStringList navigations;
    QStringList statusMessages;
    QHash<QString, QString> projectValues;
    QHash<QString, double> live;
    // Assigning this member from C++ emits nothing; settingsChanged follows only a write through
    // the Qt property, so bindings already evaluated keep the old value until the signal is
    // emitted.
    bool tooltips = false;
    // While true, the value, string and element setters return false before they record, store or
    // emit anything.
    bool refuseWrites = false;

    int displayRevision() const { return m_revision; }
    QString connectionStatus() const { return m_connection; }
    QObject *dialogs() const { return nullptr; }

    void setConnectionStatus(const QString &status)
    {
        m_connection = status;
        emit connectionChanged();
    }
    // New live values: every live object computes again and the display
    // revision rises, as after a batch from the ECU.
    void setLive(const QString &name, double value)
    {
        // Stored before the refresh because the live objects' evaluator reads this table. The
        // revision likewise rises before its signal, so a binding woken by it reads the new
        // number.
        live[name] = value;
        for (LiveExpression *object : std::as_const(m_live))
            object->refresh();
        ++m_revision;
        emit displayValuesChanged();
        emit liveDataChanged();
    }
    // A change of the tune from elsewhere (the ECU, another view).
    void changeField(const QString &name, const QVariant &value)
    {
        // Creates the entry when the name is unknown and adds nothing to writes, so a test can
        // tell this change from a view's own.
        fields[name][QStringLiteral("value")] = value;
        emit projectChanged();
    }

    Q_INVOKABLE QVariantMap tuneFieldInfo(const QString &name, bool selectedOptionOnly = false) const
    {
        // Works on a copy, so cutting the options down below leaves the stored description whole.
        // An unknown name gives an empty map.
        QVariantMap info = fields.value(name);
        if (selectedOptionOnly && info.value(QStringLiteral("isBits")).toBool()) {
            const QVariant value = info.value(QStringLiteral("value"));
            // Fallback for a value that no option carries: value 3 with options 0 to 2 yields the
            // single option index 3, label "3".
            QVariantMap chosen{{QStringLiteral("index"), value}, {QStringLiteral("label"), value.toString()}};
            for (const QVariant &option : info.value(QStringLiteral("options")).toList()) {
                if (option.toMap().value(QStringLiteral("index")) == value)
                    chosen = option.toMap();
            }
            info[QStringLiteral("options")] = QVariantList{chosen};
        }
        return info;
    }
    Q_INVOKABLE QVariantMap arrayElementInfo(const QString &name, int index) const
    {
        QVariantMap info = fields.value(name);
        const QVariantList values = info.value(QStringLiteral("values")).toList();
        if (index < 0 || index >= values.size())
            return {};
        // The element takes the place of the scalar value, so a view can read it under the same
        // key as a single field.
        info[QStringLiteral("value")] = values.at(index);
        return info;
    }
    Q_INVOKABLE bool setTuneFieldValue(const QString &name, double value)
    {
        if (refuseWrites || !std::isfinite(value))
            return false;
        // The number is written with six significant digits: 14.7 is recorded as "14.7", but
        // 1234567 as "1.23457e+06". A name absent from fields is still recorded and signalled,
        // without an entry being made for it.
        writes << QStringLiteral("%1=%2").arg(name).arg(value);
        if (fields.contains(name))
            fields[name][QStringLiteral("value")] = value;
        emit projectChanged();
        return true;
    }
    Q_INVOKABLE bool setTuneFieldString(const QString &name, const QString &text)
    {
        if (refuseWrites)
            return false;
        writes << QStringLiteral("%1=%2").arg(name, text);
        // Only the display text changes; the numeric value entry stays as it was.
        if (fields.contains(name))
            fields[name][QStringLiteral("displayValue")] = text;
        emit projectChanged();
        return true;
    }
    Q_INVOKABLE bool setArrayElement(const QString &name, int index, double value)
    {
        if (refuseWrites || !std::isfinite(value))
            return false;
        writes << QStringLiteral("%1[%2]=%3").arg(name).arg(index).arg(value);
        // QVariant hands out a copy of the list, so the changed list has to be stored back. With
        // an index out of range the write is still recorded and the list keeps its contents.
        QVariantList values = fields[name].value(QStringLiteral("values")).toList();
        if (index >= 0 && index < values.size())
            values[index] = value;
        fields[name][QStringLiteral("values")] = values;
        emit projectChanged();
        return true;
    }
    Q_INVOKABLE bool applySettingOption(const QVariantList &sets)
    {
        for (const QVariant &entry : sets) {
            const QVariantMap set = entry.toMap();
            const QString name = set.value(QStringLiteral("field")).toString();
            writes << QStringLiteral("%1=%2").arg(name).arg(set.value(QStringLiteral("value")).toDouble());
            if (fields.contains(name))
                fields[name][QStringLiteral("value")] = set.value(QStringLiteral("value"));
        }
        // Emitted once after all the sets, so no view refreshes on a half-applied option: two sets
        // give two entries in writes and one signal.
        emit projectChanged();
        return !refuseWrites;
    }
    Q_INVOKABLE void setStatusMessage(const QString &message) { statusMessages << message; }
    // The revision doesn't enter the result. A QML binding that passes displayRevision here
    // depends on that property and is evaluated again when it changes.
    Q_INVOKABLE QString displayText(const QString &source, int revision = 0) const
    {
        Q_UNUSED(revision)
        return QStringLiteral("expanded(%1)").arg(source);
    }
    Q_INVOKABLE QObject *liveChannel(const QString &channel) { return liveObject(QStringLiteral("channel:") + channel); }
    Q_INVOKABLE QString liveValueNote(const QString &) const { return {}; }
    Q_INVOKABLE QObject *liveExpression(const QString &expression)
    {
        return liveObject(QStringLiteral("expression:") + expression);
    }
    Q_INVOKABLE void sendControllerCommand(const QString &command) { commands << command; }
    Q_INVOKABLE void navigate(const QString &target) { navigations << target; }
    Q_INVOKABLE QString projectValue(const QString &key) const { return projectValues.value(key); }
    Q_INVOKABLE void setProjectValue(const QString &key, const QString &value) { projectValues[key] = value; }
    Q_INVOKABLE QObject *createTableEditor(const QString &) { return nullptr; }
    Q_INVOKABLE QObject *createCurveEditor(const QString &) { return nullptr; }
    Q_INVOKABLE void releaseEditor(QObject *) {}

signals:
    void projectChanged();
    void connectionChanged();
    void liveDataChanged();
    void displayValuesChanged();
    void settingsChanged();

private:
    // Channel objects read the live table; expression objects read it too,
    // with the empty expression 1 and "0" 0, like the controller's.
    QObject *liveObject(const QString &key)
    {
        // One object per key, so repeated requests share it. The prefix in the key keeps a channel
        // and an expression of the same text apart.
        if (LiveExpression *known = m_live.value(key))
            return known;
        auto *object = new LiveExpression(
            key,
            [this, key](const QString &) {
                // Takes everything after the first colon, so colons inside an expression survive:
                // "expression:a ? 1:2" gives "a ? 1:2".
                const QString text = key.section(QLatin1Char(':'), 1);
                if (key.startsWith(QLatin1String("expression:")) && text.isEmpty())
                    return 1.0;
                bool number = false;
                const double literal = text.toDouble(&number);
                if (number)
                    return literal;
                // Nothing is parsed here: the whole text is the key, so "rpm > 500" gets its
                // result from setLive with exactly that text, and reads 0 until then. Text that is
                // a number never gets this far.
                return live.value(text, 0.0);
            },
            this);
        m_live.insert(key, object);
        return object;
    }

    // Doesn't own the objects: each has this controller as its QObject parent, which deletes them
    // and keeps the QML engine from collecting them.
    QHash<QString, LiveExpression *> m_live;
    int m_revision = 0;
    QString m_connection = QStringLiteral("Disconnected");
};
