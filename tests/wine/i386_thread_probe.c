/* Whether this machine runs a 32-bit x86 program the way Wine needs: two threads at once that map and
   unmap memory, count with atomic additions and hand a turn to each other under a mutex, while one
   signals the other, as Wine's threads do. Exits 0 when both finished with the right counts. A kernel
   without 32-bit support refuses to start it; Debian 12's qemu-user 7.2 has been seen to crash or hang
   two-thread programs. */
#include <pthread.h>
#include <signal.h>
#include <string.h>
#include <sys/mman.h>

enum { kRounds = 20000 };
static volatile long counted, signalled;
static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t changed = PTHREAD_COND_INITIALIZER;
static int turn;

static void on_signal(int number) {
    (void)number;
    __sync_fetch_and_add(&signalled, 1);
}

/* One round: a mapping made, written and taken away, a count, and the turn handed to the other thread. */
static int round_of(int self) {
    void *block = mmap(0, 65536, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) return 0;
    memset(block, self + 1, 4096);
    munmap(block, 65536);
    __sync_fetch_and_add(&counted, 1);
    pthread_mutex_lock(&lock);
    while (turn != self) pthread_cond_wait(&changed, &lock);
    turn = !self;
    pthread_cond_signal(&changed);
    pthread_mutex_unlock(&lock);
    return 1;
}

static int second_failed;

static void *second_thread(void *arg) {
    for (int i = 0; i < kRounds; i++) {
        if (!round_of(1)) return &second_failed;
    }
    return arg;
}

int main(void) {
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = on_signal;
    action.sa_flags = SA_RESTART;
    sigaction(SIGUSR1, &action, 0);
    pthread_t thread;
    if (pthread_create(&thread, 0, second_thread, 0) != 0) return 2;
    for (int i = 0; i < kRounds; i++) {
        if (!round_of(0)) return 4;
        if (i % 16 == 0) pthread_kill(thread, SIGUSR1);
    }
    void *failed = 0;
    pthread_join(thread, &failed);
    if (failed) return 4;
    return counted == 2 * kRounds && signalled > 0 ? 0 : 3;
}
