// quillory-host: a small headless CLAP host.
//
//   quillory-host info PLUGIN.clap
//   quillory-host render PLUGIN.clap SCORE(.txt|.mid) OUT.wav [options]
//     --rate HZ        sample rate (48000)
//     --block N        frames per process call (128)
//     --seconds S      length (the score's last event plus two seconds)
//     --param P=V      set parameter P (id or name) to V before the first sample; repeatable
//     --state FILE     load this saved state into the instance before rendering
//     --table FILE     play this wavetable file (WAV or Surge .wt), loaded after any --state
//     --save-state FILE  save the instance's state to FILE after rendering
//   quillory-host gui PLUGIN.clap [--seconds S] [--scale S]
//     opens the plug-in's editor in an X11 window until Ctrl-C (or for S seconds)
//   quillory-host edit PLUGIN.clap [--port N] [--state FILE] [--table FILE] [--pick PATHS]...
//     serves the plug-in's editor page to a browser (edit.cpp)

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "core/default_table.hpp"
#include "core/param_values.hpp"
#include "core/state.hpp"
#include "core/table_file.hpp"
#include "core/tables.hpp"
#include "edit.hpp"
#include "host/gui_host.hpp"
#include "host/render.hpp"
#include "host/wav.hpp"

namespace quillory::host::app {

// A copy of `document` (a saved state) whose table is the wavetable file at `path`, read with the
// plug-in's own file loading; the parameter values are kept as they were.
quillory::Result<std::string, std::string> state_with_table_file(
    std::string_view document, const std::filesystem::path& path) {
  auto table = quillory::core::read_table_file(path);
  if (!table) return quillory::fail(std::move(table.error()));
  // A scratch copy of the state: read the document, swap in the file's table, write it again.
  quillory::core::ParamValues values;
  quillory::core::Tables tables(quillory::core::default_table());
  auto kept = quillory::core::load(document, values, tables);
  if (!kept) return quillory::fail(std::move(kept.error()));
  auto installed = tables.install(std::move(*table));
  if (!installed) return quillory::fail(std::move(installed.error()));
  auto saved = quillory::core::save(values, tables);
  if (!saved) return quillory::fail(std::move(saved.error()));
  return std::move(*saved);
}

}  // namespace quillory::host::app

namespace {

using namespace quillory::host;
namespace core = quillory::core;
using quillory::fail;
using quillory::Result;

int usage() {
  std::fputs(
      "usage: quillory-host info PLUGIN.clap\n"
      "       quillory-host render PLUGIN.clap SCORE OUT.wav [--rate HZ] [--block N]\n"
      "                            [--seconds S] [--param ID_OR_NAME=VALUE]...\n"
      "                            [--state FILE] [--table FILE] [--save-state FILE]\n"
      "       quillory-host gui PLUGIN.clap [--seconds S] [--scale S]\n"
      "       quillory-host edit PLUGIN.clap [--port N] [--state FILE] [--table FILE]\n"
      "                          [--pick PATHS]...\n",
      stderr);
  return 2;
}

int failed(const std::string& message) {
  std::fprintf(stderr, "quillory-host: %s\n", message.c_str());
  return 1;
}

bool number(const char* text, double& out) {
  char* end = nullptr;
  out = std::strtod(text, &end);
  return end != text && *end == '\0';
}

int info(const char* path) {
  auto module = Module::open(path);
  if (!module) return failed(module.error());
  auto text = describe(*module);
  if (!text) return failed(text.error());
  std::fputs(text->c_str(), stdout);
  return 0;
}

int render_command(int argc, char** argv) {
  if (argc < 5) return usage();
  RenderOptions options;
  const char* state_path = nullptr;
  const char* save_path = nullptr;
  for (int i = 5; i < argc; ++i) {
    const std::string_view flag = argv[i];
    if (i + 1 >= argc) return usage();
    const char* value = argv[++i];
    double v;
    if (flag == "--rate" && number(value, v)) {
      options.sample_rate = v;
    } else if (flag == "--block" && number(value, v) && v >= 1 && v <= 1 << 20) {
      options.block = static_cast<std::uint32_t>(v);
    } else if (flag == "--seconds" && number(value, v) && v >= 0) {
      options.seconds = v;
    } else if (flag == "--param") {
      const std::string_view text = value;
      const auto eq = text.rfind('=');
      if (eq == std::string_view::npos || !number(std::string(text.substr(eq + 1)).c_str(), v)) {
        return usage();
      }
      options.params.push_back({std::string(text.substr(0, eq)), v});
    } else if (flag == "--state") {
      state_path = value;
    } else if (flag == "--table") {
      // The table travels inside a state document built from the instance's current one, so
      // the parameter values stay as they are.
      options.rewrite_state = [path = std::string(value)](std::string_view current) {
        auto document = app::state_with_table_file(current, path);
        if (!document)
          return Result<std::string, std::string>(fail(path + ": " + document.error()));
        return document;
      };
    } else if (flag == "--save-state") {
      save_path = value;
      options.save_state = true;
    } else {
      return usage();
    }
  }

  const std::string score_path = argv[3];
  auto bytes = read_file(score_path);
  if (!bytes) return failed(bytes.error());
  const bool midi = score_path.ends_with(".mid") || score_path.ends_with(".midi");
  auto score = midi ? parse_midi_file(*bytes)
                    : parse_score(std::string_view(reinterpret_cast<const char*>(bytes->data()),
                                                   bytes->size()));
  if (!score) return failed(score.error());
  options.score = std::move(*score);
  if (state_path != nullptr) {
    auto state = read_file(state_path);
    if (!state) return failed(state.error());
    options.state.emplace(state->begin(), state->end());
  }

  auto module = Module::open(argv[2]);
  if (!module) return failed(module.error());
  auto rendered = render(*module, options);
  if (!rendered) return failed(rendered.error());
  auto written =
      write_file(argv[4], encode_wav_f32(rendered->interleaved, rendered->channels,
                                         static_cast<std::uint32_t>(options.sample_rate)));
  if (!written) return failed(written.error());
  if (save_path != nullptr) {
    auto saved = write_file(
        save_path, std::vector<std::uint8_t>(rendered->state.begin(), rendered->state.end()));
    if (!saved) return failed(saved.error());
  }
  std::printf("wrote %s: %.3f s at %.0f Hz, %u-frame blocks\n", argv[4], rendered->audio_seconds,
              options.sample_rate, options.block);
  std::printf("real-time factor: %.1fx\n", rendered->realtime_factor());
  return 0;
}

volatile std::sig_atomic_t interrupted = 0;

// Opens the editor of one instance in an X11 window of ours and runs the host's side of its
// event loop (descriptor and timer support) until interrupted or the time is up.
int gui_command(int argc, char** argv) {
  double seconds = 0.0, scale = 1.0;
  for (int i = 3; i < argc; ++i) {
    const std::string_view flag = argv[i];
    if (i + 1 >= argc) return usage();
    const char* value = argv[++i];
    if (flag == "--seconds" && number(value, seconds) && seconds > 0) continue;
    if (flag == "--scale" && number(value, scale) && scale > 0) continue;
    return usage();
  }
  auto module = Module::open(argv[2]);
  if (!module) return failed(module.error());
  Host host;
  EventLoop loop;
  host.event_loop = &loop;
  host.echo_log = true;
  auto instance = Instance::create(*module, host);
  if (!instance) return failed(instance.error());
  loop.set_plugin(instance->plugin());
  auto* gui = instance->extension<clap_plugin_gui_t>(CLAP_EXT_GUI);
  if (gui == nullptr) return failed("the plug-in has no editor");
  if (!gui->is_api_supported(instance->plugin(), CLAP_WINDOW_API_X11, false) ||
      !gui->create(instance->plugin(), CLAP_WINDOW_API_X11, false)) {
    return failed("the plug-in's editor doesn't embed in X11 windows");
  }
  gui->set_scale(instance->plugin(), scale);
  std::uint32_t width = 0, height = 0;
  gui->get_size(instance->plugin(), &width, &height);
  X11Window window(width, height);
  if (!window.ok()) return failed("no X display");
  clap_window_t parent{};
  parent.api = CLAP_WINDOW_API_X11;
  parent.x11 = window.id();
  if (!gui->set_parent(instance->plugin(), &parent)) return failed("the editor didn't open");
  gui->show(instance->plugin());
  std::signal(SIGINT, [](int) { interrupted = 1; });
  std::signal(SIGTERM, [](int) { interrupted = 1; });
  const auto limit = seconds > 0 ? std::chrono::milliseconds(static_cast<long>(seconds * 1000))
                                 : std::chrono::hours(24 * 365);
  loop.run_until(
      [&] {
        window.drain();
        return interrupted != 0;
      },
      limit);
  gui->destroy(instance->plugin());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return usage();
  const std::string_view command = argv[1];
  if (command == "info") return argc == 3 ? info(argv[2]) : usage();
  if (command == "render") return render_command(argc, argv);
  if (command == "gui") return gui_command(argc, argv);
  if (command == "edit") return quillory::host::app::edit_command(argc, argv);
  return usage();
}
