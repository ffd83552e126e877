// datalog: records the definition's datalog entries from the live ECU into
// an MLG version 2 file. Records are written as they arrive into a temporary
// file beside the output, which replaces the output only when the recording
// ends with records; a file already at the output path stays as it was until
// then.

#if __has_include("comms/EcuConnection.h")

#include "agent/AgentCommands.h"
#include "agent/AgentOutput.h"
#include "agent/CliProjectLoader.h"
#include "agent/DefinitionRecords.h"
#include "agent/EcuSession.h"
#include "agent/LiveChannels.h"

#include "base/StagedFile.h"
#include "comms/DatalogColumns.h"
#include "mlg/MlgWriter.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>

#include <memory>
#include <optional>

namespace vl::cli {

namespace {

constexpr int kMaxDurationSeconds = 24 * 60 * 60;

QString mlgPath(const QString &text)
{
    if (text.endsWith(QLatin1String(".mlg"), Qt::CaseInsensitive))
        return text;
    const qsizetype dot = text.lastIndexOf(QLatin1Char('.'));
    const qsizetype separator = std::max(text.lastIndexOf(QLatin1Char('\\')), text.lastIndexOf(QLatin1Char('/')));
    if (dot > separator)
        return text.left(dot) + QStringLiteral(".mlg");
    return text + QStringLiteral(".mlg");
}

// Moves the writer's pending bytes into the file.
void flushTo(StagedFile &file, mlg::MlgWriter &writer)
{
    if (writer.bytes.isEmpty())
        return;
    if (!file.append(writer.bytes))
        fail(QStringLiteral("Cannot write MLG file: ") + file.temporaryPath());
    writer.bytes.clear();
}

} // namespace

int recordDatalog(const AgentOptions &options)
{
    return runHandler(QStringLiteral("datalog"), [&]() -> std::optional<json::JsonValue> {
        CliProjectLoader loader;
        loader.load(options.values.value(QStringLiteral("project")));
        const ini::IniFile &definition = loader.requireDefinition();
        if (definition.DatalogEntries.empty())
            fail(QStringLiteral("No datalog entries defined in INI"));
        const int duration = requireInt(options, QStringLiteral("duration"), 0);
        if (duration > kMaxDurationSeconds)
            fail(QStringLiteral("Option '--duration' must not exceed %1 seconds").arg(kMaxDurationSeconds));
        EcuSession session(loader);
        session.openConnection();

        const QString path = absoluteNativePath(mlgPath(options.values.value(QStringLiteral("output"))));
        const QString folder = QFileInfo(path).absolutePath();
        if (!folder.isEmpty())
            QDir().mkpath(folder);

        // The columns and values of the window's recorder: the entries whose
        // enabled condition holds on the live values, named by their labels,
        // every computed channel evaluated. The columns are decided on the
        // first poll that gives values, which is the first record; without
        // one, on the names' resting values.
        LiveChannels live(session);
        QElapsedTimer timer;
        timer.start();
        writeLine(stderr, QStringLiteral("[CLI] Datalogging for %1s to %2...").arg(duration).arg(path));
        StagedFile file(path);
        std::optional<comms::DatalogColumns> columns;
        std::unique_ptr<mlg::MlgWriter> writer;
        const auto begin = [&](const QHash<QString, double> &values) {
            columns = comms::datalogColumns(definition, live.evaluator(), values, {});
            writer = std::make_unique<mlg::MlgWriter>(columns->fields, 2);
            writer->writeHeader(quint32(QDateTime::currentSecsSinceEpoch()), QStringLiteral("Velmora CLI Datalog"));
            if (!file.open())
                fail(QStringLiteral("Cannot write MLG file: ") + path);
            flushTo(file, *writer);
            writeLine(stderr,
                      QStringLiteral("[CLI] Recording into %1 until the recording ends.").arg(file.temporaryPath()));
        };
        qint64 records = 0;
        PollFailure failure;
        while (timer.elapsed() < qint64(duration) * 1000) {
            const auto values = live.poll(&failure);
            if (values && values->isEmpty())
                failure = {{}, QStringLiteral("the reply held no output channel")};
            if (!values || values->isEmpty()) {
                QThread::msleep(20);
                continue;
            }
            if (!columns)
                begin(live.values());
            const double t = double(timer.elapsed()) / 1000.0;
            const QList<double> sample = comms::datalogRow(columns->channels, live.values(), t);
            for (qsizetype i = 0; i < columns->channels.size(); ++i) {
                if (const QString why = live.refusal(columns->channels.at(i)); !why.isEmpty())
                    addNote(QStringLiteral("%1 (%2) has no value: %3")
                                .arg(columns->fields.at(i).name, columns->channels.at(i), why));
            }
            writer->appendRecord(qint64(t * 100000.0) & 0xFFFF, sample);
            flushTo(file, *writer);
            ++records;
            QThread::msleep(20);
        }
        if (!columns)
            begin({});
        const QList<mlg::MlgField> &fields = columns->fields;
        if (duration > 0 && records == 0)
            fail(noOutputChannelReply(failure)
                 + QStringLiteral("; nothing was recorded. The log holds only its header: %1").arg(file.temporaryPath()));
        QString error;
        if (!file.commit(&error))
            fail(QStringLiteral("Cannot write MLG file: %1 (%2)").arg(path, error));
        const double elapsed = double(timer.elapsed()) / 1000.0;
        writeLine(stderr,
                  QStringLiteral("[CLI] Datalog complete: %1 records in %2s").arg(records).arg(elapsed, 0, 'f', 1));
        return ResultObject()
            .add("file", path)
            .add("durationSeconds", duration)
            .add("records", records)
            .add("channels", qint64(fields.size()))
            .add("elapsedSeconds", jsonNumber(elapsed))
            .take();
    });
}

} // namespace vl::cli

#endif
