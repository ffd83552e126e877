/*
 * Writes numbers into the tune, through the writeValue hook where one is set and else through the
 * project, and turns a thrown refusal into a false result with a status text. A list write sends
 * just the elements that need it, and a Group makes several writes one edit whose limit note comes
 * at its end.
 */
#include "editors/EditHistory.h"

#include "project/ProjectManager.h"

#include <algorithm>
#include <cmath>
#include <exception>

// NaN differs from everything, itself included, so an element holding NaN is written again; other
// numbers compare exactly, without tolerance.
bool valuesDiffer(double a, double b)
{
    return std::isnan(a) || std::isnan(b) || a != b;
}

bool listsDiffer(const std::vector<double> &a, const std::vector<double> &b)
{
    if (a.size() != b.size())
        return true;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (valuesDiffer(a[i], b[i]))
            return true;
    return false;
}

void TuneWriter::reportLimits()
{
    if (!m_hooks.reportStatus || !m_project)
        return;
    if (const QString note = m_project->limitNote(); !note.isEmpty())
        m_hooks.reportStatus(note);
}

bool TuneWriter::write(const QString &field, int index, double value)
{
    const Writing mark(*this);
    try {
        if (m_hooks.writeValue)
            m_hooks.writeValue(field, index, value);
        else
            m_project->setValue(field, index, value);
        // Inside a group its end tells the limits of all its writes at once.
        if (!m_project || !m_project->isEditGroupOpen())
            reportLimits();
        return true;
    } catch (const vl::tune::ScaleUnavailable &refusal) {
        // Remembered for the group's end, which would otherwise follow this text with the limit
        // note.
        m_refused = true;
        if (m_hooks.reportStatus)
            m_hooks.reportStatus(QString::fromUtf8(refusal.what()));
        return false;
    } catch (const std::exception &error) {
        m_refused = true;
        if (m_hooks.reportStatus)
            m_hooks.reportStatus(QStringLiteral("Failed to set %1: %2").arg(field, QString::fromUtf8(error.what())));
        return false;
    }
}

bool TuneWriter::writeDifferences(const QString &field, const std::vector<double> &now,
                                  const std::vector<double> &wanted, const std::vector<bool> *asked)
{
    const std::size_t count = std::min(now.size(), wanted.size());
    const vl::tune::TuneLookup::FieldEntry entry =
        asked && m_project ? m_project->findField(field) : vl::tune::TuneLookup::FieldEntry();
    for (std::size_t i = 0; i < count; ++i) {
        // A number asked for as the element holds it is written where the
        // limits would not keep it.
        const bool held = entry.field && i < asked->size() && (*asked)[i]
                          && valuesDiffer(now[i], m_project->valueAfterWrite(*entry.field, entry.page, int(i), wanted[i]));
        // With a limit of 100, an element holding 120 and asked for 120 would become 100, so it is
        // written although now and wanted agree. The first refusal ends the run and leaves earlier
        // elements written.
        if ((held || valuesDiffer(now[i], wanted[i])) && !write(field, int(i), wanted[i]))
            return false;
    }
    return true;
}

TuneWriter::Group::Group(TuneWriter &writer) : m_writer(writer), m_mark(writer)
{
    m_writer.m_refused = false;
    m_writer.m_project->beginEditGroup();
}

TuneWriter::Group::~Group()
{
    // The group closes before the note is asked for; m_mark lasts until after this body.
    m_writer.m_project->endEditGroup();
    // After a refused write its text stays in view.
    if (!m_writer.m_refused)
        m_writer.reportLimits();
}
