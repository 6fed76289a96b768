/* Photographs the X display as often as it can for a while and keeps each frame in which a watched
 * rectangle changed, for a line that a window shows for a few milliseconds only (the setup's
 * "cancelling" line, which the rollback's line replaces), which no screenshot taken afterwards catches.
 * Prints "grabbing" once the first frame is taken; at the end writes the first frame and every kept one
 * as PREFIX-NNN-<Unix time in ms>.ppm and prints their names, one a line.
 * Usage: screen_frames PREFIX MILLISECONDS X Y WIDTH HEIGHT    (the rectangle in screen coordinates)
 * Built on the host with the C compiler and libX11: cc -O2 -o screen_frames screen_frames.c -lX11 */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

enum { kMaxFrames = 40 };

struct Frame {
    long long ms;
    unsigned char* rgb; /* the whole screen, 3 bytes a pixel */
};

static long long unix_ms(void) {
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return (long long)now.tv_sec * 1000 + now.tv_nsec / 1000000;
}

static unsigned char* to_rgb(XImage* image, int width, int height) {
    unsigned char* rgb = malloc((size_t)width * height * 3);
    if (!rgb) return NULL;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            unsigned char* out = rgb + ((size_t)y * width + x) * 3;
            out[0] = (pixel >> 16) & 0xFF;
            out[1] = (pixel >> 8) & 0xFF;
            out[2] = pixel & 0xFF;
        }
    }
    return rgb;
}

/* The watched rectangle's pixels, to compare frames by before the whole frame is converted. */
static void read_rect(XImage* image, unsigned long* out, int x0, int y0, int w, int h) {
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) out[y * w + x] = XGetPixel(image, x0 + x, y0 + y);
    }
}

int main(int argc, char** argv) {
    if (argc != 7) {
        fprintf(stderr, "usage: screen_frames PREFIX MILLISECONDS X Y WIDTH HEIGHT\n");
        return 2;
    }
    const char* prefix = argv[1];
    const long long duration = atoll(argv[2]);
    int x0 = atoi(argv[3]), y0 = atoi(argv[4]), w = atoi(argv[5]), h = atoi(argv[6]);
    Display* display = XOpenDisplay(NULL);
    if (!display) {
        fprintf(stderr, "screen_frames: no X display\n");
        return 2;
    }
    const Window root = DefaultRootWindow(display);
    XWindowAttributes attributes;
    XGetWindowAttributes(display, root, &attributes);
    const int width = attributes.width, height = attributes.height;
    if (x0 < 0 || y0 < 0 || w <= 0 || h <= 0 || x0 + w > width || y0 + h > height) {
        fprintf(stderr, "screen_frames: the rectangle is not on the screen (%dx%d)\n", width, height);
        return 2;
    }
    static struct Frame frames[kMaxFrames];
    int count = 0;
    unsigned long* last = malloc(sizeof *last * (size_t)w * h);
    unsigned long* now = malloc(sizeof *now * (size_t)w * h);
    if (!last || !now) return 2;
    const long long end = unix_ms() + duration;
    while (unix_ms() < end && count < kMaxFrames) {
        const long long ms = unix_ms();
        XImage* image = XGetImage(display, root, 0, 0, (unsigned)width, (unsigned)height, AllPlanes, ZPixmap);
        if (!image) break;
        read_rect(image, now, x0, y0, w, h);
        if (count > 0 && memcmp(now, last, sizeof *now * (size_t)w * h) == 0) {
            XDestroyImage(image);
            continue;
        }
        unsigned char* rgb = to_rgb(image, width, height);
        XDestroyImage(image);
        if (!rgb) break;
        unsigned long* swap = last;
        last = now;
        now = swap;
        frames[count].ms = ms;
        frames[count].rgb = rgb;
        if (count++ == 0) {
            printf("grabbing\n");
            fflush(stdout);
        }
    }
    XCloseDisplay(display);
    for (int i = 0; i < count; ++i) {
        char name[4096];
        snprintf(name, sizeof name, "%s-%03d-%lld.ppm", prefix, i, frames[i].ms);
        FILE* out = fopen(name, "wb");
        if (!out) {
            fprintf(stderr, "screen_frames: cannot write %s\n", name);
            return 1;
        }
        fprintf(out, "P6\n%d %d\n255\n", width, height);
        fwrite(frames[i].rgb, 3, (size_t)width * height, out);
        fclose(out);
        free(frames[i].rgb);
        printf("%s\n", name);
    }
    return 0;
}
