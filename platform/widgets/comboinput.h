// What a template's combo box does with the keyboard and the wheel. Text typed into an editable
// box's field stays in the field: it never adds, removes or selects an entry, and Enter goes on
// to the dialog. The wheel turns only a box that has the focus; over any other it scrolls on.
#pragma once

#include <QObject>

class QComboBox;
class QLineEdit;

namespace win {

class ComboInputFilter : public QObject {
public:
    // Installs itself on combo (and its field), owned by combo.
    explicit ComboInputFilter(QComboBox* combo);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The box and its field (none for a drop-down list). While the box is destroyed its field
    // still sends events here: they are told apart by address only.
    QComboBox* m_combo;
    QLineEdit* m_field;
};

}  // namespace win
