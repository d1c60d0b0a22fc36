/* When a window shows, as the X server sees it: waits for a top-level
 * window whose name is NAME to be mapped and prints the wall time of that
 * moment in ms since 1970 (CLOCK_REALTIME), then exits 0; exits 1 after
 * TIMEOUT_MS without one. Polling with xdotool costs a process a look
 * (tens of ms under load); this listens to the server's own notices, so
 * the launch benchmark's "visible" is the moment itself.
 *
 * Usage: x_map_time NAME TIMEOUT_MS     (DISPLAY must be set)
 * Prints "ready" first, once it listens. Built by scripts/bench_launch.sh
 * with the host's C compiler and Xlib. */
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static long long NowMs(void) {
    struct timespec t;
    clock_gettime(CLOCK_REALTIME, &t);
    return (long long)t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

static int Named(Display* display, Window window, const char* name) {
    char* found = NULL;
    int same = XFetchName(display, window, &found) && found && strcmp(found, name) == 0;
    if (found) XFree(found);
    return same;
}

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: x_map_time NAME TIMEOUT_MS\n");
        return 2;
    }
    Display* display = XOpenDisplay(NULL);
    if (!display) return 2;
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, False);
    printf("ready\n");
    fflush(stdout);
    const long long deadline = NowMs() + atoll(argv[2]);
    for (;;) {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == MapNotify && Named(display, event.xmap.window, argv[1])) {
                printf("%lld\n", NowMs());
                return 0;
            }
        }
        const long long left = deadline - NowMs();
        if (left <= 0) return 1;
        struct pollfd fd = {ConnectionNumber(display), POLLIN, 0};
        poll(&fd, 1, left > 1000 ? 1000 : (int)left);
    }
}
