#pragma once

// The edit path the table and curve editors share: the hooks an editor's
// owner installs (edit guard, write seam, status text), single writes into
// the tune with their failure caught, edit groups that write only the values
// that differ, and the bounded undo and redo history of whole snapshots.
//
// Every write runs with the writing mark set, so the refresh that the
// editor's own write causes can tell it apart from another writer's change.
// No edit group is kept open beyond one call: another writer's group would
// discard its writes.

#include "project/ProjectManager.h"

#include <QString>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

// Installed by the editor's owner; all optional.
struct EditHooks {
    // Asked with false before every write and with true before undo and
    // redo; a false answer cancels the operation.
    std::function<bool(bool historyStep)> editGuard;
    // Writes one tune value; the project manager's setValue when empty.
    // Tests install one that fails on a chosen write.
    std::function<void(const QString &field, int index, double value)> writeValue;
    // Receives the texts of refusals the owner should show.
    std::function<void(const QString &)> reportStatus;
};

// Whether two stored numbers differ; a NaN on either side always differs.
bool valuesDiffer(double a, double b);
bool listsDiffer(const std::vector<double> &a, const std::vector<double> &b);

class TuneWriter
{
public:
    TuneWriter(vl::project::ProjectManager *project, const EditHooks &hooks) : m_project(project), m_hooks(hooks) {}

    bool allows(bool historyStep) const { return !m_hooks.editGuard || m_hooks.editGuard(historyStep); }
    bool writing() const { return m_writing > 0; }

    // One value outside any group; false (and a status text) when the tune
    // refused it. A number the field's limits held is written as they hold
    // it, and the status text says which limit took it (for a group, once
    // when the group ends).
    bool write(const QString &field, int index, double value);
    // The elements of wanted that differ from now, up to the shorter list,
    // and every element the step asked a number of (`asked`, where given):
    // such a number is held to the field's limits before it is compared
    // with what the element holds, also where it is that very number.
    // Stops at the first refused write.
    bool writeDifferences(const QString &field, const std::vector<double> &now, const std::vector<double> &wanted,
                          const std::vector<bool> *asked = nullptr);

    // Holds the writing mark for a scope.
    class Writing
    {
    public:
        explicit Writing(TuneWriter &writer) : m_writer(writer) { ++m_writer.m_writing; }
        ~Writing() { --m_writer.m_writing; }
        Writing(const Writing &) = delete;
        Writing &operator=(const Writing &) = delete;

    private:
        TuneWriter &m_writer;
    };

    // One edit group of the project manager for a scope; the tune change is
    // reported once when it closes.
    class Group
    {
    public:
        explicit Group(TuneWriter &writer);
        ~Group();
        Group(const Group &) = delete;
        Group &operator=(const Group &) = delete;

    private:
        TuneWriter &m_writer;
        Writing m_mark;
    };

    // For a scope, the writes put back numbers the tune held (an undo or
    // redo step, or what a failed run had written): they give back the
    // bytes from then, so the field's limits do not hold them.
    class Restoring
    {
    public:
        explicit Restoring(TuneWriter &writer)
        {
            if (writer.m_project)
                m_scope.emplace(*writer.m_project);
        }

    private:
        std::optional<vl::project::ProjectManager::Restoring> m_scope;
    };

private:
    void reportLimits();

    vl::project::ProjectManager *m_project;
    const EditHooks &m_hooks;
    int m_writing = 0;
    bool m_refused = false; // a write of the open group was refused
};

// Undo and redo stacks of whole snapshots, the newest last, at most
// kMaxSteps undo steps.
template <typename Snapshot>
class EditHistory
{
public:
    static constexpr std::size_t kMaxSteps = 100;

    bool canUndo() const { return !m_undo.empty(); }
    bool canRedo() const { return !m_redo.empty(); }
    std::size_t undoDepth() const { return m_undo.size(); }

    // A new step: the oldest beyond the bound is dropped, redo emptied.
    void push(Snapshot snapshot)
    {
        m_undo.push_back(std::move(snapshot));
        if (m_undo.size() > kMaxSteps)
            m_undo.erase(m_undo.begin());
        m_redo.clear();
    }
    // Runs a write and records before as its step only when the write
    // succeeded: a refused or failed write leaves both stacks as they were.
    template <typename Write>
    bool record(Snapshot before, Write &&write)
    {
        if (!write())
            return false;
        push(std::move(before));
        return true;
    }
    void clear()
    {
        m_undo.clear();
        m_redo.clear();
    }

    // Applies the newest undo (or redo) snapshot; apply answers whether the
    // tune now holds it, and must leave the tune as it was when not. Only a
    // step that applied moves between the stacks.
    template <typename Apply>
    bool step(bool redo, Snapshot current, Apply &&apply)
    {
        std::vector<Snapshot> &from = redo ? m_redo : m_undo;
        std::vector<Snapshot> &to = redo ? m_undo : m_redo;
        if (from.empty() || !apply(std::as_const(from.back())))
            return false;
        from.pop_back();
        to.push_back(std::move(current));
        return true;
    }

private:
    std::vector<Snapshot> m_undo;
    std::vector<Snapshot> m_redo;
};
