// What the run list needs of the console: its combo box 1034, enabling the Run button and the
// switch, the application's message box and the data exchange. The console implements it over
// its widgets; the tests implement it with a recorder.
#pragma once

#include <string>

#include "platform/base/wintypes.h"

class IRunListView {
public:
    virtual ~IRunListView() = default;

    // Combo box 1034: entries in the order they were added (the list is not sorted).
    // Appends an entry and returns its position.
    virtual int AddString(const std::string& text) = 0;
    // Deletes the entry at index; returns the entries left, or -1 for no such entry.
    virtual int DeleteString(int index) = 0;
    virtual int GetCount() const = 0;
    // The text of the entry at index; empty for no such entry.
    virtual std::string GetLBText(int index) const = 0;
    // The selected entry, or -1 when none is.
    virtual int GetCurSel() const = 0;
    // Selects the entry at index (none for an index out of range); returns it, or -1.
    virtual int SetCurSel(int index) = 0;

    // Enables or disables the console's control with that identifier (1030 Run, 1001 switch).
    virtual void EnableControl(int id, bool enable) = 0;
    // The message box types the run list shows: OK button, error icon (MB_OK | MB_ICONERROR).
    static constexpr win::UINT kErrorBox = 0x10;
    // The application's modal message box with the buttons and icon type asks for; returns
    // when it is closed.
    virtual void MessageBox(const std::string& text, win::UINT type) = 0;
    // Copies the console's bound texts into its controls.
    virtual void UpdateData() = 0;
};
