#pragma once

// Helpers of the editor tests: a mirror of one ECU page fed by the chunk
// writes the session sends, a recorder of the project manager's field
// writes and tune changes, and a write seam that fails on a chosen write.

#include "project/ProjectManager.h"
#include "session/CommsController.h"

#include <QMutex>

#include <functional>
#include <memory>
#include <stdexcept>

// One page as the ECU holds it: the page read at connect with every
// chunk write since applied. Chunks arrive on the comms thread, which may
// still send after a test's mirror is gone: the writer installed there
// shares the page with the mirror, so it never reaches freed memory.
struct EcuPageMirror {
    struct Page {
        QMutex mutex;
        QByteArray bytes;
        int chunks = 0;
    };
    std::shared_ptr<Page> state = std::make_shared<Page>();

    void install(CommsController *comms, int pageNumber, const QByteArray &initial)
    {
        state->bytes = initial;
        QMetaObject::invokeMethod(
            comms,
            [shared = state, comms, pageNumber] {
                auto previous = comms->liveData().onChunkWritten;
                comms->liveData().onChunkWritten = [shared, previous, pageNumber](int pageIndex, int offset,
                                                                                  const QByteArray &data) {
                    {
                        QMutexLocker lock(&shared->mutex);
                        if (pageIndex == pageNumber - 1)
                            shared->bytes.replace(offset, data.size(), data);
                        ++shared->chunks;
                    }
                    if (previous)
                        previous(pageIndex, offset, data);
                };
            },
            Qt::BlockingQueuedConnection);
    }
    QByteArray current()
    {
        QMutexLocker lock(&state->mutex);
        return state->bytes;
    }
    int chunkCount()
    {
        QMutexLocker lock(&state->mutex);
        return state->chunks;
    }
};

// Every field write the project manager reports, passed on to the
// application as before.
struct FieldWriteRecorder {
    QList<vl::project::ProjectManager::FieldWrite> writes;

    void install(vl::project::ProjectManager &project)
    {
        auto previous = project.fieldWritten;
        project.fieldWritten = [this, previous](const vl::project::ProjectManager::FieldWrite &write) {
            writes.append(write);
            if (previous)
                previous(write);
        };
    }
};

// A write seam that throws on the nth write and passes the others on.
inline std::function<void(const QString &, int, double)> failingWrite(vl::project::ProjectManager &project, int failAt)
{
    auto count = std::make_shared<int>(0);
    return [&project, count, failAt](const QString &field, int index, double value) {
        if (++*count == failAt)
            throw std::runtime_error("write refused");
        project.setValue(field, index, value);
    };
}

// Counts the tune changes the project manager reports: one per edit group
// or single write.
struct TuneChangeCounter {
    int changes = 0;

    void install(vl::project::ProjectManager &project)
    {
        auto previous = project.tuneModified;
        project.tuneModified = [this, previous] {
            ++changes;
            if (previous)
                previous();
        };
    }
};

// A write seam that records every write an editor makes and passes it on.
struct WriteLog {
    QList<QPair<QString, int>> writes;

    std::function<void(const QString &, int, double)> seam(vl::project::ProjectManager &project)
    {
        return [this, &project](const QString &field, int index, double value) {
            writes.append({field, index});
            project.setValue(field, index, value);
        };
    }
    QList<int> indicesOf(const QString &field) const
    {
        QList<int> indices;
        for (const auto &[name, index] : writes)
            if (name == field)
                indices.append(index);
        return indices;
    }
};
