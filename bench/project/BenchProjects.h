#pragma once

// The projects the open and save benchmarks read: a tune of 20,000 one-byte
// fields that nobody changed, the same with every field set by the user (a
// record of 20,000 choices), a new project on the real definition
// (VL_REAL_DEFINITION in the environment names another copy of it), and a
// tune of 200,000 one-byte fields that nobody changed, and that tune opened
// and saved again (a new tune's first save writes its fields in the
// definition's order, a save of a tune read in the order read). Each is
// made once, on first use, and works offline.

#include "WideDefinition.h"

#include "project/ProjectManager.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace bench {

constexpr int kWideFields = 20000;
constexpr int kWidestFields = 200000;

enum Kind { WideUnchanged = 0, WideAllChosen = 1, RealDefinition = 2, WidestUnchanged = 3, WidestSavedAgain = 4 };
constexpr int kKinds = 5;

inline int fieldsOf(int kind)
{
    return kind == WidestUnchanged || kind == WidestSavedAgain ? kWidestFields : kWideFields;
}

inline QString realDefinition()
{
    return qEnvironmentVariable("VL_REAL_DEFINITION", QStringLiteral(VL_REAL_DEFINITION));
}

// One project of each kind, made once for every case that reads it.
struct BenchProject {
    QTemporaryDir dir;
    QString projectPath;
    QString firstField;

    explicit BenchProject(int kind)
    {
        QString ini = realDefinition();
        if (kind != RealDefinition) {
            ini = dir.filePath(QStringLiteral("wide.ini"));
            QFile file(ini);
            if (!file.open(QIODevice::WriteOnly)
                || file.write(wideDefinition(fieldsOf(kind), 5000, "project files bench", "wide",
                                             ", \"\", 1, 0, 0, 255, 0\n"))
                       < 0)
                return;
        }
        vl::project::ProjectManager manager;
        manager.createProject(QStringLiteral("Files"), ini, dir.filePath(QStringLiteral("project")),
                              vl::project::IniSettings());
        projectPath = manager.projectPath;
        for (const auto &[number, page] : manager.definition->Pages) {
            for (const auto &field : page.Fields) {
                if (firstField.isEmpty() && field.Type == vl::ini::IniFieldKind::Scalar && !field.IsPcVariable)
                    firstField = field.Name;
            }
        }
        manager.project->workOffline = true;
        if (kind == WideAllChosen) {
            manager.beginEditGroup();
            for (int i = 0; i < kWideFields; ++i)
                manager.setValue(QStringLiteral("wide%1").arg(i), 0, 1 + i % 200);
            manager.endEditGroup();
        }
        manager.save();
        if (kind == WidestSavedAgain) {
            vl::project::ProjectManager again;
            again.openProject(projectPath);
            again.save();
        }
    }
    bool ok() const { return !projectPath.isEmpty(); }
};

inline BenchProject &projectOf(int kind)
{
    static std::unique_ptr<BenchProject> made[kKinds];
    if (!made[kind])
        made[kind] = std::make_unique<BenchProject>(kind);
    return *made[kind];
}

// Whether the project was made; a case without one is skipped, told why.
inline bool madeOrSkipped(benchmark::State &state, const BenchProject &project)
{
    if (!project.ok())
        state.SkipWithError("the project could not be made");
    return project.ok();
}

inline const char *kindLabel(int kind)
{
    switch (kind) {
    case WideUnchanged:
        return "20000 fields";
    case WideAllChosen:
        return "20000 fields, all chosen";
    case WidestUnchanged:
        return "200000 fields";
    case WidestSavedAgain:
        return "200000 fields, saved again";
    default:
        return "real";
    }
}

} // namespace bench
