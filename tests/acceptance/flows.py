"""Steps a user takes in Xandorack, as an assistive technology takes them: menus, panels, combo
boxes, wizard pages, the library window's panes."""

import os
import re
import time

import ax
from harness import CaseFailure, check, log, wait_until

MAIN_WINDOW = "Xandorack"
WINDOW_ROLES = ("frame", "dialog", "window", "filler", "alert")


class Program:
    """The started program as one sees it: its accessible application and its library window."""

    def __init__(self, session):
        self.session = session
        self.window_id = None
        self.app = None

    def start(self, arguments=(), focus=True):
        self.window_id = self.session.launch(arguments)
        self.app = ax.application(self.session.app.pid)
        self.main()
        self.wait_ready()
        if focus:
            self.focus_main()
        return self

    def wait_ready(self, timeout=60):
        """Until the start-up has made a project current: the window shows before that, and until
        then every library command is disabled."""

        def ready():
            folders = any(ax.role(c) == "table cell" and ax.name(c) == "Camera Rolls"
                          for tree in ax.find_all(self.main(), "tree", only_showing=True) for c in ax.children(tree))
            # The project's row above the tree, selected once the project is current.
            project = any(ax.role(c) == "table cell" and ax.name(c) and ax.has_state(c, ax.pyatspi.STATE_SELECTED)
                          for table in ax.find_all(self.main(), "table", only_showing=True) for c in ax.children(table))
            return folders and project

        wait_until(ready, timeout, "the library window to show the current project's folders")

    def main(self):
        return ax.window(self.app, MAIN_WINDOW, WINDOW_ROLES)

    def focus_main(self):
        ax.focus(self.window_id, self.main())

    def window(self, name, timeout=30):
        return ax.window(self.app, name, WINDOW_ROLES, timeout=timeout)

    def window_gone(self, name, timeout=60):
        """Until no window of that name shows (a hidden window can stay in the accessible tree)."""

        def gone():
            for child in ax.children(self.app):
                if child is not None and ax.name(child) == name and ax.showing(child):
                    return False
            return True

        wait_until(gone, timeout, "window %r to close" % name)

    def x_window(self, pattern, timeout=30):
        return wait_until(lambda: self.session.find_window(pattern), timeout, "the X window %r" % pattern)

    def menu_bar(self):
        main = self.main()
        for child in ax.children(main):
            if ax.role(child) == "menu bar":
                return child
        return ax.find(main, "menu bar", what="the menu bar")

    # ---- menus ----------------------------------------------------------------------------

    def open_menu(self, title):
        """Shows the menu bar's menu title (its items are validated when it shows) and answers its popup."""
        bar = self.menu_bar()
        entry = None
        for child in ax.children(bar):
            if ax.role(child) == "menu item" and ax.name(child) == title:
                entry = child
        check(entry is not None, "the menu bar has no menu %r (it has %s)" %
              (title, [ax.name(c) for c in ax.children(bar)]))
        popup = [c for c in ax.children(entry) if ax.role(c) in ("popup menu", "menu")]
        check(popup, "the menu %r has no popup" % title)
        ax.do_action(entry, "ShowMenu", "Press")
        try:
            wait_until(lambda: ax.showing(popup[0]), 5, "the menu %r to show" % title)
        except CaseFailure:
            # A request the loaded toolkit let pass: once more.
            log("the menu %r did not show: asked again" % title)
            self.close_menus()
            ax.do_action(entry, "ShowMenu", "Press")
            wait_until(lambda: ax.showing(popup[0]), 10, "the menu %r to show" % title)
        return popup[0]

    def close_menus(self):
        for _ in range(4):
            shown = len(self.open_popups())
            if not shown:
                break
            ax.key("Escape")
            try:
                wait_until(lambda: len(self.open_popups()) < shown, 2, "a menu to close")
            except CaseFailure:
                pass
        wait_until(lambda: not self.open_popups(), 5, "the menus to close")
        self.leave_menu_bar()

    def open_popups(self):
        bar = self.menu_bar()
        shown = []
        for entry in ax.children(bar):
            for popup in ax.children(entry):
                if ax.role(popup) in ("popup menu", "menu") and ax.showing(popup):
                    shown.append(popup)
                    # and its submenus that show
                    for item in ax.children(popup):
                        for sub in ax.children(item) if ax.role(item) == "menu item" else ():
                            if ax.role(sub) in ("popup menu", "menu") and ax.showing(sub):
                                shown.append(sub)
        return shown

    def menu_items(self, popup):
        """(title, enabled, node) of every item of a shown menu, submenus' items under 'Sub › Item'."""
        rows = []
        for item in ax.children(popup):
            if ax.role(item) != "menu item":
                continue
            rows.append((ax.name(item), ax.enabled(item), item))
        return rows

    def choose_menu(self, *path):
        """Chooses File › Offload… and the like; fails when an item on the way is disabled."""
        popup = self.open_menu(path[0])
        for depth, title in enumerate(path[1:], 1):
            items = {name: (enabled, node) for name, enabled, node in self.menu_items(popup)}
            check(title in items, "the menu %s has no item %r (it has %s)" %
                  (" › ".join(path[:depth]), title, sorted(items)))
            enabled, node = items[title]
            if not enabled:
                self.close_menus()
                raise CaseFailure("%s is disabled" % " › ".join(path[:depth + 1]))
            if depth < len(path) - 1:
                subs = [c for c in ax.children(node) if ax.role(c) in ("popup menu", "menu")]
                ax.do_action(node, "ShowMenu", "Press")
                wait_until(lambda: ax.showing(subs[0]), 10, "the submenu %r" % title)
                popup = subs[0]
            else:
                ax.do_action(node, "Press", "Toggle", "click")
        # An item chosen through its accessible action leaves the menus as they were.
        time.sleep(0.2)
        if self.open_popups():
            self.close_menus()
        self.leave_menu_bar()

    def leave_menu_bar(self):
        """A menu shown through its accessible action leaves the menu bar with the keyboard focus
        (Qt's keyboard navigation of the bar): Escape gives it back to the window."""
        bar = self.menu_bar()
        for _ in range(3):
            if not (ax.has_state(bar, ax.pyatspi.STATE_FOCUSED) or
                    any(ax.has_state(entry, ax.pyatspi.STATE_FOCUSED) for entry in ax.children(bar))):
                return
            ax.key("Escape")
            time.sleep(0.2)

    # ---- panels and controls ------------------------------------------------------------------

    def file_dialog(self, timeout=30):
        """The open panel (a file dialog) that shows next."""

        def look():
            for child in ax.children(self.app):
                if child is None or ax.role(child) not in WINDOW_ROLES or ax.name(child) == MAIN_WINDOW:
                    continue
                fields = [n for n in ax.find_all(child, "text") if ax.name(n) in ("Directory:", "File name:")]
                if fields:
                    return child, fields[0]
            return None

        return wait_until(look, timeout, "an open panel")

    def choose_in_file_dialog(self, path, timeout=30):
        dialog, field = self.file_dialog(timeout)
        title = ax.name(dialog)
        log("open panel %r: %s" % (title, path))
        self.type_path(field, path)
        buttons = [b for b in ax.find_all(dialog, "push button") if ax.name(b) in ("Choose", "Open", "Select")]
        check(buttons, "the open panel %r has no Choose or Open button" % title)
        wait_until(lambda: ax.enabled(buttons[0]), 10, "the open panel's %r button" % ax.name(buttons[0]))
        ax.press(buttons[0])
        wait_until(lambda: not ax.showing(dialog) or dialog not in ax.children(self.app), 20,
                   "the open panel %r to close" % title)

    @staticmethod
    def type_path(field, path):
        """The path set as the panel's field text; set again when a panel still setting itself up
        (one that shows by itself as a step appears) replaces it."""
        for attempt in range(3):
            ax.set_text(field, path)
            try:
                wait_until(lambda: ax.text(field) == path, 3, "the path in the panel's field")
                return
            except CaseFailure:
                log("the panel's field reads %r: the path set again" % ax.text(field))
        wait_until(lambda: ax.text(field) == path, 10, "the path in the panel's field")

    def save_in_file_dialog(self, path, timeout=30):
        """The save panel that shows next: the path typed into its name field, Save pressed."""
        dialog, field = self.file_dialog(timeout)
        title = ax.name(dialog)
        log("save panel %r: %s" % (title, path))
        self.type_path(field, path)
        buttons = [b for b in ax.find_all(dialog, "push button") if ax.name(b) in ("Save", "&Save")]
        check(buttons, "the save panel has no Save button: %s" % [ax.name(b) for b in ax.find_all(dialog, "push button")])
        wait_until(lambda: ax.enabled(buttons[0]), 10, "the save panel's Save button")
        ax.press(buttons[0])
        wait_until(lambda: not ax.showing(dialog) or dialog not in ax.children(self.app), 20,
                   "the save panel %r to close" % title)

    def window_with_label(self, text, timeout=30, what=None):
        """The window besides the library window that shows a label reading text (a wizard by its
        step's title, an alert by its message)."""

        def look():
            for child in ax.children(self.app):
                if child is None or ax.role(child) not in WINDOW_ROLES or ax.name(child) == MAIN_WINDOW:
                    continue
                if ax.showing(child) and [n for n in ax.find_all(child, "label", text) if ax.showing(n)]:
                    return child
            return None

        return wait_until(look, timeout, what or "a window reading %r" % text)

    def answer_alert(self, message, button="OK", timeout=30):
        """The alert whose message reads message, answered with button; waits for it to close."""
        alert = self.window_with_label(message, timeout, "the alert %r" % message)
        log("alert %r: %s" % (message, [ax.name(n) for n in ax.find_all(alert, "label") if ax.name(n)]))
        self.press_when_enabled(alert, button)
        wait_until(lambda: not ax.showing(alert) or alert not in ax.children(self.app), 20,
                   "the alert %r to close" % message)
        return alert

    def choose_combo_item(self, combo, item, timeout=20):
        """Picks a combo box's item with keys (Qt 6.4's combo items answer to nothing else)."""
        if ax.name(combo) == item:
            return
        lists = ax.find_all(combo, "list", enter_bulky=True)
        check(lists, "the combo box %r has no list" % ax.name(combo))
        names = [ax.name(i) for i in ax.children(lists[0])]
        check(item in names, "the combo box %r has no item %r (it has %s)" % (ax.name(combo), item, names))
        for attempt in range(3):
            ax.do_action(combo, "ShowMenu", "Press")
            wait_until(lambda: ax.showing(lists[0]), 10, "the combo box's list")
            ax.type_text(item)
            ax.key("Return")
            try:
                wait_until(lambda: ax.name(combo) == item, 5, "the combo box to read %r" % item)
                return
            except CaseFailure:
                if ax.showing(lists[0]):
                    ax.key("Escape")
        raise CaseFailure("the combo box reads %r, not %r" % (ax.name(combo), item))

    def button(self, parent, title, timeout=20):
        return ax.find(parent, "push button", title, timeout=timeout)

    def press_when_enabled(self, parent, title, timeout=30):
        button = self.button(parent, title)
        wait_until(lambda: ax.enabled(button), timeout, "the button %r to be enabled" % title)
        ax.press(button)
        return button

    def quit(self, timeout=20):
        """Ctrl+Q in the library window; answers the exit status."""
        self.focus_main()
        ax.key("ctrl+q")
        return self.session.wait_exit(timeout)


def table_rows(table):
    """The rows of a table or tree table as lists of cell names (the columns' order)."""
    table_iface = ax.fresh(table).queryTable()
    rows = []
    for row in range(table_iface.nRows):
        cells = []
        for column in range(table_iface.nColumns):
            cell = table_iface.getAccessibleAt(row, column)
            cells.append(ax.name(cell) if cell is not None else "")
        rows.append(cells)
    return rows


def table_headers(table):
    table_iface = ax.fresh(table).queryTable()
    headers = []
    for column in range(table_iface.nColumns):
        header = table_iface.getColumnHeader(column)
        headers.append(ax.name(header).strip() if header is not None else table_iface.getColumnDescription(column))
    return headers


def table_dicts(table):
    headers = table_headers(table)
    return [dict(zip(headers, row)) for row in table_rows(table)]


def matching(pattern):
    expression = re.compile(pattern)
    return lambda node: bool(expression.search(ax.name(node)))


__all__ = ["Program", "table_rows", "table_headers", "table_dicts", "os"]
