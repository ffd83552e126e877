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
// chunk write since applied. Chunks arrive on the comms thread.
struct EcuPageMirror {
    QMutex mutex;
    QByteArray page;
    int chunks = 0;

    void install(CommsController *comms, int pageNumber, const QByteArray &initial)
    {
        page = initial;
        QMetaObject::invokeMethod(
            comms,
            [this, comms, pageNumber] {
                auto previous = comms->liveData().onChunkWritten;
                comms->liveData().onChunkWritten = [this, previous, pageNumber](int pageIndex, int offset,
                                                                                const QByteArray &data) {
                    {
                        QMutexLocker lock(&mutex);
                        if (pageIndex == pageNumber - 1)
                            page.replace(offset, data.size(), data);
                        ++chunks;
                    }
                    if (previous)
                        previous(pageIndex, offset, data);
                };
            },
            Qt::BlockingQueuedConnection);
    }
    QByteArray current()
    {
        QMutexLocker lock(&mutex);
        return page;
    }
    int chunkCount()
    {
        QMutexLocker lock(&mutex);
        return chunks;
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
