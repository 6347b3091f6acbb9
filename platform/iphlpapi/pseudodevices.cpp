/*
 * Tells a pseudo-device by its link kind alone for ifb, or by its name paired with the kind in a
 * fixed table of tunnel fallback devices.
 */
#include "platform/iphlpapi/pseudodevices.h"

namespace win::iphelper {

namespace {

struct FallbackTunnel {
    std::string_view name;
    std::string_view kind;
};

constexpr FallbackTunnel kFallbackTunnels[] = {
    {"sit0", "sit"},       {"tunl0", "ipip"},     {"gre0", "gre"},
    {"gretap0", "gretap"}, {"erspan0", "erspan"}, {"ip6tnl0", "ip6tnl"},
    {"ip6gre0", "ip6gre"}, {"ip_vti0", "vti"},    {"ip6_vti0", "vti6"},
};

}  // namespace

bool IsPseudoDevice(std::string_view name, std::string_view kind) {
    if (kind == "ifb") {
        return true;
    }
    for (const FallbackTunnel& tunnel : kFallbackTunnels) {
        // An empty kind matches an entry by name alone, so "gre0" with no kind counts, but "gre0"
        // of kind "veth" does not.
        if (name == tunnel.name && (kind.empty() || kind == tunnel.kind)) {
            return true;
        }
    }
    return false;
}

}  // namespace win::iphelper
