// The console: the program's one main window, built from dialog template 102 and run modally
// until the program ends.
#pragma once

#include <QBasicTimer>
#include <QDialog>
#include <QIcon>
#include <map>
#include <string>

#include "accel/accelerationview.h"
#include "catalogue/runlist.h"
#include "console/consoleadapters.h"
#include "console/runlistadapter.h"
#include "controls/buttonst.h"
#include "controls/histogramctrl.h"
#include "controls/pictureex.h"
#include "controls/systemtray.h"
#include "net/consoleparts.h"
#include "net/interfacetable.h"
#include "net/trafficmeter.h"

class QLabel;
class QMenu;
class QPushButton;
class QComboBox;

namespace win {
class CCmdUI;
}

class CFleetwingDlg : public QDialog, public IConsoleServices, public IAccelerationView {
    Q_OBJECT
public:
    enum { IDD = 102 };
    static constexpr int kMeterTimer = 20;
    static constexpr int kHistogramId = 1000;
    // The tray icon's callback message and identifier (also the tray menu's number).
    static constexpr win::UINT kTrayMessage = 0x800A;
    static constexpr win::UINT kTrayIconId = 129;
    // Commands of the tray menu and the banner.
    static constexpr win::UINT kAboutCommand = 32776;
    static constexpr win::UINT kRunAtStartupCommand = 32781;
    static constexpr win::UINT kExitCommand = 32786;
    static constexpr win::UINT kBannerCommand = 1035;

    explicit CFleetwingDlg(QWidget* parent = nullptr);
    ~CFleetwingDlg() override;

    // Builds the window from its template, runs OnInitDialog and the modal loop. Returns the
    // result the dialog was ended with.
    int DoModal();
    // Ends the modal run with result; during OnInitDialog the loop then does not start.
    void EndDialog(int result) override;

    // Copies the bound texts to the controls (false) or from them (true).
    void UpdateData(bool saveAndValidate) override;

    // The application's message box, over the console.
    void MessageBox(win::LPCSTR text) override;

    // What the acceleration switch changes on the console.
    void SetHistogramSpeed(int milliseconds) override;
    void ShowPicture(win::WORD resourceId) override;
    void SetButtonText(const char* text) override;

    // Window timers by identifier; setting a running timer restarts its period.
    void SetTimer(int id, int milliseconds) override;
    void KillTimer(int id) override;
    bool TimerRunning(int id) const;

    // A child control by its identifier, or null.
    QWidget* GetDlgItem(int id) const;

    // The stored preferences into the console's fields, then towards the controls; and from
    // the controls back into the store.
    void LoadPreferences();
    void SavePreferences();

    CTrafficMeter m_traffic;
    CHistogramCtrl m_histogram;
    CInterfaceTable m_interfaces;
    CPictureEx m_picture;
    CRunList m_runList;
    CSystemTray m_trayIcon;
    // The tooltips of the switch, Quit and Run.
    CButtonST m_accelerateTip;
    CButtonST m_quitTip;
    CButtonST m_runTip;
    QIcon m_hIcon;
    bool m_runAtStartup = false;
    int m_checkPeriodUnit = 0;
    std::string m_checkPeriodText;
    std::string m_accelerateText;
    QPushButton* m_accelerateButton = nullptr;
    QPushButton* m_quitButton = nullptr;
    QPushButton* m_runButton = nullptr;
    QComboBox* m_adapterCombo = nullptr;

Q_SIGNALS:
    // Each tick of the meter timer, after the console's own work.
    void MeterTicked();

public:
    // The tray icon's notification: a double click restores the console (and its histogram and
    // picture when accelerating); then the icon's own handling.
    win::LRESULT OnTrayNotification(win::WPARAM wParam, win::LPARAM lParam);
    // A command of the tray menu or the banner; false when the console has none by that number.
    bool OnCommand(win::UINT command);
    // Runs the update handlers over a popup's items before it shows.
    void OnInitMenuPopup(QMenu* popup);

protected:
    virtual bool OnInitDialog();
    void OnTimer(int id);
    void OnHideToTray();
    win::LRESULT OnMessage(win::UINT message, win::WPARAM wParam, win::LPARAM lParam);
    bool OnUpdateCommand(win::CCmdUI& item);
    void OnRunAtStartup();
    void OnUpdateRunAtStartup(win::CCmdUI& item);
    void OnAbout();
    void OnExit();
    void OnQuit();
    void OnOK();
    void OnAccelerate();
    // Static texts, group boxes and check-box-like buttons draw straight onto the skinned
    // background.
    void OnCtlColor(QWidget* control);

    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void BindControls();
    void CentreOnDesktop();
    void StartUpdater();
    void CreateHistogram();

    std::map<int, QBasicTimer> m_timers;
    bool m_initialising = false;
    bool m_endedDuringInit = false;
    int m_initResult = 0;
    CComboAdapterList m_adapterList;
    CHistogramSink m_histogramSink{m_histogram};
    CLevelPicture m_levelPicture{m_picture};
    CConsoleRunListView m_runListView{*this};
    QLabel* m_topLabelCtrl = nullptr;
    QLabel* m_middleLabelCtrl = nullptr;
    QLabel* m_bottomLabelCtrl = nullptr;
    QWidget* m_banner = nullptr;
};
