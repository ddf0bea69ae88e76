#pragma once
// The decisions of loading a wavetable file (WAV or Surge ".wt") once its bytes are in memory,
// with the sentences the editor shows when it cannot be loaded. The plug-in reads the file from
// disk (core/table_file.hpp); the page passes the bytes it was given.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "wavetable/result.hpp"
#include "wavetable/table_data.hpp"

namespace quillory::wavetable {

// Names the table after `file_name`, picks the reader by its extension ("wt" in any case: Surge,
// else WAV) and settles frame size, rows and layers. `file_name` may be a whole path; only its
// last part counts.
Result<TableData, std::string> table_from_file_bytes(std::span<const std::uint8_t> bytes,
                                                     std::string_view file_name);

// The table's name for a file: its name without the last extension, as UTF-8; "Table" when
// there is no file name.
std::string table_name(std::string_view file_name);

}  // namespace quillory::wavetable
