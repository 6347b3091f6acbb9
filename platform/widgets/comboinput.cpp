#include "platform/widgets/comboinput.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>

namespace win {

ComboInputFilter::ComboInputFilter(QComboBox* combo)
    : QObject(combo), m_combo(combo), m_field(combo->lineEdit()) {
    combo->installEventFilter(this);
    if (QLineEdit* field = combo->lineEdit()) {
        // No entry made from the field's text, and no entry completed or chosen from it.
        combo->setInsertPolicy(QComboBox::NoInsert);
        combo->setCompleter(nullptr);
        // Nor one chosen by the text when editing finishes (Enter, or the focus leaving).
        QObject::disconnect(field, &QLineEdit::editingFinished, combo, nullptr);
        QObject::disconnect(field, &QLineEdit::returnPressed, combo, nullptr);
        field->installEventFilter(this);
        // After a pick the field shows the entry, not a caret, until typed or clicked into.
        QObject::connect(combo, &QComboBox::activated, field,
                         [field] { field->setReadOnly(true); });
    }
}

bool ComboInputFilter::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_combo && event->type() == QEvent::Wheel && !m_combo->hasFocus()) {
        event->ignore();
        return true;
    }
    if (watched == m_field && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // The field would look its text up among the entries on Enter: the key goes past it
            // and the box to the dialog.
            if (QWidget* dialog = m_combo->parentWidget()) {
                QCoreApplication::sendEvent(dialog, event);
            }
            return true;
        }
        const bool typing = !key->text().isEmpty() && key->key() != Qt::Key_Tab &&
                            key->key() != Qt::Key_Backtab && key->key() != Qt::Key_Escape;
        if (typing) {
            m_field->setReadOnly(false);
        }
    }
    if (watched == m_field && event->type() == QEvent::MouseButtonPress) {
        m_field->setReadOnly(false);
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace win
