/*
 * Draws a minimise-style animation by moving a bordered popup from one rectangle to another in
 * twelve steps spread over about 200 ms, and blocks the caller until it ends. Between()
 * interpolates each edge of the rectangle. DrawAnimatedRects paces the frames against an elapsed
 * clock and processes non-input events between them so each frame is painted. Only the xcb
 * platform is handled.
 */
#include "platform/widgets/animatedrects.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QThread>
#include <QWidget>

namespace win {

namespace {

constexpr int kDurationMs = 200;
constexpr int kFrames = 12;

// A frameless tool-tip window that bypasses the window manager and refuses focus, so it appears
// exactly where it is placed and never takes activation from the real window.
class Outline : public QWidget {
public:
    Outline()
        : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint |
                               Qt::WindowDoesNotAcceptFocus) {
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), palette().highlight());
        // Filling with the highlight colour and then with the window colour 3 pixels in leaves a
        // 3-pixel highlighted border.
        painter.fillRect(rect().adjusted(3, 3, -3, -3), palette().window());
    }
};

QRect Between(const QRect& from, const QRect& to, double t) {
    // The result truncates toward zero: from 0 to 100 at t = 1/12 gives 8 (8.33), and at t = 1
    // gives exactly 100.
    auto mix = [t](int a, int b) { return a + static_cast<int>((b - a) * t); };
    return QRect(QPoint(mix(from.left(), to.left()), mix(from.top(), to.top())),
                 QPoint(mix(from.right(), to.right()), mix(from.bottom(), to.bottom())));
}

}  // namespace

void DrawAnimatedRects(const QRect& from, const QRect& to) {
    if (from.isEmpty() || to.isEmpty() || QGuiApplication::platformName() != "xcb") {
        return;
    }
    Outline outline;
    outline.setGeometry(from);
    outline.show();
    QElapsedTimer clock;
    clock.start();
    for (int frame = 1; frame <= kFrames; ++frame) {
        outline.setGeometry(Between(from, to, double(frame) / kFrames));
        outline.repaint();
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        // Each deadline is counted from the start, for example frame 1 at 16 ms (200/12 truncated)
        // and frame 12 at 200 ms. A late frame therefore shortens the waits that follow instead of
        // stretching the whole animation.
        const qint64 due = qint64(kDurationMs) * frame / kFrames;
        if (clock.elapsed() < due) {
            QThread::msleep(static_cast<unsigned long>(due - clock.elapsed()));
        }
    }
}

// Both conditions are required: the xcb platform, and Qt's general UI effects switched on.
bool IsDesktopAnimationOn() {
    return QGuiApplication::platformName() == "xcb" &&
           QApplication::isEffectEnabled(Qt::UI_General);
}

}  // namespace win
