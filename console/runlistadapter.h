// The console's widgets as the run list sees them: combo box 1034, the Run button and the
// switch, the message box and the data exchange.
#pragma once

#include "catalogue/runlistview.h"

class QComboBox;
class CFleetwingDlg;

class CConsoleRunListView : public IRunListView {
public:
    explicit CConsoleRunListView(CFleetwingDlg& console) : m_console(console) {}
    // The list's combo box. Text typed into its edit field never becomes an entry.
    void Bind(QComboBox* combo);

    int AddString(const std::string& text) override;
    int DeleteString(int index) override;
    int GetCount() const override;
    std::string GetLBText(int index) const override;
    int GetCurSel() const override;
    int SetCurSel(int index) override;
    void EnableControl(int id, bool enable) override;
    void MessageBox(const std::string& text, win::UINT type) override;
    void UpdateData() override;

private:
    CFleetwingDlg& m_console;
    QComboBox* m_combo = nullptr;
};
