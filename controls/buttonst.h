// A push button of a dialog with a tooltip of its own, and a double click that presses it a
// second time (two clicks, as two single clicks would give). It keeps the look its template
// gives it.
#pragma once

#include <QObject>
#include <QPointer>
#include <QPushButton>
#include <QString>

class CButtonST : public QObject {
public:
    CButtonST();
    ~CButtonST() override;
    CButtonST(const CButtonST&) = delete;
    CButtonST& operator=(const CButtonST&) = delete;

    // Takes over the dialog's button with that identifier; false when there is none.
    bool SubclassDlgItem(int id, QWidget* dialog);
    QPushButton* Button() const { return m_button; }

    // Sets the tip's text and shows it on hovering (activate) or not. A null text does nothing.
    // The button has one tip however often this runs.
    void SetTip(const char* text, bool activate = true);

    // What the tip holds: whether it has its one tool, its text, whether it shows.
    int ToolCount() const { return m_hasTool ? 1 : 0; }
    const QString& TipText() const { return m_tipText; }
    bool TipActive() const { return m_tipActive; }

    // Tips wider than this many pixels wrap onto several lines.
    static constexpr int kMaxTipWidth = 400;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateTipOnce();
    QString TipMarkup() const;

    QPointer<QPushButton> m_button;
    bool m_tipCreated = false;
    bool m_hasTool = false;
    bool m_tipActive = false;
    QString m_tipText;
};
