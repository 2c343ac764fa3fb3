// Another program on the display that owns the clipboard, as clipboard managers and
// editors do, for the tests that check the program leaves the clipboard alone.
//
//   clipboard_owner silent           takes the clipboard and never answers
//   clipboard_owner refuse           takes it and refuses every request
//   clipboard_owner picture FILE     takes it and serves FILE as image/png
//   clipboard_owner text TEXT        takes it and serves TEXT as UTF-8 text
//   clipboard_owner read             prints the clipboard's text and exits
//
// The first three take the clipboard back whenever someone else takes it, as a
// clipboard manager does; the text owner lets it go. An owner prints "ready" once it
// owns the clipboard, then one line per event: "request <target>" for each request
// it gets, "lost" when another client took the clipboard. It runs until it is killed.
// `read` exits 0 with the text on stdout, 1 when there is none (no owner, a refusal,
// no answer within 10 s).
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/select.h>
#include <vector>

namespace {

Atom Intern(Display* d, const char* name)
{
    return XInternAtom(d, name, False);
}

void Say(const std::string& line)
{
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

std::string NameOf(Display* d, Atom atom)
{
    if (atom == None)
        return "None";
    char* name = XGetAtomName(d, atom);
    std::string out = name ? name : "?";
    if (name)
        XFree(name);
    return out;
}

bool Take(Display* d, Window w, Atom clipboard)
{
    XSetSelectionOwner(d, clipboard, w, CurrentTime);
    XSync(d, False);
    return XGetSelectionOwner(d, clipboard) == w;
}

int Read(Display* d, Window w)
{
    const Atom clipboard = Intern(d, "CLIPBOARD");
    const Atom utf8 = Intern(d, "UTF8_STRING");
    const Atom property = Intern(d, "CLIPBOARD_OWNER_READ");
    XConvertSelection(d, clipboard, utf8, property, w, CurrentTime);
    XFlush(d);
    const int fd = ConnectionNumber(d);
    for (;;) {
        while (XPending(d)) {
            XEvent e;
            XNextEvent(d, &e);
            if (e.type != SelectionNotify)
                continue;
            if (e.xselection.property == None)
                return 1;
            Atom type = None;
            int format = 0;
            unsigned long count = 0;
            unsigned long after = 0;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(d, w, property, 0, 1 << 20, True, AnyPropertyType, &type, &format, &count,
                                   &after, &data) != Success ||
                !data)
                return 1;
            std::fwrite(data, 1, count, stdout);
            std::fflush(stdout);
            XFree(data);
            return 0;
        }
        fd_set fds;
        FD_ZERO(&fds);
        FD_SET(fd, &fds);
        timeval wait{10, 0};
        if (select(fd + 1, &fds, nullptr, nullptr, &wait) <= 0)
            return 1;  // no answer: nothing to print
    }
}

// What an owner offers for `mode`: the targets it answers and the bytes it serves.
// False when the picture cannot be read.
struct Offer {
    std::vector<Atom> targets;
    std::vector<unsigned char> payload;
};

bool MakeOffer(Display* d, const std::string& mode, const char* arg, Offer& offer)
{
    const Atom targets = Intern(d, "TARGETS");
    if (mode == "picture") {
        std::ifstream in(arg, std::ios::binary);
        offer.payload.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (offer.payload.empty()) {
            std::fprintf(stderr, "clipboard_owner: cannot read %s\n", arg);
            return false;
        }
        offer.targets = {targets, Intern(d, "image/png")};
    } else if (mode == "text") {
        offer.payload.assign(arg, arg + std::strlen(arg));
        offer.targets = {targets, Intern(d, "UTF8_STRING"), XA_STRING, Intern(d, "TEXT"),
                         Intern(d, "text/plain;charset=utf-8")};
    }
    return true;
}

// Answers one request: the target list, the payload, or a refusal for anything else.
void Answer(Display* d, const XSelectionRequestEvent& r, const Offer& offer)
{
    XSelectionEvent answer{};
    answer.type = SelectionNotify;
    answer.display = d;
    answer.requestor = r.requestor;
    answer.selection = r.selection;
    answer.target = r.target;
    answer.time = r.time;
    answer.property = None;  // refused unless served below
    const Atom property = r.property == None ? r.target : r.property;
    const bool known = std::find(offer.targets.begin(), offer.targets.end(), r.target) != offer.targets.end();
    if (known && r.target == Intern(d, "TARGETS")) {
        XChangeProperty(d, r.requestor, property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(offer.targets.data()),
                        int(offer.targets.size()));
        answer.property = property;
    } else if (known) {
        XChangeProperty(d, r.requestor, property, r.target, 8, PropModeReplace, offer.payload.data(),
                        int(offer.payload.size()));
        answer.property = property;
    }
    XSendEvent(d, r.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&answer));
    XFlush(d);
}

// Owns the clipboard until killed, telling every event.
[[noreturn]] void Serve(Display* d, Window w, const std::string& mode, const Offer& offer)
{
    const Atom clipboard = Intern(d, "CLIPBOARD");
    const bool takesBack = mode != "text";
    for (;;) {
        XEvent e;
        XNextEvent(d, &e);
        if (e.type == SelectionClear && e.xselectionclear.selection == clipboard) {
            Say("lost");
            if (takesBack)
                Take(d, w, clipboard);
            continue;
        }
        if (e.type != SelectionRequest)
            continue;
        Say("request " + NameOf(d, e.xselectionrequest.target));
        if (mode != "silent")
            Answer(d, e.xselectionrequest, offer);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    const bool needsArg = mode == "picture" || mode == "text";
    if (!(mode == "silent" || mode == "refuse" || mode == "read" || needsArg) || (needsArg && argc < 3)) {
        std::fprintf(stderr, "usage: clipboard_owner silent|refuse|picture FILE|text TEXT|read\n");
        return 2;
    }
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        std::fprintf(stderr, "clipboard_owner: cannot open the display\n");
        return 2;
    }
    const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(d, w, PropertyChangeMask);
    if (mode == "read")
        return Read(d, w);

    Offer offer;
    if (!MakeOffer(d, mode, needsArg ? argv[2] : nullptr, offer))
        return 2;
    if (!Take(d, w, Intern(d, "CLIPBOARD"))) {
        std::fprintf(stderr, "clipboard_owner: cannot take the clipboard\n");
        return 2;
    }
    Say("ready");
    Serve(d, w, mode, offer);
}
