#pragma once
// The current table as it is shown, edited and saved: name, samples (frames back to back),
// frame size, rows and layers. Columns follow from the sample count. Shared by the plug-in and
// the page's web module.

#include <cstddef>
#include <string>
#include <vector>

namespace quillory::wavetable {

struct TableData {
  std::string name;
  std::vector<float> data;
  std::size_t frame_size = 0;
  std::size_t rows = 1;
  std::size_t layers = 1;

  bool operator==(const TableData&) const = default;
};

}  // namespace quillory::wavetable
