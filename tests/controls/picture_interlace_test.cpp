// Interlaced frames through the picture control: wherever a frame lies and whatever its height
// and colour table, each row shows where the format's pass order puts it.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "controls/gifbuilder.h"
#include "controls/picturetesting.h"

namespace {

using giftest::Bytes;
using giftest::GifBuilder;
using giftest::ImageStorage;
using giftest::Rgb;

// Sixty-four entries match a minimum code size of 6, since 2^6 = 64, so every index PatternIndex
// yields (0 to 63) is a valid code.
constexpr unsigned kColours = 64;
constexpr int kCodeSize = 6;
constexpr unsigned kHold = 65535;  // a delay that keeps a frame for the rest of a test

// The red component i * 4 differs for each i (0 to 252), so each index has its own colour and a
// row decoded at the wrong place shows up as a wrong colour; for example, index 1 is (4, 251, 40).
std::vector<Rgb> GlobalColours() {
    std::vector<Rgb> colours;
    for (unsigned i = 0; i < kColours; ++i) {
        colours.push_back({static_cast<std::uint8_t>(i * 4), static_cast<std::uint8_t>(255 - i * 4),
                           static_cast<std::uint8_t>((i * 40) % 256)});
    }
    return colours;
}

// The global table with red and blue swapped; blue, i * 4, keeps the 64 colours distinct. Index 0
// is (0, 255, 0) in both tables, so only indices above 0 show which table a pixel took.
std::vector<Rgb> LocalColours() {
    std::vector<Rgb> colours;
    for (unsigned i = 0; i < kColours; ++i) {
        colours.push_back({static_cast<std::uint8_t>((i * 40) % 256),
                           static_cast<std::uint8_t>(255 - i * 4),
                           static_cast<std::uint8_t>(i * 4)});
    }
    return colours;
}

// The colour index of a frame's pixel: every row of a frame differs from every other in each
// column.
std::uint8_t PatternIndex(int column, int row) {
    // Because 3 and 64 share no factor, 3 * row mod 64 differs for each of the first 64 rows, more
    // than the 32 the tests reach. Examples: row 2, column 1 gives 7; row 22, column 0 gives 66 %
    // 64 = 2.
    return static_cast<std::uint8_t>((3 * row + column) % static_cast<int>(kColours));
}

// Indices in plain top-to-bottom row order, width entries per row; the frame is marked as
// interlaced separately, in AddFrame.
Bytes Pattern(unsigned width, unsigned height) {
    Bytes pixels;
    for (unsigned row = 0; row < height; ++row) {
        for (unsigned column = 0; column < width; ++column) {
            pixels.push_back(PatternIndex(static_cast<int>(column), static_cast<int>(row)));
        }
    }
    return pixels;
}

// The index must be below the table's size; PatternIndex keeps it under 64.
QColor ColourOf(const std::vector<Rgb>& table, std::uint8_t index) {
    return QColor(table[index].r, table[index].g, table[index].b);
}

// One placement of the frame under test on its screen, which colour tables exist, and the flag
// passed on as ImageStorage.compressed; name also becomes the suffix of the test's name.
struct LayoutCase {
    const char* name;
    int screenWidth, screenHeight;
    unsigned left, top, width;
    bool globalTable;
    bool localTable;
    bool compressed;
};

// gtest picks up this overload to print the parameter, so a failure names the case.
void PrintTo(const LayoutCase& test, std::ostream* out) {
    *out << test.name;
}

class InterlacedFrames : public picturetest::PictureTest,
                         public testing::WithParamInterface<LayoutCase> {
protected:
    // The frame under test, interlaced, with the palette its pixels take.
    void AddFrame(GifBuilder& gif, unsigned height) const {
        const LayoutCase& layout = GetParam();
        ImageStorage storage;
        storage.interlaced = true;
        storage.compressed = layout.compressed;
        storage.minCodeSize = kCodeSize;
        // Without a local table the frame takes the screen's global one; m_palette makes the same
        // choice.
        if (layout.localTable) {
            storage.localColours = LocalColours();
        }
        // The pixel data is rebuilt for each height, so it always holds width times height
        // entries.
        gif.Image(layout.left, layout.top, layout.width, height, Pattern(layout.width, height),
                  storage);
    }

    // With globalTable false the screen gets an empty table, leaving the frame's local table as
    // its only palette (OnlyALocalTable).
    GifBuilder Screen() const {
        const LayoutCase& layout = GetParam();
        return GifBuilder(layout.screenWidth, layout.screenHeight,
                          layout.globalTable ? GlobalColours() : std::vector<Rgb>{});
    }

    // Set once at construction through GetParam; a local table wins over the global one, as it
    // does for the frame AddFrame builds.
    const std::vector<Rgb> m_palette = GetParam().localTable ? LocalColours() : GlobalColours();

    // Every pixel of the part of the frame that lies on the screen, at its place there, against
    // the pattern; `at` is where the image's top left pixel lies on the screen.
    void ExpectPattern(const QImage& image, QPoint at, QRect shown) const {
        const LayoutCase& layout = GetParam();
        int wrong = 0;
        // Walks screen coordinates of the shown part: subtracting left and top gives the frame
        // coordinates the pattern is defined in, subtracting at gives image coordinates. Example,
        // Offset (left 7, top 3): screen (8, 5) is frame column 1, row 2, index 7.
        for (int y = shown.top(); y <= shown.bottom(); ++y) {
            for (int x = shown.left(); x <= shown.right(); ++x) {
                const QColor expected =
                    ColourOf(m_palette, PatternIndex(x - static_cast<int>(layout.left),
                                                     y - static_cast<int>(layout.top)));
                const QColor actual(image.pixel(x - at.x(), y - at.y()));
                // Only the first three mismatches are reported one by one, to keep a bad height's
                // output short; wrong still counts them all for the check below.
                if (actual != expected && ++wrong <= 3) {
                    ADD_FAILURE() << "frame row " << y - static_cast<int>(layout.top) << ", column "
                                  << x - static_cast<int>(layout.left) << ": "
                                  << actual.name().toStdString() << " where "
                                  << expected.name().toStdString() << " belongs";
                }
            }
        }
        EXPECT_EQ(wrong, 0);
    }

    // Example, ReachingPastBottomAndSide at height 32: (6, 5, 9, 32) intersected with (0, 0, 10,
    // 10) gives (6, 5, 4, 5).
    QRect Shown(unsigned height) const {
        const LayoutCase& layout = GetParam();
        return QRect(static_cast<int>(layout.left), static_cast<int>(layout.top),
                     static_cast<int>(layout.width), static_cast<int>(height))
            .intersected(QRect(0, 0, layout.screenWidth, layout.screenHeight));
    }
};

TEST_P(InterlacedFrames, FrameOfAnimationShowsItsRowsInPassOrder) {
    // Heights 1 to 32 include frames too short to have rows in every one of the four interlace
    // passes (height 1 has rows in the first pass only) and frames where every pass holds several
    // rows.
    for (unsigned height = 1; height <= 32; ++height) {
        SCOPED_TRACE("height " + std::to_string(height));
        GifBuilder gif = Screen();
        gif.Control(5, 1);
        AddFrame(gif, height);
        // The 1 by 1 second frame makes the picture animated, since a one-frame picture keeps no
        // frames (StillPicturesAreDrawnOnceWithoutAWorker); its own two-entry table keeps it apart
        // from the palette under test.
        gif.Control(5, 1).Image(0, 0, 1, 1, {0}, ImageStorage{{{1, 2, 3}, {4, 5, 6}}}).Trailer();
        ASSERT_TRUE(Load(gif.bytes()));
        ASSERT_EQ(m_picture->Frames().size(), 2u);
        const CPictureFrame& frame = m_picture->Frames()[0];
        const QRect shown = Shown(height);
        // m_height keeps the full declared height, while the image holds only the on-screen part,
        // placed at its screen position.
        EXPECT_EQ(frame.m_height, height);
        ASSERT_EQ(QRect(frame.m_imageAt, frame.m_image.size()), shown);
        ExpectPattern(frame.m_image, frame.m_imageAt, shown);
    }
}

TEST_P(InterlacedFrames, SingleFrameIsDrawnWithItsRowsInPassOrder) {
    for (unsigned height = 1; height <= 32; ++height) {
        SCOPED_TRACE("height " + std::to_string(height));
        GifBuilder gif = Screen();
        AddFrame(gif, height);
        gif.Trailer();
        ASSERT_TRUE(Load(gif.bytes()));
        // With one frame the picture is a still drawn straight onto the canvas, whose origin is
        // the screen's, hence QPoint(0, 0).
        ASSERT_FALSE(m_picture->IsAnimated());
        m_picture->ShowPicture();
        ExpectPattern(m_picture->Canvas(), QPoint(0, 0), Shown(height));
    }
}

// Each case runs both tests above and is named after its name field by the lambda at the end.
INSTANTIATE_TEST_SUITE_P(
    Picture, InterlacedFrames,
    testing::Values(
        LayoutCase{"OneColumnAtTheCorner", 40, 40, 0, 0, 1, true, false, false},
        LayoutCase{"Offset", 40, 40, 7, 3, 5, true, false, true},
        LayoutCase{"LocalTableOverGlobal", 40, 40, 2, 5, 16, true, true, true},
        LayoutCase{"OnlyALocalTable", 33, 34, 1, 1, 3, false, true, false},
        // Frames from height 9 on reach past the bottom; those wider than 6 past the side.
        LayoutCase{"ReachingPastTheBottom", 20, 12, 2, 4, 6, true, false, true},
        LayoutCase{"ReachingPastBottomAndSide", 10, 10, 6, 5, 9, true, true, false}),
    [](const testing::TestParamInfo<LayoutCase>& test) { return std::string(test.param.name); });

class Picture : public picturetest::PictureTest {};

TEST_F(Picture, InterlacedThreeRowFrameStaysInPlaceUnderTheFramesThatFollow) {
    // On an 8 by 6 screen: a 4 by 3 interlaced frame at (1, 1), then two small frames beside it;
    // all three keep their place on the canvas (disposal 1), and the last one holds.
    const std::vector<Rgb> palette = GlobalColours();
    GifBuilder gif(8, 6, palette);
    // The first two frames wait 5, the last kHold, so playing never reaches the end of the loop
    // (which clears the canvas, see AfterTheLastFrameTheCanvasIsClearedAndTheFirstFollows) while
    // the canvas is read.
    gif.Control(5, 1)
        .Image(1, 1, 4, 3, Pattern(4, 3), ImageStorage{{}, kCodeSize, false, true})
        .Control(5, 1)
        .Image(6, 4, 2, 1, {40, 41}, ImageStorage{{}, kCodeSize})
        .Control(kHold, 1)
        .Image(0, 5, 1, 1, {50}, ImageStorage{{}, kCodeSize})
        .Trailer();
    ASSERT_TRUE(Load(gif.bytes()));
    ASSERT_EQ(m_picture->Frames().size(), 3u);
    m_picture->ShowPicture();
    // Once the last frame shows, both frames before it have been drawn.
    ASSERT_TRUE(WaitForPixel(*m_picture, 0, 5, ColourOf(palette, 50)));

    QImage expected(8, 6, QImage::Format_RGB32);
    // Pixels no frame covers keep the menu colour the canvas starts with.
    expected.fill(picturetest::kMenu);
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 4; ++column) {
            expected.setPixelColor(1 + column, 1 + row,
                                   ColourOf(palette, PatternIndex(column, row)));
        }
    }
    expected.setPixelColor(6, 4, ColourOf(palette, 40));
    expected.setPixelColor(7, 4, ColourOf(palette, 41));
    expected.setPixelColor(0, 5, ColourOf(palette, 50));
    const QImage canvas = m_picture->Canvas();
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 8; ++x) {
            EXPECT_EQ(QColor(canvas.pixel(x, y)), expected.pixelColor(x, y))
                << "at (" << x << ", " << y << ")";
        }
    }
}

}  // namespace
