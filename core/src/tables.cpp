// The table store: builds playback tables on the main thread and hands them to the audio thread.
#include "core/tables.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace quillory::core {
namespace {

std::optional<synth::Table> build(const TableData& record) {
  return synth::Table::from_flat(record.data, record.frame_size, record.rows, record.layers);
}

// Float equality sample by sample: NaN never equals, +0 equals -0.
bool same_samples(std::span<const float> a, std::span<const float> b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

}  // namespace

Tables::Tables(TableData record) {
  auto table = build(record);
  if (!table) {
    std::fputs("Tables: the initial table does not build\n", stderr);
    std::abort();
  }
  data_ = std::move(record);
  current_ = std::make_shared<const synth::Table>(std::move(*table));
  retired_.reserve(kRetiredReserve);
}

void Tables::hand_over(synth::Table table) {
  auto handle = std::make_shared<const synth::Table>(std::move(table));
  // The handles replaced below are released after their locks are dropped, so the audio thread's
  // try-locks are only ever blocked for a few pointer moves, never for freeing a table.
  synth::TableHandle old_current;
  {
    std::lock_guard lock(current_mutex_);
    old_current = std::exchange(current_, handle);
  }
  synth::TableHandle unplayed;
  {
    std::lock_guard lock(pending_mutex_);
    unplayed = std::exchange(pending_, std::move(handle));
  }
  release_retired();
  // unplayed and old_current are released here, on the main thread.
}

void Tables::release_retired() {
  // The retired list gets fresh storage of the reserved size and its handles move out with the
  // old storage, so the audio thread's append does not allocate in steady operation; they are
  // released after the lock is dropped.
  std::vector<synth::TableHandle> finished;
  finished.reserve(kRetiredReserve);
  {
    std::lock_guard lock(retired_mutex_);
    std::swap(finished, retired_);
  }
}

Result<void, std::string> Tables::install(TableData record) {
  // Tables the audio thread has finished with lend their frame buffers to the new table, which
  // then writes its levels into pages already in memory instead of touching fresh ones, and the
  // old buffers are not freed here only to be allocated again. The list is emptied as hand_over
  // empties it, and what the build leaves over is released on this thread at the end.
  synth::SpareFrames spare;
  // The frame size comes from outside: only a record of whole frames has a stride to look for.
  const std::size_t n = record.frame_size;
  const bool whole_frames = n >= 2 && !record.data.empty() && record.data.size() % n == 0;
  const std::size_t stride = whole_frames ? synth::Table::stride_for(n) : 0;
  {
    std::vector<synth::TableHandle> finished;
    finished.reserve(kRetiredReserve);
    {
      std::lock_guard lock(retired_mutex_);
      std::swap(finished, retired_);
    }
    for (synth::TableHandle& t : finished) spare.take(std::move(t), stride);
  }
  // On an inactive instance the current table lends its buffers too when nothing but this store
  // holds it and the record is sure to build (a failure would lose it): the new
  // table is then built in the memory the old one leaves, touching no fresh pages and never
  // holding two tables' worth at once.
  std::size_t cells = 0;
  const bool builds =
      whole_frames &&
      !__builtin_mul_overflow(std::max<std::size_t>(record.rows, 1),
                              std::max<std::size_t>(record.layers, 1), &cells) &&
      (record.data.size() / n) % cells == 0;
  synth::TableHandle unplayed =
      builds && !played_.load(std::memory_order_relaxed) ? take_unplayed_current() : nullptr;
  const bool took_current = unplayed != nullptr;
  spare.take(std::move(unplayed), stride);
  // Should the build fail anyway (out of memory), the store gets its current table back.
  const auto restore = [&] {
    if (took_current) hand_over(*visit_table_data([](const TableData& d) { return build(d); }));
  };
  std::optional<synth::Table> table;
  try {
    table = synth::Table::from_flat(record.data, record.frame_size, record.rows, record.layers,
                                    spare);
  } catch (...) {
    restore();
    throw;
  }
  if (!table) {
    restore();
    return fail(std::string(kShapeMismatch));
  }
  hand_over(std::move(*table));
  TableData old;
  {
    std::lock_guard lock(data_mutex_);
    old = std::exchange(data_, std::move(record));
  }
  return {};
}

synth::TableHandle Tables::take_unplayed_current() {
  std::lock_guard current_lock(current_mutex_);
  // A blocking lock on the main thread; the audio thread only try-locks this one, and while it is
  // held it cannot take the table from the pending slot.
  std::lock_guard pending_lock(pending_mutex_);
  const bool pending_is_current = pending_ == current_;
  if (!current_ || current_.use_count() != (pending_is_current ? 2 : 1)) return {};
  if (pending_is_current) pending_.reset();
  return std::move(current_);
}

Result<void, std::string> Tables::install_from_editor(std::size_t frame_size, std::size_t rows,
                                                      std::size_t layers,
                                                      std::vector<float> samples) {
  std::string name;
  {
    std::lock_guard lock(data_mutex_);
    if (frame_size == data_.frame_size && rows == data_.rows && layers == data_.layers &&
        same_samples(samples, data_.data))
      return {};
    name = data_.name;
  }
  return install(TableData{std::move(name), std::move(samples), frame_size, rows, layers});
}

Result<void, std::string> Tables::replace_frame(std::size_t index, std::span<const float> samples) {
  std::optional<synth::Table> table;
  {
    std::lock_guard data_lock(data_mutex_);
    const std::size_t n = data_.frame_size;
    if (samples.size() != n || n == 0 || index >= data_.data.size() / n)
      return fail(std::string(kFrameMismatch));
    {
      std::lock_guard current_lock(current_mutex_);
      table = current_->with_frame(index, samples);
    }
    // The record changes only together with the playback table, so the two never disagree.
    if (!table) return fail(std::string(kFrameMismatch));
    std::copy(samples.begin(), samples.end(), data_.data.begin() + index * n);
  }
  hand_over(std::move(*table));
  return {};
}

void Tables::rename(std::string_view name) {
  std::lock_guard lock(data_mutex_);
  data_.name.assign(name);
}

synth::TableHandle Tables::current() const {
  std::lock_guard lock(current_mutex_);
  return current_;
}

TableData Tables::table_data() const {
  std::lock_guard lock(data_mutex_);
  return data_;
}

void Tables::clear_pending() {
  synth::TableHandle old;
  std::lock_guard lock(pending_mutex_);
  old = std::move(pending_);
}

synth::TableHandle Tables::take_pending() {
  std::unique_lock lock(pending_mutex_, std::try_to_lock);
  if (!lock.owns_lock()) return {};
  return std::move(pending_);
}

bool Tables::try_retire(synth::TableHandle& table) {
  std::unique_lock lock(retired_mutex_, std::try_to_lock);
  if (!lock.owns_lock()) return false;
  retired_.push_back(std::move(table));
  return true;
}

}  // namespace quillory::core
