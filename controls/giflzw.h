// The LZW code of GIF image data: a decoder that hands out an image's colour indices one by one,
// and an encoder that writes indices back as image data. Plain C++ with no drawing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

class CGifLzwDecoder {
public:
    // Reads image data as it follows an image descriptor and its colour table: the minimum code
    // size byte, then the chain of sub-blocks. The decoder borrows the bytes; they must outlive
    // it. It never reads a byte outside them.
    CGifLzwDecoder(const std::uint8_t* data, std::size_t size);

    // The minimum code size, 1 to 8; 0 when the data has none or one whose indices would not fit
    // a byte, and then the decoder gives no index.
    int MinCodeSize() const { return m_minCodeSize; }

    // The next colour index; false from the end code on, at the end of the sub-blocks or the
    // data, and at a code that the table does not hold, after which the data cannot be read on.
    bool Next(std::uint8_t& index);

private:
    static constexpr std::uint32_t kMaxCodes = 4096;
    static constexpr int kMaxCodeWidth = 12;

    bool ReadCode(std::uint32_t& code);
    void ResetTable();

    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_at = 1;         // the next byte to read
    std::size_t m_blockLeft = 0;  // bytes left in the current sub-block
    std::uint32_t m_bits = 0;
    int m_bitCount = 0;
    int m_minCodeSize = 0;
    bool m_ended = false;

    std::uint32_t m_clear = 0;
    std::uint32_t m_next = 0;  // the code the next table entry gets
    int m_codeWidth = 0;
    bool m_hasPrevious = false;
    std::uint32_t m_previous = 0;

    // Each entry is the string of its prefix entry followed by its suffix index; m_first holds
    // the string's first index. Literal codes are their own one-index strings.
    std::array<std::uint16_t, kMaxCodes> m_prefix{};
    std::array<std::uint8_t, kMaxCodes> m_suffix{};
    std::array<std::uint8_t, kMaxCodes> m_first{};
    // The indices of the current string not handed out yet, last first.
    std::array<std::uint8_t, kMaxCodes + 1> m_pending{};
    std::size_t m_pendingCount = 0;
};

// Image data (the minimum code size byte and the sub-blocks, terminator included) holding those
// indices, each of which must lie below 2 to the power of minCodeSize (1 to 8). It uses literal
// codes only and clears the table before its codes would widen, which every decoder reads.
std::vector<std::uint8_t> EncodeGifLzw(const std::vector<std::uint8_t>& indices, int minCodeSize);
