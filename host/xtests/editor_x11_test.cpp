// The real editor in an X11 window, as a host opens it: quillory-host's loader with descriptor
// and timer support, the built Quillory.clap and its helper program, under a virtual X server.
// Prints the start-up and round-trip figures.

#include <gtest/gtest.h>

#include <dirent.h>
#include <time.h>
#include <unistd.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "host/gui_host.hpp"
#include "host/loader.hpp"
#include "host/state.hpp"

namespace quillory::host {
namespace {

using namespace std::chrono_literals;
using clock = std::chrono::steady_clock;

constexpr char ready_line[] = "Editor page ready";

// Child processes of this test that still exist (zombies included), by name.
std::vector<std::string> children() {
  std::vector<std::string> out;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return out;
  while (dirent* entry = readdir(proc)) {
    const std::string pid = entry->d_name;
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat("/proc/" + pid + "/stat");
    std::string line;
    std::getline(stat, line);
    // pid (comm) state ppid ...
    const auto close = line.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    long ppid = 0;
    if (std::sscanf(line.c_str() + close + 1, " %c %ld", &state, &ppid) != 2) continue;
    if (ppid == getpid()) out.push_back(line.substr(line.find('(') + 1, close - line.find('(') - 1));
  }
  closedir(proc);
  return out;
}

// CPU seconds used so far, from /proc: by the loop's thread and the helper (the plug-in's own
// share of an open editor), and by this process and every process below it (the web view's own
// processes too).
struct CpuSeconds {
  double main_and_helper = 0.0;
  double tree = 0.0;
};

CpuSeconds cpu_seconds() {
  std::map<long, long> parent;
  std::map<long, double> cpu;
  const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
  DIR* proc = opendir("/proc");
  while (dirent* entry = readdir(proc)) {
    const std::string pid = entry->d_name;
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat("/proc/" + pid + "/stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    const auto close = line.rfind(')');
    if (close == std::string::npos) continue;
    // Fields after the name: state ppid pgrp session tty tpgid flags minflt cminflt majflt
    // cmajflt utime stime.
    char state = 0;
    long ppid = 0;
    unsigned long utime = 0, stime = 0;
    if (std::sscanf(line.c_str() + close + 1, " %c %ld %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu",
                    &state, &ppid, &utime, &stime) != 4) {
      continue;
    }
    parent[std::stol(pid)] = ppid;
    cpu[std::stol(pid)] = static_cast<double>(utime + stime) / tick;
  }
  closedir(proc);
  timespec thread{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &thread);
  CpuSeconds total;
  total.main_and_helper = static_cast<double>(thread.tv_sec) + static_cast<double>(thread.tv_nsec) * 1e-9;
  for (const auto& [pid, seconds] : cpu) {
    if (parent[pid] == getpid()) total.main_and_helper += seconds;  // the helper
    for (long p = pid; p > 1; p = parent.contains(p) ? parent[p] : 0) {
      if (p == getpid()) {
        total.tree += seconds;
        break;
      }
    }
  }
  return total;
}

double median(std::vector<double> v) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// How many colours a screenshot of `window` has (1 for a blank window).
long colours(unsigned long window, const std::string& file) {
  const std::string grab = "import -window " + std::to_string(window) + " " + file;
  if (std::system(grab.c_str()) != 0) return 0;
  const std::string count = "convert " + file + " -format %k info:";
  FILE* pipe = popen(count.c_str(), "r");
  if (pipe == nullptr) return 0;
  long n = 0;
  if (std::fscanf(pipe, "%ld", &n) != 1) n = 0;
  pclose(pipe);
  return n;
}

// Drags the file at `path` from a window of our own and drops it on the editor inside
// `host_window`, speaking the source's side of the X drag-and-drop protocol (version 5), while
// `loop` keeps the plug-in running. True when the editor finished the drop.
bool drop_file(const X11Window& host_window, const std::string& path, EventLoop& loop) {
  auto* d = static_cast<Display*>(host_window.display());
  Window root = 0, up = 0, *kids = nullptr;
  unsigned count = 0;
  XQueryTree(d, host_window.id(), &root, &up, &kids, &count);
  const Window target = count > 0 ? kids[count - 1] : 0;  // the editor's window, reparented here
  if (kids != nullptr) XFree(kids);
  if (target == 0) return false;

  auto atom = [d](const char* name) { return XInternAtom(d, name, False); };
  const Atom selection = atom("XdndSelection"), uri_list = atom("text/uri-list");
  const Window source = XCreateSimpleWindow(d, root, 0, 0, 1, 1, 0, 0, 0);
  XSetSelectionOwner(d, selection, source, CurrentTime);
  auto message = [&](const char* type, long l1, long l2, long l3, long l4) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = target;
    e.xclient.message_type = atom(type);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(source);
    e.xclient.data.l[1] = l1;
    e.xclient.data.l[2] = l2;
    e.xclient.data.l[3] = l3;
    e.xclient.data.l[4] = l4;
    XSendEvent(d, target, False, NoEventMask, &e);
    XFlush(d);
  };
  message("XdndEnter", 5L << 24, static_cast<long>(uri_list), 0, 0);
  message("XdndPosition", 0, (200L << 16) | 200L, CurrentTime,
          static_cast<long>(atom("XdndActionCopy")));

  bool dropped = false, finished = false;
  std::string uris = "file://";
  for (char c : path) {
    if (c == ' ') uris += "%20";  // file managers escape URIs; the helper must unescape them
    else uris += c;
  }
  uris += "\r\n";
  const auto end = clock::now() + 10s;
  while (!finished && clock::now() < end) {
    loop.run_for(5ms);
    while (XPending(d) > 0) {
      XEvent e;
      XNextEvent(d, &e);
      if (e.type == ClientMessage && e.xclient.message_type == atom("XdndStatus") && !dropped) {
        if ((e.xclient.data.l[1] & 1) == 0) return false;  // refused
        message("XdndDrop", 0, CurrentTime, 0, 0);
        dropped = true;
      } else if (e.type == ClientMessage && e.xclient.message_type == atom("XdndFinished")) {
        finished = true;
      } else if (e.type == SelectionRequest) {
        const XSelectionRequestEvent& r = e.xselectionrequest;
        XEvent answer{};
        answer.xselection.type = SelectionNotify;
        answer.xselection.requestor = r.requestor;
        answer.xselection.selection = r.selection;
        answer.xselection.target = r.target;
        answer.xselection.time = r.time;
        answer.xselection.property = None;
        if (r.target == uri_list) {
          XChangeProperty(d, r.requestor, r.property, uri_list, 8, PropModeReplace,
                          reinterpret_cast<const unsigned char*>(uris.data()),
                          static_cast<int>(uris.size()));
          answer.xselection.property = r.property;
        }
        XSendEvent(d, r.requestor, False, NoEventMask, &answer);
        XFlush(d);
      }
    }
  }
  XDestroyWindow(d, source);
  XFlush(d);
  return finished;
}

// The size of the editor's window inside `host_window` (0 × 0 when there is none).
std::pair<int, int> editor_size(const X11Window& host_window) {
  auto* d = static_cast<Display*>(host_window.display());
  Window root = 0, up = 0, *kids = nullptr;
  unsigned count = 0;
  XQueryTree(d, host_window.id(), &root, &up, &kids, &count);
  std::pair<int, int> size{0, 0};
  if (count > 0) {
    XWindowAttributes a;
    if (XGetWindowAttributes(d, kids[count - 1], &a)) size = {a.width, a.height};
  }
  if (kids != nullptr) XFree(kids);
  return size;
}

struct Session {
  Session() {
    host.event_loop = &loop;
    host.echo_log = true;
  }
  bool ready() const {
    return std::any_of(host.logs.begin() + static_cast<long>(seen), host.logs.end(),
                       [](const LogLine& l) { return l.message == ready_line; });
  }
  // Opens an editor in `window`; the seconds until the page said it was ready, or -1.
  double open(const Instance& instance, const X11Window& window) {
    seen = host.logs.size();
    auto* gui = instance.extension<clap_plugin_gui_t>(CLAP_EXT_GUI);
    const auto start = clock::now();
    if (!gui->create(instance.plugin(), CLAP_WINDOW_API_X11, false)) return -1;
    clap_window_t parent{};
    parent.api = CLAP_WINDOW_API_X11;
    parent.x11 = window.id();
    if (!gui->set_parent(instance.plugin(), &parent)) return -1;
    gui->show(instance.plugin());
    if (!loop.run_until([&] { return ready(); }, 30s)) return -1;
    return std::chrono::duration<double>(clock::now() - start).count();
  }

  Module module = [] {
    auto m = Module::open(QUILLORY_CLAP_PATH);
    if (!m) {
      ADD_FAILURE() << m.error();
      std::abort();
    }
    return std::move(*m);
  }();
  Host host;
  EventLoop loop;
  std::size_t seen = 0;
};

TEST(EditorX11, TheRealEditorOpensShowsThePageAndEndsWithItsWindow) {
  Session s;
  auto instance = Instance::create(s.module, s.host);
  ASSERT_TRUE(instance) << instance.error();
  s.loop.set_plugin(instance->plugin());
  auto* gui = instance->extension<clap_plugin_gui_t>(CLAP_EXT_GUI);
  ASSERT_NE(gui, nullptr);

  // Cold: the helper's first start in this run.
  auto window = std::make_unique<X11Window>(1180, 760);
  ASSERT_TRUE(window->ok()) << "no X display";
  const double cold = s.open(*instance, *window);
  ASSERT_GT(cold, 0.0) << "the page never said it was ready";
  EXPECT_EQ(s.loop.fds.size(), 1u);  // the socket is watched through the host

  // The page polls: each poll is one round trip through the helper. The CPU this costs, the
  // host's loop, the plug-in, the helper and the web view's processes together, is measured.
  s.loop.run_for(1s);  // let the page settle after loading
  s.loop.fd_call_seconds.clear();
  const CpuSeconds cpu_before = cpu_seconds();
  const auto idle_start = clock::now();
  s.loop.run_for(3s);
  const CpuSeconds cpu_after = cpu_seconds();
  const double idle_seconds = std::chrono::duration<double>(clock::now() - idle_start).count();
  const double idle_cpu = (cpu_after.main_and_helper - cpu_before.main_and_helper) / idle_seconds;
  const double idle_tree = (cpu_after.tree - cpu_before.tree) / idle_seconds;
  const double tick = median(s.loop.fd_call_seconds);
  const std::size_t ticks = s.loop.fd_call_seconds.size();
  const double fastest = s.loop.fd_call_seconds.empty()
                             ? 0.0
                             : *std::min_element(s.loop.fd_call_seconds.begin(),
                                                 s.loop.fd_call_seconds.end());
  // The page keeps polling; how often depends on the machine's load, so only a floor is checked.
  EXPECT_GT(s.loop.fd_call_seconds.size(), 5u);

  // A wavetable file dropped through X drag and drop becomes the instance's table.
  const auto table = std::filesystem::temp_directory_path() /
                     ("Dropped Saw " + std::to_string(getpid()) + ".wt");
  {
    std::string bytes = "vawt";
    const std::uint32_t size = 64;
    const std::uint16_t frames = 2, flags = 0;
    bytes.append(reinterpret_cast<const char*>(&size), 4);
    bytes.append(reinterpret_cast<const char*>(&frames), 2);
    bytes.append(reinterpret_cast<const char*>(&flags), 2);
    for (std::uint32_t i = 0; i < size * frames; ++i) {
      const float sample = static_cast<float>(i % size) / size * 2.0f - 1.0f;
      bytes.append(reinterpret_cast<const char*>(&sample), 4);
    }
    std::ofstream(table, std::ios::binary) << bytes;
  }
  EXPECT_TRUE(drop_file(*window, table.string(), s.loop));
  // The paths travel over the helper's socket, the drop's end over X: either may come first.
  const auto holds_drop = [&] {
    auto state = save_state(*instance);
    return state && state->find(table.stem().string()) != std::string::npos;
  };
  EXPECT_TRUE(s.loop.run_until(holds_drop, 5s)) << "the drop never arrived";
  std::filesystem::remove(table);

  const auto shot = std::filesystem::temp_directory_path() /
                    ("quillory_editor_" + std::to_string(getpid()) + ".png");
  EXPECT_GT(colours(window->id(), shot.string()), 16) << "the editor's window looks blank";
  if (std::getenv("QUILLORY_KEEP_SCREENSHOT") != nullptr) {
    const auto kept = shot.parent_path() / ("kept_" + shot.filename().string());
    std::filesystem::copy_file(shot, kept, std::filesystem::copy_options::overwrite_existing);
    std::printf("screenshot: %s\n", kept.c_str());
  }

  // Hidden, the host's own (white) window shows; shown again, the page; resized, the editor's
  // window takes the new size.
  ASSERT_TRUE(gui->hide(instance->plugin()));
  s.loop.run_for(500ms);
  EXPECT_LE(colours(window->id(), shot.string()), 2) << "hidden, yet the page still shows";
  ASSERT_TRUE(gui->show(instance->plugin()));
  s.loop.run_for(1s);
  EXPECT_GT(colours(window->id(), shot.string()), 16) << "shown again, yet blank";
  ASSERT_TRUE(gui->set_size(instance->plugin(), 900, 600));
  s.loop.run_until([&] { return editor_size(*window) == std::pair(900, 600); }, 3s);
  EXPECT_EQ(editor_size(*window), std::pair(900, 600));
  std::filesystem::remove(shot);

  // The host closes the window before destroying the editor: the helper goes with the window.
  window->destroy();
  s.loop.run_until([] { return children().empty(); }, 5s);
  EXPECT_TRUE(children().empty());
  gui->destroy(instance->plugin());
  EXPECT_TRUE(s.loop.fds.empty());

  // Warm starts, each ended by the host in the usual order, at the host scales 1, 1.5 and 2:
  // the editor's window has the physical size the plug-in reports.
  std::vector<double> warm;
  for (const double scale : {1.0, 1.5, 2.0}) {
    ASSERT_TRUE(gui->set_scale(instance->plugin(), scale));
    X11Window again(1180, 760);
    const double seconds = s.open(*instance, again);
    ASSERT_GT(seconds, 0.0);
    warm.push_back(seconds);
    std::uint32_t width = 0, height = 0;
    ASSERT_TRUE(gui->get_size(instance->plugin(), &width, &height));
    EXPECT_EQ(std::pair(width, height),
              std::pair(static_cast<std::uint32_t>(std::lround(1180 * scale)),
                        static_cast<std::uint32_t>(std::lround(760 * scale))));
    EXPECT_EQ(editor_size(again),
              std::pair(static_cast<int>(width), static_cast<int>(height))) << scale;
    gui->destroy(instance->plugin());
    EXPECT_TRUE(children().empty());
  }
  // Editors destroyed while their page is still loading leave nothing behind either.
  for (int i = 0; i < 4; ++i) {
    X11Window brief(1180, 760);
    ASSERT_TRUE(gui->create(instance->plugin(), CLAP_WINDOW_API_X11, false));
    clap_window_t parent{};
    parent.api = CLAP_WINDOW_API_X11;
    parent.x11 = brief.id();
    ASSERT_TRUE(gui->set_parent(instance->plugin(), &parent));
    s.loop.run_for(std::chrono::milliseconds(60 * i));
    gui->destroy(instance->plugin());
  }
  EXPECT_TRUE(children().empty());
  EXPECT_TRUE(s.loop.fds.empty());

  std::printf("editor: create+set_parent -> ready: cold %.3f s, warm median %.3f s; "
              "main-thread time per tick round trip: median %.1f us (fastest %.1f us) over %zu "
              "calls; idle editor CPU of one core: %.1f %% main thread + helper, %.1f %% with the "
              "web view's processes\n",
              cold, median(warm), tick * 1e6, fastest * 1e6, ticks, idle_cpu * 100.0,
              idle_tree * 100.0);
}

TEST(EditorX11, AHelperThatCannotStartLeavesThePluginRunning) {
  // Without a display the helper exits at once: the instance logs nothing fatal, keeps working
  // and reaps the helper.
  Session s;
  auto instance = Instance::create(s.module, s.host);
  ASSERT_TRUE(instance) << instance.error();
  s.loop.set_plugin(instance->plugin());
  auto* gui = instance->extension<clap_plugin_gui_t>(CLAP_EXT_GUI);
  const std::string display = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
  setenv("DISPLAY", ":4321", 1);
  ASSERT_TRUE(gui->create(instance->plugin(), CLAP_WINDOW_API_X11, false));
  clap_window_t parent{};
  parent.api = CLAP_WINDOW_API_X11;
  parent.x11 = 12345;
  EXPECT_TRUE(gui->set_parent(instance->plugin(), &parent));
  s.loop.run_until([&] { return s.loop.fds.empty(); }, 5s);
  setenv("DISPLAY", display.c_str(), 1);
  EXPECT_TRUE(s.loop.fds.empty());  // the lost helper's socket is no longer watched
  EXPECT_TRUE(children().empty());
  uint32_t w = 0, h = 0;
  EXPECT_TRUE(gui->get_size(instance->plugin(), &w, &h));
  gui->destroy(instance->plugin());
}

}  // namespace
}  // namespace quillory::host
