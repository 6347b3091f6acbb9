#include "controls/gifinterlace.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <vector>

#include "controls/gifbuilder.h"
#include "controls/giflzw.h"

namespace {

using giftest::Bytes;
using giftest::GifBuilder;
using giftest::ImageStorage;

constexpr std::int64_t kNoLimit = 1 << 30;

// Every index the decoder gives until it stops.
Bytes DecodeAll(const Bytes& data) {
    CGifLzwDecoder decoder(data.data(), data.size());
    Bytes out;
    std::uint8_t index = 0;
    while (decoder.Next(index)) {
        out.push_back(index);
    }
    return out;
}

// Indices with long runs, repeats of earlier strings and noise: a compressor makes table codes
// of every kind from them, including a code for the entry it is just adding.
Bytes MixedIndices(std::size_t count, int minCodeSize, unsigned seed) {
    std::mt19937 random(seed);
    const unsigned limit = 1u << minCodeSize;
    Bytes out;
    while (out.size() < count) {
        switch (random() % 3) {
            case 0:
                out.insert(out.end(), 1 + random() % 40,
                           static_cast<std::uint8_t>(random() % limit));
                break;
            case 1:
                if (out.size() > 16) {
                    const std::size_t from = random() % (out.size() - 16);
                    const Bytes repeat(out.begin() + static_cast<std::ptrdiff_t>(from),
                                       out.begin() + static_cast<std::ptrdiff_t>(from + 16));
                    out.insert(out.end(), repeat.begin(), repeat.end());
                }
                break;
            default:
                for (int i = 0; i < 8; ++i) {
                    out.push_back(static_cast<std::uint8_t>(random() % limit));
                }
        }
    }
    out.resize(count);
    return out;
}

TEST(InterlacedRows, FollowThePassesOfTheFormat) {
    for (unsigned height = 0; height <= 70; ++height) {
        SCOPED_TRACE(height);
        std::vector<unsigned> rows;
        for (CInterlacedRows walk(height); !walk.AtEnd(); walk.Next()) {
            rows.push_back(walk.Row());
        }
        EXPECT_EQ(rows, giftest::InterlacedRowOrder(height));
    }
}

TEST(GifLzw, DecodesCompressedDataOfEveryCodeSize) {
    // 70000 indices fill the table many times over, so the data holds clears at full width.
    for (int minCodeSize = 2; minCodeSize <= 8; ++minCodeSize) {
        SCOPED_TRACE(minCodeSize);
        const Bytes indices = MixedIndices(70000, minCodeSize, static_cast<unsigned>(minCodeSize));
        const Bytes data = giftest::CompressedLzwImageData(indices, minCodeSize);
        ASSERT_LT(data.size(), indices.size()) << "the data is not compressed";
        EXPECT_EQ(DecodeAll(data), indices);
    }
}

TEST(GifLzw, EncodedIndicesDecodeAsTheyWere) {
    for (int minCodeSize = 1; minCodeSize <= 8; ++minCodeSize) {
        SCOPED_TRACE(minCodeSize);
        const Bytes indices = MixedIndices(3000, minCodeSize, 7);
        const Bytes data = EncodeGifLzw(indices, minCodeSize);
        // One is below what a GIF may carry; the data says two.
        EXPECT_EQ(data.front(), std::max(minCodeSize, 2));
        EXPECT_EQ(DecodeAll(data), indices);
        EXPECT_EQ(DecodeAll(EncodeGifLzw({}, minCodeSize)), Bytes{});
    }
}

TEST(GifLzw, StopsWhereTheDataStops) {
    const Bytes indices = MixedIndices(5000, 4, 3);
    const Bytes data = giftest::CompressedLzwImageData(indices, 4);
    const Bytes whole = DecodeAll(data);
    ASSERT_EQ(whole, indices);
    // Cut short at any length, also within a sub-block: what comes out is a leading part of
    // the indices.
    for (std::size_t length = 0; length < data.size(); length += 37) {
        SCOPED_TRACE(length);
        const Bytes cut(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(length));
        const Bytes decoded = DecodeAll(cut);
        ASSERT_LE(decoded.size(), indices.size());
        EXPECT_TRUE(std::equal(decoded.begin(), decoded.end(), indices.begin()));
    }
    // A terminator after the first full sub-block ends the data there.
    ASSERT_GT(data.size(), 1u + 256u + 1u);
    Bytes early(data.begin(), data.begin() + 1 + 256);
    const Bytes firstBlock = DecodeAll(early);
    EXPECT_GT(firstBlock.size(), 255u);
    early.push_back(0);
    early.insert(early.end(), data.begin() + 1 + 256, data.end());
    EXPECT_EQ(DecodeAll(early), firstBlock);
    // Code size 2, codes 3 bits wide: clear, literal 1, then 7 where the table's next entry
    // is 6.
    EXPECT_EQ(DecodeAll({2, 2, 0xCC, 0x01, 0}), Bytes{1});
    // Clear, then the table code 6 where only a literal may follow a clear.
    EXPECT_EQ(DecodeAll({2, 1, 0x34, 0}), Bytes{});
    // Clear, literals 1 and 2, the end code, then a literal that is not read.
    EXPECT_EQ(DecodeAll({2, 2, 0x8C, 0x0A, 0}), (Bytes{1, 2}));
}

TEST(GifLzw, MinimumCodeSizeOutsideOneToEightGivesNothing) {
    for (int size : {0, 9, 12}) {
        const Bytes data{static_cast<std::uint8_t>(size), 2, 0xFF, 0xFF, 0};
        CGifLzwDecoder decoder(data.data(), data.size());
        std::uint8_t index = 0;
        EXPECT_EQ(decoder.MinCodeSize(), 0);
        EXPECT_FALSE(decoder.Next(index));
    }
    EXPECT_EQ(DecodeAll({}), Bytes{});
}

// Pixels of a frame whose rows all differ: index (3 * row + column) modulo the colours.
Bytes RowPattern(unsigned width, unsigned height, unsigned colours = 4) {
    Bytes pixels;
    for (unsigned row = 0; row < height; ++row) {
        for (unsigned column = 0; column < width; ++column) {
            pixels.push_back(static_cast<std::uint8_t>((3 * row + column) % colours));
        }
    }
    return pixels;
}

struct Image {
    std::size_t descriptor;  // offset of the image descriptor
    unsigned left, top, width, height;
    std::uint8_t packed;
    Bytes pixels;
};

// The first image of a GIF whose only extensions are those given by their lengths.
Image ReadImage(const Bytes& gif, std::size_t descriptor) {
    Image image{};
    image.descriptor = descriptor;
    auto word = [&](std::size_t at) { return unsigned(gif[at] | (gif[at + 1] << 8)); };
    EXPECT_EQ(gif.at(descriptor), 0x2C);
    image.left = word(descriptor + 1);
    image.top = word(descriptor + 3);
    image.width = word(descriptor + 5);
    image.height = word(descriptor + 7);
    image.packed = gif[descriptor + 9];
    const std::size_t table = (image.packed & 0x80) ? 3u << ((image.packed & 7) + 1) : 0;
    const Bytes data(gif.begin() + static_cast<std::ptrdiff_t>(descriptor + 10 + table), gif.end());
    image.pixels = DecodeAll(data);
    EXPECT_EQ(gif.back(), 0x3B);
    return image;
}

TEST(RowOrderedGif, KeepsEverythingButTheImageDataAndPutsTheRowsInOrder) {
    const std::vector<giftest::Rgb> local{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}};
    GifBuilder builder(20, 20);
    builder.Control(7, 1, 2).Application().Comment("x");
    const std::size_t descriptor = builder.size();
    const Bytes gif =
        builder.Image(3, 2, 5, 11, RowPattern(5, 11), ImageStorage{local, 2, true, true})
            .Trailer()
            .bytes();
    const std::optional<Bytes> rows =
        RowOrderedGif(gif.data(), static_cast<std::uint32_t>(gif.size()), kNoLimit);
    ASSERT_TRUE(rows);
    // Header, screen, table and the extensions, then the descriptor and its local table
    // unchanged but for the interlace flag.
    ASSERT_GT(rows->size(), descriptor + 22);
    EXPECT_TRUE(std::equal(gif.begin(), gif.begin() + descriptor, rows->begin()));
    const Image image = ReadImage(*rows, descriptor);
    EXPECT_EQ(image.packed, gif[descriptor + 9] & ~0x40);
    EXPECT_EQ(image.packed & 0x40, 0);
    EXPECT_TRUE(std::equal(gif.begin() + descriptor + 10, gif.begin() + descriptor + 22,
                           rows->begin() + descriptor + 10));
    EXPECT_EQ((std::vector<unsigned>{image.left, image.top, image.width, image.height}),
              (std::vector<unsigned>{3, 2, 5, 11}));
    EXPECT_EQ(image.pixels, RowPattern(5, 11));
}

TEST(RowOrderedGif, CutsTheImageToTheScreen) {
    // 9 by 13 at (6, 4) on a 10 by 10 screen: 4 columns and 6 rows lie on it.
    const Bytes gif = GifBuilder(10, 10, giftest::TestPalette())
                          .Image(6, 4, 9, 13, RowPattern(9, 13), ImageStorage{{}, 2, true, true})
                          .Trailer()
                          .bytes();
    const std::optional<Bytes> rows =
        RowOrderedGif(gif.data(), static_cast<std::uint32_t>(gif.size()), kNoLimit);
    ASSERT_TRUE(rows);
    const Image image = ReadImage(*rows, 13 + 12);
    EXPECT_EQ((std::vector<unsigned>{image.left, image.top, image.width, image.height}),
              (std::vector<unsigned>{6, 4, 4, 6}));
    Bytes expected;
    const Bytes all = RowPattern(9, 13);
    for (unsigned row = 0; row < 6; ++row) {
        expected.insert(expected.end(), all.begin() + row * 9, all.begin() + row * 9 + 4);
    }
    EXPECT_EQ(image.pixels, expected);
    // With fewer pixels allowed than lie on the screen, the GIF is left to be read as it is.
    EXPECT_FALSE(RowOrderedGif(gif.data(), static_cast<std::uint32_t>(gif.size()), 23));
    EXPECT_TRUE(RowOrderedGif(gif.data(), static_cast<std::uint32_t>(gif.size()), 24));
}

TEST(RowOrderedGif, ShortDataKeepsTheRowsBeforeTheFirstOneMissing) {
    // Data for the first 5 stored rows of an interlaced 2 by 8 image: rows 0, 4, 2, 6 and 1.
    // Rows 0 to 2 stand in order.
    Bytes stored;
    const Bytes all = RowPattern(2, 8);
    for (unsigned row : {0u, 4u, 2u, 6u, 1u}) {
        stored.insert(stored.end(), all.begin() + row * 2, all.begin() + row * 2 + 2);
    }
    const Bytes descriptor{0x2C, 0, 0, 0, 0, 2, 0, 8, 0, 0x40};
    Bytes gif = GifBuilder(2, 8).Raw(descriptor).Raw(giftest::LzwImageData(stored, 2)).bytes();
    gif.push_back(0x3B);
    const std::optional<Bytes> rows =
        RowOrderedGif(gif.data(), static_cast<std::uint32_t>(gif.size()), kNoLimit);
    ASSERT_TRUE(rows);
    EXPECT_EQ(ReadImage(*rows, 13 + 12).pixels, Bytes(all.begin(), all.begin() + 6));

    // Up to row 3 missing the second column: rows 0 to 2 and the first pixel of row 3.
    Bytes ragged;
    for (unsigned row : {0u, 4u, 2u, 6u, 1u, 3u}) {
        ragged.insert(ragged.end(), all.begin() + row * 2, all.begin() + row * 2 + 2);
    }
    ragged.pop_back();
    gif = GifBuilder(2, 8).Raw(descriptor).Raw(giftest::LzwImageData(ragged, 2)).bytes();
    gif.push_back(0x3B);
    const std::optional<Bytes> raggedRows =
        RowOrderedGif(gif.data(), static_cast<std::uint32_t>(gif.size()), kNoLimit);
    ASSERT_TRUE(raggedRows);
    EXPECT_EQ(ReadImage(*raggedRows, 13 + 12).pixels, Bytes(all.begin(), all.begin() + 7));
}

TEST(RowOrderedGif, LeavesOtherGifsToBeReadAsTheyAre) {
    const auto rewrite = [](const Bytes& gif) {
        return RowOrderedGif(gif.data(), static_cast<std::uint32_t>(gif.size()), kNoLimit);
    };
    const ImageStorage interlaced{{}, 2, false, true};
    EXPECT_FALSE(rewrite(GifBuilder(4, 4).Fill(0, 0, 4, 4, giftest::kRed).Trailer().bytes()));
    EXPECT_FALSE(rewrite(GifBuilder(4, 4).Control(0, 0).PlainText(0, 0, 4, 4, "a").bytes()));
    EXPECT_FALSE(rewrite(GifBuilder(4, 4).Image(4, 0, 2, 2, Bytes(4, 0), interlaced).bytes()));
    EXPECT_FALSE(rewrite(GifBuilder(4, 4).Image(0, 4, 2, 2, Bytes(4, 0), interlaced).bytes()));
    EXPECT_FALSE(rewrite(GifBuilder(4, 4).Image(0, 0, 0, 2, Bytes{}, interlaced).bytes()));
    EXPECT_FALSE(rewrite(GifBuilder(4, 4).Trailer().bytes()));
    EXPECT_FALSE(rewrite(Bytes{'G', 'I', 'F', '8', '9', 'a'}));
    // The image data announces a code size that no colour index needs.
    Bytes gif = GifBuilder(4, 4).Raw({0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0x40, 9, 1, 0, 0}).bytes();
    EXPECT_FALSE(rewrite(gif));
    // A descriptor cut short.
    const Bytes whole = GifBuilder(4, 4).Image(0, 0, 2, 2, Bytes(4, 0), interlaced).bytes();
    for (std::size_t length = 13 + 12; length < whole.size(); ++length) {
        const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length));
        EXPECT_FALSE(rewrite(cut)) << length;
    }
    EXPECT_TRUE(rewrite(whole));
}

}  // namespace
