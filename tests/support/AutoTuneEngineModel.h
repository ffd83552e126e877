#pragma once

// A synthetic engine for AutoTune convergence tests: a 16 x 16 VE table of
// step 0.1 (load rows, speed columns), the engine's true VE (the start table
// times 1 + d, d smooth, |d| <= 15 %, neighbours at most 2 % apart), a slow
// sweep over the grid and the lambda such an engine shows: target x truth
// divided by the VE that was in force one reference AFR delay earlier.

#include "autotune/AutoTuneEngine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QString>
#include <QTextStream>

#include <cmath>
#include <deque>
#include <numbers>

namespace vl::autotune::test {

class AutoTuneEngineModel
{
public:
    static constexpr int kSize = 16;
    static constexpr double kSampleRate = 100.0;
    static constexpr double kDuration = 20 * 60.0;

    AutoTuneEngineModel()
    {
        for (int i = 0; i < kSize; ++i) {
            m_load.append(20 + 10.0 * i);
            m_rpm.append(800 + 400.0 * i);
        }
        m_grid.setAxes(m_load, m_rpm);
        for (int r = 0; r < kSize; ++r) {
            for (int c = 0; c < kSize; ++c) {
                const double shaped = 40 + 45 * std::sin(std::numbers::pi * (0.15 + 0.7 * c / (kSize - 1)))
                                               * (0.55 + 0.45 * r / (kSize - 1));
                m_start.append(std::round(shaped * 10) / 10);
                const double d = 0.07 + 0.07 * std::sin(std::numbers::pi * r / (kSize - 1))
                                            * std::cos(std::numbers::pi * c / (kSize - 1));
                m_truth.append(m_start.last() * (1 + d));
            }
        }
    }

    const QList<double> &loadAxis() const { return m_load; }
    const QList<double> &rpmAxis() const { return m_rpm; }
    const QList<double> &startTable() const { return m_start; }
    const QList<double> &truthTable() const { return m_truth; }
    int sampleCount() const { return int(kDuration * kSampleRate); }

    // The sweep: speed runs a triangle over the columns at 150 rpm/s, load a
    // slower triangle over the rows.
    double rpmAt(double t) const { return triangle(t, 700, 6900, 150); }
    double loadAt(double t) const { return triangle(t, 15, 175, 0.8); }
    double targetAfr(double load) const { return load > 100 ? 13.2 : 14.7; }

    double interpolate(const QList<double> &table, double load, double rpm) const
    {
        return m_grid.interpolate(table, AutoTuneEngine::axisPosition(m_load, load),
                                  AutoTuneEngine::axisPosition(m_rpm, rpm));
    }
    double delaySeconds(double load, double rpm) const { return interpolate(m_grid.afrDelay, load, rpm) / 1000; }

    // Measured AFR at time t given the VE table that was in force then.
    double measuredAfr(double t, const QList<double> &veInForce) const
    {
        const double load = loadAt(t);
        const double rpm = rpmAt(t);
        return targetAfr(load) * interpolate(m_truth, load, rpm) / interpolate(veInForce, load, rpm);
    }

    struct Errors {
        int cells = 0;
        double startRms = 0;
        double rms = 0;
        double worst = 0;
    };

    // Relative error against the truth over the cells whose total weight
    // reached minWeight.
    Errors errors(const QList<double> &final, const QList<double> &weights, double minWeight = 50) const
    {
        Errors e;
        double sum = 0;
        double startSum = 0;
        for (qsizetype i = 0; i < m_truth.size(); ++i) {
            if (weights.value(i) < minWeight)
                continue;
            const double error = std::fabs(final[i] / m_truth[i] - 1);
            const double startError = std::fabs(m_start[i] / m_truth[i] - 1);
            sum += error * error;
            startSum += startError * startError;
            e.worst = std::max(e.worst, error);
            ++e.cells;
        }
        if (e.cells > 0) {
            e.rms = std::sqrt(sum / e.cells);
            e.startRms = std::sqrt(startSum / e.cells);
        }
        return e;
    }

    bool writeCsv(const QString &path, const QList<double> &final, const QList<double> &weights) const
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
            return false;
        QTextStream out(&file);
        out << "row,column,start,truth,final,weight\n";
        for (int r = 0; r < kSize; ++r) {
            for (int c = 0; c < kSize; ++c) {
                const int i = r * kSize + c;
                out << r << ',' << c << ',' << m_start[i] << ',' << m_truth[i] << ',' << final.value(i) << ','
                    << weights.value(i) << '\n';
            }
        }
        return true;
    }

    // The VE tables in force over time, so the model can answer with the
    // table of one delay earlier.
    class VeHistory
    {
    public:
        explicit VeHistory(const QList<double> &start) { m_entries.push_back({-1e300, start}); }
        void record(double t, const QList<double> &table)
        {
            m_entries.push_back({t, table});
            while (m_entries.size() > 2 && m_entries[1].first < t - 5)
                m_entries.pop_front();
        }
        const QList<double> &at(double t) const
        {
            const QList<double> *found = &m_entries.front().second;
            for (const auto &entry : m_entries) {
                if (entry.first <= t)
                    found = &entry.second;
            }
            return *found;
        }

    private:
        std::deque<std::pair<double, QList<double>>> m_entries;
    };

private:
    static double triangle(double t, double low, double high, double rate)
    {
        const double span = high - low;
        const double phase = std::fmod(t * rate, 2 * span);
        return low + (phase < span ? phase : 2 * span - phase);
    }

    QList<double> m_load;
    QList<double> m_rpm;
    QList<double> m_start;
    QList<double> m_truth;
    AutoTuneEngine m_grid;
};

} // namespace vl::autotune::test
