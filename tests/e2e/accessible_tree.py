#!/usr/bin/python3
"""Prints what the accessibility bus tells about one program's windows: one line per object,
"<depth> <role> | <name> | <states> | <x>,<y>", where states are those of enabled, showing,
checked and focused that hold, x and y the object's place on the screen, and a line end in a
name is written as \\n. The program must run with the accessibility bridge on (Qt:
QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1) on the session bus of this process.
   usage: accessible_tree.py APPLICATION-NAME"""
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

STATES = {
    Atspi.StateType.ENABLED: "enabled",
    Atspi.StateType.SHOWING: "showing",
    Atspi.StateType.CHECKED: "checked",
    Atspi.StateType.FOCUSED: "focused",
}


def walk(node, depth, out):
    if node is None or depth > 12:
        return
    try:
        role = node.get_role_name()
        name = (node.get_name() or "").replace("\n", "\\n")
        states = node.get_state_set()
        held = [text for state, text in STATES.items() if states.contains(state)]
        place = node.get_position(Atspi.CoordType.SCREEN) if node.get_component_iface() else None
        at = f"{place.x},{place.y}" if place is not None else "0,0"
        out.append(f"{depth} {role} | {name} | {','.join(held)} | {at}")
        for i in range(node.get_child_count()):
            walk(node.get_child_at_index(i), depth + 1, out)
    except GLib.Error:
        pass


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    desktop = Atspi.get_desktop(0)
    out = []
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is not None and app.get_name() == sys.argv[1]:
            walk(app, 0, out)
    print("\n".join(out))
    return 0 if out else 1


if __name__ == "__main__":
    sys.exit(main())
