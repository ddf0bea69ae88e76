#pragma once
// The table record lives with the readers in wavetable/, so the page's web module shares it.

#include "wavetable/table_data.hpp"

namespace quillory::core {

using wavetable::TableData;

}  // namespace quillory::core
