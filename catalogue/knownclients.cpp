#include "catalogue/knownclients.h"

#include "platform/registry/registry.h"

namespace {

using enum ValueTreatment;

// Texts are UTF-8: a character is a lead byte and the continuation bytes after it.
bool IsContinuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

std::string_view DropFirstCharacter(std::string_view text) {
    if (text.empty()) {
        return text;
    }
    std::size_t n = 1;
    while (n < text.size() && IsContinuation(text[n])) {
        ++n;
    }
    return text.substr(n);
}

std::string_view DropLastCharacter(std::string_view text) {
    if (text.empty()) {
        return text;
    }
    std::size_t n = text.size() - 1;
    while (n > 0 && IsContinuation(text[n])) {
        --n;
    }
    return text.substr(0, n);
}

}  // namespace

const std::array<CKnownClient, kKnownClientCount>& KnownClients() {
    using win::HKEY_CURRENT_USER;
    using win::HKEY_LOCAL_MACHINE;
    static const std::array<CKnownClient, kKnownClientCount> clients = {{
        {"AresGalaxy",
         " AresGalaxy",
         {{{HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Ares",
            "UninstallString", CutAndDropFirst, "%s\\Ares.exe"},
           {HKEY_LOCAL_MACHINE,
            "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Ares Galaxy Classic",
            "DisplayIcon", UseWhole, "%s"}}},
         2},
        {"Vuze", " Vuze", {{{HKEY_CURRENT_USER, "Software\\Azureus", "exec", UseWhole, "%s"}}}, 1},
        {"BearFlix",
         " BearFlix",
         {{{HKEY_LOCAL_MACHINE, "Software\\BearFlix", "InstallDir", UseWhole, "%s\\BearFlix.exe"}}},
         1},
        {"BearShare",
         " BearShare",
         {{{HKEY_LOCAL_MACHINE, "Software\\BearShare", "InstallDir", UseWhole, "%s\\BearShare.exe"},
           {HKEY_CURRENT_USER, "Software\\BearShare\\General", "Home", UseWhole,
            "%s\\BearShare.exe"}}},
         2},
        {"BitComet",
         " BitComet",
         {{{HKEY_CURRENT_USER, "Software\\BitComet", "", UseWhole, "%s\\BitComet.exe"}}},
         1},
        {"BitTorrent",
         " BitTorrent",
         {{{HKEY_LOCAL_MACHINE,
            "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\BitTorrent",
            "InstallLocation", UseWhole, "%s\\bittorrent.exe"}}},
         1},
        {"DC++",
         " DC++",
         {{{HKEY_LOCAL_MACHINE, "SOFTWARE\\DC++", "Install_Dir", UseWhole, "%s\\DCPlusPlus.exe"}}},
         1},
        {"Emule",
         " Emule",
         {{{HKEY_CURRENT_USER, "Software\\eMule", "Install Path", UseWhole, "%s\\eMule.exe"}}},
         1},
        {"Edonkey",
         " Edonkey",
         {{{HKEY_LOCAL_MACHINE,
            "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\eDonkey2000", "DisplayIcon",
            StripFirstAndLast, "%s"}}},
         1},
        {"FrostWire",
         " FrostWire",
         {{{HKEY_LOCAL_MACHINE, "SOFTWARE\\FrostWire", "", UseWhole, "%s\\FrostWire.exe"}}},
         1},
        {"Imesh",
         " Imesh",
         {{{HKEY_CURRENT_USER, "Software\\iMesh\\General", "Home", UseWhole, "%s\\iMesh.exe"}}},
         1},
        {"Kazaa",
         " Kazaa",
         {{{HKEY_CURRENT_USER, "Software\\Kazaa\\Settings", "SearchDir", CutAtLastBackslash,
            "%s\\Kazaa.exe"}}},
         1},
        {"LimeWire",
         " LimeWire",
         {{{HKEY_LOCAL_MACHINE, "Software\\LimeWire", "InstallDir", UseWhole, "%s\\LimeWire.exe"}}},
         1},
        {"Morpheus",
         " Morpheus",
         {{{HKEY_LOCAL_MACHINE, "Software\\Morpheus", "Install_Dir", UseWhole,
            "%s\\morpheus.exe"}}},
         1},
        {"Shareaza",
         " Shareaza",
         {{{HKEY_CURRENT_USER, "Software\\Shareaza\\Shareaza", "Path", UseWhole,
            "%s\\Shareaza.exe"}}},
         1},
        {"uTorrent",
         " uTorrent",
         {{{HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\uTorrent",
            "InstallLocation", UseWhole, "%s\\uTorrent.exe"}}},
         1},
        {"Warez",
         " Warez",
         {{{HKEY_LOCAL_MACHINE,
            "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Warez P2P Client",
            "DisplayIcon", UseWhole, "%s"},
           {HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Warez",
            "DisplayIcon", UseWhole, "%s"}}},
         2},
        {"WinMx",
         " WinMx",
         {{{HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\WinMX",
            "UninstallString", CutAtLastBackslash, "%s\\WinMX.exe"},
           {HKEY_LOCAL_MACHINE,
            "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\WinMX MP3_is1",
            "InstallLocation", CutAtLastBackslash, "%s\\WinMX MP3.exe"},
           {HKEY_LOCAL_MACHINE, "SOFTWARE\\WinMX Music", "InstallApp", UseWhole,
            "%s\\WinMX Music.exe"}}},
         3},
    }};
    return clients;
}

std::optional<std::string> ApplyTreatment(ValueTreatment treatment, std::string_view text) {
    switch (treatment) {
        case UseWhole:
            return std::string(text);
        case CutAtLastBackslash:
        case CutAndDropFirst: {
            const std::size_t slash = text.rfind('\\');
            if (slash == std::string_view::npos) {
                return std::nullopt;
            }
            const std::string_view folder = text.substr(0, slash);
            return std::string(treatment == CutAndDropFirst ? DropFirstCharacter(folder) : folder);
        }
        case StripFirstAndLast:
            return std::string(DropLastCharacter(DropFirstCharacter(text)));
    }
    return std::nullopt;
}

std::string FormatPath(std::string_view format, std::string_view text) {
    const std::size_t at = format.find("%s");
    if (at == std::string_view::npos) {
        return std::string(format);
    }
    std::string out(format.substr(0, at));
    out += text;
    out += format.substr(at + 2);
    return out;
}
