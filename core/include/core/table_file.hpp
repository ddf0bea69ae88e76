#pragma once
// Loading a wavetable file from disk into the table record. What the bytes make is decided in
// wavetable/table_file.hpp, shared with the page's web module.

#include <filesystem>
#include <string>

#include "core/table_data.hpp"
#include "wavetable/result.hpp"
#include "wavetable/table_file.hpp"

namespace quillory::core {

using wavetable::table_from_file_bytes;
using wavetable::table_name;

// Reads the file and makes the table record of it (see table_from_file_bytes), or gives
// "Couldn't read the file: " and the reason when the file cannot be read.
Result<TableData, std::string> read_table_file(const std::filesystem::path& path);

}  // namespace quillory::core
