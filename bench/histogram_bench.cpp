// One tick of the histogram with a full history: the control's incremental drawing against the
// step-by-step rebuild it reproduces, and the tick followed by the paint it asks for, in a shown
// window. Before timing, the drawing and the rebuild run side by side and must show the same
// pixels after every tick. Ends with the ratios of the tick with its paint and of the rebuild to
// the tick alone.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QApplication>
#include <QCoreApplication>
#include <QImage>
#include <QRect>
#include <QWidget>
#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/ratioreport.h"
#include "controls/histogramctrl.h"
#include "tests/controls/histogram_reference.h"

namespace {

// The console's placeholder at the usual dialog font, and its client area inside the edge.
const QRect kWindow(0, 0, 343, 72);
constexpr int kClientWidth = 343 - 4;
constexpr int kClientHeight = 72 - 4;

// Traffic-like rates: mostly inside the range 1..10, some idle seconds, some bursts above it.
constexpr std::array<win::UINT, 16> kRates = {3, 5, 0, 7, 9, 2, 14, 6, 1, 0, 8, 4, 10, 5, 22, 3};

template <typename Histogram>
void Feed(Histogram& histogram, std::size_t tick) {
    histogram.AddSample(kRates[tick % kRates.size()], kRates[(tick * 7 + 3) % kRates.size()]);
}

template <typename Histogram>
void FillHistory(Histogram& histogram) {
    histogram.SetRange(1, 10);
    for (std::size_t tick = 0; tick < 115; ++tick) {
        Feed(histogram, tick);
        histogram.DrawStep();
    }
}

bool SamePicturesOverManyTicks() {
    QWidget parent;  // never shown, so nothing is painted
    CHistogramCtrl ctrl;
    if (!ctrl.Create(kWindow, &parent, 1000)) {
        return false;
    }
    ctrl.SetSpeed(0);
    ReferenceHistogram reference(kClientWidth, kClientHeight);
    ctrl.SetRange(1, 10);
    reference.SetRange(1, 10);
    for (std::size_t tick = 0; tick < 300; ++tick) {
        Feed(ctrl, tick);
        Feed(reference, tick);
        ctrl.DrawStep();
        reference.DrawStep();
        if (ctrl.Surface() != reference.Surface()) {
            std::fprintf(stderr, "the pictures differ after tick %zu\n", tick + 1);
            return false;
        }
    }
    return true;
}

void BM_TickIncremental(benchmark::State& state) {
    QWidget parent;
    CHistogramCtrl ctrl;
    ctrl.Create(kWindow, &parent, 1000);
    ctrl.SetSpeed(0);
    FillHistory(ctrl);
    std::size_t tick = 0;
    for (auto _ : state) {
        Feed(ctrl, tick++);
        ctrl.DrawStep();
        benchmark::DoNotOptimize(ctrl.Surface().constBits());
    }
    state.counters["history"] = ctrl.HistoryCount();
}
BENCHMARK(BM_TickIncremental);

void BM_TickReferenceRebuild(benchmark::State& state) {
    ReferenceHistogram reference(kClientWidth, kClientHeight);
    FillHistory(reference);
    std::size_t tick = 0;
    for (auto _ : state) {
        Feed(reference, tick++);
        reference.DrawStep();
        benchmark::DoNotOptimize(reference.Surface().constBits());
    }
    state.counters["history"] = reference.HistoryCount();
}
BENCHMARK(BM_TickReferenceRebuild);

// The tick as the program runs it: the drawing, then the paint that it asks for, delivered by
// the event loop into the shown window's backing store.
void BM_TickWithPaint(benchmark::State& state) {
    QWidget parent;
    parent.resize(kWindow.size() + QSize(20, 20));
    CHistogramCtrl ctrl;
    ctrl.Create(kWindow.translated(10, 10), &parent, 1000);
    ctrl.SetSpeed(0);
    parent.show();
    FillHistory(ctrl);
    QCoreApplication::processEvents();
    std::size_t tick = 0;
    for (auto _ : state) {
        Feed(ctrl, tick++);
        ctrl.DrawStep();
        QCoreApplication::sendPostedEvents();
    }
}
BENCHMARK(BM_TickWithPaint);

}  // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    if (!SamePicturesOverManyTicks()) {
        return 1;
    }
    return benchreport::RunAndPrintRatios(
        argc, argv, [](const benchreport::RecordingReporter& reporter) {
            const double tick = reporter.Of("BM_TickIncremental").cpu;
            const double painted = reporter.Of("BM_TickWithPaint").cpu;
            const double rebuild = reporter.Of("BM_TickReferenceRebuild").cpu;
            if (tick > 0 && painted > 0) {
                std::printf("tick with its paint / tick alone: %.2f (CPU; goal at most 2)\n",
                            painted / tick);
            }
            if (tick > 0 && rebuild > 0) {
                std::printf("step-by-step rebuild / tick alone: %.2f (CPU)\n", rebuild / tick);
            }
        });
}
