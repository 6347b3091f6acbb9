/*
 * Shows the program's message boxes. AfxMessageBox maps the icon bits of the type to a QMessageBox
 * icon and runs the box modally over the active modal widget, titled with AppCaption.
 */
#include "platform/widgets/messagebox.h"

#include <QApplication>
#include <QMessageBox>
#include <string>

#include "platform/base/paths.h"

namespace win {

const char* AppCaption() {
    // Computed on the first call and kept for the whole process, so the returned pointer stays
    // valid.
    static const std::string caption = [] {
        std::string exe = paths::ExecutablePath();
        const auto slash = exe.find_last_of('/');
        if (slash != std::string::npos) {
            exe.erase(0, slash + 1);
        }
        const auto dot = exe.find_last_of('.');
        // The dot > 0 test keeps a name that starts with a dot: "/usr/bin/tool.bin" gives "tool",
        // but ".hidden" stays ".hidden" instead of becoming empty.
        if (dot != std::string::npos && dot > 0) {
            exe.erase(dot);
        }
        return exe;
    }();
    return caption.c_str();
}

}  // namespace win

int AfxMessageBox(win::LPCSTR text, win::UINT type) {
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // Any other value in these bits shows no icon, and the button bits are not read: the box only
    // ever has OK.
    switch (type & 0xF0) {
        case win::MB_ICONERROR:
            icon = QMessageBox::Critical;
            break;
        case win::MB_ICONWARNING:
            icon = QMessageBox::Warning;
            break;
        case win::MB_ICONINFORMATION:
            icon = QMessageBox::Information;
            break;
        default:
            break;
    }
    QMessageBox box(icon, QString::fromUtf8(win::AppCaption()),
                    QString::fromUtf8(text != nullptr ? text : ""), QMessageBox::Ok,
                    QApplication::activeModalWidget());
    box.exec();
    return win::IDOK;
}
