#pragma once
// The commands of quillory-host that live in files of their own.

#include <filesystem>
#include <string>
#include <string_view>

#include "wavetable/result.hpp"

namespace quillory::host::app {

// quillory-host edit PLUGIN [--port N] [--state FILE] [--table FILE] [--pick PATHS]...
int edit_command(int argc, char** argv);

// A copy of `document` (a saved state) whose table is the wavetable file at `path`.
Result<std::string, std::string> state_with_table_file(std::string_view document,
                                                       const std::filesystem::path& path);

}  // namespace quillory::host::app
