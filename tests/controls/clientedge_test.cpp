// The client edge drawn with solid rectangles must leave exactly the pixels of Qt's sunken
// Windows panel, for every size from the degenerate ones up to the console's graph, at any
// place on the device; and the graph's own painting must show that edge in its shades.
#include "controls/clientedge.h"

#include <gtest/gtest.h>
#include <qdrawutil.h>

#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QWidget>

#include "controls/histogramctrl.h"
#include "qtapp.h"

namespace {

const ClientEdgeShades kShades{QColor(0x10, 0x20, 0x30), QColor(0xf0, 0xe0, 0xd0),
                               QColor(0x01, 0x02, 0x03), QColor(0x80, 0x90, 0xa0)};
const QColor kUnder(0x55, 0xaa, 0x55);

QImage WithEdge(const QSize& device, const QRect& rect, bool qtRoutine) {
    QImage image(device, QImage::Format_RGB32);
    image.fill(kUnder);
    QPainter painter(&image);
    if (qtRoutine) {
        QPalette palette;
        palette.setColor(QPalette::Dark, kShades.outerTopLeft);
        palette.setColor(QPalette::Light, kShades.outerBottomRight);
        palette.setColor(QPalette::Shadow, kShades.innerTopLeft);
        palette.setColor(QPalette::Midlight, kShades.innerBottomRight);
        qDrawWinPanel(&painter, rect, palette, true);
    } else {
        DrawSunkenClientEdge(painter, rect, kShades);
    }
    return image;
}

TEST(ClientEdge, SamePixelsAsQtsSunkenPanel) {
    const QRect cases[] = {
        {0, 0, 343, 72}, {3, 4, 20, 11}, {1, 1, 5, 5},  {2, 2, 4, 9}, {2, 2, 9, 4},
        {0, 0, 3, 3},    {5, 5, 2, 2},   {5, 5, 2, 7},  {5, 5, 7, 2}, {5, 5, 1, 8},
        {5, 5, 8, 1},    {7, 3, 0, 0},   {1, 0, 12, 9},
    };
    for (const QRect& rect : cases) {
        SCOPED_TRACE(testing::Message()
                     << rect.x() << "," << rect.y() << " " << rect.width() << "x" << rect.height());
        const QSize device(std::max(rect.right() + 3, 8), std::max(rect.bottom() + 3, 8));
        const QImage expected = WithEdge(device, rect, true);
        const QImage drawn = WithEdge(device, rect, false);
        ASSERT_EQ(drawn.size(), expected.size());
        for (int y = 0; y < drawn.height(); ++y) {
            for (int x = 0; x < drawn.width(); ++x) {
                ASSERT_EQ(QColor(drawn.pixel(x, y)).name().toStdString(),
                          QColor(expected.pixel(x, y)).name().toStdString())
                    << "at " << x << "," << y;
            }
        }
    }
}

// The graph with the skin's edge shades set and one palette role left to the palette: its
// painted edge is Qt's sunken panel in those colours.
TEST(ClientEdge, GraphPaintsItsEdgeInItsShades) {
    QWidget parent;
    parent.resize(400, 100);
    CHistogramCtrl graph;
    ASSERT_TRUE(graph.Create(QRect(10, 10, 343, 72), &parent, 1000));
    QPalette palette = graph.palette();
    palette.setColor(QPalette::Midlight, kShades.innerBottomRight);
    graph.setPalette(palette);
    graph.setProperty("edgeDark", kShades.outerTopLeft);
    graph.setProperty("edgeLight", kShades.outerBottomRight);
    graph.setProperty("edgeShadow", kShades.innerTopLeft);
    const QImage shown = graph.grab().toImage().convertToFormat(QImage::Format_RGB32);

    QImage expected = WithEdge(graph.size(), graph.rect(), true);
    {
        QPainter painter(&expected);
        painter.drawImage(QPoint(CHistogramCtrl::kClientEdge, CHistogramCtrl::kClientEdge),
                          graph.Surface());
    }
    ASSERT_EQ(shown.size(), expected.size());
    EXPECT_EQ(shown, expected);
}

}  // namespace
