/* A mouse for the Wayland test: a virtual pointer of the compositor's seat (the
 * compositor must offer zwlr_virtual_pointer_manager_v1, as sway does), driven by
 * the words of its command line, in order:
 *
 *   vennamor_wayland_pointer WIDTH HEIGHT WORD...
 *     move X Y      the pointer to X,Y of the output layout, WIDTH x HEIGHT large
 *                   (the compositor's logical pixels)
 *     down / up     press or release the left button
 *     click         press and release it
 *     right-click   press and release the right button
 *     wheel N       N notches of the vertical wheel (negative: up, away from the user)
 *     pause MS      wait MS milliseconds (lets the client see a drag's steps)
 *
 * The compositor gives the pointer's focus to the surface under it a moment after
 * a move: pause after the first move before a wheel. Every step is a frame of its own, sent and answered by
 * the compositor before the next one, so the client gets them in order. Exit status 0 when all were sent, 1
 * when the compositor lacks the protocol or went away, 2 on bad usage. */

#include "virtual-pointer-client.h"

#include <errno.h>
#include <linux/input-event-codes.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <wayland-client.h>

struct globals {
    struct wl_seat* seat;
    struct zwlr_virtual_pointer_manager_v1* manager;
};

static void on_global(void* data, struct wl_registry* registry, uint32_t name, const char* interface,
                      uint32_t version)
{
    struct globals* g = data;
    (void)version;
    if (!g->seat && strcmp(interface, wl_seat_interface.name) == 0)
        g->seat = wl_registry_bind(registry, name, &wl_seat_interface, 1);
    else if (strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0)
        g->manager = wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1);
}

static void on_global_remove(void* data, struct wl_registry* registry, uint32_t name)
{
    (void)data;
    (void)registry;
    (void)name;
}

static const struct wl_registry_listener registry_listener = {on_global, on_global_remove};

static uint32_t now_ms(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (uint32_t)(ts.tv_sec * 1000 + ts.tv_nsec / 1000000);
}

static int number(const char* word, long* out)
{
    char* end = NULL;
    errno = 0;
    *out = strtol(word, &end, 10);
    return word[0] != '\0' && *end == '\0' && errno == 0;
}

static void pause_ms(long ms)
{
    struct timespec ts = {ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&ts, NULL);
}

/* Sends one step; returns the number of words it took (0: not a step). */
static int send_step(struct zwlr_virtual_pointer_v1* p, uint32_t width, uint32_t height, char** w, int left)
{
    long a = 0, b = 0;
    if (strcmp(w[0], "move") == 0 && left >= 3 && number(w[1], &a) && number(w[2], &b) && a >= 0 && b >= 0) {
        zwlr_virtual_pointer_v1_motion_absolute(p, now_ms(), (uint32_t)a, (uint32_t)b, width, height);
        return 3;
    }
    if (strcmp(w[0], "down") == 0 || strcmp(w[0], "up") == 0) {
        zwlr_virtual_pointer_v1_button(p, now_ms(), BTN_LEFT,
                                       w[0][0] == 'd' ? WL_POINTER_BUTTON_STATE_PRESSED
                                                      : WL_POINTER_BUTTON_STATE_RELEASED);
        return 1;
    }
    if (strcmp(w[0], "click") == 0 || strcmp(w[0], "right-click") == 0) {
        const uint32_t button = w[0][0] == 'r' ? BTN_RIGHT : BTN_LEFT;
        zwlr_virtual_pointer_v1_button(p, now_ms(), button, WL_POINTER_BUTTON_STATE_PRESSED);
        zwlr_virtual_pointer_v1_frame(p);
        zwlr_virtual_pointer_v1_button(p, now_ms(), button, WL_POINTER_BUTTON_STATE_RELEASED);
        return 1;
    }
    if (strcmp(w[0], "wheel") == 0 && left >= 2 && number(w[1], &a) && a != 0 && labs(a) <= 100) {
        /* A wheel notch is 15 units of scroll, the value libinput gives for a mouse. */
        zwlr_virtual_pointer_v1_axis(p, now_ms(), WL_POINTER_AXIS_VERTICAL_SCROLL,
                                     wl_fixed_from_int((int)a * 15));
        return 2;
    }
    if (strcmp(w[0], "pause") == 0 && left >= 2 && number(w[1], &a) && a >= 0 && a <= 10000) {
        pause_ms(a);
        return 2;
    }
    return 0;
}

int main(int argc, char** argv)
{
    long width = 0, height = 0;
    if (argc < 4 || !number(argv[1], &width) || !number(argv[2], &height) || width <= 0 || height <= 0) {
        fprintf(
            stderr,
            "usage: %s WIDTH HEIGHT (move X Y | down | up | click | right-click | wheel N | pause MS)...\n",
            argv[0]);
        return 2;
    }
    struct wl_display* display = wl_display_connect(NULL);
    if (!display) {
        fprintf(stderr, "cannot connect to the Wayland display\n");
        return 1;
    }
    struct globals g = {NULL, NULL};
    struct wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registry_listener, &g);
    wl_display_roundtrip(display);
    if (!g.seat || !g.manager) {
        fprintf(stderr, "the compositor offers no %s\n", !g.seat ? "seat" : "virtual pointer");
        wl_display_disconnect(display);
        return 1;
    }
    struct zwlr_virtual_pointer_v1* pointer =
        zwlr_virtual_pointer_manager_v1_create_virtual_pointer(g.manager, g.seat);
    int status = 0;
    for (int i = 3; i < argc && status == 0;) {
        const int used = send_step(pointer, (uint32_t)width, (uint32_t)height, argv + i, argc - i);
        if (!used) {
            fprintf(stderr, "not a step: %s\n", argv[i]);
            status = 2;
            break;
        }
        zwlr_virtual_pointer_v1_frame(pointer);
        if (wl_display_roundtrip(display) < 0) {
            fprintf(stderr, "the compositor went away\n");
            status = 1;
        }
        i += used;
    }
    zwlr_virtual_pointer_v1_destroy(pointer);
    zwlr_virtual_pointer_manager_v1_destroy(g.manager);
    wl_seat_destroy(g.seat);
    wl_registry_destroy(registry);
    wl_display_roundtrip(display);
    wl_display_disconnect(display);
    return status;
}
