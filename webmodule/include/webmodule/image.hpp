#pragma once
// Turning a picture's lines into frames: each line of luminance values (0 .. 1) becomes one frame
// after invert, gamma, contrast and brightness, a loop treatment of its ends, smoothing and
// normalising; axes sweep the line, contrast, brightness or smoothing across a row, grid or volume.
// Decoding and scaling the picture is the page's; this starts from its luminance lines.

#include <cstddef>
#include <span>
#include <vector>

#include "webmodule/frames.hpp"

namespace quillory::webmodule {

enum class ImageLoop { Raw = 0, Crossfade = 1, Mirror = 2 };
enum class ImageRole { Image = 0, Contrast = 1, Brightness = 2, Smoothing = 3 };

struct ImageAxis {
  ImageRole role = ImageRole::Image;
  std::size_t steps = 1;
};

struct ImageSettings {
  std::size_t frame_size = 2048;
  float contrast = 1.0f;     // 0.25 .. 4
  float brightness = 0.0f;   // -0.5 .. 0.5
  float gamma = 1.0f;        // 0.3 .. 3
  float smoothing = 0.35f;   // 0 .. 1
  ImageLoop loop = ImageLoop::Crossfade;
  bool invert = false;
  bool flip = false;  // take lines from the top down
  bool normalize = true;
  float sweep_depth = 0.6f;     // 0 .. 1
  std::vector<ImageAxis> axes;  // one to three; none reads one line
};

// Pixels per line the picture must be read at: the frame size, or half of it with Mirror.
std::size_t image_line_width(const ImageSettings& settings);
// Lines the picture must be read as: the product of the Image axes' steps.
std::size_t image_line_count(const ImageSettings& settings);

// One frame per cell of the axes (first axis fastest) from `luma`: image_line_count lines of
// image_line_width values each, top line first.
Frames image_frames(std::span<const float> luma, const ImageSettings& settings);

// Blends the first and last n samples towards the mean of the two end samples, n = max(4,
// round(4 % of the length)); used for looping raw slices and picture lines.
void blend_ends(std::span<float> frame);

}  // namespace quillory::webmodule
