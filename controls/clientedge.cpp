#include "controls/clientedge.h"

#include <qdrawutil.h>
#include <QPaintDevice>
#include <QPainter>
#include <QPalette>

void DrawSunkenClientEdge(QPainter& painter, const QRect& rect, const ClientEdgeShades& shades) {
    const int x = rect.x();
    const int y = rect.y();
    const int w = rect.width();
    const int h = rect.height();
    if (w < 2 || h < 2) {
        return;
    }
    // Edges two pixels wide or high are degenerate: the routine's sides there have no length.
    const QPaintDevice* device = painter.device();
    if (w < 3 || h < 3 || (device != nullptr && device->devicePixelRatio() != 1.0)) {
        QPalette palette;
        palette.setColor(QPalette::Dark, shades.outerTopLeft);
        palette.setColor(QPalette::Light, shades.outerBottomRight);
        palette.setColor(QPalette::Shadow, shades.innerTopLeft);
        palette.setColor(QPalette::Midlight, shades.innerBottomRight);
        qDrawWinPanel(&painter, rect, palette, true);
        return;
    }
    // The top-left sides stop one pixel short of the far corners, which the bottom-right sides
    // own; the inner ring likewise inside the outer one.
    painter.fillRect(x, y, 1, h - 1, shades.outerTopLeft);
    painter.fillRect(x, y, w - 1, 1, shades.outerTopLeft);
    painter.fillRect(x, y + h - 1, w, 1, shades.outerBottomRight);
    painter.fillRect(x + w - 1, y, 1, h, shades.outerBottomRight);
    if (w > 4 && h > 4) {
        painter.fillRect(x + 1, y + 1, 1, h - 3, shades.innerTopLeft);
        painter.fillRect(x + 1, y + 1, w - 3, 1, shades.innerTopLeft);
        painter.fillRect(x + 1, y + h - 2, w - 2, 1, shades.innerBottomRight);
        painter.fillRect(x + w - 2, y + 1, 1, h - 2, shades.innerBottomRight);
    }
}
