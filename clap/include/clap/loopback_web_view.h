/* "quillory.loopback-web-view": a host extension of our own, offered by hosts that show the
 * editor page somewhere other than an X11 window (a browser, through quillory-host edit).
 *
 * A plug-in that finds it makes its editor's web view through it instead of starting its helper
 * program: the host's `open` gives it one end of a connected stream socket, over which the
 * plug-in speaks the same frames it would speak to its helper, and the host carries the page.
 * The host still drives the editor through "clap.gui" as usual; the window it gives `set_parent`
 * names no real window (any non-zero id) and is not used. */
#ifndef QUILLORY_CLAP_LOOPBACK_WEB_VIEW_H
#define QUILLORY_CLAP_LOOPBACK_WEB_VIEW_H

#include "clap/clap.h"

#ifdef __cplusplus
extern "C" {
#endif

#define QUILLORY_EXT_LOOPBACK_WEB_VIEW "quillory.loopback-web-view"

typedef struct quillory_host_loopback_web_view {
  /* Opens a web view showing `start_url` with `start_script` run at document start. Returns the
   * plug-in's end of a connected stream socket (the plug-in owns and closes it), or -1.
   * [main-thread] */
  int32_t (*open)(const clap_host_t* host, const char* start_url, const char* start_script);
} quillory_host_loopback_web_view_t;

#if defined(__LP64__) && defined(__cplusplus)
static_assert(sizeof(quillory_host_loopback_web_view_t) == 8, "loopback web view host table");
#endif

#ifdef __cplusplus
}
#endif

#endif
