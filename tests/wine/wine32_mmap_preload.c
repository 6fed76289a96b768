/* Preloaded into the 32-bit Wine processes that run under user-mode emulation (scripts/test-wine32).
 * The emulator treats MAP_FIXED_NOREPLACE as a mere hint: when the wanted address is taken it maps the
 * memory somewhere else instead of failing. Wine asks for its fixed areas (the shared user data, the
 * first thread's block) that way and gives up when it gets a different address, where it would have
 * handled the kernel's answer, EEXIST. This gives it that answer. Built with a 32-bit compiler:
 * gcc -m32 -shared -fPIC -O2 -o wine32_mmap_preload.so wine32_mmap_preload.c -ldl */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stddef.h>
#include <sys/mman.h>
#include <sys/types.h>

#ifndef MAP_FIXED_NOREPLACE
#define MAP_FIXED_NOREPLACE 0x100000
#endif

typedef void* (*MmapFn)(void*, size_t, int, int, int, off_t);
typedef void* (*Mmap64Fn)(void*, size_t, int, int, int, off64_t);

/* A mapping that was asked for at a fixed address and landed elsewhere is undone and refused. */
static void* RefuseIfMoved(void* wanted, void* got, size_t length, int flags) {
    if (got == MAP_FAILED || !(flags & MAP_FIXED_NOREPLACE) || got == wanted) return got;
    munmap(got, length);
    errno = EEXIST;
    return MAP_FAILED;
}

void* mmap(void* address, size_t length, int protection, int flags, int fd, off_t offset) {
    static MmapFn next;
    if (next == NULL) next = (MmapFn)dlsym(RTLD_NEXT, "mmap");
    return RefuseIfMoved(address, next(address, length, protection, flags, fd, offset), length, flags);
}

void* mmap64(void* address, size_t length, int protection, int flags, int fd, off64_t offset) {
    static Mmap64Fn next;
    if (next == NULL) next = (Mmap64Fn)dlsym(RTLD_NEXT, "mmap64");
    return RefuseIfMoved(address, next(address, length, protection, flags, fd, offset), length, flags);
}
