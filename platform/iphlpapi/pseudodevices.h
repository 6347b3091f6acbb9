// The kernel's pseudo-devices that never carry a user's traffic, which the interface table
// leaves out.
#pragma once

#include <string_view>

namespace win::iphelper {

// True for intermediate functional blocks (traffic-shaping helpers) and for the fallback
// devices that the tunnel modules create in every network namespace (sit0, tunl0, gre0,
// gretap0, erspan0, ip6tnl0, ip6gre0, ip_vti0, ip6_vti0). A fallback device is known by its
// name together with its link kind; a kernel that tells no kind is judged by the name alone.
bool IsPseudoDevice(std::string_view name, std::string_view kind);

}  // namespace win::iphelper
