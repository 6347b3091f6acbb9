// Interlaced GIF images: where each row of an interlaced image belongs, and the rewrite of a
// stand-alone one-frame GIF whose image is interlaced into one whose image is stored row by
// row, so that a reader never has to place interlaced rows itself. Plain C++ with no drawing.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

// The rows of an interlaced image in the order its data holds them: every eighth row from row
// 0, every eighth from row 4, every fourth from row 2, then every second from row 1.
class CInterlacedRows {
public:
    explicit CInterlacedRows(std::uint32_t height);

    bool AtEnd() const { return m_pass >= kPasses; }
    // The image row of the current data row.
    std::uint32_t Row() const { return m_row; }
    void Next();

private:
    static constexpr std::uint32_t kPasses = 4;
    // Moves on to the first pass, from the current one on, that has a row in the image.
    void SkipEmptyPasses();

    std::uint32_t m_height;
    std::uint32_t m_pass = 0;
    std::uint32_t m_row = 0;
};

// The GIF rewritten with its image in row order and cut to the part that lies on the logical
// screen; every other byte (header, screen, colour tables, extensions) stays as it was. Nothing
// when the GIF's first image is not interlaced, lies wholly off the screen, has more than
// maxPixels on it or carries no image data that can be decoded; the GIF is then best read as it
// is. Data that ends early, or breaks off in a code that cannot be read, keeps the rows that
// come before the first one it does not complete, in row order, and the part of that row given.
std::optional<std::vector<std::uint8_t>> RowOrderedGif(const std::uint8_t* gif, std::uint32_t size,
                                                       std::int64_t maxPixels);
