// SPDX-License-Identifier: GPL-3.0-or-later
// Counts the allocations (malloc, calloc, realloc, the aligned ones) of each thread of the
// program it is preloaded into, for bench/window_cost.sh. SIGUSR2 appends one line per thread
// seen so far, "TID COUNT", and a line "-" after them, to the file VELMORA_MALLOC_COUNT_FILE
// names; the handler does nothing but async-signal-safe writes. The program itself never
// handles SIGUSR2.
//
//   LD_PRELOAD=libvelmora_malloc_count.so VELMORA_MALLOC_COUNT_FILE=counts.txt PROGRAM
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdatomic.h>
#include <stddef.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

extern void* __libc_malloc(size_t size);
extern void* __libc_calloc(size_t count, size_t size);
extern void* __libc_realloc(void* pointer, size_t size);
extern void* __libc_memalign(size_t alignment, size_t size);

enum { kThreads = 512 };

struct ThreadCount {
  _Atomic long tid;
  _Atomic unsigned long count;
};

static struct ThreadCount g_threads[kThreads];
static _Atomic int g_used;
static __thread int t_slot = -1;
static char g_file[4096];

static void Count(void) {
  if (t_slot < 0) {
    const int slot = atomic_fetch_add(&g_used, 1);
    if (slot >= kThreads) {
      t_slot = kThreads;  // past the table: not counted
      return;
    }
    atomic_store(&g_threads[slot].tid, (long)syscall(SYS_gettid));
    t_slot = slot;
  }
  if (t_slot < kThreads) atomic_fetch_add_explicit(&g_threads[t_slot].count, 1, memory_order_relaxed);
}

static int FormatNumber(char* out, unsigned long value) {
  char digits[24];
  int n = 0;
  do {
    digits[n++] = (char)('0' + value % 10);
    value /= 10;
  } while (value != 0);
  for (int i = 0; i < n; ++i) out[i] = digits[n - 1 - i];
  return n;
}

static void Dump(int signal_number) {
  (void)signal_number;
  const int saved = errno;
  const int fd = open(g_file, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd >= 0) {
    int used = atomic_load(&g_used);
    if (used > kThreads) used = kThreads;
    for (int i = 0; i < used; ++i) {
      char line[64];
      int n = FormatNumber(line, (unsigned long)atomic_load(&g_threads[i].tid));
      line[n++] = ' ';
      n += FormatNumber(line + n, atomic_load(&g_threads[i].count));
      line[n++] = '\n';
      if (write(fd, line, (size_t)n) < 0) break;
    }
    if (write(fd, "-\n", 2) < 0) {
    }
    close(fd);
  }
  errno = saved;
}

__attribute__((constructor)) static void Install(void) {
  const char* file = getenv("VELMORA_MALLOC_COUNT_FILE");
  if (file == NULL || strlen(file) >= sizeof g_file) return;
  strcpy(g_file, file);
  struct sigaction action;
  memset(&action, 0, sizeof action);
  action.sa_handler = Dump;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  sigaction(SIGUSR2, &action, NULL);
}

void* malloc(size_t size) {
  Count();
  return __libc_malloc(size);
}

void* calloc(size_t count, size_t size) {
  Count();
  return __libc_calloc(count, size);
}

void* realloc(void* pointer, size_t size) {
  Count();
  return __libc_realloc(pointer, size);
}

void* memalign(size_t alignment, size_t size) {
  Count();
  return __libc_memalign(alignment, size);
}

void* aligned_alloc(size_t alignment, size_t size) {
  Count();
  return __libc_memalign(alignment, size);
}

int posix_memalign(void** out, size_t alignment, size_t size) {
  Count();
  void* pointer = __libc_memalign(alignment, size);
  if (pointer == NULL) return ENOMEM;
  *out = pointer;
  return 0;
}
