#pragma once
// UTF-8 checks for texts from outside: tag chunks, layer names and file names, texts from the
// host, and the string text of every JSON document read.

#include <cstddef>
#include <string>
#include <string_view>

namespace quillory::wavetable {

// True when the bytes are well-formed UTF-8 (no overlong forms, surrogates or values past
// U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

// Length of the well-formed sequence at the start of `bytes` (1 to 4), or 0 when it is
// ill-formed or `bytes` is empty. For readers that check ASCII runs faster themselves and leave
// the rest to this.
std::size_t utf8_sequence_length(std::string_view bytes);

// The bytes as UTF-8 text, each ill-formed sequence (its longest valid prefix, or one byte)
// replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

}  // namespace quillory::wavetable
