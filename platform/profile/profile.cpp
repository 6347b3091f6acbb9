/*
 * Implements the private-profile reads and writes on top of IniDocument, and the write groups that
 * batch one thread's edits to a file. A write outside a group takes the file's lock, loads the
 * document, edits it and replaces the file only when the edit changed something. A group takes the
 * lock and loads the document once, in its constructor. While the group lives, this thread's reads
 * and writes that name the same path use its in-memory document, found through a thread-local
 * chain of open groups. The file is then replaced once, on Commit or at destruction, and groups
 * must end in the reverse order of their making.
 */
#include "platform/profile/profile.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/base/atomicfile.h"
#include "platform/profile/inidocument.h"

namespace win {

// One open group: the path as given, the lock it holds, the document it edits (nothing when
// locking or loading failed), whether any edit changed it, and the group opened before it on this
// thread.
struct ProfileWriteGroup::State {
    std::string path;
    std::optional<fs::FileLock> lock;
    std::optional<ini::IniDocument> doc;
    bool changed = false;
    State* outer = nullptr;

    explicit State(std::string fileName) : path(std::move(fileName)) {}
};

namespace {

using ini::EditResult;
using ini::IniDocument;

// Top of this thread's stack of open groups, linked through State::outer.
thread_local ProfileWriteGroup::State* t_innermostGroup = nullptr;

// Paths are compared as exact text, so two different spellings of one file are not taken as the
// same group.
ProfileWriteGroup::State* GroupOf(const char* fileName) {
    for (ProfileWriteGroup::State* group = t_innermostGroup; group != nullptr;
         group = group->outer) {
        if (group->path == fileName) {
            return group;
        }
    }
    return nullptr;
}

std::optional<std::string> ReadValue(LPCSTR section, LPCSTR key, LPCSTR fileName) {
    if (section == nullptr || key == nullptr || fileName == nullptr) {
        return std::nullopt;
    }
    std::optional<std::string> value;
    // Inside a working group, reads see its unsaved edits; a group whose load failed falls back to
    // reading the file.
    if (const ProfileWriteGroup::State* group = GroupOf(fileName); group && group->doc) {
        value = group->doc->Value(section, key);
    } else if (const std::optional<std::string> content = fs::ReadWholeFile(fileName)) {
        value = IniDocument::Parse(*content).Value(section, key);
    }
    if (value) {
        // The caller gets a C string: it ends at the first NUL.
        value->resize(std::strlen(value->c_str()));
    }
    return value;
}

// Works like a wrapping strtoul: " -12x" gives 0u - 12 = 4294967284, no digits give 0, and
// overflow wraps as unsigned arithmetic does. White space is ' ' and '\t' through '\r'.
UINT ParseProfileInt(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    UINT result = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        result = result * 10u + static_cast<UINT>(text[i] - '0');
    }
    return negative ? 0u - result : result;
}

// The file's current document; an empty one when the file does not exist yet. Nothing when
// something is there that cannot be read, so that it is never overwritten blindly.
std::optional<IniDocument> LoadForEdit(const std::string& path) {
    if (const std::optional<std::string> content = fs::ReadWholeFile(path)) {
        return IniDocument::Parse(*content);
    }
    // Only a file known to be absent (ENOENT) counts as an empty document; any other failure is
    // refused rather than overwritten.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 && errno == ENOENT) {
        return IniDocument();
    }
    SetLastError(static_cast<DWORD>(ERROR_ACCESS_DENIED));
    return std::nullopt;
}

// A null key removes the section and a null value removes the key; otherwise the value is set.
EditResult Edit(IniDocument& doc, LPCSTR section, LPCSTR key, LPCSTR value) {
    if (key == nullptr) {
        return doc.RemoveSection(section);
    }
    if (value == nullptr) {
        return doc.RemoveKey(section, key);
    }
    return doc.SetValue(section, key, value);
}

}  // namespace

UINT GetPrivateProfileInt(LPCSTR section, LPCSTR key, INT defaultValue, LPCSTR fileName) {
    const std::optional<std::string> value = ReadValue(section, key, fileName);
    // An empty value such as "a=" or "a=\"\"" also takes the default; a negative default comes
    // back as its unsigned wraparound.
    if (!value || value->empty()) {
        return static_cast<UINT>(defaultValue);
    }
    return ParseProfileInt(*value);
}

DWORD GetPrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer,
                              DWORD size, LPCSTR fileName) {
    if (buffer == nullptr || size == 0) {
        return 0;
    }
    std::string text;
    if (section != nullptr && key != nullptr) {
        if (std::optional<std::string> value = ReadValue(section, key, fileName)) {
            text = std::move(*value);
        } else if (defaultValue != nullptr) {
            text = defaultValue;
            // For an all-white default, find_last_not_of gives npos, and npos + 1 wraps to 0, so
            // the whole text is erased.
            text.erase(text.find_last_not_of(" \t\r\n\v\f") + 1);
        }
    }
    // size is at least 1 here, so size - 1 cannot underflow; size 4 with "hello" copies "hel" and
    // returns 3.
    const std::size_t count = std::min<std::size_t>(text.size(), size - 1);
    std::memcpy(buffer, text.data(), count);
    buffer[count] = '\0';
    return static_cast<DWORD>(count);
}

BOOL WritePrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR fileName) {
    if (section == nullptr || fileName == nullptr || *fileName == '\0') {
        SetLastError(static_cast<DWORD>(ERROR_INVALID_PARAMETER));
        return FALSE;
    }
    // Removals skip this check because they store no new text.
    if (key != nullptr && value != nullptr && !IniDocument::IsStorable(section, key, value)) {
        SetLastError(static_cast<DWORD>(ERROR_INVALID_PARAMETER));
        return FALSE;
    }
    // A group of this path takes the write; the file itself is touched only when the group
    // commits.
    if (ProfileWriteGroup::State* group = GroupOf(fileName)) {
        if (!group->doc) {
            SetLastError(static_cast<DWORD>(ERROR_ACCESS_DENIED));
            return FALSE;
        }
        const EditResult grouped = Edit(*group->doc, section, key, value);
        if (grouped == EditResult::kRejected) {
            SetLastError(static_cast<DWORD>(ERROR_INVALID_PARAMETER));
            return FALSE;
        }
        // Once set, changed stays set: a later unchanged edit does not clear it.
        group->changed = group->changed || grouped == EditResult::kChanged;
        return TRUE;
    }
    const std::string path = fileName;
    // The lock is held from load to replace, so no other locking writer can slip in between
    // reading and writing.
    const fs::FileLock lock(path);
    if (!lock.Held()) {
        SetLastError(static_cast<DWORD>(ERROR_ACCESS_DENIED));
        return FALSE;
    }
    fs::RemoveStaleTemporaries(path);
    std::optional<IniDocument> doc = LoadForEdit(path);
    if (!doc) {
        // LoadForEdit has already set the last error.
        return FALSE;
    }
    const EditResult result = Edit(*doc, section, key, value);
    if (result == EditResult::kRejected) {
        SetLastError(static_cast<DWORD>(ERROR_INVALID_PARAMETER));
        return FALSE;
    }
    if (result == EditResult::kUnchanged) {
        return TRUE;
    }
    if (!fs::ReplaceFile(path, doc->Serialise())) {
        SetLastError(static_cast<DWORD>(ERROR_WRITE_FAULT));
        return FALSE;
    }
    return TRUE;
}

// A null name is taken as empty; such a group never takes a lock, so its Commit fails.
ProfileWriteGroup::ProfileWriteGroup(LPCSTR fileName) {
    const std::string path = fileName != nullptr ? fileName : "";
    if (GroupOf(path.c_str()) != nullptr) {
        // m_state stays null here, so Commit and the destructor of this object do nothing.
        return;  // joins the group of that file that is already open on this thread
    }
    m_state = std::make_unique<State>(path);
    // When the lock is not held, doc stays empty, and every write to this path fails with
    // ERROR_ACCESS_DENIED.
    if (!path.empty() && m_state->lock.emplace(path).Held()) {
        fs::RemoveStaleTemporaries(path);
        m_state->doc = LoadForEdit(path);
    }
    // The group is pushed even after a failed start, so writes to its file fail instead of
    // bypassing it.
    m_state->outer = t_innermostGroup;
    t_innermostGroup = m_state.get();
}

ProfileWriteGroup::~ProfileWriteGroup() {
    if (!m_state) {
        return;
    }
    // The destructor drops Commit's result; call Commit first to learn of a failure.
    Commit();
    // Groups end in the reverse order of their making on a thread.
    t_innermostGroup = m_state->outer;
}

BOOL ProfileWriteGroup::Commit() {
    if (!m_state) {
        return TRUE;  // the group it joined replaces the file
    }
    if (!m_state->doc) {
        SetLastError(static_cast<DWORD>(ERROR_ACCESS_DENIED));
        return FALSE;
    }
    if (!m_state->changed) {
        return TRUE;
    }
    if (!fs::ReplaceFile(m_state->path, m_state->doc->Serialise())) {
        SetLastError(static_cast<DWORD>(ERROR_WRITE_FAULT));
        return FALSE;
    }
    // The lock is still held; a later Commit writes only if new edits change the document again.
    m_state->changed = false;
    return TRUE;
}

}  // namespace win
