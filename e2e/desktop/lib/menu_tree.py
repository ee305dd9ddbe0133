"""Reads the menu bars of a running application through the accessibility bus,
as a screen reader would, and chooses their items the same way.

  menu_tree.py tree PID                    prints every window's menu bar as JSON
  menu_tree.py choose PID SUBMENU ITEM     chooses ITEM of SUBMENU in the first window

A window is {"title", "menus"}; a menu is {"label", "enabled", "entries"}; an
entry is {"role", "label", "shortcut", "enabled"} where role is the
accessible role name ("menu item", "check menu item", "separator", ...) and
shortcut is the accelerator in GTK's notation ("<Primary>comma"), or "".
"""

import json
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

# Containers between a window and its menu bar; the page's own tree is not walked.
PASS_THROUGH = {"filler", "panel"}


def children(accessible):
    return [accessible.get_child_at_index(i) for i in range(accessible.get_child_count())]


def application(pid):
    desktop = Atspi.get_desktop(0)
    for app in children(desktop):
        if app is not None and app.get_process_id() == pid:
            return app
    raise SystemExit(f"no accessible application with process id {pid}")


def menu_bar(window):
    pending = [window]
    while pending:
        node = pending.pop(0)
        for child in children(node):
            role = child.get_role_name()
            if role == "menu bar":
                return child
            if role in PASS_THROUGH:
                pending.append(child)
    return None


def has_action(accessible):
    return "Action" in accessible.get_interfaces() and accessible.get_n_actions() > 0


def shortcut(accessible):
    # The key binding reads "mnemonic;full-path mnemonic;accelerator".
    if not has_action(accessible):
        return ""
    parts = (accessible.get_key_binding(0) or "").split(";")
    return parts[2] if len(parts) > 2 else ""


def enabled(accessible):
    return accessible.get_state_set().contains(Atspi.StateType.ENABLED)


def describe(entry):
    return {
        "role": entry.get_role_name(),
        "label": entry.get_name(),
        "shortcut": shortcut(entry),
        "enabled": enabled(entry),
    }


def windows(pid):
    found = []
    for window in children(application(pid)):
        bar = menu_bar(window)
        if bar is None:
            continue
        menus = [
            {"label": menu.get_name(), "enabled": enabled(menu), "entries": [describe(e) for e in children(menu)]}
            for menu in children(bar)
        ]
        found.append(({"title": window.get_name(), "menus": menus}, bar))
    return found


def choose(pid, submenu, item):
    found = windows(pid)
    if not found:
        raise SystemExit("no window with a menu bar")
    _, bar = found[0]
    for menu in children(bar):
        if menu.get_name() != submenu:
            continue
        for entry in children(menu):
            if entry.get_name() == item and has_action(entry):
                if not entry.do_action(0):
                    raise SystemExit(f"the item {item!r} refused its action")
                return
    raise SystemExit(f"no item {item!r} in {submenu!r}")


def main(argv):
    if len(argv) >= 3 and argv[1] == "tree":
        print(json.dumps([window for window, _ in windows(int(argv[2]))]))
    elif len(argv) == 5 and argv[1] == "choose":
        choose(int(argv[2]), argv[3], argv[4])
    else:
        raise SystemExit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
