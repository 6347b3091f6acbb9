#include "console/aboutdlg.h"

#include <QPushButton>

#include "platform/widgets/dialogbuilder.h"

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {}

CAboutDlg::~CAboutDlg() = default;

int CAboutDlg::DoModal() {
    if (!win::BuildDialog(this, IDD)) {
        return -1;
    }
    OnInitDialog();
    return exec();
}

bool CAboutDlg::OnInitDialog() {
    if (m_okButton.SubclassDlgItem(1, this)) {
        connect(m_okButton.Button(), &QPushButton::clicked, this, &QDialog::accept);
        m_okButton.Button()->setDefault(true);
    }
    return true;
}
