#pragma once
// The filter pass: the state-variable filters of all planned voices side by side, one lane per
// voice, through the one filter_step of filter.hpp.
// Included by engine_render.cpp alone: the passes and the block renderer are one translation
// unit, so the passes inline into the renderer.
#include <cstring>

#include "lanes.hpp"
#include "render_passes.hpp"

namespace quillory::synth::passes {

using namespace lanes;

namespace {

// The filters of every lane over one block in groups of V, sample by sample.
template <FilterType type, class V>
[[gnu::always_inline]] inline void filter_groups(LaneBlock& x, const FilterSet& c,
                                                 FilterStates& state, std::size_t m) {
  constexpr std::size_t W = sizeof(V) / sizeof(float), G = kVoiceCount / W;
  static_assert(G * W == kVoiceCount);
  FilterLanes<V> f[G];
  for (std::size_t g = 0; g < G; ++g)
    for (std::size_t l = 0; l < W; ++l) {
      const std::size_t j = W * g + l;
      f[g].k[l] = c[j].k;
      f[g].a1[l] = c[j].a1;
      f[g].a2[l] = c[j].a2;
      f[g].a3[l] = c[j].a3;
      f[g].ic1[l] = state[j][0];
      f[g].ic2[l] = state[j][1];
    }
  for (std::size_t i = 0; i < m; ++i)
    for (std::size_t g = 0; g < G; ++g) {
      V v;
      std::memcpy(&v, &x[i][W * g], sizeof v);
      filter_step<type>(f[g], v);
      std::memcpy(&x[i][W * g], &v, sizeof v);
    }
  for (std::size_t g = 0; g < G; ++g)
    for (std::size_t l = 0; l < W; ++l) state[W * g + l] = {f[g].ic1[l], f[g].ic2[l]};
}

template <FilterType type>
void filter_narrow(LaneBlock& x, const FilterSet& c, FilterStates& state, std::size_t m) {
  filter_groups<type, F4>(x, c, state, m);
}

#if defined(__x86_64__)
template <FilterType type>
__attribute__((target("avx2"))) void filter_wide(LaneBlock& x, const FilterSet& c,
                                                 FilterStates& state, std::size_t m) {
  filter_groups<type, F8>(x, c, state, m);
}
#else
template <FilterType type>
void filter_wide(LaneBlock& x, const FilterSet& c, FilterStates& state, std::size_t m) {
  filter_narrow<type>(x, c, state, m);
}
#endif

template <FilterType type>
void filter_any_width(LaneBlock& x, const FilterSet& c, FilterStates& state, std::size_t m) {
  if (kEightLanes)
    filter_wide<type>(x, c, state, m);
  else
    filter_narrow<type>(x, c, state, m);
}


// The filter of every lane over one block; x holds the input and receives the output. Lanes
// without a voice must hold silence. With FilterType::Off nothing changes. Each state is flushed
// of non-finite and tiny values after the block.
void filter_lanes(FilterType type, LaneBlock& x, const FilterSet& c, FilterStates& state,
                  std::size_t m) {
  switch (type) {
    case FilterType::LowPass:
      filter_any_width<FilterType::LowPass>(x, c, state, m);
      break;
    case FilterType::HighPass:
      filter_any_width<FilterType::HighPass>(x, c, state, m);
      break;
    case FilterType::BandPass:
      filter_any_width<FilterType::BandPass>(x, c, state, m);
      break;
    case FilterType::Off:
      return;
  }
  for (auto& s : state) s = {flush_tiny(s[0]), flush_tiny(s[1])};
}

}  // namespace
}  // namespace quillory::synth::passes
