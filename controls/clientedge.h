// The sunken 2-pixel client edge around a control: an outer and an inner ring, each with one
// shade on the top and left sides and another on the bottom and right sides.
#pragma once

#include <QColor>
#include <QRect>

class QPainter;

struct ClientEdgeShades {
    QColor outerTopLeft;      // dark
    QColor outerBottomRight;  // light
    QColor innerTopLeft;      // shadow
    QColor innerBottomRight;  // midlight
};

// Draws the edge along the inside of rect, the pixels Qt's Windows panel routine draws for a
// sunken panel, as eight solid rectangles: cheap on every paint device. On a device whose pixel
// ratio is not 1, and for an edge less than 3 pixels wide or high, it leaves the drawing to that
// routine.
void DrawSunkenClientEdge(QPainter& painter, const QRect& rect, const ClientEdgeShades& shades);
