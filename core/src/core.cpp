/*
 * Floats pass between threads as bit patterns in relaxed atomics: Live::store writes position,
 * source values and the active flag, and Live::read turns them back into a LiveSnapshot. Each cell
 * is atomic on its own, so one read may mix values from two stores. Core owns the parameters, the
 * tables and a mutex-guarded command list.
 */
#include "core/core.hpp"

#include <bit>

#include "core/default_table.hpp"

namespace quillory::core {
namespace {

std::uint32_t bits(float value) noexcept {
  return std::bit_cast<std::uint32_t>(value);
}
float value(const std::atomic<std::uint32_t>& cell) noexcept {
  return std::bit_cast<float>(cell.load(std::memory_order_relaxed));
}

}  // namespace

LiveSnapshot Live::read() const noexcept {
  LiveSnapshot snapshot;
  // When inactive, the snapshot keeps its default position.
  if (active_.load(std::memory_order_relaxed)) {
    snapshot.position = {value(position_[0]), value(position_[1]), value(position_[2])};
  }
  std::array<float, kSourceCount> s;
  for (std::size_t i = 0; i < kSourceCount; ++i) s[i] = value(sources_[i]);
  using synth::ModSource;
  // Maps each source to its slot by synth::source_index, so the field order here need not match
  // the storage order.
  const auto at = [&](ModSource source) { return s[synth::source_index(source)]; };
  snapshot.lfo = {at(ModSource::Lfo1), at(ModSource::Lfo2), at(ModSource::Lfo3)};
  snapshot.env = at(ModSource::Env1);
  snapshot.env2 = at(ModSource::Env2);
  snapshot.vel = at(ModSource::Velocity);
  snapshot.wheel = at(ModSource::ModWheel);
  snapshot.pressure = at(ModSource::Pressure);
  snapshot.key = at(ModSource::Key);
  snapshot.cc = {at(ModSource::CcA), at(ModSource::CcB), at(ModSource::CcC)};
  return snapshot;
}

void Live::store(const std::array<float, 3>& position,
                 const std::array<float, kSourceCount>& sources, bool active) noexcept {
  for (std::size_t i = 0; i < 3; ++i)
    position_[i].store(bits(position[i]), std::memory_order_relaxed);
  for (std::size_t i = 0; i < kSourceCount; ++i) {
    sources_[i].store(bits(sources[i]), std::memory_order_relaxed);
  }
  active_.store(active, std::memory_order_relaxed);
}

Core::Core() : params(), tables(default_table()) {
  // Reserving up front means push_back does not reallocate until more than kReservedCommands
  // commands are queued.
  commands_.reserve(kReservedCommands);
}

void Core::command(Command command) {
  std::lock_guard lock(command_mutex_);
  commands_.push_back(command);
}

}  // namespace quillory::core
