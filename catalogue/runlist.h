// The console's run list: the detected clients in combo box 1034, the stored choice, the Run
// button, and the gate that keeps acceleration off while no usable client is chosen.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "accel/accelerationview.h"
#include "accel/packetobserver.h"
#include "catalogue/runlistview.h"

class CRunList {
public:
    // Entry 0 of the list, which is never a client.
    static constexpr const char* kSelectText = " Select application to run";
    static constexpr const char* kNoClientText = " No P2P Application has been detected";
    // The message for a client that cannot be found; both "%s" receive its label.
    static constexpr const char* kNotFoundFormat = "%s NOT FOUND. %s will be removed from list.";
    static constexpr int kRunButton = 1030;
    static constexpr int kSwitchButton = 1001;

    // The console's parts and the process's acceleration flag and packet observer; all must
    // outlive the run list's use.
    void Attach(IRunListView& view, IAccelerationView& display, std::atomic<bool>& accelerating,
                CPacketObserver& observer);

    // Fills the list with the detected clients and opens it on the stored choice. The last step
    // of the console's start-up, after the switch has turned acceleration on.
    void FillRunList();
    // The user picked an entry of the list.
    void OnRunListSelChange();
    // The Run button: starts the stored client.
    void OnRunClient();
    // Starts (on, with the flag set) or stops the acceleration display for the chosen client.
    void SetClientActive(bool on);

    // The executable paths of the client entries: entry i (from 1) is m_paths[i - 1].
    std::vector<std::string> m_paths;
    // The entry selected when the list is filled.
    int m_startIndex = 0;

private:
    // Buttons off, flag clear, display stopped.
    void Deactivate();
    void ShowNotFound(const std::string& label);
    // Entry 0 becomes the no-client text when no client entry is left.
    void MarkEmptyList();
    // The client entry whose text equals name without regard to letter case, or -1.
    int FindClientEntry(const std::string& name) const;

    IRunListView* m_view = nullptr;
    IAccelerationView* m_display = nullptr;
    std::atomic<bool>* m_accelerating = nullptr;
    CPacketObserver* m_observer = nullptr;
};
