// Bitmap resources (RT_BITMAP) of the program as images, and its icon resources as icons.
#pragma once

#include <QByteArrayView>
#include <QIcon>
#include <QImage>

#include "platform/base/wintypes.h"

namespace win {

// The bitmap resource of that number. Its bytes are either an image file Qt reads (a .bmp file
// with its file header, a PNG, ...) or a bare device-independent bitmap as the platform stores
// bitmap resources: the bitmap header, the colour table and the pixels, without a file header.
// A null image when there is no such resource or it is not an image.
QImage LoadBitmapResource(WORD id);

// The same for bytes in memory.
QImage DecodeBitmap(QByteArrayView bytes);

// The icon group resource (RT_GROUP_ICON) of that number with every size it holds. It is read
// as an icon file by name, without asking the MIME database what the resource is, which would
// cost the program the database's memory and start-up time. A null icon when there is no such
// resource or it holds no image. Each icon is read once: later calls for the same number give
// the same icon, sharing its pixmaps.
QIcon LoadIconResource(WORD id);

}  // namespace win
