/*
 * Builds the single plug-in descriptor and the two factory objects the host calls into. The
 * plug-in factory lists and creates that one plug-in, and the Audio Unit information factory hands
 * out its type and subtype codes. Each callback receives a pointer to the CLAP table and casts it
 * back to the enclosing object, which works only because the table is the first member. A null
 * factory or host pointer is logged by its C type name and answered with 0, false or null.
 */
#include "factory.hpp"

#include <cstdio>
#include <cstring>
#include <string_view>

#include "log.hpp"
#include "plugin.hpp"

namespace quillory::plugin {
namespace {

constexpr const char* kFeatures[] = {"instrument", "synthesizer", "stereo", nullptr};
constexpr char kVendor[] = "Ostravel";

// Logs the factory's null-pointer message for the given C type name.
void null_pointer(std::string_view type) noexcept {
  // The name's length is passed with its data because a string_view need not end in NUL.
  char text[128];
  std::snprintf(text, sizeof text, message::kNullFactoryPointer, static_cast<int>(type.size()),
                type.data());
  factory_log(text);
}

const Factory* as_factory(const clap_plugin_factory_t* factory) noexcept {
  // Valid only while clap stays Factory's first member, so the table's address is the object's
  // address.
  return reinterpret_cast<const Factory*>(factory);
}

// [thread-safe] Always one plug-in.
uint32_t get_plugin_count(const clap_plugin_factory_t* factory) {
  // The comma expression logs first, then yields 0.
  if (factory == nullptr) return null_pointer("clap_plugin_factory"), 0;
  return 1;
}

// [thread-safe] The descriptor for index 0; null for any other index.
const clap_plugin_descriptor_t* get_plugin_descriptor(const clap_plugin_factory_t* factory,
                                                      uint32_t index) {
  if (factory == nullptr) return null_pointer("clap_plugin_factory"), nullptr;
  return index == 0 ? &as_factory(factory)->descriptor : nullptr;
}

// [thread-safe] A new, uninitialised instance when the id matches ours byte for byte.
const clap_plugin_t* create_plugin(const clap_plugin_factory_t* factory, const clap_host_t* host,
                                   const char* id) {
  if (factory == nullptr) return null_pointer("clap_plugin_factory"), nullptr;
  if (host == nullptr) return null_pointer("clap_host"), nullptr;
  const clap_plugin_descriptor_t& descriptor = as_factory(factory)->descriptor;
  // An unknown or null id is not logged; the answer is simply no instance.
  if (id == nullptr || std::strcmp(id, descriptor.id) != 0) return nullptr;
  return create_instance(host, &descriptor);
}

// [thread-safe] Audio Unit codes for index 0.
bool get_auv2_info(const clap_plugin_factory_as_auv2_t* factory, uint32_t index,
                   clap_plugin_info_as_auv2_t* info) {
  if (factory == nullptr || info == nullptr || index != 0) return false;
  // Copies the whole literal, terminator included; the static_asserts below keep the literal and
  // field sizes equal.
  std::memcpy(info->au_type, kAuTypeCode, sizeof info->au_type);
  std::memcpy(info->au_subt, kAuSubtypeCode, sizeof info->au_subt);
  return true;
}

static_assert(sizeof kAuTypeCode == sizeof(clap_plugin_info_as_auv2_t::au_type));
static_assert(sizeof kAuSubtypeCode == sizeof(clap_plugin_info_as_auv2_t::au_subt));

}  // namespace

clap_plugin_descriptor_t make_descriptor() noexcept {
  return {
      .clap_version = CLAP_VERSION_INIT,
      .id = kPluginId,
      .name = "Quillory",
      .vendor = kVendor,
      .url = "https://ostravel.com/quillory",
      .manual_url = "",
      .support_url = "",
      .version = "1.0.0",
      .description = "",
      .features = kFeatures,
  };
}

// The three CLAP callbacks come first, followed by the descriptor and the Audio Unit codes.
Factory Factory::create() noexcept {
  return {
      .clap = {get_plugin_count, get_plugin_descriptor, create_plugin},
      .descriptor = make_descriptor(),
      .au_type = kAuTypeCode,
      .au_subtype = kAuSubtypeCode,
      .manufacturer_name = kVendor,
  };
}

// The manufacturer code and vendor name go in the table; get_auv2_info supplies the per-plug-in
// codes.
AuInfoFactory AuInfoFactory::create() noexcept {
  return {
      .clap = {kAuManufacturerCode, kVendor, get_auv2_info},
      .descriptor = make_descriptor(),
  };
}

}  // namespace quillory::plugin
