#pragma once

// A project on the comparison test definition, talking to the simulated
// ECU, and MSQ tune files of its tune with chosen values: the two tunes
// that the comparison views and dialogs show.

#include "QmlViewFixture.h"

#include "TestSupport.h"

#include "tune/MsqWriter.h"

#include <QDir>
#include <QFile>

#include <functional>

using TuneEdit = std::function<void(vl::tune::Tune &)>;

inline void setScalar(vl::tune::Tune &tune, const QString &name, double value)
{
    vl::tune::TuneValue *field = tune.fields.find(name);
    if (!field)
        qFatal("no field %s", qPrintable(name));
    field->scalarValue = value;
}

inline void setOption(vl::tune::Tune &tune, const QString &name, int raw, const QString &label)
{
    vl::tune::TuneValue *field = tune.fields.find(name);
    if (!field)
        qFatal("no field %s", qPrintable(name));
    field->bitsRawValue = raw;
    field->enumValue = label;
}

inline void setCells(vl::tune::Tune &tune, const QString &name, double fill, const QMap<int, double> &cells = {})
{
    vl::tune::TuneValue *field = tune.fields.find(name);
    if (!field || !field->arrayValues)
        qFatal("no array %s", qPrintable(name));
    QList<double> values(field->arrayValues->size(), fill);
    for (auto it = cells.begin(); it != cells.end(); ++it)
        values[it.key()] = it.value();
    field->arrayValues = values;
}

// Opens the project and settles the session (a sync question is answered
// with the ECU's tune).
inline bool openCompareProject(AppController &app, const QString &folder, const QString &name = QStringLiteral("Compare"),
                               const QString &definition = fixturePath(QStringLiteral("compare-ecu.ini")))
{
    QDir().mkpath(folder);
    if (!app.createProject(name, folder, QString(), definition,
                           {{QStringLiteral("protocol"), QStringLiteral("Mock")}}))
        return false;
    if (!QTest::qWaitFor([&] { return app.connectionStatus() == QLatin1String("Connected") || app.syncPending(); },
                         15000))
        return false;
    if (app.syncPending())
        app.resolveSync(0);
    return QTest::qWaitFor([&] { return app.connectionStatus() == QLatin1String("Connected"); }, 15000);
}

// Writes the project's current tune with the edits as an MSQ file.
inline bool writeTuneFile(AppController &app, const QString &path, const TuneEdit &edit,
                          const QString &notes = QString())
{
    const vl::project::ProjectManager &project = app.projectManager();
    if (!project.tune || !project.definition)
        return false;
    vl::tune::Tune tune = *project.tune;
    if (edit)
        edit(tune);
    const QByteArray text = vl::tune::writeMsq(*project.definition, tune,
                                               {QStringLiteral("Test"), QStringLiteral("Fri Jan 31 14:05:09 2025"), notes});
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

// Tune A of the comparison tests.
inline void tuneA(vl::tune::Tune &tune)
{
    setScalar(tune, QStringLiteral("idleTarget"), 800);
    setScalar(tune, QStringLiteral("rpmLimit"), 6000);
    setOption(tune, QStringLiteral("launchMode"), 0, QStringLiteral("Off"));
    setScalar(tune, QStringLiteral("fanTemp"), 80);
    setCells(tune, QStringLiteral("veTable"), 50, {{0, 0}});
    setCells(tune, QStringLiteral("spare"), 1);
}

// Tune B: the idle target up by 50, launch "Auto", the fan 0.5 lower, three
// table cells changed (cell 0 from 0 to 5) and one spare value.
inline void tuneB(vl::tune::Tune &tune)
{
    tuneA(tune);
    setScalar(tune, QStringLiteral("idleTarget"), 850);
    setOption(tune, QStringLiteral("launchMode"), 2, QStringLiteral("Auto"));
    setScalar(tune, QStringLiteral("fanTemp"), 79.5);
    setCells(tune, QStringLiteral("veTable"), 50, {{0, 5}, {1, 60}, {17, 40}});
    setCells(tune, QStringLiteral("spare"), 1, {{3, 9}});
}

// Gives the open project's tune the values of the edit, field by field.
inline void applyTune(AppController &app, const TuneEdit &edit)
{
    vl::project::ProjectManager &project = app.projectManager();
    vl::tune::Tune wanted = *project.tune;
    edit(wanted);
    for (const auto &[name, value] : wanted.fields) {
        const vl::tune::TuneValue *now = project.tune->fields.find(name);
        if (!now || *now == value)
            continue;
        if (value.arrayValues) {
            for (qsizetype i = 0; i < value.arrayValues->size(); ++i)
                project.setValue(name, int(i), value.arrayValues->at(i));
        } else if (value.bitsRawValue) {
            project.setValue(name, 0, *value.bitsRawValue);
        } else if (value.scalarValue) {
            project.setValue(name, 0, *value.scalarValue);
        }
    }
}
