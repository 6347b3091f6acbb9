/*
 * Converts an interlaced GIF into a row-ordered one. It finds the first image descriptor past any
 * extensions, decodes that image's LZW data in interlace order into a buffer indexed by true row,
 * and re-encodes the buffer. CInterlacedRows gives the image row for each decoded row,
 * CGifLzwDecoder gives the indices, and EncodeGifLzw produces the new data. The bytes before the
 * descriptor are copied unchanged.
 */
#include "controls/gifinterlace.h"

#include <algorithm>
#include <cstddef>

#include "controls/gifblocks.h"
#include "controls/giflzw.h"

namespace {

// Start row and step of each pass. For height 10 the rows come as 0, 8, then 4, then 2, 6, then 1,
// 3, 5, 7, 9.
constexpr std::uint32_t kPassStart[] = {0, 4, 2, 1};
constexpr std::uint32_t kPassStep[] = {8, 8, 4, 2};

constexpr std::uint8_t kInterlaceFlag = 0x40;
constexpr std::uint8_t kTrailer = 0x3B;

std::uint32_t Word(const std::uint8_t* at) {
    // A little-endian 16-bit field, the form GIF uses for every size and position.
    return static_cast<std::uint32_t>(at[0] | (at[1] << 8));
}

void PutWord(std::vector<std::uint8_t>& out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
    out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
}

std::uint32_t ColorTableBytes(std::uint8_t packed) {
    // When the high bit is set, the table holds 2^(n+1) three-byte entries; for example, low bits
    // 7 give 3 << 8 = 768 bytes.
    return (packed & 0x80) != 0 ? 3u << ((packed & 0x07) + 1) : 0;
}

// Walks from the first block to the first image descriptor over extensions; false at anything
// else.
bool WalkToImage(CGifBlockWalker& walker) {
    walker.RewindBlocks();
    for (;;) {
        switch (walker.CurrentBlockKind()) {
            case GifBlockKind::ImageDescriptor:
                return true;
            case GifBlockKind::ApplicationExtension:
            case GifBlockKind::CommentExtension:
            case GifBlockKind::GraphicControlExtension:
                if (!walker.SkipBlock()) {
                    return false;
                }
                break;
            default:
                return false;
        }
    }
}

}  // namespace

CInterlacedRows::CInterlacedRows(std::uint32_t height) : m_height(height) {
    SkipEmptyPasses();
}

void CInterlacedRows::SkipEmptyPasses() {
    // A pass whose start row is at or past the height has no rows. With height 1, after row 0,
    // passes 1 to 3 (starts 4, 2 and 1) are all skipped and AtEnd becomes true.
    while (m_pass < kPasses && kPassStart[m_pass] >= m_height) {
        ++m_pass;
    }
    if (m_pass < kPasses) {
        m_row = kPassStart[m_pass];
    }
}

void CInterlacedRows::Next() {
    if (AtEnd()) {
        return;
    }
    m_row += kPassStep[m_pass];
    if (m_row >= m_height) {
        ++m_pass;
        SkipEmptyPasses();
    }
}

std::optional<std::vector<std::uint8_t>> RowOrderedGif(const std::uint8_t* gif, std::uint32_t size,
                                                       std::int64_t maxPixels) {
    if (!CGifBlockWalker::HasGifSignature(gif, size)) {
        return std::nullopt;
    }
    CGifBlockWalker walker(gif, size);
    if (!WalkToImage(walker)) {
        return std::nullopt;
    }
    const std::uint32_t descriptor = walker.Offset();
    const std::int64_t length = walker.CurrentBlockLength();
    // The descriptor block must have a length and lie within the buffer before any of its bytes
    // are read.
    if (length <= 0 || descriptor + length > size) {
        return std::nullopt;
    }
    // Byte 9, after the separator and four 16-bit fields, holds the local colour table and
    // interlace flags.
    const std::uint8_t packed = gif[descriptor + 9];
    if ((packed & kInterlaceFlag) == 0) {
        return std::nullopt;
    }
    const auto screenWidth = static_cast<std::uint32_t>(walker.ScreenWidth());
    const auto screenHeight = static_cast<std::uint32_t>(walker.ScreenHeight());
    const std::uint32_t left = Word(gif + descriptor + 1);
    const std::uint32_t top = Word(gif + descriptor + 3);
    const std::uint32_t width = Word(gif + descriptor + 5);
    const std::uint32_t height = Word(gif + descriptor + 7);
    if (width == 0 || height == 0 || left >= screenWidth || top >= screenHeight) {
        return std::nullopt;
    }
    // The part of the image on the screen: its first rows and columns.
    const std::uint32_t shownWidth = std::min(width, screenWidth - left);
    // For example, on a screen 100 wide, an image 40 wide at left 80 keeps 20 columns.
    const std::uint32_t shownHeight = std::min(height, screenHeight - top);
    // The product is taken in 64 bits, so even 65535 by 65535 cannot wrap before the limit test.
    if (static_cast<std::int64_t>(shownWidth) * shownHeight > maxPixels) {
        return std::nullopt;
    }
    // Image data starts after the 10-byte descriptor and any local colour table.
    const std::uint32_t data = descriptor + 10 + ColorTableBytes(packed);
    CGifLzwDecoder decoder(gif + data, static_cast<std::size_t>(descriptor + length - data));
    // A zero minimum code size is taken as data that cannot be decoded.
    if (decoder.MinCodeSize() == 0) {
        return std::nullopt;
    }

    std::vector<std::uint8_t> pixels(std::size_t{shownWidth} * shownHeight);
    // How many leading pixels of each shown row the data gave.
    std::vector<std::uint32_t> given(shownHeight, 0);
    std::uint32_t rowsComplete = 0;
    bool dataLeft = true;
    // Decoding stops at the first failed read, after the last pass, or once every shown row is
    // complete, because any later data rows lie off the screen.
    for (CInterlacedRows rows(height); dataLeft && !rows.AtEnd() && rowsComplete < shownHeight;
         rows.Next()) {
        const std::uint32_t row = rows.Row();
        const bool shown = row < shownHeight;
        std::uint8_t* out = shown ? pixels.data() + std::size_t{row} * shownWidth : nullptr;
        // Each row is read to the full image width to keep the decoder in step; columns past
        // shownWidth and rows past shownHeight are discarded.
        for (std::uint32_t column = 0; column < width; ++column) {
            std::uint8_t index = 0;
            if (!decoder.Next(index)) {
                dataLeft = false;
                break;
            }
            if (shown && column < shownWidth) {
                out[column] = index;
                ++given[row];
            }
        }
        if (shown && given[row] == shownWidth) {
            ++rowsComplete;
        }
    }
    // Row order cannot skip a row: what follows the first incomplete row is left out.
    std::size_t kept = pixels.size();
    for (std::uint32_t row = 0; row < shownHeight; ++row) {
        if (given[row] < shownWidth) {
            // For example, with width 4, rows 0 and 1 complete and row 2 given 1 pixel, kept is
            // 2*4+1 = 9, and row 3 is dropped even if the data filled it.
            kept = std::size_t{row} * shownWidth + given[row];
            break;
        }
    }
    pixels.resize(kept);

    // The original minimum code size is kept, so the copied colour tables still match the range of
    // the indices.
    const std::vector<std::uint8_t> imageData = EncodeGifLzw(pixels, decoder.MinCodeSize());
    std::vector<std::uint8_t> out;
    out.reserve(std::size_t{data} + imageData.size() + 1);
    // Everything before the image, then its descriptor with the shown size and no interlacing.
    out.assign(gif, gif + descriptor + 5);
    PutWord(out, shownWidth);
    PutWord(out, shownHeight);
    // Clearing only the interlace bit keeps the local table flag and size; the table's bytes are
    // copied next, unchanged.
    out.push_back(static_cast<std::uint8_t>(packed & ~kInterlaceFlag));
    out.insert(out.end(), gif + descriptor + 10, gif + data);
    out.insert(out.end(), imageData.begin(), imageData.end());
    // The trailer comes straight after the first image, so any later frames or blocks are not
    // carried over.
    out.push_back(kTrailer);
    return out;
}
