// A group box drawn over a control that repaints itself: the box must look as Qt's group box
// does, with and without a style sheet, while the control under it repaints alone.
#include "platform/widgets/groupframe.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGroupBox>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <QWidget>
#include <memory>

#include "paintcounter.h"
#include "qtapp.h"

namespace {

// An opaque picture that changes colour on every paint.
class Blinker : public QWidget {
public:
    explicit Blinker(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(rect(), (++m_paints % 2) != 0 ? Qt::red : Qt::blue);
    }

private:
    int m_paints = 0;
};

const char kSkin[] = R"(
QWidget { background-color: #161b22; color: #d8dee9; }
QGroupBox { color: #7fb4ff; background: transparent; border: 1px solid #2d3748;
            border-radius: 4px; margin-top: 7px; padding-top: 4px; font-weight: bold; }
QGroupBox::title { subcontrol-origin: margin; left: 8px; padding: 0 3px; }
)";

// A dialog-like window with a picture under a group box that covers it, as the console has.
struct Scene {
    explicit Scene(bool maskedBox, const char* styleSheet) {
        window.resize(300, 200);
        window.setStyleSheet(QString::fromUtf8(styleSheet));
        picture = new Blinker(&window);
        picture->setGeometry(40, 60, 80, 60);
        if (maskedBox) {
            box = new win::GroupFrame(QStringLiteral("Statistics"), &window);
        } else {
            box = new QGroupBox(QStringLiteral("Statistics"), &window);
        }
        box->setGeometry(10, 10, 280, 180);
        box->setAttribute(Qt::WA_NoSystemBackground);
        box->setAttribute(Qt::WA_TransparentForMouseEvents);
        picture->stackUnder(box);
    }
    QWidget window;
    Blinker* picture = nullptr;
    QGroupBox* box = nullptr;
};

TEST(GroupFrame, LooksLikeQtsGroupBox) {
    for (const char* sheet : {"", kSkin}) {
        SCOPED_TRACE(*sheet == '\0' ? "the style's own look" : "a style sheet");
        Scene plain(false, sheet);
        Scene masked(true, sheet);
        plain.picture->hide();
        masked.picture->hide();
        plain.window.show();
        masked.window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&masked.window));
        QCoreApplication::processEvents();
        if (*sheet != '\0') {
            ASSERT_FALSE(masked.box->mask().isEmpty());
        }
        const QImage expected = plain.window.grab().toImage();
        const QImage shown = masked.window.grab().toImage();
        EXPECT_EQ(shown, expected);
        // The mask leaves out the inside of a box whose inside is transparent, where the
        // picture shows.
        const QRegion painted = static_cast<win::GroupFrame*>(masked.box)->PaintedRegion();
        if (*sheet != '\0') {
            EXPECT_FALSE(painted.contains(QPoint(140, 90)));
        }
        EXPECT_TRUE(painted.contains(QPoint(20, 4)));  // the title's band
    }
}

TEST(GroupFrame, PictureUnderItRepaintsAlone) {
    for (const bool masked : {true, false}) {
        SCOPED_TRACE(masked ? "group frame" : "Qt's group box");
        Scene scene(masked, kSkin);
        scene.window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&scene.window));
        PaintCounter boxPaints(scene.box);
        PaintCounter picturePaints(scene.picture);
        for (int frame = 0; frame < 5; ++frame) {
            scene.picture->update();
            QCoreApplication::processEvents();
        }
        EXPECT_EQ(picturePaints.count, 5);
        // Qt's own box repaints over the picture on every frame: that is what the frame saves.
        if (masked) {
            EXPECT_EQ(boxPaints.count, 0);
        } else {
            EXPECT_EQ(boxPaints.count, 5);
        }
    }
}

// A box made smaller or restyled keeps drawing all of its frame and title.
TEST(GroupFrame, MaskFollowsSizeAndStyle) {
    Scene plain(false, kSkin);
    Scene masked(true, kSkin);
    for (Scene* scene : {&plain, &masked}) {
        scene->picture->hide();
        scene->window.show();
        scene->box->setGeometry(20, 30, 150, 100);
        scene->box->setStyleSheet(QStringLiteral("QGroupBox { border: 3px solid #ff8800; }"));
    }
    QCoreApplication::processEvents();
    ASSERT_FALSE(masked.box->mask().isEmpty());
    EXPECT_EQ(masked.window.grab().toImage(), plain.window.grab().toImage());
}

}  // namespace
