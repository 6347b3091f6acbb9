#include "settings/executablepath.h"

#include "platform/base/module.h"

std::string FullExecutablePath() {
    // A path that fills the buffer may have been cut; ask again with room to spare.
    for (win::DWORD size = 512; size != 0 && size <= (1u << 20); size *= 2) {
        std::string path(size, '\0');
        const win::DWORD length = win::GetModuleFileName(nullptr, path.data(), size);
        if (length < size) {
            path.resize(length);
            return path;
        }
    }
    return {};
}
