/*
 * Keeps one process-wide skin state behind a mutex and applies a loaded style sheet to dialogs and
 * parentless menus through an event filter installed on the application. The calls must come in
 * order: fwskin_Init marks the state ready, fwskin_LoadSkinFromResource reads a style sheet from
 * the Qt resource tree into it, fwskin_SetWindowSkin installs a DialogSkinner holding the sheet as
 * it is at that moment, and fwskin_Exit removes the filter and resets everything. Each entry point
 * reports success as 1 and failure as 0.
 */
#include "platform/skin/skin.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QFile>
#include <QMenu>
#include <QPointer>
#include <QString>

#include <mutex>

namespace {

// Gives each dialog, and each menu that pops up on its own (the tray menu), the skin when it is
// first polished, before it shows.
class DialogSkinner : public QObject {
public:
    explicit DialogSkinner(QString styleSheet) : m_styleSheet(std::move(styleSheet)) {}

    // Every event is passed on by returning false, so polishing still reaches the widget. A widget
    // that already has its own style sheet keeps it, and a menu with a parent widget is skipped.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Polish) {
            auto* widget = qobject_cast<QWidget*>(watched);
            const bool skinned =
                qobject_cast<QDialog*>(watched) != nullptr ||
                (qobject_cast<QMenu*>(watched) != nullptr && widget->parentWidget() == nullptr);
            if (skinned && widget->styleSheet().isEmpty()) {
                widget->setStyleSheet(m_styleSheet);
            }
        }
        return false;
    }

private:
    QString m_styleSheet;
};

// initialised is set by fwskin_Init, and styleSheet by the last successful load. Being a QPointer,
// skinner reads null once its object has been deleted.
struct SkinState {
    bool initialised = false;
    QString styleSheet;
    QPointer<DialogSkinner> skinner;
};

std::mutex g_mutex;
SkinState g_state;

// The filter is detached before it is deleted. qApp is null when no application exists, and then
// only the delete happens. The QPointer clears itself afterwards.
void RemoveSkinner() {
    if (g_state.skinner) {
        if (qApp != nullptr) {
            qApp->removeEventFilter(g_state.skinner);
        }
        delete g_state.skinner;
    }
}

}  // namespace

FWSKIN_API int fwskin_Init(void* /*instance*/, const char* /*appName*/, const void* reserved1,
                           const void* reserved2) {
    std::lock_guard<std::mutex> lock(g_mutex);
    // Both reserved arguments must be null, and without an application there is nothing to skin.
    if (qApp == nullptr || reserved1 != nullptr || reserved2 != nullptr) {
        return 0;
    }
    g_state.initialised = true;
    return 1;
}

FWSKIN_API int fwskin_LoadSkinFromResource(void* /*instance*/, const char* name, const char* type) {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_state.initialised || name == nullptr || type == nullptr) {
        return 0;
    }
    // Both parts are upper-cased, so a name "main" of type "qss" opens ":/res/QSS/MAIN".
    QFile file(QStringLiteral(":/res/%1/%2")
                   .arg(QString::fromUtf8(type).toUpper(), QString::fromUtf8(name).toUpper()));
    if (!file.open(QIODevice::ReadOnly)) {
        return 0;
    }
    const QString sheet = QString::fromUtf8(file.readAll());
    // A file of only white space fails and leaves the previously loaded sheet in place.
    if (sheet.trimmed().isEmpty()) {
        return 0;
    }
    g_state.styleSheet = sheet;
    return 1;
}

FWSKIN_API int fwskin_SetWindowSkin(const char* windowKind) {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_state.initialised || g_state.styleSheet.isEmpty() || windowKind == nullptr ||
        QString::fromUtf8(windowKind) != QLatin1String("Dialog") || qApp == nullptr) {
        return 0;
    }
    // Only the kind "Dialog" gets here. A repeated call replaces the earlier filter instead of
    // stacking a second one.
    RemoveSkinner();
    g_state.skinner = new DialogSkinner(g_state.styleSheet);
    qApp->installEventFilter(g_state.skinner);
    return 1;
}

FWSKIN_API void fwskin_Exit() {
    std::lock_guard<std::mutex> lock(g_mutex);
    RemoveSkinner();
    // Because initialised is cleared, fwskin_Init must run again before the next load.
    g_state = SkinState{};
}
