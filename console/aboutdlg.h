// The About box, built from dialog template 100: the version and the maker, above OK. It stays
// on top of other windows; OK, Escape and the close button end it.
#pragma once

#include <QDialog>

#include "controls/buttonst.h"

class CAboutDlg : public QDialog {
public:
    enum { IDD = 100 };

    explicit CAboutDlg(QWidget* parent = nullptr);
    ~CAboutDlg() override;

    // Builds the box, shows it and waits until it is ended; returns its result.
    int DoModal();

    CButtonST m_okButton;

protected:
    virtual bool OnInitDialog();
};
