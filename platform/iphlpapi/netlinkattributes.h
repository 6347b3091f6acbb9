// Reading netlink attributes (type, length, payload; nested ones inside a payload) out of a
// received buffer, bounds-checked and without assuming any alignment of the buffer.
#pragma once

#include <linux/netlink.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace win::iphelper::netlink {

constexpr std::size_t Align(std::size_t length) {
    return (length + 3) & ~std::size_t{3};
}

// The attributes of a message or of a nested attribute.
class Attributes {
public:
    Attributes(const unsigned char* data, std::size_t size) : m_data(data), m_size(size) {}

    // Steps to the next attribute; false at the end or at a malformed one.
    bool Next() {
        m_offset = Align(m_next);
        if (m_offset > m_size || m_size - m_offset < sizeof(nlattr)) {
            return false;
        }
        nlattr header;
        std::memcpy(&header, m_data + m_offset, sizeof header);
        if (header.nla_len < sizeof(nlattr) || header.nla_len > m_size - m_offset) {
            return false;
        }
        m_type = header.nla_type & NLA_TYPE_MASK;
        m_length = header.nla_len - sizeof(nlattr);
        m_next = m_offset + header.nla_len;
        return true;
    }

    // Whether the walk stopped before the end of the buffer, at an attribute that does not fit.
    bool Broken() const { return Align(m_next) < m_size; }

    unsigned Type() const { return m_type; }
    const unsigned char* Payload() const { return m_data + m_offset + sizeof(nlattr); }
    std::size_t Length() const { return m_length; }
    Attributes Nested() const { return Attributes(Payload(), m_length); }

    std::uint32_t U32() const {
        std::uint32_t value = 0;
        std::memcpy(&value, Payload(), std::min(m_length, sizeof value));
        return value;
    }
    std::uint16_t U16() const {
        std::uint16_t value = 0;
        std::memcpy(&value, Payload(), std::min(m_length, sizeof value));
        return value;
    }
    std::uint8_t U8() const { return m_length >= 1 ? Payload()[0] : 0; }
    void String(std::string& out) const {
        const auto* text = reinterpret_cast<const char*>(Payload());
        out.assign(text, strnlen(text, m_length));
    }

private:
    const unsigned char* m_data;
    std::size_t m_size;
    std::size_t m_offset = 0;
    std::size_t m_next = 0;
    unsigned m_type = 0;
    std::size_t m_length = 0;
};

}  // namespace win::iphelper::netlink
