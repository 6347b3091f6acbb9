/*
 * Implements notification-area icons on top of QSystemTrayIcon. One TrayIcons object, parented to
 * the application, keeps each icon under its window and number and turns activations into posted
 * callback messages. It also watches for a tray host appearing, through MANAGER client messages on
 * the X11 root window and through owner changes of the StatusNotifierWatcher D-Bus service. In
 * both cases it broadcasts the registered TaskbarCreated message after a short delay. Each free
 * function checks for an application object before reaching the singleton, which needs qApp as its
 * parent.
 */
#include "platform/widgets/notifyicon.h"

#include "platform/widgets/popupmenu.h"

#include <xcb/xcb.h>

#include <QtGui/qguiapplication_platform.h>
#include <QAbstractNativeEventFilter>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QMenu>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>

#include <cstring>
#include <map>
#include <memory>
#include <utility>

namespace win {

namespace {

constexpr char kWatcherService[] = "org.kde.StatusNotifierWatcher";
constexpr char kWatcherPath[] = "/StatusNotifierWatcher";

// The X11 connection, when the program runs on one.
xcb_connection_t* X11Connection() {
    // Null before a QGuiApplication exists and when the application is not running on X11.
    const auto* x11 = qGuiApp != nullptr
                          ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>()
                          : nullptr;
    return x11 != nullptr ? x11->connection() : nullptr;
}

xcb_atom_t InternAtom(xcb_connection_t* connection, const QByteArray& name) {
    // A blocking round trip. With only_if_exists set to 0, a missing atom is created. xcb
    // allocates the reply with malloc, so it is released with free.
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        connection,
        xcb_intern_atom(connection, 0, static_cast<uint16_t>(name.size()), name.constData()),
        nullptr);
    if (atom == nullptr) {
        return XCB_ATOM_NONE;
    }
    const xcb_atom_t value = atom->atom;
    std::free(atom);
    return value;
}

// The XEmbed tray's manager selection of the display's screen.
xcb_atom_t XEmbedTraySelection(xcb_connection_t* connection) {
    // The screen is the number after the last dot, but only when that dot follows the last colon:
    // ":0" gives 0 and "host:1.2" gives 2. An unset DISPLAY leaves both indexes at -1 and the
    // screen at 0.
    int screen = 0;
    const QByteArray display = qgetenv("DISPLAY");
    const qsizetype dot = display.lastIndexOf('.');
    if (dot > display.lastIndexOf(':')) {
        screen = display.mid(dot + 1).toInt();
    }
    return InternAtom(connection, "_NET_SYSTEM_TRAY_S" + QByteArray::number(screen));
}

// The window that owns the selection; 0 when there is none.
xcb_window_t SelectionOwner(xcb_connection_t* connection, xcb_atom_t selection) {
    if (connection == nullptr || selection == XCB_ATOM_NONE) {
        return 0;
    }
    // 0 both when nobody owns the selection and when the request fails.
    xcb_get_selection_owner_reply_t* owner = xcb_get_selection_owner_reply(
        connection, xcb_get_selection_owner(connection, selection), nullptr);
    if (owner == nullptr) {
        return 0;
    }
    const xcb_window_t window = owner->owner;
    std::free(owner);
    return window;
}

// Adds the structure events of the root window to what this client hears from it: a manager
// that takes a selection announces itself there with a MANAGER client message.
void HearRootStructure(xcb_connection_t* connection) {
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
        connection, xcb_get_window_attributes(connection, root), nullptr);
    if (attributes == nullptr) {
        return;
    }
    // OR-ed with this client's existing mask, so root-window events the toolkit already selected
    // are kept.
    const uint32_t mask = attributes->your_event_mask | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    std::free(attributes);
    xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &mask);
    // Flushed at once, since no reply is awaited that would send the request out.
    xcb_flush(connection);
}

// The icons of the process, and the watch on the tray hosts that tells the program's windows
// when one appears.
class TrayIcons : public QObject, public QAbstractNativeEventFilter {
public:
    // Created on first use with the application as parent, so Qt destroys it along with the
    // application.
    static TrayIcons& Instance() {
        static TrayIcons* icons = new TrayIcons(qApp);
        return *icons;
    }

    BOOL Add(const NOTIFYICONDATA& data) {
        if (!QSystemTrayIcon::isSystemTrayAvailable()) {
            return FALSE;
        }
        // Called before the first QSystemTrayIcon exists, so the StatusNotifierItem answer is
        // fixed at the moment the toolkit makes its own choice.
        ShowsMenus();
        auto icon = std::make_unique<QSystemTrayIcon>();
        // The callback message is taken even without NIF_MESSAGE; later Modify calls change it
        // only when that flag is set.
        Entry entry{data.uCallbackMessage, {}, {}};
        const Key key{data.hWnd, data.uID};
        Apply(*icon, entry, data);
        QPointer<QWidget> window(data.hWnd);
        const UINT id = data.uID;
        QSystemTrayIcon* raw = icon.get();
        connect(raw, &QSystemTrayIcon::activated, this,
                [this, window, id, raw](QSystemTrayIcon::ActivationReason reason) {
                    Activated(window, id, raw, reason);
                });
        entry.icon = std::move(icon);
        // Adding a key that exists replaces its entry: the old icon is destroyed and the new one
        // shown, which puts an icon back after its host restarted.
        m_icons[key] = std::move(entry);
        raw->show();
        return TRUE;
    }

    BOOL Modify(const NOTIFYICONDATA& data) {
        const auto it = m_icons.find({data.hWnd, data.uID});
        if (it == m_icons.end()) {
            return FALSE;
        }
        // Only the parts named in uFlags change; everything else stays as it was.
        Apply(*it->second.icon, it->second, data);
        return TRUE;
    }

    BOOL Delete(const NOTIFYICONDATA& data) {
        const auto it = m_icons.find({data.hWnd, data.uID});
        if (it == m_icons.end()) {
            return FALSE;
        }
        it->second.icon->hide();
        m_icons.erase(it);
        return TRUE;
    }

    // The menu is not owned here. Because the connections use the menu as their context, they end
    // when the menu does. Each call adds another pair, so handing the same menu over twice
    // delivers each message twice.
    BOOL SetMenu(QWidget* window, UINT id, QMenu* menu, QWidget* owner) {
        const auto it = m_icons.find({window, id});
        if (it == m_icons.end() || menu == nullptr || !ShowsMenus()) {
            return FALSE;
        }
        QPointer<QWidget> target(owner);
        connect(menu, &QMenu::aboutToShow, menu, [menu, target] {
            // Sent synchronously, so the owner can enable and check items before the host reads
            // the menu.
            SendMessage(target, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu), 0);
        });
        connect(menu, &QMenu::triggered, menu, [target](QAction* action) {
            const UINT command = CommandOf(action);
            if (command != 0) {
                PostMessage(target, WM_COMMAND, command, 0);
            }
            PostMessage(target, WM_NULL, 0, 0);
        });
        it->second.icon->setContextMenu(menu);
        return TRUE;
    }

    // As the toolkit decides it for its tray icons: a StatusNotifierItem host is registered with
    // the watcher on the session bus when the first icon is made.
    bool ShowsMenus() {
        // The answer is cached after the first call, even when there is no bus, so a host that
        // registers later does not change it.
        if (!m_showsMenusKnown) {
            m_showsMenusKnown = true;
            QDBusConnection bus = QDBusConnection::sessionBus();
            if (bus.isConnected() && bus.interface() != nullptr &&
                bus.interface()->isServiceRegistered(QString::fromLatin1(kWatcherService))) {
                // One property read; a proxy object would first have the watcher describe
                // its whole interface.
                QDBusMessage get = QDBusMessage::createMethodCall(
                    QString::fromLatin1(kWatcherService), QString::fromLatin1(kWatcherPath),
                    QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
                get << QString::fromLatin1(kWatcherService)
                    << QStringLiteral("IsStatusNotifierHostRegistered");
                const QDBusMessage reply = bus.call(get);
                // The Get reply carries one variant. An error reply, a missing argument or false
                // all leave the answer false.
                m_showsMenus =
                    reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
                    reply.arguments().constFirst().value<QDBusVariant>().variant().toBool();
            }
        }
        return m_showsMenus;
    }

    const QSystemTrayIcon* Find(QWidget* window, UINT id) const {
        const auto it = m_icons.find({window, id});
        return it != m_icons.end() ? it->second.icon.get() : nullptr;
    }

    QRect FirstPlace() const {
        // The map is ordered by window pointer and then number, so "first" follows that order, not
        // the order the icons were added; icons without a valid place are skipped.
        for (const auto& [key, entry] : m_icons) {
            const QRect place = entry.icon->geometry();
            if (place.isValid() && !place.isEmpty()) {
                return place;
            }
        }
        return {};
    }

private:
    using Key = std::pair<QWidget*, UINT>;
    struct Entry {
        // The message posted to the icon's window on each activation.
        UINT callbackMessage = 0;
        QString tip;
        std::unique_ptr<QSystemTrayIcon> icon;
    };

    explicit TrayIcons(QObject* parent) : QObject(parent) {
        m_taskbarCreated = RegisterWindowMessage("TaskbarCreated");
        // An XEmbed tray that starts announces itself on the root window; no polling.
        if (xcb_connection_t* connection = X11Connection()) {
            m_traySelection = XEmbedTraySelection(connection);
            m_managerAtom = InternAtom(connection, "MANAGER");
            // The current owner is remembered so that a tray already running when this starts is
            // not taken for a newly appeared one.
            m_xembedOwner = SelectionOwner(connection, m_traySelection);
            // Without both atoms an announcement cannot be matched, so no root events are
            // requested and no filter is installed.
            if (m_traySelection != XCB_ATOM_NONE && m_managerAtom != XCB_ATOM_NONE) {
                HearRootStructure(connection);
                qApp->installNativeEventFilter(this);
            }
        }
        if (QDBusConnection::sessionBus().isConnected()) {
            // Owner changes cover both a first start of the watcher and a restart under a new
            // owner. An empty new owner means the watcher went away, and it is ignored.
            auto* watcher = new QDBusServiceWatcher(QString::fromLatin1(kWatcherService),
                                                    QDBusConnection::sessionBus(),
                                                    QDBusServiceWatcher::WatchForOwnerChange, this);
            connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
                    [this](const QString&, const QString&, const QString& newOwner) {
                        if (!newOwner.isEmpty()) {
                            HostAppeared();
                        }
                    });
        }
    }

    // Always returns false, so Qt still handles every event that passes through.
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t") {
            return false;
        }
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        // The high bit of response_type marks an event another client sent with SendEvent, as a
        // MANAGER announcement is; masking it off keeps such events.
        if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE) {
            return false;
        }
        const auto* client = static_cast<const xcb_client_message_event_t*>(message);
        // A MANAGER message carries the timestamp, the selection and the new owner window in its
        // first three 32-bit fields; only the selection and the owner are checked here.
        if (client->type == m_managerAtom && client->format == 32 &&
            client->data.data32[1] == m_traySelection) {
            const xcb_window_t owner = client->data.data32[2];
            // The same owner announced again, or an owner of 0, changes nothing.
            if (owner != 0 && owner != m_xembedOwner) {
                m_xembedOwner = owner;
                HostAppeared();
            }
        }
        return false;
    }

    // A host that has just appeared is given a moment to take its place before icons arrive.
    void HostAppeared() {
        // Each appearance schedules its own broadcast 500 ms later, so two appearances within that
        // time send the message twice.
        QTimer::singleShot(500, this, [this] { BroadcastMessage(m_taskbarCreated, 0, 0); });
    }

    static void Apply(QSystemTrayIcon& icon, Entry& entry, const NOTIFYICONDATA& data) {
        if ((data.uFlags & NIF_MESSAGE) != 0) {
            entry.callbackMessage = data.uCallbackMessage;
        }
        if ((data.uFlags & NIF_ICON) != 0) {
            icon.setIcon(data.hIcon);
        }
        if ((data.uFlags & NIF_TIP) != 0) {
            // At most the 128 bytes of szTip are read, stopping at the first zero byte, so a tip
            // that fills the whole array without a terminator is read only within it.
            entry.tip =
                QString::fromUtf8(data.szTip, qsizetype(strnlen(data.szTip, sizeof data.szTip)));
            icon.setToolTip(entry.tip);
        }
    }

    void Activated(const QPointer<QWidget>& window, UINT id, const QSystemTrayIcon* icon,
                   QSystemTrayIcon::ActivationReason reason) {
        // Once the window is destroyed, window.data() is null, no key matches and nothing is
        // posted.
        const auto it = m_icons.find({window.data(), id});
        if (window == nullptr || it == m_icons.end() || it->second.icon.get() != icon) {
            return;
        }
        // Only an XEmbed icon is a window of its own with a place on the screen.
        const bool xembed = icon->geometry().isValid();
        UINT mouse = 0;
        switch (reason) {
            case QSystemTrayIcon::Context:
                mouse = WM_RBUTTONUP;
                break;
            case QSystemTrayIcon::DoubleClick:
                mouse = WM_LBUTTONDBLCLK;
                break;
            case QSystemTrayIcon::Trigger:
                // A StatusNotifierItem host reports a click only as Trigger, so there it is passed
                // on as the double click.
                mouse = xembed ? WM_LBUTTONUP : WM_LBUTTONDBLCLK;
                break;
            // Middle clicks and any other reason post nothing.
            default:
                return;
        }
        // For example, a right click on icon 3 posts the callback message with wParam 3 and lParam
        // WM_RBUTTONUP.
        PostMessage(window, it->second.callbackMessage, id, static_cast<LPARAM>(mouse));
    }

    // Keyed by window pointer and icon number; each entry owns its icon.
    std::map<Key, Entry> m_icons;
    UINT m_taskbarCreated = 0;
    xcb_window_t m_xembedOwner = 0;
    xcb_atom_t m_traySelection = XCB_ATOM_NONE;
    xcb_atom_t m_managerAtom = XCB_ATOM_NONE;
    bool m_showsMenusKnown = false;
    bool m_showsMenus = false;
};

}  // namespace

BOOL Shell_NotifyIcon(DWORD message, const NOTIFYICONDATA* data) {
    // A null record, a record without a window, or no application object fails before the
    // singleton is created.
    if (data == nullptr || data->hWnd == nullptr || qApp == nullptr) {
        return FALSE;
    }
    TrayIcons& icons = TrayIcons::Instance();
    switch (message) {
        case NIM_ADD:
            return icons.Add(*data);
        case NIM_MODIFY:
            return icons.Modify(*data);
        case NIM_DELETE:
            return icons.Delete(*data);
        default:
            return FALSE;
    }
}

bool TrayHostShowsMenus() {
    return qApp != nullptr && TrayIcons::Instance().ShowsMenus();
}

BOOL SetTrayIconMenu(QWidget* window, UINT id, QMenu* menu, QWidget* owner) {
    return qApp != nullptr ? TrayIcons::Instance().SetMenu(window, id, menu, owner) : FALSE;
}

bool IsTrayAvailable() {
    if (qApp != nullptr) {
        // Creating the singleton here puts both host watches in place from the first query on.
        TrayIcons::Instance();
    }
    return QSystemTrayIcon::isSystemTrayAvailable();
}

QRect TrayIconRect(QWidget* window, UINT id) {
    const QSystemTrayIcon* icon =
        qApp != nullptr ? TrayIcons::Instance().Find(window, id) : nullptr;
    return icon != nullptr ? icon->geometry() : QRect();
}

QRect TrayIconsArea() {
    return qApp != nullptr ? TrayIcons::Instance().FirstPlace() : QRect();
}

QString TrayIconTip(QWidget* window, UINT id) {
    const QSystemTrayIcon* icon =
        qApp != nullptr ? TrayIcons::Instance().Find(window, id) : nullptr;
    return icon != nullptr ? icon->toolTip() : QString();
}

}  // namespace win
