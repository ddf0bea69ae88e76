/* Our declarations of the CLAP "clap.posix-fd-support" extension (CLAP 1.1.9), written from the
 * ABI's documentation. With "clap.gui" and "clap.timer-support" (declared in clap.h) it lets the
 * editor do its work on the host's main thread: the host watches a descriptor for the plug-in
 * in its own event loop and calls back when it is ready. */
#ifndef QUILLORY_CLAP_POSIX_FD_SUPPORT_H
#define QUILLORY_CLAP_POSIX_FD_SUPPORT_H

#include "clap/clap.h"

#ifdef __cplusplus
extern "C" {
#endif

#define CLAP_EXT_POSIX_FD_SUPPORT "clap.posix-fd-support"

/* Readiness bits: what the plug-in wants watched (register_fd, modify_fd) and what happened
 * (on_fd). */
enum {
  CLAP_POSIX_FD_READ = 1 << 0,
  CLAP_POSIX_FD_WRITE = 1 << 1,
  CLAP_POSIX_FD_ERROR = 1 << 2,
};
typedef uint32_t clap_posix_fd_flags_t;

/* The plug-in side. on_fd is level-triggered: a writable descriptor keeps reporting until the
 * plug-in drops the write bit with modify_fd. [main-thread] */
typedef struct clap_plugin_posix_fd_support {
  void (*on_fd)(const clap_plugin_t* plugin, int fd, clap_posix_fd_flags_t flags);
} clap_plugin_posix_fd_support_t;

/* The host side; each returns true on success. [main-thread] */
typedef struct clap_host_posix_fd_support {
  bool (*register_fd)(const clap_host_t* host, int fd, clap_posix_fd_flags_t flags);
  bool (*modify_fd)(const clap_host_t* host, int fd, clap_posix_fd_flags_t flags);
  bool (*unregister_fd)(const clap_host_t* host, int fd);
} clap_host_posix_fd_support_t;

#if defined(__LP64__) && defined(__cplusplus)
static_assert(sizeof(clap_plugin_posix_fd_support_t) == 8, "posix-fd plug-in table");
static_assert(sizeof(clap_host_posix_fd_support_t) == 24, "posix-fd host table");
#endif

#ifdef __cplusplus
}
#endif

#endif /* QUILLORY_CLAP_POSIX_FD_SUPPORT_H */
