#!/usr/bin/env python3
"""Reads the program's accessible tree through AT-SPI and checks what a screen
reader is told: prints what it finds and exits 1 at the first thing missing.

    atspi_tree.py main     the main window only
    atspi_tree.py preview  the preview window, with the page of the sample values
    atspi_tree.py pdf      the save dialog of "Save as PDF...", with its labels
"""
import sys

import pyatspi


def app():
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        a = desktop.getChildAtIndex(i)
        if a is not None and a.name == "vennamor":
            return a
    return None


def walk(node, depth=0):
    yield node, depth
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            yield from walk(child, depth + 1)


def fail(text):
    print("FAIL: " + text)
    sys.exit(1)


def showing_frames(application):
    frames = []
    for i in range(application.childCount):
        w = application.getChildAtIndex(i)
        if w is not None and w.getState().contains(pyatspi.STATE_SHOWING):
            frames.append(w)
    return frames


def check_pdf_dialog(application):
    dialogs = [w for w in showing_frames(application) if w.name == "Save File"]
    if len(dialogs) != 1:
        fail("%d save dialogs showing, not one" % len(dialogs))
    nodes = list(walk(dialogs[0]))
    sentence = "Save labels 1 to 30 of 30"
    spins = {}
    for node, depth in nodes:
        print("%s%s %r %r" % ("  " * depth, node.getRoleName(), node.name, node.description))
        if node.getRole() == pyatspi.ROLE_SPIN_BUTTON:
            spins[node.name] = node.description
    for name in ("From label:", "To label:"):
        if spins.get(name) != sentence:
            fail("the spin button %r reads %r, not %r" % (name, spins.get(name), sentence))
    if not any(n.getRole() == pyatspi.ROLE_IMAGE and n.name == sentence for n, _ in nodes):
        fail("no picture of the sheet named %r" % sentence)
    if not any(n.getRole() == pyatspi.ROLE_PUSH_BUTTON and n.name == "Whole sheet" for n, _ in nodes):
        fail("no button named 'Whole sheet'")


def check(which):
    application = app()
    if application is None:
        fail("no application named vennamor on the accessibility bus")
    if which == "pdf":
        return check_pdf_dialog(application)
    frames = showing_frames(application)
    if len(frames) != 1:
        fail("%d windows showing, not one" % len(frames))
    window = frames[0]
    print("window: %s %r" % (window.getRoleName(), window.name))
    if window.getRole() != pyatspi.ROLE_FRAME or window.name != "Vennamor":
        fail("the window is no frame named Vennamor")
    nodes = list(walk(window))
    for node, depth in nodes:
        rels = [r.getRelationType() for r in node.getRelationSet()]
        print("%s%s %r%s" % ("  " * depth, node.getRoleName(), node.name,
                             " relations %s" % rels if rels else ""))
        if pyatspi.RELATION_CONTROLLER_FOR in rels:
            fail("%s %r claims to control something" % (node.getRoleName(), node.name))
    by_name = {}
    for node, _ in nodes:
        by_name.setdefault((node.getRole(), node.name), node)
    if which == "main":
        for name in ("Name", "Address", "City", "State", "Zip Code"):
            if (pyatspi.ROLE_TEXT, name) not in by_name:
                fail("no text box named %r" % name)
        return
    page = by_name.get((pyatspi.ROLE_IMAGE, "Label sheet"))
    if page is None:
        fail("no image named 'Label sheet'")
    lines = ["Karvento", "123 Elm Street", "Marrowby, NH 04719"]
    if page.description.split("\n")[1:] != lines:
        fail("the page's description %r does not read the lines %r" % (page.description, lines))
    view = by_name.get((pyatspi.ROLE_PANEL, "Label sheet view"))
    if view is None or page.parent != view:
        fail("the page is not the direct child of the panel 'Label sheet view'")
    for name in ("Scroll the label sheet across", "Scroll the label sheet up and down"):
        if (pyatspi.ROLE_SCROLL_BAR, name) not in by_name:
            fail("no scroll bar named %r" % name)
    if (pyatspi.ROLE_PUSH_BUTTON, "Back") not in by_name:
        fail("no button named 'Back'")
    # A reader meets the sheet once: one stop, one description.
    described = [n for n, _ in nodes if n.description.startswith("Thirty labels")]
    if described != [page]:
        fail("%d objects read the sheet's description, not the page alone" % len(described))
    stops = [n for n, _ in nodes if n.getState().contains(pyatspi.STATE_FOCUSABLE)
             and "label sheet" in n.name.lower() and n.getRole() != pyatspi.ROLE_SCROLL_BAR]
    if stops != [page]:
        fail("the sheet has %d stops: %s" % (len(stops), [(n.getRoleName(), n.name) for n in stops]))
    # Nothing nameless, shown or not: a reader that walks the tree meets it all.
    unnamed = [n for n, _ in nodes[1:] if n.name == ""]
    if unnamed:
        fail("%d objects have no name: %s" % (len(unnamed), [n.getRoleName() for n in unnamed]))


check(sys.argv[1])
print("ok")
