// quillory-webview: the editor page's web view, in a process of its own.
//
// The plug-in starts this program with one end of a socket pair, the host's X11 window, the
// editor's size in physical pixels and the host's scale. It shows the page in WebKitGTK inside a
// GTK window reparented into the host's window, and carries messages both ways (see
// editor/wire.hpp): the page's posted texts, drops, dialog answers and scheme requests go to the
// plug-in; scripts, size, visibility, zoom, dialogs and scheme answers come back. It exits when
// the plug-in closes the socket or the host's window disappears. Loading GTK and WebKit here
// rather than in the host keeps their X error handler, signal handlers and threads out of it.

#include <fcntl.h>
#include <unistd.h>
#include <gdk/gdkx.h>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <sys/socket.h>
#include <webkit2/webkit2.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <string_view>

#include "editor/wire.hpp"

namespace {

namespace wire = quillory::editor::wire;

// XEmbed messages of the embedded client's side that this program acts on.
constexpr long xembed_window_activate = 1;
constexpr long xembed_request_focus = 3;
constexpr long xembed_focus_in = 4;
// _XEMBED_INFO flag: the client wants to be mapped.
constexpr unsigned long xembed_mapped = 1;
// How often the host's window is checked for (besides its destroy notification).
constexpr guint parent_check_ms = 500;

struct Options {
  int fd = -1;
  Window parent = 0;
  int width = 1180;
  int height = 760;
  double scale = 1.0;
  std::string url = "quillory://localhost/index.html";
  std::string script = "window.__QUILLORY_PLUGIN__ = true";
};

struct App {
  Options options;
  int gtk_scale = 1;       // GTK's whole-number scale
  double base_zoom = 1.0;  // the rest of the host's scale, applied as page zoom
  Display* display = nullptr;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  Window own = 0;  // our top-level X window, inside the host's
  Atom xembed = 0;

  wire::Reader reader;
  wire::Outbox outbox;
  guint write_watch = 0;

  std::map<std::uint32_t, WebKitURISchemeRequest*> assets;  // waiting for the plug-in
  std::uint32_t next_asset = 1;
  bool taking_drop = false;
};

App app;

void quit() {
  if (gtk_main_level() > 0) gtk_main_quit();
}

// ---- the socket ---------------------------------------------------------------------------

gboolean on_writable(gint, GIOCondition, gpointer);

void flush() {
  if (!app.outbox.flush(app.options.fd)) return quit();  // the plug-in is gone
  if (!app.outbox.empty() && app.write_watch == 0) {
    app.write_watch = g_unix_fd_add(app.options.fd, G_IO_OUT, on_writable, nullptr);
  }
}

gboolean on_writable(gint, GIOCondition, gpointer) {
  app.write_watch = 0;
  flush();
  return G_SOURCE_REMOVE;
}

void post(const wire::Message& message) {
  app.outbox.add(message);
  flush();
}

// ---- what the plug-in asks ------------------------------------------------------------------

void answer_asset(const wire::Message& message) {
  auto it = app.assets.find(message.a);
  if (it == app.assets.end() || message.texts.size() != 2) return;
  WebKitURISchemeRequest* request = it->second;
  app.assets.erase(it);
  GBytes* bytes = g_bytes_new(message.texts[1].data(), message.texts[1].size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(message.texts[1].size()));
  webkit_uri_scheme_response_set_status(response, message.b, nullptr);
  if (!message.texts[0].empty()) {
    webkit_uri_scheme_response_set_content_type(response, message.texts[0].c_str());
  }
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
  g_object_unref(request);
}

// A file chooser's answer: the chosen paths, none when cancelled; sent exactly once.
void on_dialog_response(GtkDialog* dialog, gint response, gpointer data) {
  const auto id = static_cast<std::uint32_t>(GPOINTER_TO_UINT(data));
  wire::Message answer{wire::Kind::DialogResult, id, 0, 0.0, {}};
  if (response == GTK_RESPONSE_ACCEPT) {
    GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
    for (GSList* f = files; f != nullptr; f = f->next) {
      answer.texts.emplace_back(static_cast<const char*>(f->data));
      g_free(f->data);
    }
    g_slist_free(files);
  }
  gtk_widget_destroy(GTK_WIDGET(dialog));
  post(answer);
}

void open_dialog(const wire::Message& message) {
  if (message.texts.size() < 2) return;
  const std::string& title = message.texts[0];
  GtkWidget* dialog = gtk_file_chooser_dialog_new(
      title.empty() ? nullptr : title.c_str(), nullptr, GTK_FILE_CHOOSER_ACTION_OPEN, "_Cancel",
      GTK_RESPONSE_CANCEL, "_Open", GTK_RESPONSE_ACCEPT, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_select_multiple(chooser, message.b != 0);
  if (message.texts.size() > 2) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, message.texts[1].c_str());
    for (std::size_t i = 2; i < message.texts.size(); ++i) {
      gtk_file_filter_add_pattern(filter, ("*." + message.texts[i]).c_str());
    }
    gtk_file_chooser_add_filter(chooser, filter);
  }
  g_signal_connect(dialog, "response", G_CALLBACK(on_dialog_response),
                   GUINT_TO_POINTER(message.a));
  gtk_widget_show(dialog);
}

void handle(const wire::Message& message) {
  switch (message.kind) {
    case wire::Kind::Evaluate:
      if (message.texts.size() == 1) {
        webkit_web_view_evaluate_javascript(app.view, message.texts[0].data(),
                                            static_cast<gssize>(message.texts[0].size()), nullptr,
                                            nullptr, nullptr, nullptr, nullptr);
      }
      break;
    case wire::Kind::Resize:
      if (message.a > 0 && message.b > 0 && message.a <= 16384 && message.b <= 16384) {
        gtk_window_resize(GTK_WINDOW(app.window), static_cast<int>(message.a) / app.gtk_scale,
                          static_cast<int>(message.b) / app.gtk_scale);
      }
      break;
    case wire::Kind::Show:
      gtk_widget_show(app.window);
      break;
    case wire::Kind::Hide:
      gtk_widget_hide(app.window);
      break;
    case wire::Kind::Zoom:
      if (std::isfinite(message.value) && message.value > 0.0) {
        webkit_web_view_set_zoom_level(app.view, app.base_zoom * message.value);
      }
      break;
    case wire::Kind::Dialog:
      open_dialog(message);
      break;
    case wire::Kind::Asset:
      answer_asset(message);
      break;
    default:
      break;  // not a kind this side takes
  }
}

gboolean on_readable(gint fd, GIOCondition, gpointer) {
  if (!wire::receive(fd, app.reader)) {
    quit();  // closed by the plug-in, or broken
    return G_SOURCE_REMOVE;
  }
  while (auto message = app.reader.next()) handle(*message);
  if (app.reader.broken()) {
    std::fprintf(stderr, "quillory-webview: bad message from the plug-in\n");
    quit();
    return G_SOURCE_REMOVE;
  }
  return G_SOURCE_CONTINUE;
}

// ---- the page -------------------------------------------------------------------------------

void on_scheme_request(WebKitURISchemeRequest* request, gpointer) {
  const std::uint32_t id = app.next_asset++;
  app.assets.emplace(id, WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request)));
  post({wire::Kind::AssetRequest, id, 0, 0.0, {webkit_uri_scheme_request_get_uri(request)}});
}

void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer) {
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (!jsc_value_is_string(value)) return;
  gchar* text = jsc_value_to_string(value);
  // A text too long for one frame would make the plug-in drop this helper; it is not sent.
  if (std::strlen(text) <= wire::max_frame - 64) post({wire::Kind::Posted, 0, 0, 0.0, {text}});
  g_free(text);
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer) {
  if (event == WEBKIT_LOAD_FINISHED) post({wire::Kind::Loaded, 0, 0, 0.0, {}});
}

// alert, confirm and prompt are answered as dismissed, without showing anything.
gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog*, gpointer) { return TRUE; }

// ---- file drops: text/uri-list drags are ours, everything else goes to the page ---------------

GdkAtom uri_list() { return gdk_atom_intern_static_string("text/uri-list"); }

bool carries_files(GdkDragContext* context) {
  for (GList* t = gdk_drag_context_list_targets(context); t != nullptr; t = t->next) {
    if (GDK_POINTER_TO_ATOM(t->data) == uri_list()) return true;
  }
  return false;
}

gboolean on_drag_motion(GtkWidget*, GdkDragContext* context, gint, gint, guint time, gpointer) {
  if (!carries_files(context)) return FALSE;
  gdk_drag_status(context, GDK_ACTION_COPY, time);
  return TRUE;
}

gboolean on_drag_drop(GtkWidget* widget, GdkDragContext* context, gint, gint, guint time,
                      gpointer) {
  if (!carries_files(context)) return FALSE;
  app.taking_drop = true;
  gtk_drag_get_data(widget, context, uri_list(), time);
  return TRUE;
}

void on_drag_data(GtkWidget* widget, GdkDragContext* context, gint, gint, GtkSelectionData* data,
                  guint, guint time, gpointer) {
  if (!app.taking_drop) return;
  app.taking_drop = false;
  g_signal_stop_emission_by_name(widget, "drag-data-received");
  wire::Message dropped{wire::Kind::Dropped, 0, 0, 0.0, {}};
  if (gchar** uris = gtk_selection_data_get_uris(data)) {
    for (gchar** u = uris; *u != nullptr; ++u) {
      if (gchar* path = g_filename_from_uri(*u, nullptr, nullptr)) {
        dropped.texts.emplace_back(path);
        g_free(path);
      }
    }
    g_strfreev(uris);
  }
  // The plug-in has the paths before the source hears the drop is finished.
  if (!dropped.texts.empty()) post(dropped);
  gtk_drag_finish(context, !dropped.texts.empty(), FALSE, time);
}

// ---- the host's window and XEmbed -----------------------------------------------------------

void take_focus() {
  gdk_x11_display_error_trap_push(gdk_display_get_default());
  XSetInputFocus(app.display, app.own, RevertToParent, CurrentTime);
  gdk_x11_display_error_trap_pop_ignored(gdk_display_get_default());
  gtk_widget_grab_focus(GTK_WIDGET(app.view));
}

GdkFilterReturn on_x_event(GdkXEvent* native, GdkEvent*, gpointer) {
  auto* event = static_cast<XEvent*>(native);
  if (event->type == DestroyNotify && (event->xdestroywindow.window == app.own ||
                                       event->xdestroywindow.window == app.options.parent)) {
    // The host's window went, and ours with it, before the plug-in said goodbye. Leave before
    // GTK finds its window gone; the web processes end with this one.
    _exit(0);
  } else if (event->type == ClientMessage && event->xclient.message_type == app.xembed) {
    const long what = event->xclient.data.l[1];
    if (what == xembed_focus_in || what == xembed_window_activate) take_focus();
  }
  return GDK_FILTER_CONTINUE;
}

gboolean parent_alive(gpointer) {
  GdkDisplay* display = gdk_display_get_default();
  gdk_x11_display_error_trap_push(display);
  XWindowAttributes attributes;
  const Status ok = XGetWindowAttributes(app.display, app.options.parent, &attributes);
  const bool failed = gdk_x11_display_error_trap_pop(display) != 0;
  if (ok == 0 || failed) {
    quit();
    return G_SOURCE_REMOVE;
  }
  return G_SOURCE_CONTINUE;
}

// A click in the page asks for the keyboard: from the embedder when it speaks XEmbed, and
// directly, for hosts that do not.
gboolean on_button(GtkWidget*, GdkEventButton*, gpointer) {
  XEvent message{};
  message.xclient.type = ClientMessage;
  message.xclient.window = app.options.parent;
  message.xclient.message_type = app.xembed;
  message.xclient.format = 32;
  message.xclient.data.l[0] = CurrentTime;
  message.xclient.data.l[1] = xembed_request_focus;
  gdk_x11_display_error_trap_push(gdk_display_get_default());
  XSendEvent(app.display, app.options.parent, False, NoEventMask, &message);
  gdk_x11_display_error_trap_pop_ignored(gdk_display_get_default());
  take_focus();
  return FALSE;
}

bool embed() {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) return false;
  app.display = GDK_DISPLAY_XDISPLAY(display);
  app.xembed = XInternAtom(app.display, "_XEMBED", False);
  gtk_widget_realize(app.window);
  app.own = gdk_x11_window_get_xid(gtk_widget_get_window(app.window));

  gdk_x11_display_error_trap_push(display);
  const unsigned long info[2] = {0, xembed_mapped};  // protocol version 0, mapped
  const Atom info_atom = XInternAtom(app.display, "_XEMBED_INFO", False);
  XChangeProperty(app.display, app.own, info_atom, info_atom, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(info), 2);
  XSelectInput(app.display, app.options.parent, StructureNotifyMask);
  XReparentWindow(app.display, app.own, app.options.parent, 0, 0);
  XSync(app.display, False);
  return gdk_x11_display_error_trap_pop(display) == 0;
}

// ---- start ----------------------------------------------------------------------------------

bool parse(int argc, char** argv, Options& options) {
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string_view name = argv[i];
    const char* value = argv[i + 1];
    if (name == "--fd") options.fd = std::atoi(value);
    else if (name == "--parent") options.parent = std::strtoul(value, nullptr, 10);
    else if (name == "--width") options.width = std::atoi(value);
    else if (name == "--height") options.height = std::atoi(value);
    else if (name == "--scale") options.scale = std::atof(value);
    else if (name == "--url") options.url = value;
    else if (name == "--script") options.script = value;
    else return false;
  }
  if (!(options.scale > 0.0) || !std::isfinite(options.scale)) options.scale = 1.0;
  return options.fd >= 0 && options.parent != 0 && options.width > 0 && options.height > 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (!parse(argc, argv, app.options)) {
    std::fprintf(stderr,
                 "usage: quillory-webview --fd N --parent XID --width W --height H [--scale S] "
                 "[--url URL] [--script JS]\n");
    return 2;
  }
  // The page is drawn at a whole-number GTK scale, the rest of the host's scale as page zoom,
  // so canvases stay sharp.
  app.gtk_scale = std::max(1, static_cast<int>(std::floor(app.options.scale)));
  app.base_zoom = app.options.scale / app.gtk_scale;
  const std::string gdk_scale = std::to_string(app.gtk_scale);
  setenv("GDK_SCALE", gdk_scale.c_str(), 1);
  setenv("GDK_BACKEND", "x11", 1);
  fcntl(app.options.fd, F_SETFD, FD_CLOEXEC);
  fcntl(app.options.fd, F_SETFL, fcntl(app.options.fd, F_GETFL) | O_NONBLOCK);
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "quillory-webview: no X display\n");
    return 1;
  }

  WebKitWebContext* context = webkit_web_context_new_ephemeral();
  webkit_web_context_register_uri_scheme(context, "quillory", on_scheme_request, nullptr,
                                         nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "quillory");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "quillory");

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  const std::string start = app.options.script +
                            ";\nwindow.ipc = Object.freeze({postMessage(text) {"
                            " window.webkit.messageHandlers.quillory.postMessage(String(text)); }});";
  WebKitUserScript* script = webkit_user_script_new(
      start.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  g_signal_connect(content, "script-message-received::quillory", G_CALLBACK(on_script_message),
                   nullptr);
  webkit_user_content_manager_register_script_message_handler(content, "quillory");

  app.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                          "user-content-manager", content, nullptr));
  g_signal_connect(app.view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
  g_signal_connect(app.view, "script-dialog", G_CALLBACK(on_script_dialog), nullptr);
  g_signal_connect(app.view, "drag-motion", G_CALLBACK(on_drag_motion), nullptr);
  g_signal_connect(app.view, "drag-drop", G_CALLBACK(on_drag_drop), nullptr);
  g_signal_connect(app.view, "drag-data-received", G_CALLBACK(on_drag_data), nullptr);
  g_signal_connect(app.view, "button-press-event", G_CALLBACK(on_button), nullptr);
  if (app.base_zoom != 1.0) webkit_web_view_set_zoom_level(app.view, app.base_zoom);

  app.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_decorated(GTK_WINDOW(app.window), FALSE);
  gtk_window_set_default_size(GTK_WINDOW(app.window), app.options.width / app.gtk_scale,
                              app.options.height / app.gtk_scale);
  gtk_container_add(GTK_CONTAINER(app.window), GTK_WIDGET(app.view));
  if (!embed()) {
    std::fprintf(stderr, "quillory-webview: the host's window is gone\n");
    return 1;
  }
  gdk_window_add_filter(nullptr, on_x_event, nullptr);
  g_timeout_add(parent_check_ms, parent_alive, nullptr);
  g_unix_fd_add(app.options.fd, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
                on_readable, nullptr);

  // X errors outside our own traps are ignored rather than fatal: requests about our window can
  // race with the host destroying its window, and the helper then leaves on its own.
  gdk_x11_display_error_trap_push(gdk_display_get_default());

  webkit_web_view_load_uri(app.view, app.options.url.c_str());
  gtk_widget_show_all(app.window);
  gtk_main();
  // Leave without tearing the widgets down: their X windows may already be gone with the host's,
  // and the web processes end when this one does.
  std::fflush(stderr);
  _exit(0);
}
