#include "catalogue/runlist.h"

#include "accel/accelerationswitch.h"
#include "catalogue/findp2pdlg.h"
#include "catalogue/knownclients.h"
#include "platform/base/unicode.h"
#include "platform/shell/findfile.h"
#include "platform/shell/shell.h"

namespace {

// Whether path names an existing file or folder: a directory search for the path itself.
bool Exists(const std::string& path) {
    win::WIN32_FIND_DATA found{};
    const win::HANDLE search = win::FindFirstFile(path.c_str(), &found);
    if (search == win::INVALID_HANDLE_VALUE) {
        return false;
    }
    win::FindClose(search);
    return true;
}

// The message with label in both places. The label is text: a "%s" inside it stays as it is.
std::string NotFoundText(const std::string& label) {
    std::string text = CRunList::kNotFoundFormat;
    std::size_t from = 0;
    for (int placeholder = 0; placeholder < 2; ++placeholder) {
        const std::size_t at = text.find("%s", from);
        text.replace(at, 2, label);
        from = at + label.size();
    }
    return text;
}

}  // namespace

void CRunList::Attach(IRunListView& view, IAccelerationView& display,
                      std::atomic<bool>& accelerating, CPacketObserver& observer) {
    m_view = &view;
    m_display = &display;
    m_accelerating = &accelerating;
    m_observer = &observer;
}

void CRunList::FillRunList() {
    m_view->AddString(kSelectText);
    CFindP2PDlg holder;
    for (std::size_t row = 0; row < kKnownClientCount; ++row) {
        if (holder.Detect(row)) {
            m_view->AddString(KnownClients()[row].label);
            m_paths.push_back(holder.Path(row));
        }
    }
    const std::string stored = holder.LoadChosenName();
    if (stored.empty()) {
        m_startIndex = 0;
        Deactivate();
        MarkEmptyList();
    } else if (const int match = FindClientEntry(stored); match > 0) {
        m_startIndex = match;
    } else {
        m_startIndex = 0;
        Deactivate();
        ShowNotFound(stored);
        holder.SaveChosenName("");
        holder.SaveChosenPath("");
        MarkEmptyList();
    }
    m_view->SetCurSel(m_startIndex);
    m_view->UpdateData();
}

void CRunList::OnRunListSelChange() {
    const int selected = m_view->GetCurSel();
    if (selected < 0 || selected >= m_view->GetCount()) {
        return;
    }
    const CFindP2PDlg holder;
    if (selected == 0) {
        Deactivate();
        holder.SaveChosenName("");
        holder.SaveChosenPath("");
        return;
    }
    const auto pathIndex = static_cast<std::size_t>(selected - 1);
    if (pathIndex >= m_paths.size()) {
        return;
    }
    const std::string label = m_view->GetLBText(selected);
    const std::string path = m_paths[pathIndex];
    if (Exists(path)) {
        holder.SaveChosenName(label);
        m_view->EnableControl(kRunButton, true);
        m_view->EnableControl(kSwitchButton, true);
        m_accelerating->store(true);
        SetClientActive(true);
        holder.SaveChosenPath(path);
        return;
    }
    ShowNotFound(label);
    Deactivate();
    holder.SaveChosenName("");
    holder.SaveChosenPath("");
    m_view->DeleteString(selected);
    m_paths.erase(m_paths.begin() + static_cast<std::ptrdiff_t>(pathIndex));
    MarkEmptyList();
    m_view->SetCurSel(0);
}

void CRunList::OnRunClient() {
    const CFindP2PDlg holder;
    const std::string path = holder.LoadChosenPath();
    if (path.empty()) {
        return;
    }
    // The stored path is one program, started with no parameters; the result is not examined.
    win::ShellExecute(nullptr, nullptr, path.c_str(), nullptr, nullptr, win::SW_SHOW);
}

void CRunList::SetClientActive(bool on) {
    if (on && m_accelerating->load()) {
        m_observer->BeginObserverThread();
        m_display->SetTimer(CAccelerationSwitch::kMeterTimer, CAccelerationSwitch::kMeterPeriod);
        m_display->SetHistogramSpeed(CAccelerationSwitch::kHistogramSpeed);
        m_display->ShowPicture(CAccelerationSwitch::kStartPicture);
    } else {
        m_display->SetHistogramSpeed(0);
        m_display->ShowPicture(CAccelerationSwitch::kStopPicture);
        m_display->KillTimer(CAccelerationSwitch::kMeterTimer);
    }
    m_view->UpdateData();
}

void CRunList::Deactivate() {
    m_view->EnableControl(kRunButton, false);
    m_view->EnableControl(kSwitchButton, false);
    m_accelerating->store(false);
    SetClientActive(false);
}

void CRunList::ShowNotFound(const std::string& label) {
    m_view->MessageBox(NotFoundText(label), IRunListView::kErrorBox);
}

void CRunList::MarkEmptyList() {
    if (m_view->GetCount() == 1) {
        m_view->DeleteString(0);
        m_view->AddString(kNoClientText);
    }
}

int CRunList::FindClientEntry(const std::string& name) const {
    // The list's exact-match search from after entry 1, wrapping round; entry 0 is no client.
    const std::u16string wanted = win::text::ToUtf16(name);
    const int count = m_view->GetCount();
    for (int step = 0; step < count; ++step) {
        const int index = (2 + step) % count;
        if (index != 0 &&
            win::text::EqualNoCase(win::text::ToUtf16(m_view->GetLBText(index)), wanted)) {
            return index;
        }
    }
    return -1;
}
