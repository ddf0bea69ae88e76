/*
 * Tests the page protocol handler by feeding JSON texts to Page::handle against a Core and
 * checking two things: the actions it returns (texts to send, or native pick, open and zoom
 * actions) and the state it leaves in the core (parameters, table, queued note commands). The
 * fixture installs a small "pad" table, so table, frame, meta and init texts can be compared
 * exactly. Helpers pull the sent texts out of the returned Action variants and read their "type"
 * field. publish_live stands in for the audio side so "tick" replies can be pinned. The echo tests
 * drive host and editor parameter changes between ticks to show when a "params" message follows
 * "live". The last tests read a generated WAV file through open_path and compare the result with
 * table.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>

#include "core/base64.hpp"
#include "core/core.hpp"
#include "core/params.hpp"
#include "core/protocol.hpp"
#include "synth/settings_json.hpp"

namespace quillory::core {
namespace {

using nlohmann::json;

// --- What the tests see of the core ---------------------------------------------------------

std::vector<Command> queued_commands(Core& core) {
  // Collects every queued command in order and expects the drain to succeed. The per-case
  // comparisons in the worklet test rely on each call leaving nothing behind for the next case.
  std::vector<Command> commands;
  EXPECT_TRUE(core.drain_commands([&](const Command& c) { commands.push_back(c); }));
  return commands;
}

// Publishes the cells as the audio thread would after a block.
void publish_live(Core& core, const LiveSnapshot& s) {
  // An absent position is stored as zeros with the flag false; the tick test shows this comes back
  // as "position":null. The twelve cells are passed in the order lfo 0 to 2, env, env2, vel,
  // wheel, pressure, key, cc 0 to 2.
  core.live.store(s.position.value_or(std::array<float, 3>{}),
                  {s.lfo[0], s.lfo[1], s.lfo[2], s.env, s.env2, s.vel, s.wheel, s.pressure, s.key,
                   s.cc[0], s.cc[1], s.cc[2]},
                  s.position.has_value());
}

// --- Helpers ------------------------------------------------------------------------------------

std::vector<std::string> sent_texts(const std::vector<Action>& actions) {
  std::vector<std::string> texts;
  for (const Action& a : actions) {
    // Only Send actions carry text; Pick, Open and Zoom actions are skipped.
    if (const auto* send = std::get_if<Action::Send>(&a.value)) texts.push_back(send->text);
  }
  return texts;
}

std::string type_of(const std::string& text) {
  // json::at throws when "type" is missing, so a sent text without a type fails the test instead
  // of reading as an empty type.
  return json::parse(text).at("type");
}

std::vector<std::string> sent_types(const std::vector<Action>& actions) {
  std::vector<std::string> types;
  for (const auto& text : sent_texts(actions)) types.push_back(type_of(text));
  return types;
}

std::string samples_text(const std::vector<float>& samples) {
  return samples_b64(samples);
}

// A core holding a small named table of two frames of 4 samples.
struct ProtocolPage : ::testing::Test {
  ProtocolPage() {
    // Eight samples with frame size 4, one row and one layer: two frames, so frame index 1 is the
    // last valid one.
    EXPECT_TRUE(core.tables.install(TableData{"pad", {0, 1, 0, -1, 1, 1, -1, -1}, 4, 1, 1}));
  }
  std::vector<Action> handle(std::string_view text) { return page.handle(core, text); }
  std::vector<Action> handle_json(const json& message) { return page.handle(core, message.dump()); }

  Core core;
  Page page;
};

// The exact settings text of an untouched core; the init and params messages embed it verbatim.
const std::string kDefaultSettings = dump_json(synth::settings_to_json(synth::Settings{}));

// --- Malformed messages -----------------------------------------------------------------------

TEST_F(ProtocolPage, MalformedAndUnknownMessagesGiveNothingAndChangeNothing) {
  // The epoch is recorded so the test can show that none of the texts below changed any parameter.
  const std::uint32_t epoch = core.params.epoch();
  // Each text is refused for its own reason: empty, not JSON, not an object, a type that is not a
  // known string, a key differing only in case, trailing text, an unterminated object, and a
  // repeated key. A repeated key is refused even when both copies agree, rather than letting the
  // later one win.
  for (std::string_view text : {
           "",
           "not json",
           "[]",
           R"(["tick"])",
           R"("tick")",
           "{}",
           R"({"type":3})",
           R"({"type":null})",
           R"({"type":"nope"})",
           R"({"Type":"tick"})",
           R"({"type":"tick"} trailing)",
           R"({"type":"tick","type":"tick"})",
           R"({"type":"param","name":"position","value":0.5,"value":0.7})",
           R"({"type":"ready")",
       }) {
    SCOPED_TRACE(text);
    EXPECT_TRUE(handle(text).empty());
  }
  EXPECT_EQ(core.params.epoch(), epoch);
  EXPECT_EQ(core.tables.table_data().name, "pad");
}

// Nesting is bounded so that no walk of a message can exhaust the stack: a message nested
// deeper is malformed, whichever member holds the nesting and whatever else it carries.
TEST_F(ProtocolPage, DeeplyNestedMessagesAreIgnored) {
  // Produces depth opening brackets, then depth closing ones: well-formed JSON nested depth levels
  // deep.
  const auto nested = [](std::size_t depth) {
    return std::string(depth, '[') + std::string(depth, ']');
  };
  // A 4 KiB name ahead of the nesting puts the nesting deep inside a long message, and the depth
  // limit must still hold there.
  const std::string long_text(4096, 'a');
  // Both depths are refused, yet depth 100 below still reads, so the limit lies between 100 and
  // 300.
  for (const std::size_t depth : {300, 100000}) {
    SCOPED_TRACE(depth);
    EXPECT_TRUE(handle(R"({"type":"pick","id":)" + nested(depth) + "}").empty());
    EXPECT_TRUE(handle(R"({"type":"meta","name":")" + long_text + R"(","x":)" + nested(depth) + "}")
                    .empty());
  }
  EXPECT_EQ(core.tables.table_data().name, "pad");
  // Ordinary nesting still reads.
  EXPECT_EQ(handle(R"({"type":"pick","id":)" + nested(100) + "}").size(), 1u);
}

// --- Exact texts ------------------------------------------------------------------------------

TEST_F(ProtocolPage, ReadyAnswersTheExactInitMessage) {
  const auto actions = handle(R"({"type":"ready"})");
  ASSERT_EQ(actions.size(), 1u);
  // Members come out sorted by key at every level (name, position, synth, table, type; then data,
  // frameSize, layers, rows). A fresh core's position is all zeros.
  EXPECT_EQ(sent_texts(actions).at(0),
            R"({"name":"pad","position":[0.0,0.0,0.0],"synth":)" + kDefaultSettings +
                R"(,"table":{"data":")" + samples_text({0, 1, 0, -1, 1, 1, -1, -1}) +
                R"(","frameSize":4,"layers":1,"rows":1},"type":"init"})");
  // Ready records the current epoch as seen, which is why a tick straight after it sends only
  // "live".
  EXPECT_EQ(page.seen_epoch, core.params.epoch());
}

TEST_F(ProtocolPage, TickAnswersTheExactLiveMessage) {
  // With nothing published, every cell reads 0 and the position is null.
  EXPECT_EQ(sent_texts(handle(R"({"type":"tick"})")).at(0),
            R"({"mod":{"cc":[0.0,0.0,0.0],"env":0.0,"env2":0.0,"key":0.0,"lfo":[0.0,0.0,0.0],)"
            R"("pressure":0.0,"vel":0.0,"wheel":0.0},"position":null,"type":"live"})");

  LiveSnapshot live;
  live.position = {{0.1f, 0.5f, 1.0f}};
  // NaN and infinity have no JSON number form; the expected text shows both written as null.
  live.lfo = {-1.0f, 0.25f, std::numeric_limits<float>::quiet_NaN()};
  live.env = 0.2f;
  live.env2 = 1.0f;
  live.vel = 0.8f;
  live.wheel = std::numeric_limits<float>::infinity();
  live.pressure = 0.0f;
  live.key = -0.5f;
  live.cc = {0.0f, 0.5f, 1.0f};
  publish_live(core, live);
  // Floats are widened to double before printing, so 0.2f appears as 0.20000000298023224 and 0.8f
  // as 0.800000011920929. Exactly representable values such as 0.5 and -1 stay short.
  EXPECT_EQ(sent_texts(handle(R"({"type":"tick"})")).at(0),
            R"({"mod":{"cc":[0.0,0.5,1.0],"env":0.20000000298023224,"env2":1.0,"key":-0.5,)"
            R"("lfo":[-1.0,0.25,null],"pressure":0.0,"vel":0.800000011920929,"wheel":null},)"
            R"("position":[0.10000000149011612,0.5,1.0],"type":"live"})");
}

TEST_F(ProtocolPage, HostChangeSendsTheExactParamsMessageAfterLive) {
  // Ready first, so that only the two host sets below are unseen when the tick runs.
  handle(R"({"type":"ready"})");
  core.params.set(0, 0.5f);
  core.params.set(1, 0.25f);
  const auto texts = sent_texts(handle(R"({"type":"tick"})"));
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(type_of(texts[0]), "live");
  // Indices 0 and 1 land in the first two position coordinates: [0.5,0.25,0.0]. Params always
  // follows live.
  EXPECT_EQ(texts[1],
            R"({"position":[0.5,0.25,0.0],"synth":)" + kDefaultSettings + R"(,"type":"params"})");
}

// --- Echo suppression -------------------------------------------------------------------------

TEST_F(ProtocolPage, HostChangesReachThePageOnceAndEditorChangesNever) {
  // HostSet goes through params.set, EditorSet through set_from_editor, EditorMessage through
  // handle, and Tick checks whether "params" follows "live".
  enum Op { HostSet, EditorSet, EditorMessage, Tick };
  struct Step {
    Op op;
    std::size_t index = 0;
    float value = 0;
    std::string_view message = {};
    bool params_expected = false;  // for Tick
  };
  // Reading the script: several host changes between ticks give one "params". Changes made by the
  // editor, whether direct or through "param" and "synth" messages, are never echoed back. If an
  // editor change comes after a host change and before the tick, no "params" is sent, so the
  // latest change decides. Setting a value to what it already holds still counts as a host change.
  const Step steps[] = {
      {Tick, 0, 0, {}, true},  // a new page has seen nothing yet
      {Tick, 0, 0, {}, false},
      {HostSet, 0, 0.3f},
      {Tick, 0, 0, {}, true},
      {Tick, 0, 0, {}, false},
      {HostSet, 15, 500.0f},
      {HostSet, 16, 0.5f},
      {Tick, 0, 0, {}, true},  // many host changes, one "params"
      {EditorMessage, 0, 0, R"({"type":"param","name":"position","value":0.25})"},
      {Tick, 0, 0, {}, false},  // the editor's own change is not echoed
      {EditorSet, 1, 0.75f},
      {EditorSet, 2, 0.5f},
      {Tick, 0, 0, {}, false},
      {HostSet, 15, 800.0f},
      {EditorSet, 1, 0.1f},
      {Tick, 0, 0, {}, false},  // the editor's change came last: no "params" ...
      {Tick, 0, 0, {}, false},
      {HostSet, 16, 0.9f},
      {Tick, 0, 0, {}, true},  // ... until a later change from outside the editor
      {EditorMessage, 0, 0,
       R"({"type":"worklet","msg":{"type":"synth","synth":{"adsr":{"a":0.01,"d":0.1,"s":0.5,"r":0.2},)"
       R"("lfos":[{"rate":1,"shape":"saw"},{"rate":1,"shape":"square"},{"rate":1,"shape":"random"}],)"
       R"("mod":{"lfo":[{},{},{}],"env":{"amp":1}}}}})"},
      {Tick, 0, 0, {}, false},
      {HostSet, 0, 0.3f},  // the same value again still counts as a host change
      {Tick, 0, 0, {}, true},
  };
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    SCOPED_TRACE("step " + std::to_string(i));
    const Step& s = steps[i];
    switch (s.op) {
      case HostSet:
        core.params.set(s.index, s.value);
        break;
      case EditorSet:
        core.params.set_from_editor(s.index, s.value);
        break;
      case EditorMessage:
        // Editor messages produce no reply of their own.
        EXPECT_TRUE(handle(s.message).empty());
        break;
      case Tick: {
        const auto types = sent_types(handle(R"({"type":"tick"})"));
        const std::vector<std::string> expected = s.params_expected
                                                      ? std::vector<std::string>{"live", "params"}
                                                      : std::vector<std::string>{"live"};
        EXPECT_EQ(types, expected);
      }
    }
  }
}

TEST_F(ProtocolPage, ReadyBringsThePageUpToDateSoTheNextTickSendsOnlyLive) {
  // The host change comes before ready, and ready's init message already carries it.
  core.params.set(0, 0.5f);
  handle(R"({"type":"ready"})");
  EXPECT_EQ(sent_types(handle(R"({"type":"tick"})")), std::vector<std::string>{"live"});
}

// --- "param" ----------------------------------------------------------------------------------

TEST_F(ProtocolPage, ParamSetsOnlyThePositionNamesWithNumbers) {
  struct Case {
    std::string_view message;
    std::array<float, 3> position;
  };
  // Only "position", "positionY" and "positionZ" name coordinates; "positionX" is ignored. Values
  // clamp to 0..1, so -2.5 gives 0 and 7 gives 1. 1e300 fits a double but not a float, so it
  // narrows to +infinity and clamps to 1. 1e400 overflows a double and makes the whole message
  // malformed, as does a bare NaN. A text value, a missing value, or a missing or non-text name
  // changes nothing.
  const Case cases[] = {
      {R"({"type":"param","name":"position","value":0.25})", {0.25f, 0, 0}},
      {R"({"type":"param","name":"positionY","value":1})", {0, 1, 0}},
      {R"({"type":"param","name":"positionZ","value":-2.5e0})", {0, 0, 0}},  // clamped
      {R"({"type":"param","name":"positionZ","value":7})", {0, 0, 1}},       // clamped
      // Beyond single precision: narrowed to an infinity of the same sign, then clamped.
      {R"({"type":"param","name":"position","value":1e300})", {1, 0, 0}},
      {R"({"type":"param","name":"positionY","value":-1e300})", {0, 0, 0}},
      // Past double's range, or not JSON at all: the message is malformed.
      {R"({"type":"param","name":"positionZ","value":1e400})", {0, 0, 0}},
      {R"({"type":"param","name":"position","value":NaN})", {0, 0, 0}},
      {R"({"type":"param","name":"positionX","value":0.5})", {0, 0, 0}},
      {R"({"type":"param","name":"position","value":"0.5"})", {0, 0, 0}},
      {R"({"type":"param","name":"position"})", {0, 0, 0}},
      {R"({"type":"param","name":3,"value":0.5})", {0, 0, 0}},
      {R"({"type":"param","value":0.5})", {0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    // A fresh core and page for each case, so positions set by one case don't carry into the next.
    Core fresh;
    Page p;
    EXPECT_TRUE(p.handle(fresh, c.message).empty());
    EXPECT_EQ(fresh.params.position(), c.position);
  }
}

// --- "worklet" --------------------------------------------------------------------------------

TEST_F(ProtocolPage, WorkletNoteMessagesQueueCommands) {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  struct Case {
    std::string_view msg;
    std::vector<Command> commands;
  };
  // Notes keep only their whole part and clamp to 0..255: 60.9 gives 60, 300 and 1e300 give 255,
  // -3 gives 0. A missing or non-numeric velocity becomes 0.8, and 1e-300 narrows to 0. A missing
  // note or a note written as text queues nothing. So do an unknown type, a message without a
  // type, and a msg that is not an object.
  const Case cases[] = {
      {R"({"type":"noteOn","note":60,"velocity":0.5})", {Command::note_on(60, 0.5f)}},
      {R"({"type":"noteOn","note":300})", {Command::note_on(255, 0.8f)}},
      {R"({"type":"noteOn","note":-3})", {Command::note_on(0, 0.8f)}},
      {R"({"type":"noteOn","note":60.9})", {Command::note_on(60, 0.8f)}},
      {R"({"type":"noteOn","note":-0.5,"velocity":1e0})", {Command::note_on(0, 1.0f)}},
      {R"({"type":"noteOn","note":64,"velocity":"loud"})", {Command::note_on(64, 0.8f)}},
      // Velocities beyond single precision arrive as infinities (the engine clamps them).
      {R"({"type":"noteOn","note":60,"velocity":1e300})", {Command::note_on(60, kInf)}},
      {R"({"type":"noteOn","note":60,"velocity":-1e300})", {Command::note_on(60, -kInf)}},
      {R"({"type":"noteOn","note":60,"velocity":1e-300})", {Command::note_on(60, 0.0f)}},
      {R"({"type":"noteOn","note":60,"velocity":-1e400})", {}},  // past double's range
      {R"({"type":"noteOn","note":60,"velocity":NaN})", {}},     // not JSON
      {R"({"type":"noteOn","note":1e300})", {Command::note_on(255, 0.8f)}},
      {R"({"type":"noteOn"})", {}},
      {R"({"type":"noteOn","note":"60"})", {}},
      {R"({"type":"noteOff","note":61.2})", {Command::note_off(61)}},
      {R"({"type":"noteOff","note":1e9})", {Command::note_off(255)}},
      {R"({"type":"noteOff"})", {}},
      {R"({"type":"allOff"})", {Command::all_off()}},
      {R"({"type":"control","value":1})", {}},
      {R"({"note":60})", {}},
      {R"("noteOn")", {}},
      {R"([{"type":"noteOn","note":60}])", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.msg);
    const std::string message = R"({"type":"worklet","msg":)" + std::string(c.msg) + "}";
    // Worklet messages never reply; their only effect is on the command queue.
    EXPECT_TRUE(handle(message).empty());
    EXPECT_EQ(queued_commands(core), c.commands);
  }
  // A worklet message with no msg at all queues nothing.
  EXPECT_TRUE(handle(R"({"type":"worklet"})").empty());
  EXPECT_TRUE(queued_commands(core).empty());
}

TEST_F(ProtocolPage, WorkletSynthAppliesAWholeRecordOrNothing) {
  // A whole record built from the defaults, with attack set to 0.5 and the filter type set to
  // bandpass.
  json record = synth::settings_to_json(synth::Settings{});
  record["adsr"]["a"] = 0.5;
  record["filter"]["type"] = "bandpass";
  EXPECT_TRUE(
      handle_json(json{{"type", "worklet"}, {"msg", {{"type", "synth"}, {"synth", record}}}})
          .empty());
  EXPECT_EQ(core.params.val(100), 0.5f);
  // The filter type is stored as a number; bandpass reads back as 3.
  EXPECT_EQ(core.params.val(200), 3.0f) << "filter type";

  const std::uint32_t epoch = core.params.epoch();
  // Each bad record also raises attack to 0.9, so applying part of a record would show up in
  // val(100). broken lacks "mod"; capitals spells a filter type with the wrong case.
  json broken = record;
  broken["adsr"]["a"] = 0.9;
  broken.erase("mod");
  json capitals = record;
  capitals["adsr"]["a"] = 0.9;
  capitals["filter"]["type"] = "LowPass";
  for (const json& bad : {broken, capitals, json("synth"), json(nullptr)}) {
    EXPECT_TRUE(handle_json(json{{"type", "worklet"}, {"msg", {{"type", "synth"}, {"synth", bad}}}})
                    .empty());
  }
  EXPECT_TRUE(handle(R"({"type":"worklet","msg":{"type":"synth"}})").empty());
  // An unchanged epoch shows that none of the refused records applied anything.
  EXPECT_EQ(core.params.epoch(), epoch);
  EXPECT_EQ(core.params.val(100), 0.5f);
}

// --- "table" and "frame" ----------------------------------------------------------------------

TEST_F(ProtocolPage, TableReplacesTheWholeTableUnderItsName) {
  const std::vector<float> samples{0, 0.5f, 1, 0.5f, 0, -0.5f};
  // Six samples in frames of 2 across 3 rows: three frames.
  const std::string message = R"({"type":"table","frameSize":2,"rows":3,"layers":1,"data":")" +
                              samples_text(samples) + R"("})";
  EXPECT_TRUE(handle(message).empty());
  // The table takes the new shape and samples but keeps the current name.
  EXPECT_EQ(core.tables.table_data(), (TableData{"pad", samples, 2, 3, 1}));
}

TEST_F(ProtocolPage, TableWithBadFieldsIsIgnoredAndAShapeMismatchAnswersError) {
  const TableData before = core.tables.table_data();
  const std::string six = samples_text({0, 1, 0, -1, 1, 1});
  // Each of these is ignored without a reply. The sizes must be non-negative integers written
  // without a point or exponent, so 2048.0 and 2e0 fail. A frameSize given as text or left out
  // fails, as do fractional rows and null layers. The data must be present, must be a string, and
  // must be valid base64.
  for (std::string fields : {
           R"("frameSize":2048.0,"rows":1,"layers":1,"data":")" + six + '"',
           R"("frameSize":2e0,"rows":1,"layers":1,"data":")" + six + '"',
           R"("frameSize":-2,"rows":1,"layers":1,"data":")" + six + '"',
           R"("frameSize":"2","rows":1,"layers":1,"data":")" + six + '"',
           R"("rows":1,"layers":1,"data":")" + six + '"',
           R"("frameSize":2,"rows":1.5,"layers":1,"data":")" + six + '"',
           R"("frameSize":2,"rows":1,"layers":null,"data":")" + six + '"',
           std::string(R"("frameSize":2,"rows":1,"layers":1,"data":"AAAA*A==")"),
           std::string(R"("frameSize":2,"rows":1,"layers":1,"data":[0,1])"),
           std::string(R"("frameSize":2,"rows":1,"layers":1)"),
       }) {
    SCOPED_TRACE(fields);
    EXPECT_TRUE(handle(R"({"type":"table",)" + fields + "}").empty());
  }
  EXPECT_EQ(core.tables.table_data(), before);

  // The fields are well formed, but six samples can't be split into frames of 4. That is the one
  // case that answers with an error text; the table stays as it was.
  const auto actions =
      handle(R"({"type":"table","frameSize":4,"rows":1,"layers":1,"data":")" + six + R"("})");
  EXPECT_EQ(sent_texts(actions),
            std::vector<std::string>{
                R"({"message":"That table's frames don't fit its shape.","type":"error"})"});
  EXPECT_EQ(core.tables.table_data(), before);
}

TEST_F(ProtocolPage, FrameReplacesOneFrameAndDropsOnesThatDoNotFit) {
  const std::vector<float> frame{0.5f, 0.25f, 0, -0.25f};
  // Index 1 replaces the second frame, samples 4 to 7 of the pad table.
  EXPECT_TRUE(
      handle(R"({"type":"frame","index":1,"data":")" + samples_text(frame) + R"("})").empty());
  EXPECT_EQ(core.tables.table_data().data,
            (std::vector<float>{0, 1, 0, -1, 0.5f, 0.25f, 0, -0.25f}));

  const TableData before = core.tables.table_data();
  // Refused in turn: index 2 is past the two frames, three samples don't fill a frame of 4, and
  // 0.0 and -0 are not accepted as index forms. The largest 64-bit index is out of range. "AAAA"
  // decodes to three bytes, which is not a whole number of floats, and the last message has no
  // data.
  for (std::string message : {
           R"({"type":"frame","index":2,"data":")" + samples_text(frame) + R"("})",
           R"({"type":"frame","index":0,"data":")" + samples_text({1, 2, 3}) + R"("})",
           R"({"type":"frame","index":0.0,"data":")" + samples_text(frame) + R"("})",
           R"({"type":"frame","index":-0,"data":")" + samples_text(frame) + R"("})",
           R"({"type":"frame","index":18446744073709551615,"data":")" + samples_text(frame) +
               R"("})",
           std::string(R"({"type":"frame","index":0,"data":"AAAA"})"),
           std::string(R"({"type":"frame","index":0})"),
       }) {
    SCOPED_TRACE(message);
    EXPECT_TRUE(handle(message).empty());
  }
  EXPECT_EQ(core.tables.table_data(), before);
}

// Long sample texts are read as views into the message (or decoded, when escaped); the result must
// be the same whatever surrounds or escapes them.
TEST_F(ProtocolPage, LongStringsParseAlikeWhateverSurroundsThem) {
  // 1024 floats are 4096 bytes; the sine keeps the bytes varied so the base64 text is guaranteed
  // to contain '/'.
  std::vector<float> samples(1024);  // 4 KiB of samples: a long string
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = std::sin(0.37f * i);
  const std::string data = samples_text(samples);
  ASSERT_NE(data.find('/'), std::string::npos);
  std::string slash_escaped;
  // "\/" is a legal JSON escape for '/', so this text must decode to the same samples.
  for (char c : data) slash_escaped += c == '/' ? std::string("\\/") : std::string(1, c);
  const std::string shape = R"("frameSize":512,"rows":2,"layers":1)";
  struct Case {
    std::string what;
    std::string message;
    bool installs;
  };
  // The first four cases must install the samples: plain, reordered with white space, escaped
  // slashes, and a NUL escape in another member. The last four are malformed and install nothing.
  // "long text as a key" puts the samples in a key, which leaves the table without data.
  const Case cases[] = {
      {"plain", R"({"type":"table",)" + shape + R"(,"data":")" + data + R"("})", true},
      {"spaced, data first",
       " {\n \"data\" :\t\"" + data + "\" ,\r\n\"type\":\"table\"," + shape + "}\n", true},
      {"slashes escaped", R"({"type":"table",)" + shape + R"(,"data":")" + slash_escaped + R"("})",
       true},
      {"a NUL escape elsewhere",
       R"({"type":"table","note":"\u0000",)" + shape + R"(,"data":")" + data + R"("})", true},
      {"trailing comma", R"({"type":"table",)" + shape + R"(,"data":")" + data + R"(",})", false},
      {"duplicate key", R"({"type":"table",)" + shape + R"(,"data":")" + data + R"(","rows":2})",
       false},
      {"unterminated", R"({"type":"table",)" + shape + R"(,"data":")" + data, false},
      {"long text as a key", R"({"type":"table",)" + shape + R"(,")" + data + R"(":"x"})", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Core fresh;
    Page p;
    EXPECT_TRUE(p.handle(fresh, c.message).empty());
    // Each case compares the installed samples with the originals, and the outcome must match the
    // installs flag.
    EXPECT_EQ(fresh.tables.table_data().data == samples, c.installs);
  }

  const std::string long_name(3000, 'n');
  EXPECT_TRUE(handle(R"({"type":"meta","name":")" + long_name + R"("})").empty());
  EXPECT_EQ(core.tables.table_data().name, long_name);
  EXPECT_TRUE(handle(R"({"type":"meta","name":")" + long_name + R"(\u00e9"})").empty());
  EXPECT_EQ(core.tables.table_data().name, long_name + "\xc3\xa9");
}

// --- "meta", "pick", "open", "zoom" -----------------------------------------------------------

TEST_F(ProtocolPage, MetaRenamesWithTextOnly) {
  // A name that is not text is ignored; the empty name below is accepted.
  EXPECT_TRUE(handle(R"({"type":"meta","name":7})").empty());
  EXPECT_EQ(core.tables.table_data().name, "pad");
  EXPECT_TRUE(handle(R"({"type":"meta","name":"Glass \u00e9"})").empty());
  EXPECT_EQ(core.tables.table_data().name, "Glass \xc3\xa9");
  EXPECT_TRUE(handle(R"({"type":"meta","name":""})").empty());
  EXPECT_EQ(core.tables.table_data().name, "");
}

TEST_F(ProtocolPage, PickOpenAndZoomBecomeNativeActions) {
  using Pick = Action::Pick;
  struct Case {
    std::string_view message;
    std::vector<Action> actions;
  };
  // A bare pick gives no extensions, a null id and multiple false. Extensions keep only their text
  // entries; one given as a single string gives none. Multiple must be the boolean true, so 1
  // gives false. The id is handed back as any JSON value, including the largest 64-bit integer.
  // Zoom accepts scales from 0.5 to 2 inclusive and drops anything outside that range or not a
  // number.
  const Case cases[] = {
      {R"({"type":"pick"})", {{Pick{{}, nullptr, false}}}},
      {R"({"type":"pick","id":7,"extensions":["wav",3,"wt"],"multiple":true})",
       {{Pick{{"wav", "wt"}, 7, true}}}},
      {R"({"type":"pick","id":{"k":[1]},"extensions":"wav","multiple":1})",
       {{Pick{{}, json{{"k", {1}}}, false}}}},
      {R"({"type":"pick","id":[-3,1.5,"s",false,null,18446744073709551615]})",
       {{Pick{{}, json::parse(R"([-3,1.5,"s",false,null,18446744073709551615])"), false}}}},
      {R"({"type":"open"})", {{Action::Open{}}}},
      {R"({"type":"zoom","scale":2})", {{Action::Zoom{2.0}}}},
      {R"({"type":"zoom","scale":0.5})", {{Action::Zoom{0.5}}}},
      {R"({"type":"zoom","scale":1.25})", {{Action::Zoom{1.25}}}},
      {R"({"type":"zoom","scale":0.49})", {}},
      {R"({"type":"zoom","scale":2.01})", {}},
      {R"({"type":"zoom","scale":"1"})", {}},
      {R"({"type":"zoom","scale":null})", {}},
      {R"({"type":"zoom"})", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_EQ(handle(c.message), c.actions);
  }
}

// --- open_path and table ----------------------------------------------------------------------

// A 16-bit mono WAV of `samples` samples (a ramp), no tags.
std::string pcm_wav(std::size_t samples) {
  std::string out;
  // Writes v little-endian, low byte first, as the RIFF format requires.
  const auto u32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>(v >> (8 * i));
  };
  const auto u16 = [&](std::uint16_t v) {
    out += static_cast<char>(v);
    out += static_cast<char>(v >> 8);
  };
  out += "RIFF";
  // The RIFF size counts "WAVE" (4), the fmt chunk with its header (24) and the data header (8):
  // 36 plus the sample bytes.
  u32(static_cast<std::uint32_t>(36 + 2 * samples));
  out += "WAVEfmt ";
  // The fmt body: 16 bytes, format 1 (PCM), one channel, 48000 Hz, 96000 bytes per second, block
  // align 2, 16 bits.
  u32(16);
  u16(1);
  u16(1);
  u32(48000);
  u32(96000);
  u16(2);
  u16(16);
  out += "data";
  u32(static_cast<std::uint32_t>(2 * samples));
  // A ramp in steps of 8; for the 4096 samples used here it peaks at 32760, so it never wraps.
  for (std::size_t i = 0; i < samples; ++i) u16(static_cast<std::uint16_t>(i * 8));
  return out;
}

TEST_F(ProtocolPage, OpenPathInstallsAReadableFileAndReportsFailures) {
  // The seed and the fixture's address keep parallel runs from sharing a directory.
  const auto dir =
      std::filesystem::temp_directory_path() /
      ("quillory_protocol_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
       std::to_string(reinterpret_cast<std::uintptr_t>(this)));
  std::filesystem::create_directories(dir);
  const auto file = dir / "Bright Saw.wav";
  // 4096 samples make two frames of 2048.
  std::ofstream(file, std::ios::binary) << pcm_wav(4096);

  // open_path installs the file and returns the table message. Its name is the file name without
  // the extension, and its text equals what table(core) gives afterwards.
  const std::string message = open_path(core, file);
  const json parsed = json::parse(message);
  EXPECT_EQ(parsed["type"], "table");
  EXPECT_EQ(parsed["name"], "Bright Saw");
  EXPECT_EQ(parsed["table"]["frameSize"], 2048);
  EXPECT_EQ(message, table(core));
  const TableData installed = core.tables.table_data();
  EXPECT_EQ(installed.name, "Bright Saw");
  EXPECT_EQ(installed.data.size(), 4096u);
  EXPECT_EQ(*b64_samples(parsed["table"]["data"].get<std::string>()), installed.data);

  // Both a missing file and a directory give a read error.
  for (const auto& bad : {dir / "missing.wav", dir}) {
    SCOPED_TRACE(bad.string());
    const json e = json::parse(open_path(core, bad));
    EXPECT_EQ(e["type"], "error");
    EXPECT_TRUE(e["message"].get<std::string>().starts_with("Couldn't read the file: "))
        << e["message"];
  }
  // 3000 samples is not a multiple of 2048, and the file carries no tag, so the frame size can't
  // be worked out.
  std::ofstream(dir / "short.wav", std::ios::binary) << pcm_wav(3000);
  EXPECT_EQ(json::parse(open_path(core, dir / "short.wav"))["message"],
            "This WAV doesn't say its frame size, and its length isn't a multiple of 2048. "
            "Export it from Quillory, or with a clm tag.");
  // The failed opens left the earlier table in place.
  EXPECT_EQ(core.tables.table_data(), installed);
  std::filesystem::remove_all(dir);
}

TEST_F(ProtocolPage, TableMessageDescribesTheCurrentTable) {
  // The table message carries only the name and the table; it has no position or synth.
  EXPECT_EQ(table(core), R"({"name":"pad","table":{"data":")" +
                             samples_text({0, 1, 0, -1, 1, 1, -1, -1}) +
                             R"(","frameSize":4,"layers":1,"rows":1},"type":"table"})");
}

}  // namespace
}  // namespace quillory::core
