/*
 * Provides the error text and the frame check behind Wavetable::from_data, which refuses to build
 * a Wavetable unless check_frames passes.
 */
#include "wavetable/wavetable.hpp"

namespace quillory::wavetable {

std::string Error::display() const {
  static constexpr const char* kPrefix[] = {
      "invalid format: ", "unsupported: ", "invalid argument: "};
  // The table is indexed in ErrorKind's order: InvalidFormat 0, Unsupported 1, InvalidArgument 2.
  return kPrefix[static_cast<int>(kind)] + message;
}

std::optional<Error> check_frames(std::size_t frame_size, std::size_t sample_count) {
  if (frame_size == 0) return Error::invalid_argument("frame size must be > 0");
  // Zero samples pass. 4100 samples with frames of 2048 fail with "4100 samples is not a whole
  // number of 2048-sample frames".
  if (sample_count % frame_size != 0) {
    return Error::invalid_argument(std::to_string(sample_count) +
                                   " samples is not a whole number of " +
                                   std::to_string(frame_size) + "-sample frames");
  }
  return std::nullopt;
}

Result<Wavetable, Error> Wavetable::from_data(std::size_t frame_size, std::vector<float> samples) {
  if (auto error = check_frames(frame_size, samples.size())) return fail(std::move(*error));
  return Wavetable(frame_size, std::move(samples));
}

}  // namespace quillory::wavetable
