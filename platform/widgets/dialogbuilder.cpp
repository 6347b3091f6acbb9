/*
 * Builds Qt widgets from a Windows-style dialog template. BuildDialog sets the dialog's font,
 * title, window flags and fixed size, with dialog units converted through the font's base units.
 * ControlFactory then makes one widget per item from its class name (button, static, combobox or
 * edit), places it and applies its styles. Once every control exists, SetBuddies links static
 * mnemonics to the next focusable control and SetTabOrder chains focus in template order. Each
 * control's id is stored as a widget property and object name, which GetDlgItem and GetDlgCtrlID
 * read back.
 */
#include "platform/widgets/dialogbuilder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVariant>

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/base/winstyles.h"
#include "platform/widgets/bitmapresource.h"
#include "platform/widgets/comboinput.h"
#include "platform/widgets/dialogunits.h"
#include "platform/widgets/groupframe.h"

namespace win {

namespace {

enum class ControlClass { Button, Static, ComboBox, Edit, Unknown };

// Names compare without regard to case, so "BUTTON" and "Button" both give Button. Any other name
// is Unknown.
ControlClass ClassOf(const QString& name) {
    const std::pair<const char*, ControlClass> known[] = {
        {"button", ControlClass::Button},
        {"static", ControlClass::Static},
        {"combobox", ControlClass::ComboBox},
        {"edit", ControlClass::Edit},
    };
    for (const auto& [text, kind] : known) {
        if (name.compare(QLatin1String(text), Qt::CaseInsensitive) == 0) {
            return kind;
        }
    }
    return ControlClass::Unknown;
}

bool Has(DWORD style, DWORD bits) {
    // Every bit in bits must be set, not just one of them. A multi-bit style such as WS_CAPTION
    // counts only when it is complete.
    return (style & bits) == bits;
}

// An '&' that is not doubled marks the next character as the mnemonic.
bool HasMnemonic(const QString& text) {
    // "&&Save" has no mnemonic because a doubled pair is skipped as one. "Save && &Exit" has one,
    // at E. A trailing '&' is never taken as a mnemonic, because the loop stops one character
    // short.
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] == QLatin1Char('&')) {
            if (text[i + 1] != QLatin1Char('&')) {
                return true;
            }
            ++i;
        }
    }
    return false;
}

// The title bar and frame the window styles ask for.
Qt::WindowFlags WindowFlags(const DialogTemplate& dialog, Qt::WindowFlags current) {
    // Only the window type survives from the current flags. CustomizeWindowHint makes Qt show just
    // the title-bar parts added below.
    Qt::WindowFlags flags = (current & Qt::WindowType_Mask) | Qt::CustomizeWindowHint;
    // Without WS_CAPTION there is no title bar at all, and the system menu and box styles are
    // ignored.
    if (Has(dialog.style, WS_CAPTION)) {
        flags |= Qt::WindowTitleHint;
        if (Has(dialog.style, WS_SYSMENU)) {
            flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
            if (Has(dialog.style, WS_MINIMIZEBOX)) {
                flags |= Qt::WindowMinimizeButtonHint;
            }
            if (Has(dialog.style, WS_MAXIMIZEBOX)) {
                flags |= Qt::WindowMaximizeButtonHint;
            }
        }
    } else {
        flags |= Qt::FramelessWindowHint;
    }
    if (Has(dialog.exStyle, WS_EX_TOPMOST)) {
        flags |= Qt::WindowStaysOnTopHint;
    }
    return flags;
}

// Makes the controls of one dialog, each from its template entry.
class ControlFactory {
public:
    ControlFactory(QWidget* dialog, QSize baseUnits) : dialog_(dialog), baseUnits_(baseUnits) {}

    // The geometry is computed first because Static and ComboBox may change it through the
    // reference: a bitmap static can take its image's size, and a combo box keeps only its field
    // height.
    QWidget* Make(const DialogItem& item) {
        QRect geometry = DialogUnitsToPixels(item.rect, baseUnits_);
        QWidget* control = nullptr;
        switch (ClassOf(item.className)) {
            case ControlClass::Button:
                control = Button(item);
                break;
            case ControlClass::Static:
                control = Static(item, geometry);
                break;
            case ControlClass::ComboBox:
                control = ComboBox(item, geometry);
                break;
            case ControlClass::Edit:
                control = Edit(item);
                break;
            case ControlClass::Unknown:
                return nullptr;
        }
        SetDlgCtrlID(control, item.id);
        control->setGeometry(geometry);
        control->setEnabled(!Has(item.style, WS_DISABLED));
        // Controls already made unfocusable, such as group frames and labels, stay that way. The
        // others take Tab focus only with WS_TABSTOP; otherwise only a click focuses them.
        if (control->focusPolicy() != Qt::NoFocus) {
            control->setFocusPolicy(Has(item.style, WS_TABSTOP) ? Qt::StrongFocus : Qt::ClickFocus);
        }
        // Each control goes under those made before it, so the first is on top.
        control->lower();
        control->setVisible(Has(item.style, WS_VISIBLE));
        return control;
    }

private:
    QWidget* Button(const DialogItem& item) {
        const DWORD kind = item.style & BS_TYPEMASK;
        const bool pushLike = Has(item.style, BS_PUSHLIKE);
        switch (kind) {
            case BS_GROUPBOX: {
                auto* box = new GroupFrame(item.text, dialog_);
                box->setFocusPolicy(Qt::NoFocus);
                // Clicks on the frame pass through to whatever lies beneath it.
                box->setAttribute(Qt::WA_TransparentForMouseEvents);
                return box;
            }
            case BS_CHECKBOX:
            case BS_AUTOCHECKBOX:
            case BS_3STATE:
            case BS_AUTO3STATE: {
                if (pushLike) {
                    return CheckablePushButton(item.text);
                }
                auto* box = new QCheckBox(item.text, dialog_);
                // Only the two 3-state kinds allow the third, partial state.
                box->setTristate(kind == BS_3STATE || kind == BS_AUTO3STATE);
                return box;
            }
            case BS_RADIOBUTTON:
            case BS_AUTORADIOBUTTON: {
                if (pushLike) {
                    QPushButton* button = CheckablePushButton(item.text);
                    // Auto-exclusive makes push-like radio buttons that share the dialog as parent
                    // uncheck one another.
                    button->setAutoExclusive(true);
                    return button;
                }
                return new QRadioButton(item.text, dialog_);
            }
            default: {
                // Push buttons, default push buttons and owner-drawn buttons.
                auto* button = new QPushButton(item.text, dialog_);
                // Only BS_DEFPUSHBUTTON becomes the dialog's default button.
                button->setDefault(kind == BS_DEFPUSHBUTTON);
                return button;
            }
        }
    }

    QPushButton* CheckablePushButton(const QString& text) {
        auto* button = new QPushButton(text, dialog_);
        button->setCheckable(true);
        return button;
    }

    QWidget* Static(const DialogItem& item, QRect& geometry) {
        auto* label = new QLabel(dialog_);
        label->setTextFormat(Qt::PlainText);
        const DWORD kind = item.style & SS_TYPEMASK;
        const bool centreImage = Has(item.style, SS_CENTERIMAGE);
        switch (kind) {
            case SS_LEFT:
            case SS_CENTER:
            case SS_RIGHT:
            case SS_LEFTNOWORDWRAP:
            case SS_SIMPLE: {
                Qt::Alignment across = Qt::AlignLeft;
                if (kind == SS_CENTER) {
                    across = Qt::AlignHCenter;
                } else if (kind == SS_RIGHT) {
                    across = Qt::AlignRight;
                }
                // With the centre-image style a text is one line, centred from top to bottom.
                label->setAlignment(across | (centreImage ? Qt::AlignVCenter : Qt::AlignTop));
                // Wrapping relies on SS_LEFT, SS_CENTER and SS_RIGHT being the values 0 to 2, so
                // SS_LEFTNOWORDWRAP and SS_SIMPLE never wrap.
                label->setWordWrap(!centreImage && kind <= SS_RIGHT);
                label->setText(item.text);
                break;
            }
            case SS_BITMAP: {
                label->setAlignment(centreImage ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignTop);
                // A bitmap id of 0, or a bitmap that is missing or cannot be decoded, leaves an
                // empty label at the template size.
                const QImage image = item.bitmap != 0 ? LoadBitmapResource(item.bitmap) : QImage();
                if (image.isNull()) {
                    break;
                }
                label->setPixmap(QPixmap::fromImage(image));
                // SS_REALSIZECONTROL stretches the image to the template rectangle. Otherwise an
                // uncentred bitmap resizes the control to the image, while a centred one keeps the
                // template size.
                if (Has(item.style, SS_REALSIZECONTROL)) {
                    label->setScaledContents(true);
                } else if (!centreImage) {
                    geometry.setSize(image.size());
                }
                break;
            }
            case SS_BLACKFRAME:
            case SS_GRAYFRAME:
            case SS_WHITEFRAME:
                label->setFrameStyle(QFrame::Box | QFrame::Plain);
                label->setLineWidth(1);
                // The black, grey and white styles are consecutive, so the subtraction yields 0, 1
                // or 2. SS_GRAYFRAME, for example, gives 1 and the palette's Dark colour.
                SetColour(label, QPalette::WindowText, FrameColour(kind - SS_BLACKFRAME));
                break;
            case SS_BLACKRECT:
            case SS_GRAYRECT:
            case SS_WHITERECT:
                label->setAutoFillBackground(true);
                SetColour(label, QPalette::Window, FrameColour(kind - SS_BLACKRECT));
                break;
            case SS_ETCHEDFRAME:
                label->setFrameStyle(QFrame::Box | QFrame::Sunken);
                break;
            default:
                // Icons, owner-drawn and metafile statics: an empty label of their size.
                break;
        }
        // SS_SUNKEN overrides any frame set above. WS_BORDER adds a plain box only where the kind
        // drew none.
        if (Has(item.style, SS_SUNKEN)) {
            label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        } else if (Has(item.style, WS_BORDER) && label->frameShape() == QFrame::NoFrame) {
            label->setFrameStyle(QFrame::Box | QFrame::Plain);
            label->setLineWidth(1);
        }
        // A static without SS_NOTIFY lets clicks through to what lies beneath it.
        if (!Has(item.style, SS_NOTIFY)) {
            label->setAttribute(Qt::WA_TransparentForMouseEvents);
        }
        return label;
    }

    // Black, grey and white in the order the frame and rectangle styles come, taken from the
    // palette's shades so that they follow the style.
    QColor FrameColour(DWORD shade) const {
        const QPalette palette = dialog_->palette();
        switch (shade) {
            case 0:
                return palette.color(QPalette::Shadow);
            case 1:
                return palette.color(QPalette::Dark);
            default:
                return palette.color(QPalette::Light);
        }
    }

    static void SetColour(QWidget* widget, QPalette::ColorRole role, const QColor& colour) {
        QPalette palette = widget->palette();
        palette.setColor(role, colour);
        widget->setPalette(palette);
    }

    QWidget* ComboBox(const DialogItem& item, QRect& geometry) {
        auto* combo = new QComboBox(dialog_);
        if ((item.style & CBS_TYPEMASK) != CBS_DROPDOWNLIST) {
            // The edit field is handed to the box rather than asked for with setEditable(),
            // which would also build the box's list (a window with its view, scroll bars and
            // delegate) at once. The list is then made when it first drops down, for the box
            // as it is by then: an editable drop-down with a scroll bar as needed.
            auto* field = new QLineEdit(combo);
            field->setPalette(combo->palette());
            combo->setLineEdit(field);
            combo->setEditText(item.text);
        }
        // The template's height is the selection field's with the list below it: the field
        // keeps its own height and the rest sets how many items the list shows.
        const int field = combo->sizeHint().height();
        // For example, a 100 px template height with a 24 px field and 16 px lines shows (100 -
        // 24) / 16 = 4 items. The minimum of 1 line height prevents division by zero, and at least
        // one item shows even when the template is no taller than the field.
        const int itemHeight = std::max(1, combo->fontMetrics().height());
        combo->setMaxVisibleItems(std::max(1, (geometry.height() - field) / itemHeight));
        geometry.setHeight(field);
        // This must follow setLineEdit, because the filter picks up the field in its constructor.
        // A drop-down list has no field.
        new ComboInputFilter(combo);
        return combo;
    }

    QWidget* Edit(const DialogItem& item) {
        if (Has(item.style, ES_MULTILINE)) {
            auto* edit = new QPlainTextEdit(item.text, dialog_);
            edit->setReadOnly(Has(item.style, ES_READONLY));
            return edit;
        }
        auto* edit = new QLineEdit(item.text, dialog_);
        Qt::Alignment across = Qt::AlignLeft;
        // With both ES_CENTER and ES_RIGHT set, neither test matches and the text stays
        // left-aligned.
        if ((item.style & (ES_CENTER | ES_RIGHT)) == ES_CENTER) {
            across = Qt::AlignHCenter;
        } else if ((item.style & (ES_CENTER | ES_RIGHT)) == ES_RIGHT) {
            across = Qt::AlignRight;
        }
        edit->setAlignment(across | Qt::AlignVCenter);
        edit->setEchoMode(Has(item.style, ES_PASSWORD) ? QLineEdit::Password : QLineEdit::Normal);
        edit->setReadOnly(Has(item.style, ES_READONLY));
        // The frame is drawn only with WS_BORDER or the client-edge extended style.
        edit->setFrame(Has(item.style, WS_BORDER) || Has(item.exStyle, WS_EX_CLIENTEDGE));
        return edit;
    }

    QWidget* dialog_;
    QSize baseUnits_;
};

// This reads the focus policy as Make left it, which is after the WS_TABSTOP handling.
bool TakesFocus(const QWidget* control) {
    return control->focusPolicy() != Qt::NoFocus;
}

using Made = std::vector<std::pair<const DialogItem*, QWidget*>>;

// A static's mnemonic moves the focus to the next control in template order that takes it.
void SetBuddies(const Made& made) {
    for (auto it = made.begin(); it != made.end(); ++it) {
        auto* label = qobject_cast<QLabel*>(it->second);
        // Statics with SS_NOPREFIX, and texts without a real mnemonic, get no buddy.
        if (label == nullptr || Has(it->first->style, SS_NOPREFIX) || !HasMnemonic(label->text())) {
            continue;
        }
        // The search starts after the label and passes over controls that take no focus, such as
        // other labels and group frames. A label with no focusable control after it gets no buddy.
        const auto buddy = std::find_if(std::next(it), made.end(),
                                        [](const auto& next) { return TakesFocus(next.second); });
        if (buddy != made.end()) {
            label->setBuddy(buddy->second);
        }
    }
}

// Making the controls in template order already chains them so; the order is set all the same
// so that it holds whatever a widget chains up while it is being made.
void SetTabOrder(const Made& made) {
    QWidget* previous = nullptr;
    for (const auto& [item, control] : made) {
        if (!TakesFocus(control)) {
            continue;
        }
        if (previous != nullptr) {
            // Controls that take no focus are skipped, so each focusable control follows the
            // previous focusable one.
            QWidget::setTabOrder(previous, control);
        }
        previous = control;
    }
}

}  // namespace

bool BuildDialog(QWidget* dialog, const DialogTemplate& dialogTemplate) {
    if (dialog == nullptr) {
        return false;
    }
    // This check runs before anything is changed, so a refused template leaves the dialog
    // untouched.
    const bool allKnown = std::none_of(
        dialogTemplate.items.begin(), dialogTemplate.items.end(),
        [](const DialogItem& item) { return ClassOf(item.className) == ControlClass::Unknown; });
    if (!allKnown) {
        return false;
    }
    // The font is set first because the base units, and with them every pixel size below, are
    // derived from it.
    dialog->setFont(DialogFont(dialogTemplate));
    const QSize baseUnits = BaseUnits(dialog->font());
    dialog->setWindowTitle(dialogTemplate.caption);
    // Only a top-level widget receives window flags; a child widget used as the dialog keeps its
    // own.
    if (dialog->isWindow()) {
        dialog->setWindowFlags(WindowFlags(dialogTemplate, dialog->windowFlags()));
    }
    dialog->setFixedSize(
        DialogUnitsToPixels(QRect(QPoint(), dialogTemplate.size), baseUnits).size());

    ControlFactory factory(dialog, baseUnits);
    Made made;
    made.reserve(dialogTemplate.items.size());
    for (const DialogItem& item : dialogTemplate.items) {
        if (QWidget* control = factory.Make(item)) {
            made.emplace_back(&item, control);
        }
    }
    SetBuddies(made);
    SetTabOrder(made);
    return true;
}

bool BuildDialog(QWidget* dialog, WORD templateId) {
    if (dialog == nullptr) {
        return false;
    }
    // This fails when no template with that id loads.
    const std::optional<DialogTemplate> dialogTemplate = LoadDialogTemplate(templateId);
    return dialogTemplate && BuildDialog(dialog, *dialogTemplate);
}

QWidget* GetDlgItem(QWidget* dialog, int id) {
    if (dialog == nullptr) {
        return nullptr;
    }
    // A parent's children run from the bottom of the stack to the top.
    const QObjectList& children = dialog->children();
    // Walking from the top of the stack means that, with duplicate ids, the control on top is
    // returned. In a built dialog that is the earliest control in the template, since each one is
    // lowered as it is made.
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        auto* control = qobject_cast<QWidget*>(*it);
        if (control == nullptr) {
            continue;
        }
        const QVariant value = control->property(kControlIdProperty);
        // Children without the id property, such as internal helper widgets, are skipped.
        if (value.isValid() && value.toInt() == id) {
            return control;
        }
    }
    return nullptr;
}

int GetDlgCtrlID(const QWidget* control) {
    if (control == nullptr) {
        return 0;
    }
    const QVariant value = control->property(kControlIdProperty);
    // A null control or one without an id gives 0, the same as a control whose id is 0.
    return value.isValid() ? value.toInt() : 0;
}

void SetDlgCtrlID(QWidget* control, int id) {
    if (control == nullptr) {
        return;
    }
    control->setProperty(kControlIdProperty, id);
    // Id 1001, for example, gives the name "ctrl1001". A negative id clears the object name.
    control->setObjectName(id >= 0 ? QStringLiteral("ctrl%1").arg(id) : QString());
}

}  // namespace win
