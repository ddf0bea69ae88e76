// quillory-host edit: the plug-in's editor page in an ordinary browser, against a real instance.
//
// The instance is driven through "clap.gui" as a host would, but this host offers our own
// "quillory.loopback-web-view": the plug-in's web view then speaks its helper's socket frames to
// us, and we carry them to the page over HTTP (the page's files, asked of the plug-in) and one
// WebSocket (/ipc: the texts the page posts, and the messages the plug-in sends it). The HTTP
// and WebSocket side is libsoup's; the instance is processed on a thread of its own, paced at
// real time, so its live values move.

#include "edit.hpp"

#include <fcntl.h>
#include <glib-unix.h>
#include <libsoup/soup.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "clap/loopback_web_view.h"
#include "editor/wire.hpp"
#include "host/gui_host.hpp"
#include "host/loader.hpp"
#include "host/state.hpp"
#include "host/wav.hpp"

namespace quillory::host::app {
namespace {

namespace wire = editor::wire;

constexpr double kSampleRate = 48000.0;
constexpr std::uint32_t kBlock = 256;
// The largest message the page may send; a larger one closes its connection.
constexpr guint64 kMaxMessage = 96ull * 1024 * 1024;
// Output waiting for the plug-in beyond this means it stopped reading: the bridge gives up.
constexpr std::size_t kMaxQueued = 512u * 1024 * 1024;
// How the plug-in's web view wraps each message it evaluates in the page; the WebSocket carries
// the message alone.
constexpr std::string_view kReceiveStart = "window.__qlPlugin && window.__qlPlugin.receive(";
constexpr std::string_view kReceiveEnd = ")";

// Defines window.ipc over the WebSocket at /ipc of this server: posted texts wait while the
// socket is not open, messages from the plug-in go to the page's receiver, and a lost connection
// is made again (the instance and its protocol state continue).
constexpr char kShim[] = R"JS(
(function () {
  var socket = null, waiting = [];
  function connect() {
    socket = new WebSocket((location.protocol === "https:" ? "wss://" : "ws://") + location.host + "/ipc");
    socket.onopen = function () { var w = waiting; waiting = []; w.forEach(function (t) { socket.send(t); }); };
    socket.onmessage = function (e) {
      if (window.__qlPlugin) window.__qlPlugin.receive(JSON.parse(e.data));
    };
    socket.onclose = function () { setTimeout(connect, 500); };
  }
  window.ipc = {
    postMessage: function (text) {
      text = String(text);
      if (socket && socket.readyState === 1) socket.send(text); else waiting.push(text);
    }
  };
  connect();
})();
)JS";

volatile std::sig_atomic_t quit = 0;

std::string random_token() {
  unsigned char bytes[16];
  std::size_t got = 0;
  while (got < sizeof bytes) {
    const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n > 0)
      got += static_cast<std::size_t>(n);
    else if (errno != EINTR)
      std::abort();  // no randomness: no safe token to hand out
  }
  static const char digits[] = "0123456789abcdef";
  std::string token;
  for (unsigned char b : bytes) {
    token += digits[b >> 4];
    token += digits[b & 15];
  }
  return token;
}

// The instance processed on a thread of its own at real time, with host automation.
class AudioThread {
 public:
  explicit AudioThread(const clap_plugin_t* plugin) : plugin_(plugin) { pending_.reserve(256); }
  ~AudioThread() { stop(); }

  void start() {
    thread_ = std::thread([this] { run(); });
  }
  void stop() {
    stopping_ = true;
    if (thread_.joinable()) thread_.join();
  }
  void automate(clap_id id, double value) {
    std::lock_guard lock(mutex_);
    pending_.push_back({id, value});
  }

 private:
  void run() {
    plugin_->start_processing(plugin_);
    StereoBlock block(kBlock);
    EventList in, out;
    in.reserve(256);
    out.reserve(256);
    std::vector<std::pair<clap_id, double>> taken;
    taken.reserve(256);
    const auto period = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(kBlock / kSampleRate));
    auto next = std::chrono::steady_clock::now();
    std::int64_t steady = 0;
    while (!stopping_) {
      if (mutex_.try_lock()) {
        taken.swap(pending_);
        mutex_.unlock();
      }
      for (const auto& [id, value] : taken) {
        auto event = param_event(0, id, value);
        in.push(event.header);
      }
      taken.clear();
      clap_process_t& process = block.prepare(kBlock, in, out);
      process.steady_time = steady;
      plugin_->process(plugin_, &process);
      steady += kBlock;
      in.clear();
      out.clear();
      next += period;
      const auto now = std::chrono::steady_clock::now();
      if (next < now - 20 * period) next = now;  // fell far behind: start the pace again
      std::this_thread::sleep_until(next);
    }
    plugin_->stop_processing(plugin_);
  }

  const clap_plugin_t* plugin_;
  std::thread thread_;
  std::atomic<bool> stopping_{false};
  std::mutex mutex_;
  std::vector<std::pair<clap_id, double>> pending_;
};

// The far end of the plug-in's web view socket, and the page's server.
class Bridge {
 public:
  explicit Bridge(std::deque<std::string> picks) : picks_(std::move(picks)) {}
  ~Bridge() {
    close_plugin();
    if (socket_ != nullptr)
      soup_websocket_connection_close(socket_, SOUP_WEBSOCKET_CLOSE_GOING_AWAY, nullptr);
    if (server_ != nullptr) {
      soup_server_disconnect(server_);
      g_object_unref(server_);
    }
  }

  // Listens on 127.0.0.1 (at `port`, or one the system picks when 0); the page's address, or an
  // error.
  Result<std::string, std::string> listen(unsigned port) {
    server_ = soup_server_new("server-header", "quillory-host", nullptr);
    soup_server_add_early_handler(server_, nullptr, &Bridge::check, this, nullptr);
    soup_server_add_early_handler(server_, "/ipc", &Bridge::check, this, nullptr);
    soup_server_add_handler(server_, nullptr, &Bridge::serve, this, nullptr);
    soup_server_add_websocket_handler(server_, "/ipc", nullptr, nullptr, &Bridge::connected, this,
                                      nullptr);
    GError* error = nullptr;
    if (!soup_server_listen_local(server_, port, SOUP_SERVER_LISTEN_IPV4_ONLY, &error)) {
      std::string text = error != nullptr ? error->message : "can't listen";
      g_clear_error(&error);
      return fail(std::move(text));
    }
    GSList* uris = soup_server_get_uris(server_);
    if (uris != nullptr) port_ = g_uri_get_port(static_cast<GUri*>(uris->data));
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
    origin_ = "http://127.0.0.1:" + std::to_string(port_);
    token_ = random_token();
    return origin_ + "/?token=" + token_;
  }

  // The loopback extension's `open`: a new socket pair, our end kept, the plug-in's returned.
  int open(const char* start_script) {
    close_plugin();
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return -1;
    fd_ = ends[0];
    fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
    start_script_ = start_script != nullptr ? start_script : "";
    watch();
    return ends[1];
  }

  // A file dropped on the editor.
  void drop(const std::string& path) { queue({wire::Kind::Dropped, 0, 0, 0.0, {path}}); }

 private:
  // ---- The plug-in's side -------------------------------------------------------------------

  void watch() {
    const bool writing = !outbox_.empty();
    if (source_ != 0 && writing == watching_write_) return;
    if (source_ != 0) g_source_remove(source_);
    source_ = 0;
    if (fd_ < 0) return;
    watching_write_ = writing;
    const auto condition =
        static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR | (writing ? G_IO_OUT : 0));
    source_ = g_unix_fd_add(fd_, condition, &Bridge::ready, this);
  }

  static gboolean ready(gint, GIOCondition, gpointer data) {
    auto& self = *static_cast<Bridge*>(data);
    const int fd = self.fd_;
    self.pump();
    // The watch was replaced or ended inside pump: this source is no longer wanted.
    if (self.fd_ != fd || self.source_ == 0) return G_SOURCE_REMOVE;
    return G_SOURCE_CONTINUE;
  }

  void pump() {
    const bool open = wire::receive(fd_, reader_);
    dispatch_all();
    if (!open) return close_plugin();
    if (reader_.broken()) {
      std::fputs("quillory-host: the plug-in's web view sent a malformed frame\n", stderr);
      return close_plugin();
    }
    flush();
  }

  void dispatch_all() {
    while (fd_ >= 0) {
      auto message = reader_.next();
      if (!message) return;
      dispatch(*message);
    }
  }

  void dispatch(wire::Message& message) {
    switch (message.kind) {
      case wire::Kind::Evaluate:
        if (message.texts.size() == 1) to_page(message.texts[0]);
        break;
      case wire::Kind::Dialog: {
        // Answered at once from the next --pick value; none left is a cancelled dialog.
        std::vector<std::string> paths;
        if (!picks_.empty()) {
          const std::string value = std::move(picks_.front());
          picks_.pop_front();
          std::size_t start = 0;
          while (!value.empty() && start <= value.size()) {
            const std::size_t end = std::min(value.find(':', start), value.size());
            if (end > start) paths.push_back(value.substr(start, end - start));
            start = end + 1;
          }
        }
        queue({wire::Kind::DialogResult, message.a, 0, 0.0, std::move(paths)});
        break;
      }
      case wire::Kind::Asset:
        answer_asset(message);
        break;
      default:
        break;  // size, visibility and zoom are the browser's business
    }
  }

  void queue(const wire::Message& message) {
    if (fd_ < 0) return;
    outbox_.add(message);
    if (outbox_.queued() > kMaxQueued) return close_plugin();
    flush();
  }

  void flush() {
    if (fd_ < 0) return;
    if (!outbox_.flush(fd_)) return close_plugin();
    watch();
  }

  void close_plugin() {
    if (source_ != 0) g_source_remove(source_);
    source_ = 0;
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    outbox_.clear();
    reader_ = wire::Reader();
    // Requests waiting for the page's files can't be answered any more.
    for (auto& [id, msg] : assets_) {
      g_signal_handlers_disconnect_by_data(msg, this);
      soup_server_message_set_status(msg, SOUP_STATUS_SERVICE_UNAVAILABLE, nullptr);
      soup_server_message_unpause(msg);
      g_object_unref(msg);
    }
    assets_.clear();
  }

  // ---- The page's side ----------------------------------------------------------------------

  // One message for the page, taken out of the script the plug-in would evaluate.
  void to_page(std::string_view script) {
    if (!script.starts_with(kReceiveStart) || !script.ends_with(kReceiveEnd)) return;
    if (socket_ == nullptr ||
        soup_websocket_connection_get_state(socket_) != SOUP_WEBSOCKET_STATE_OPEN) {
      return;  // no page to take it; a page that connects asks for what it needs
    }
    script.remove_prefix(kReceiveStart.size());
    script.remove_suffix(kReceiveEnd.size());
    soup_websocket_connection_send_text(socket_, std::string(script).c_str());
  }

  bool allowed(SoupServerMessage* msg, GHashTable* query) const {
    SoupMessageHeaders* headers = soup_server_message_get_request_headers(msg);
    const char* origin = soup_message_headers_get_one(headers, "Origin");
    if (origin != nullptr && origin_ != origin) return false;
    if (query != nullptr) {
      const char* token = static_cast<const char*>(g_hash_table_lookup(query, "token"));
      if (token != nullptr && token_ == token) return true;
    }
    const char* cookies = soup_message_headers_get_one(headers, "Cookie");
    if (cookies == nullptr) return false;
    const std::string wanted = "quillory_token=" + token_;
    std::string_view rest = cookies;
    while (!rest.empty()) {
      const std::size_t end = std::min(rest.find(';'), rest.size());
      std::string_view item = rest.substr(0, end);
      while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
      while (!item.empty() && item.back() == ' ') item.remove_suffix(1);
      if (item == wanted) return true;
      rest.remove_prefix(std::min(end + 1, rest.size()));
    }
    return false;
  }

  static void check(SoupServer*, SoupServerMessage* msg, const char*, GHashTable* query,
                    gpointer data) {
    auto& self = *static_cast<Bridge*>(data);
    if (self.allowed(msg, query)) return;
    static constexpr char kForbidden[] = "Forbidden\n";
    soup_server_message_set_status(msg, SOUP_STATUS_FORBIDDEN, nullptr);
    soup_server_message_set_response(msg, "text/plain", SOUP_MEMORY_STATIC, kForbidden,
                                     sizeof kForbidden - 1);
  }

  // The page's files, asked of the plug-in as its helper would.
  static void serve(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable*,
                    gpointer data) {
    auto& self = *static_cast<Bridge*>(data);
    const char* method = soup_server_message_get_method(msg);
    if (std::strcmp(method, "GET") != 0 && std::strcmp(method, "HEAD") != 0) {
      soup_server_message_set_status(msg, SOUP_STATUS_METHOD_NOT_ALLOWED, nullptr);
      return;
    }
    if (self.fd_ < 0) {
      soup_server_message_set_status(msg, SOUP_STATUS_SERVICE_UNAVAILABLE, nullptr);
      return;
    }
    const std::uint32_t id = self.next_asset_++;
    g_object_ref(msg);
    self.assets_.emplace(id, msg);
    g_signal_connect(msg, "finished", G_CALLBACK(&Bridge::gone), data);
    soup_server_message_pause(msg);
    self.queue({wire::Kind::AssetRequest, id, 0, 0.0, {path != nullptr ? path : "/"}});
  }

  // A request whose client left before its answer.
  static void gone(SoupServerMessage* msg, gpointer data) {
    auto& self = *static_cast<Bridge*>(data);
    for (auto it = self.assets_.begin(); it != self.assets_.end(); ++it) {
      if (it->second != msg) continue;
      g_signal_handlers_disconnect_by_data(msg, data);
      g_object_unref(msg);
      self.assets_.erase(it);
      return;
    }
  }

  void answer_asset(wire::Message& message) {
    auto it = assets_.find(message.a);
    if (it == assets_.end()) return;
    SoupServerMessage* msg = it->second;
    assets_.erase(it);
    g_signal_handlers_disconnect_by_data(msg, this);
    const std::string type = message.texts.size() == 2 ? message.texts[0] : std::string();
    std::string body = message.texts.size() == 2 ? std::move(message.texts[1]) : std::string();
    if (message.b == 200 && type.starts_with("text/html")) {
      // The page runs as it would in the plug-in: the start script, then window.ipc.
      std::string head = "<script>" + start_script_ + ";\n" + kShim + "</script>";
      const std::size_t at = body.find("<head>");
      body.insert(at == std::string::npos ? 0 : at + 6, head);
      const std::string cookie = "quillory_token=" + token_ + "; Path=/; HttpOnly; SameSite=Strict";
      soup_message_headers_append(soup_server_message_get_response_headers(msg), "Set-Cookie",
                                  cookie.c_str());
      soup_message_headers_append(soup_server_message_get_response_headers(msg), "Cache-Control",
                                  "no-store");
    }
    soup_server_message_set_status(msg, message.b != 0 ? message.b : 500, nullptr);
    soup_server_message_set_response(msg, type.empty() ? "text/plain" : type.c_str(),
                                     SOUP_MEMORY_COPY, body.data(), body.size());
    soup_server_message_unpause(msg);
    g_object_unref(msg);
  }

  // A page connected to /ipc; it replaces any page connected before.
  static void connected(SoupServer*, SoupServerMessage*, const char*,
                        SoupWebsocketConnection* connection, gpointer data) {
    auto& self = *static_cast<Bridge*>(data);
    g_object_ref(connection);
    SoupWebsocketConnection* old = self.socket_;
    self.socket_ = connection;
    soup_websocket_connection_set_max_incoming_payload_size(connection, kMaxMessage);
    g_signal_connect(connection, "message", G_CALLBACK(&Bridge::received), data);
    g_signal_connect(connection, "closed", G_CALLBACK(&Bridge::closed), data);
    if (old != nullptr) {
      soup_websocket_connection_close(old, SOUP_WEBSOCKET_CLOSE_NORMAL, "replaced");
    }
  }

  static void received(SoupWebsocketConnection* connection, gint type, GBytes* bytes,
                       gpointer data) {
    auto& self = *static_cast<Bridge*>(data);
    if (connection != self.socket_ || type != SOUP_WEBSOCKET_DATA_TEXT) return;
    gsize size = 0;
    const auto* text = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    self.queue({wire::Kind::Posted, 0, 0, 0.0, {std::string(text != nullptr ? text : "", size)}});
  }

  static void closed(SoupWebsocketConnection* connection, gpointer data) {
    auto& self = *static_cast<Bridge*>(data);
    if (self.socket_ == connection) self.socket_ = nullptr;
    g_signal_handlers_disconnect_by_data(connection, data);
    g_object_unref(connection);
  }

  std::deque<std::string> picks_;
  SoupServer* server_ = nullptr;
  unsigned port_ = 0;
  std::string origin_;
  std::string token_;
  std::string start_script_;
  SoupWebsocketConnection* socket_ = nullptr;

  int fd_ = -1;
  guint source_ = 0;
  bool watching_write_ = false;
  wire::Reader reader_;
  wire::Outbox outbox_;
  std::map<std::uint32_t, SoupServerMessage*> assets_;
  std::uint32_t next_asset_ = 1;
};

Bridge* the_bridge = nullptr;

int32_t loopback_open(const clap_host_t*, const char*, const char* start_script) {
  return the_bridge != nullptr ? the_bridge->open(start_script) : -1;
}

constexpr quillory_host_loopback_web_view_t kLoopback{loopback_open};

// Standard input: one command a line.
struct Commands {
  Bridge& bridge;
  AudioThread& audio;
  const Instance& instance;
  std::string buffer;
  guint source = 0;

  void line(std::string_view text) {
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    const std::size_t space = text.find(' ');
    const std::string_view verb = text.substr(0, space);
    const std::string argument(space == std::string_view::npos ? "" : text.substr(space + 1));
    if (verb == "param") {
      const std::size_t eq = argument.find('=');
      char* end = nullptr;
      const unsigned long id = std::strtoul(argument.c_str(), &end, 10);
      double value = 0.0;
      bool ok = eq != std::string::npos && end == argument.c_str() + eq && eq > 0;
      if (ok) {
        const char* start = argument.c_str() + eq + 1;
        value = std::strtod(start, &end);
        ok = end != start && *end == '\0';
      }
      if (!ok) return complain("param ID=VALUE");
      audio.automate(static_cast<clap_id>(id), value);
    } else if (verb == "state") {
      auto document = read_file(argument);
      if (!document) return complain(document.error());
      auto loaded = load_state(
          instance,
          std::string_view(reinterpret_cast<const char*>(document->data()), document->size()));
      if (!loaded) return complain(loaded.error());
    } else if (verb == "drop") {
      if (argument.empty()) return complain("drop PATH");
      bridge.drop(argument);
    } else if (!text.empty()) {
      complain("unknown command: " + std::string(text));
    }
  }

  static void complain(const std::string& text) {
    std::fprintf(stderr, "quillory-host: %s\n", text.c_str());
  }

  static gboolean readable(gint fd, GIOCondition, gpointer data) {
    auto& self = *static_cast<Commands*>(data);
    char chunk[4096];
    const ssize_t n = read(fd, chunk, sizeof chunk);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return G_SOURCE_CONTINUE;
    if (n <= 0) {
      if (!self.buffer.empty()) self.line(self.buffer);
      quit = 1;
      self.source = 0;
      return G_SOURCE_REMOVE;
    }
    self.buffer.append(chunk, static_cast<std::size_t>(n));
    std::size_t start = 0;
    for (std::size_t end; (end = self.buffer.find('\n', start)) != std::string::npos;
         start = end + 1) {
      self.line(std::string_view(self.buffer).substr(start, end - start));
    }
    self.buffer.erase(0, start);
    return G_SOURCE_CONTINUE;
  }
};

gboolean on_signal(gpointer) {
  quit = 1;
  return G_SOURCE_CONTINUE;
}

int edit_usage() {
  std::fputs(
      "usage: quillory-host edit PLUGIN.clap [--port N] [--state FILE] [--table FILE]\n"
      "                          [--pick PATHS]...\n",
      stderr);
  return 2;
}

int edit_failed(const std::string& text) {
  std::fprintf(stderr, "quillory-host: %s\n", text.c_str());
  return 1;
}

}  // namespace

int edit_command(int argc, char** argv) {
  if (argc < 3) return edit_usage();
  unsigned port = 0;
  const char* state_path = nullptr;
  const char* table_path = nullptr;
  std::deque<std::string> picks;
  for (int i = 3; i < argc; ++i) {
    const std::string_view flag = argv[i];
    if (i + 1 >= argc) return edit_usage();
    const char* value = argv[++i];
    if (flag == "--port") {
      char* end = nullptr;
      const unsigned long n = std::strtoul(value, &end, 10);
      if (end == value || *end != '\0' || n > 65535) return edit_usage();
      port = static_cast<unsigned>(n);
    } else if (flag == "--state") {
      state_path = value;
    } else if (flag == "--table") {
      table_path = value;
    } else if (flag == "--pick") {
      picks.emplace_back(value);
    } else {
      return edit_usage();
    }
  }

  auto module = Module::open(argv[2]);
  if (!module) return edit_failed(module.error());
  Bridge bridge(std::move(picks));
  the_bridge = &bridge;
  Host host;
  EventLoop loop;
  host.event_loop = &loop;
  host.echo_log = true;
  host.more_extensions.emplace_back(QUILLORY_EXT_LOOPBACK_WEB_VIEW, &kLoopback);
  auto instance = Instance::create(*module, host);
  if (!instance) return edit_failed(instance.error());
  loop.set_plugin(instance->plugin());

  if (state_path != nullptr) {
    auto document = read_file(state_path);
    if (!document) return edit_failed(document.error());
    auto loaded = load_state(
        *instance,
        std::string_view(reinterpret_cast<const char*>(document->data()), document->size()));
    if (!loaded) return edit_failed(std::string(state_path) + ": " + loaded.error());
  }
  if (table_path != nullptr) {
    auto current = save_state(*instance);
    if (!current) return edit_failed(current.error());
    auto document = state_with_table_file(*current, table_path);
    if (!document) return edit_failed(std::string(table_path) + ": " + document.error());
    auto loaded = load_state(*instance, *document);
    if (!loaded) return edit_failed(std::string(table_path) + ": " + loaded.error());
  }

  auto address = bridge.listen(port);
  if (!address) return edit_failed(address.error());

  const clap_plugin_t* plugin = instance->plugin();
  auto* gui = instance->extension<clap_plugin_gui_t>(CLAP_EXT_GUI);
  if (gui == nullptr) return edit_failed("the plug-in has no editor");
  if (!gui->is_api_supported(plugin, CLAP_WINDOW_API_X11, false) ||
      !gui->create(plugin, CLAP_WINDOW_API_X11, false)) {
    return edit_failed("the plug-in's editor didn't open");
  }
  gui->set_scale(plugin, 1.0);
  // The loopback web view shows no window of ours; the id only has to be one.
  clap_window_t window{};
  window.api = CLAP_WINDOW_API_X11;
  window.x11 = 1;
  if (!gui->set_parent(plugin, &window)) {
    gui->destroy(plugin);
    return edit_failed("the plug-in's editor didn't open");
  }
  gui->show(plugin);

  if (!instance->activate(kSampleRate, kBlock)) {
    gui->destroy(plugin);
    return edit_failed("the plug-in's activate failed");
  }
  AudioThread audio(plugin);
  audio.start();

  Commands commands{bridge, audio, *instance, {}};
  commands.source = g_unix_fd_add(0, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
                                  &Commands::readable, &commands);
  const guint interrupt = g_unix_signal_add(SIGINT, on_signal, nullptr);
  const guint terminate = g_unix_signal_add(SIGTERM, on_signal, nullptr);
  std::signal(SIGPIPE, SIG_IGN);

  std::printf("%s\n", address->c_str());
  std::fflush(stdout);

  // Two loops on one thread: GLib's (the server, standard input, our end of the socket) and the
  // plug-in's (its end, through "clap.posix-fd-support"). Each runs while the other has
  // nothing to do; the plug-in's waits at most a few milliseconds.
  GMainContext* context = g_main_context_default();
  while (quit == 0) {
    while (g_main_context_iteration(context, FALSE) && quit == 0) {
    }
    if (quit != 0) break;
    loop.run_until([&] { return quit != 0 || g_main_context_pending(context); },
                   std::chrono::milliseconds(5));
  }

  if (commands.source != 0) g_source_remove(commands.source);
  g_source_remove(interrupt);
  g_source_remove(terminate);
  gui->destroy(plugin);
  audio.stop();
  instance->deactivate();
  the_bridge = nullptr;
  return 0;
}

}  // namespace quillory::host::app
