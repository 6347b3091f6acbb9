// What the fuzz targets share: a check that stops the run where it fails, and a folder of the
// run's own for the files a target writes.
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace fuzzing {

// Stops the run at a failed check, so that the fuzzer reports the input.
inline void Check(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

// A fresh folder under /tmp whose name starts with prefix, removed with everything in it when
// the object goes.
class ScratchFolder {
public:
    explicit ScratchFolder(const std::string& prefix) {
        std::string tmpl = "/tmp/" + prefix + "-XXXXXX";
        if (::mkdtemp(tmpl.data()) == nullptr) {
            std::abort();
        }
        m_folder = tmpl;
    }
    ~ScratchFolder() { std::filesystem::remove_all(m_folder); }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::string& Path() const { return m_folder; }

private:
    std::string m_folder;
};

}  // namespace fuzzing
