// The histogram drawn the long way, step by step as its drawing is defined: every tick makes a
// new surface and replays the whole history on it, scrolling the whole surface once per point.
// The control must show exactly these pixels after every tick; the tests and the benchmark hold
// it against this.
#pragma once

#include <QImage>
#include <QRgb>
#include <deque>
#include <vector>

#include "controls/rasterops.h"
#include "platform/base/wintypes.h"

// Samples wait in the pending lists until a step averages them into histories of at most 110
// points per line. Each step then draws the surface anew from those histories. The grid offset is
// kept across rebuilds.
class ReferenceHistogram {
public:
    // A histogram whose client area is width x height, as Create leaves it.
    ReferenceHistogram(int width, int height) : m_right(width), m_bottom(height) { NewSurface(); }

    // The range counts both ends in unsigned arithmetic. For example, SetRange(0, 99) gives a
    // range of 100 and an offset that wraps to -1, so a later sample of 99 is stored as 100.
    void SetRange(int lower, int upper) {
        m_range = static_cast<win::UINT>(upper) - static_cast<win::UINT>(lower) + 1u;
        m_offset = static_cast<int>(static_cast<win::UINT>(lower) - 1u);
    }

    void AddSample(win::UINT in, win::UINT out) {
        m_pendingIn.push_back(in - static_cast<win::UINT>(m_offset));
        m_pendingOut.push_back(out - static_cast<win::UINT>(m_offset));
    }

    // The first scroll only moves the grid offset, since Rebuild replaces the surface. The
    // averages join the history before the replay, and the newest pair is then plotted once more
    // after the replay's last scroll.
    void DrawStep() {
        ScrollStep();
        const win::UINT avgIn = AverageIn();
        const win::UINT avgOut = AverageOut();
        Rebuild();
        PlotIn(avgIn);
        PlotOut(avgOut);
    }

    // The oldest point is plotted once before the first scroll to seed the previous y, so that its
    // first segment is flat. With n points, the surface scrolls n + 1 times.
    void Rebuild() {
        NewSurface();
        if (!m_historyIn.empty()) {
            PlotIn(m_historyIn.front());
            PlotOut(m_historyOut.front());
        }
        ScrollStep();
        for (std::size_t i = 0; i < m_historyIn.size(); ++i) {
            PlotIn(m_historyIn[i]);
            PlotOut(m_historyOut[i]);
            ScrollStep();
        }
    }

    const QImage& Surface() const { return m_surface; }
    int HistoryCount() const { return m_historyCount; }

private:
    // A fresh surface: background, the full grid, no point on either line.
    void NewSurface() {
        m_surface = QImage(m_right, m_bottom, QImage::Format_RGB32);
        raster::FillRect(m_surface, 0, 0, m_right, m_bottom, m_bgColor);
        // Grid lines fall every 13 pixels starting at -1, so the first visible line is at 12.
        for (int x = -1; x < m_right; x += 13) {
            raster::DrawLine(m_surface, x, 0, x, m_bottom, m_gridColor);
        }
        for (int y = -1; y < m_bottom; y += 13) {
            raster::DrawLine(m_surface, 0, y, m_right, y, m_gridColor);
        }
        // A y of m_bottom + 1 marks a line that has no previous point yet.
        m_yIn = m_prevYIn = m_yOut = m_prevYOut = m_bottom + 1;
    }

    void ScrollStep() {
        raster::ScrollLeft(m_surface, 3, m_bgColor);
        m_gridOffset -= 3;
        if (m_gridOffset < 0) {
            m_gridOffset += 13;
        }
        // The offset drops by 3 modulo 13 per scroll, for example from 13 to 10. The one vertical
        // line that enters at the right is redrawn, and the horizontal lines are extended over the
        // last 6 columns.
        const int r = (m_right - m_gridOffset) % 13;
        raster::DrawLine(m_surface, m_right - r - 1, 0, m_right - r - 1, m_bottom, m_gridColor);
        for (int y = -1; y < m_bottom; y += 13) {
            raster::DrawLine(m_surface, m_right - 6, y, m_right, y, m_gridColor);
        }
    }

    void Plot(win::UINT v, int& y, int& prevY, QRgb pen) {
        // A zero value or a zero range keeps the last y. Otherwise, with a bottom of 72 and a
        // range of 100, a value of 50 gives y = 72 - 36 = 36.
        if (v != 0 && m_range != 0) {
            const auto bottom = static_cast<win::UINT>(m_bottom);
            y = static_cast<int>(bottom - (v * bottom) / m_range);
        }
        if (prevY == m_bottom + 1) {
            prevY = y;
        }
        raster::DrawLine(m_surface, m_right - 14, prevY, m_right - 11, y, pen);
        prevY = y;
    }
    void PlotIn(win::UINT v) { Plot(v, m_yIn, m_prevYIn, m_penIn); }
    void PlotOut(win::UINT v) { Plot(v, m_yOut, m_prevYOut, m_penOut); }

    // Gives a truncated integer mean, 0 when nothing is pending, and always empties the list.
    static win::UINT TakeMean(std::vector<win::UINT>& pending) {
        win::UINT sum = 0;
        win::UINT count = 0;
        for (const win::UINT v : pending) {
            sum += v;
            ++count;
        }
        pending.clear();
        return count == 0 ? 0 : sum / count;
    }
    win::UINT AverageIn() {
        const win::UINT average = TakeMean(m_pendingIn);
        // This reads the count before AverageOut raises it, so both histories stay the same length
        // and stop growing at 110.
        if (m_historyCount >= 110) {
            m_historyIn.pop_front();
        }
        m_historyIn.push_back(average);
        return average;
    }
    win::UINT AverageOut() {
        const win::UINT average = TakeMean(m_pendingOut);
        if (m_historyCount >= 110) {
            m_historyOut.pop_front();
        } else {
            ++m_historyCount;
        }
        m_historyOut.push_back(average);
        return average;
    }

    const int m_right;
    const int m_bottom;
    QImage m_surface;
    win::UINT m_range = 100;
    int m_offset = 0;
    int m_gridOffset = 13;
    int m_yIn = 0;
    int m_prevYIn = 0;
    int m_yOut = 0;
    int m_prevYOut = 0;
    const QRgb m_bgColor = qRgb(0, 0, 0);
    const QRgb m_gridColor = qRgb(0, 130, 66);
    const QRgb m_penIn = qRgb(0, 255, 0);
    const QRgb m_penOut = qRgb(255, 0, 0);
    std::vector<win::UINT> m_pendingIn;
    std::vector<win::UINT> m_pendingOut;
    std::deque<win::UINT> m_historyIn;
    std::deque<win::UINT> m_historyOut;
    int m_historyCount = 0;
};
