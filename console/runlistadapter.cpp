/*
 * Implements the run list's view over the console's combo box and dialog, using list-control
 * sentinels: -1 for a failure or no selection. Each combo method first checks that Bind has
 * supplied a combo, so calls before binding return -1, 0 or an empty string. Enabling controls,
 * message boxes and data exchange go through the console.
 */
#include "console/runlistadapter.h"

#include <QComboBox>

#include "console/fleetwingdlg.h"
#include "platform/widgets/messagebox.h"

void CConsoleRunListView::Bind(QComboBox* combo) {
    m_combo = combo;
    if (m_combo != nullptr) {
        m_combo->setInsertPolicy(QComboBox::NoInsert);
    }
}

int CConsoleRunListView::AddString(const std::string& text) {
    if (m_combo == nullptr) {
        return -1;
    }
    m_combo->addItem(QString::fromStdString(text));
    return m_combo->count() - 1;
}

int CConsoleRunListView::DeleteString(int index) {
    if (m_combo == nullptr || index < 0 || index >= m_combo->count()) {
        return -1;
    }
    m_combo->removeItem(index);
    // Returns the count left after removal; for example, with 3 items, deleting index 1 returns 2.
    return m_combo->count();
}

int CConsoleRunListView::GetCount() const {
    return m_combo != nullptr ? m_combo->count() : 0;
}

std::string CConsoleRunListView::GetLBText(int index) const {
    if (m_combo == nullptr || index < 0 || index >= m_combo->count()) {
        return {};
    }
    return m_combo->itemText(index).toStdString();
}

int CConsoleRunListView::GetCurSel() const {
    return m_combo != nullptr ? m_combo->currentIndex() : -1;
}

int CConsoleRunListView::SetCurSel(int index) {
    if (m_combo == nullptr) {
        return -1;
    }
    if (index < 0 || index >= m_combo->count()) {
        // An out-of-range index clears the selection rather than keeping the old one, and reports
        // -1.
        m_combo->setCurrentIndex(-1);
        return -1;
    }
    m_combo->setCurrentIndex(index);
    return index;
}

void CConsoleRunListView::EnableControl(int id, bool enable) {
    // Controls are found through the console by identifier; an identifier with no control is
    // ignored.
    if (QWidget* control = m_console.GetDlgItem(id)) {
        control->setEnabled(enable);
    }
}

void CConsoleRunListView::MessageBox(const std::string& text, win::UINT type) {
    AfxMessageBox(text.c_str(), type);
}

void CConsoleRunListView::UpdateData() {
    // false pushes the bound texts out to the controls.
    m_console.UpdateData(false);
}
