/*
 * Attaches to an existing dialog push button as an event filter instead of replacing it, and
 * answers that button's tooltip and double-click events from the filter. SetTip only stores the
 * text and the active flag; the filter reads them when Qt asks for a tooltip. Because m_button is
 * a QPointer, a button destroyed first leaves it null, which the destructor and the filter both
 * check.
 */
#include "controls/buttonst.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolTip>

#include "platform/widgets/dialogbuilder.h"

CButtonST::CButtonST() = default;

CButtonST::~CButtonST() {
    if (m_button != nullptr) {
        m_button->removeEventFilter(this);
    }
}

bool CButtonST::SubclassDlgItem(int id, QWidget* dialog) {
    auto* button = qobject_cast<QPushButton*>(win::GetDlgItem(dialog, id));
    if (button == nullptr) {
        return false;
    }
    // Binding again moves the filter off the old button, so only one button ever feeds this
    // object.
    if (m_button != nullptr) {
        m_button->removeEventFilter(this);
    }
    m_button = button;
    m_button->installEventFilter(this);
    return true;
}

void CButtonST::CreateTipOnce() {
    // The tip state is set up only on the first call; later calls keep whatever SetTip stored.
    if (!m_tipCreated) {
        m_tipCreated = true;
        m_tipActive = false;
    }
}

void CButtonST::SetTip(const char* text, bool activate) {
    if (text == nullptr) {
        return;
    }
    CreateTipOnce();
    m_hasTool = true;
    m_tipText = QString::fromUtf8(text);
    m_tipActive = activate;
}

QString CButtonST::TipMarkup() const {
    if (m_button == nullptr ||
        m_button->fontMetrics().horizontalAdvance(m_tipText) <= kMaxTipWidth) {
        return m_tipText;
    }
    return QStringLiteral("<table width=\"%1\"><tr><td>%2</td></tr></table>")
        .arg(kMaxTipWidth)
        .arg(m_tipText.toHtmlEscaped());
}

bool CButtonST::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_button || m_button == nullptr) {
        return false;
    }
    CreateTipOnce();
    switch (event->type()) {
        case QEvent::ToolTip: {
            const auto* help = static_cast<QHelpEvent*>(event);
            if (m_hasTool && m_tipActive && !m_tipText.isEmpty()) {
                QToolTip::showText(help->globalPos(), TipMarkup(), m_button, m_button->rect());
            } else {
                QToolTip::hideText();
            }
            // Consuming the event keeps Qt's default tooltip from showing as well. An inactive or
            // empty tip hides any tip already shown.
            return true;
        }
        case QEvent::MouseButtonDblClick: {
            // The second click of a double click presses the button again.
            const auto* click = static_cast<QMouseEvent*>(event);
            if (click->button() != Qt::LeftButton) {
                return false;
            }
            // The made-up press carries the click's positions, buttons, modifiers and device, so
            // the button treats it as a fresh press. The release that follows then ends the second
            // click.
            QMouseEvent press(QEvent::MouseButtonPress, click->position(), click->scenePosition(),
                              click->globalPosition(), click->button(), click->buttons(),
                              click->modifiers(), click->pointingDevice());
            QCoreApplication::sendEvent(m_button, &press);
            return true;
        }
        default:
            return false;
    }
}
