#include "controls/giflzw.h"

#include <algorithm>

CGifLzwDecoder::CGifLzwDecoder(const std::uint8_t* data, std::size_t size)
    : m_data(data), m_size(data != nullptr ? size : 0) {
    if (m_size == 0 || m_data[0] < 1 || m_data[0] > 8) {
        m_ended = true;
        return;
    }
    m_minCodeSize = m_data[0];
    m_clear = 1u << m_minCodeSize;
    for (std::uint32_t code = 0; code < m_clear; ++code) {
        m_suffix[code] = static_cast<std::uint8_t>(code);
        m_first[code] = static_cast<std::uint8_t>(code);
    }
    ResetTable();
}

void CGifLzwDecoder::ResetTable() {
    m_next = m_clear + 2;
    m_codeWidth = m_minCodeSize + 1;
    m_hasPrevious = false;
}

bool CGifLzwDecoder::ReadCode(std::uint32_t& code) {
    while (m_bitCount < m_codeWidth) {
        if (m_blockLeft == 0) {
            if (m_at >= m_size || m_data[m_at] == 0) {
                return false;  // the data or the chain of sub-blocks ends
            }
            m_blockLeft = m_data[m_at++];
        }
        if (m_at >= m_size) {
            return false;
        }
        m_bits |= static_cast<std::uint32_t>(m_data[m_at++]) << m_bitCount;
        m_bitCount += 8;
        --m_blockLeft;
    }
    code = m_bits & ((1u << m_codeWidth) - 1);
    m_bits >>= m_codeWidth;
    m_bitCount -= m_codeWidth;
    return true;
}

bool CGifLzwDecoder::Next(std::uint8_t& index) {
    if (m_pendingCount > 0) {
        index = m_pending[--m_pendingCount];
        return true;
    }
    while (!m_ended) {
        std::uint32_t code = 0;
        if (!ReadCode(code) || code == m_clear + 1) {
            break;
        }
        if (code == m_clear) {
            ResetTable();
            continue;
        }
        if (!m_hasPrevious) {
            // After a clear only a literal can follow.
            if (code > m_clear) {
                break;
            }
            m_hasPrevious = true;
            m_previous = code;
            index = static_cast<std::uint8_t>(code);
            return true;
        }
        if (code > m_next || (code == m_next && m_next >= kMaxCodes)) {
            break;  // a code the table does not hold yet
        }
        // A code equal to the next entry stands for the previous string followed by its own
        // first index.
        const std::uint8_t first = code < m_next ? m_first[code] : m_first[m_previous];
        std::uint32_t walk = code;
        if (code == m_next) {
            m_pending[m_pendingCount++] = first;
            walk = m_previous;
        }
        // Every prefix was added before its entry, so the walk ends at a literal.
        while (walk > m_clear) {
            m_pending[m_pendingCount++] = m_suffix[walk];
            walk = m_prefix[walk];
        }
        m_pending[m_pendingCount++] = static_cast<std::uint8_t>(walk);
        if (m_next < kMaxCodes) {
            m_prefix[m_next] = static_cast<std::uint16_t>(m_previous);
            m_suffix[m_next] = first;
            m_first[m_next] = m_first[m_previous];
            ++m_next;
            if (m_next == (1u << m_codeWidth) && m_codeWidth < kMaxCodeWidth) {
                ++m_codeWidth;
            }
        }
        m_previous = code;
        index = m_pending[--m_pendingCount];
        return true;
    }
    m_ended = true;
    return false;
}

std::vector<std::uint8_t> EncodeGifLzw(const std::vector<std::uint8_t>& indices, int minCodeSize) {
    // Two is the least minimum code size a GIF may carry; indices below a smaller limit fit.
    const int codeSize = std::clamp(minCodeSize, 2, 8);
    const int codeWidth = codeSize + 1;
    const std::uint32_t clear = 1u << codeSize;
    // After a clear the first literal adds no entry and each further one adds one: this many
    // literals leave the next code below the width's limit.
    const std::size_t literalsPerClear = clear - 2;

    std::vector<std::uint8_t> packed;
    packed.reserve(indices.size() * static_cast<std::size_t>(codeWidth) / 8 + 4);
    std::uint32_t accumulator = 0;
    int bits = 0;
    auto put = [&](std::uint32_t code) {
        accumulator |= code << bits;
        bits += codeWidth;
        while (bits >= 8) {
            packed.push_back(static_cast<std::uint8_t>(accumulator & 0xFF));
            accumulator >>= 8;
            bits -= 8;
        }
    };
    put(clear);
    std::size_t run = 0;
    for (const std::uint8_t index : indices) {
        if (run == literalsPerClear) {
            put(clear);
            run = 0;
        }
        put(index);
        ++run;
    }
    put(clear + 1);
    if (bits > 0) {
        packed.push_back(static_cast<std::uint8_t>(accumulator & 0xFF));
    }

    std::vector<std::uint8_t> out;
    out.reserve(packed.size() + packed.size() / 255 + 3);
    out.push_back(static_cast<std::uint8_t>(codeSize));
    for (std::size_t at = 0; at < packed.size(); at += 255) {
        const std::size_t size = std::min<std::size_t>(255, packed.size() - at);
        out.push_back(static_cast<std::uint8_t>(size));
        out.insert(out.end(), packed.begin() + static_cast<std::ptrdiff_t>(at),
                   packed.begin() + static_cast<std::ptrdiff_t>(at + size));
    }
    out.push_back(0);
    return out;
}
