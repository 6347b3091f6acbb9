#include "platform/widgets/groupframe.h"

#include <QBitmap>
#include <QEvent>
#include <QImage>
#include <QRgb>
#include <QStyle>
#include <QStyleOptionGroupBox>

namespace win {

GroupFrame::GroupFrame(const QString& title, QWidget* parent) : QGroupBox(title, parent) {}

QRegion GroupFrame::PaintedRegion() {
    if (width() <= 0 || height() <= 0) {
        return {};
    }
    // Drawn onto nothing, without the mask, the pixels the box touches are those it paints.
    const QRegion oldMask = mask();
    const bool hadMask = !oldMask.isEmpty();
    if (hadMask) {
        clearMask();
    }
    QImage drawing(size(), QImage::Format_ARGB32_Premultiplied);
    drawing.fill(Qt::transparent);
    m_measuring = true;
    render(&drawing, QPoint(), QRegion(), QWidget::RenderFlags());
    m_measuring = false;
    if (hadMask) {
        setMask(oldMask);
    }
    // Every pixel touched, however faintly (the edges of rounded corners and of text).
    for (int y = 0; y < drawing.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(drawing.scanLine(y));
        for (int x = 0; x < drawing.width(); ++x) {
            line[x] = qAlpha(line[x]) != 0 ? qRgba(0, 0, 0, 255) : 0;
        }
    }
    QRegion painted(
        QBitmap::fromImage(drawing.createAlphaMask(Qt::MonoOnly | Qt::ThresholdAlphaDither)));
    // The whole band of the title, so that a longer title given later stays whole.
    QStyleOptionGroupBox option;
    initStyleOption(&option);
    const QRect label =
        style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, this);
    if (!label.isEmpty()) {
        painted += QRect(0, 0, width(), label.bottom() + 1);
    }
    return painted;
}

bool GroupFrame::event(QEvent* event) {
    const bool handled = QGroupBox::event(event);
    switch (event->type()) {
        case QEvent::Polish:
        case QEvent::StyleChange:
        case QEvent::FontChange:
        case QEvent::PaletteChange:
        case QEvent::LayoutDirectionChange:
        case QEvent::EnabledChange:
            if (!m_measuring && testAttribute(Qt::WA_WState_Polished)) {
                ScheduleMaskUpdate();
            }
            break;
        default:
            break;
    }
    return handled;
}

void GroupFrame::resizeEvent(QResizeEvent* event) {
    QGroupBox::resizeEvent(event);
    if (!m_measuring) {
        ScheduleMaskUpdate();
    }
}

// The changes of a start-up (polish, style, font, size) come one after the other: the mask is
// measured once, when the event loop next runs, after the window has come up.
void GroupFrame::ScheduleMaskUpdate() {
    if (m_maskPending) {
        return;
    }
    m_maskPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_maskPending = false;
            UpdateMask();
        },
        Qt::QueuedConnection);
}

void GroupFrame::UpdateMask() {
    const QRegion painted = PaintedRegion();
    if (painted.isEmpty() || painted == QRegion(rect())) {
        clearMask();
    } else {
        setMask(painted);
    }
}

}  // namespace win
