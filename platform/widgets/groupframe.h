// The group box of a dialog: a frame with a title, drawn over the controls it groups, which
// lie under it and show through it. Its mask is the part it draws (frame, title and the band
// the title sits in), so that a control under it that repaints itself - an animated picture -
// repaints alone instead of repainting the box over it. The mask follows the box's size, style,
// font and palette; it is measured when the event loop runs after such a change.
#pragma once

#include <QGroupBox>
#include <QRegion>

namespace win {

class GroupFrame : public QGroupBox {
public:
    explicit GroupFrame(const QString& title, QWidget* parent = nullptr);

    // The region the box draws into, in its own coordinates, as it is now.
    QRegion PaintedRegion();

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void ScheduleMaskUpdate();
    void UpdateMask();

    bool m_measuring = false;
    bool m_maskPending = false;
};

}  // namespace win
