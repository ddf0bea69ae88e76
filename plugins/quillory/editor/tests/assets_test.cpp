#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "editor/assets.hpp"

namespace quillory::editor {
namespace {

constexpr std::string_view kHtml = "text/html; charset=utf-8";

// The page's build output, the folder FRONTEND was embedded from.
std::filesystem::path page_dir() {
  const char* dist = std::getenv("QUILLORY_FRONTEND_DIST");
  return dist ? dist : "frontend/dist";
}

std::string page_file(const std::string& relative) {
  // A missing file yields an empty string; the cases assert it is not empty, so a missing file
  // fails loudly.
  std::ifstream in(page_dir() / relative, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Asset names carry a content hash: the first file under assets/ with this extension.
std::string asset(std::string_view extension) {
  std::vector<std::string> names;
  // directory_iterator throws when assets/ is absent, which fails the test that called asset().
  for (const auto& e : std::filesystem::directory_iterator(page_dir() / "assets"))
    if (e.path().extension() == extension) names.push_back("assets/" + e.path().filename().string());
  // Directory order is unspecified; sorting makes the choice the same on every run.
  std::sort(names.begin(), names.end());
  // With no match, the returned name is not expected to exist, so the case fails on the empty
  // expected file rather than here.
  return names.empty() ? std::string("assets/missing") + std::string(extension) : names.front();
}

Response get(std::string_view uri) {
  return serve(Request{"GET", uri, {}, {}});
}

struct Served {
  std::string uri;
  std::string file;  // the page file it must answer with
  std::string_view type;
};

TEST(AssetServer, AnswersEachPageFileWithItsBytesAndType) {
  // Together these show the host is not checked, repeated slashes and a query are dropped, and an
  // empty path means index.html.
  const Served cases[] = {
      {"quillory://localhost", "index.html", kHtml},
      {"quillory://localhost/", "index.html", kHtml},
      {"quillory://localhost/index.html", "index.html", kHtml},
      {"quillory://localhost///index.html", "index.html", kHtml},
      {"quillory://localhost/index.html?x=1", "index.html", kHtml},
      {"quillory://localhost/?x=1", "index.html", kHtml},
      {"quillory://localhost?x=1", "index.html", kHtml},
      {"quillory://elsewhere/index.html", "index.html", kHtml},
      {"quillory://localhost/favicon.svg", "favicon.svg", "image/svg+xml"},
      {"quillory://localhost/app-icon.png", "app-icon.png", "image/png"},
      {"quillory://localhost/" + asset(".js"), asset(".js"), "text/javascript"},
      {"quillory://localhost/" + asset(".css"), asset(".css"), "text/css"},
      {"quillory://localhost/" + asset(".wasm"), asset(".wasm"), "application/wasm"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.uri);
    const Response r = get(c.uri);
    EXPECT_EQ(r.status, 200);
    ASSERT_TRUE(r.header.has_value());
    EXPECT_EQ(r.header->name, "Content-Type");
    EXPECT_EQ(r.header->value, c.type);
    const std::string expected = page_file(c.file);
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(r.body, expected);
  }
}

TEST(AssetServer, WasmModuleIsTheEmbeddedBinaryUnchanged) {
  const std::string name = asset(".wasm");
  const Response r = get("quillory://localhost/" + name);
  // The WebAssembly header holds zero bytes, which would be the first lost if the body were
  // handled as a C string.
  EXPECT_EQ(r.body.substr(0, 8), std::string_view("\0asm\1\0\0\0", 8));
  EXPECT_EQ(r.body, page_file(name));
}

TEST(AssetServer, BodyRefersToTheEmbeddedBytes) {
  const Entry* entry = FRONTEND.find("index.html");
  ASSERT_NE(entry, nullptr);
  // Equal data pointers prove the body is a view into FRONTEND's bytes, not a copy.
  EXPECT_EQ(get("quillory://localhost/").body.data(), entry->bytes.data());
}

TEST(AssetServer, UnknownPathsAndDirectoriesAreNotFound) {
  // No folder listing, exact case, no ".." resolution and no percent-decoding: each of these must
  // be refused.
  for (std::string_view uri : {
           "quillory://localhost/assets",
           "quillory://localhost/assets/",
           "quillory://localhost/Index.html",
           "quillory://localhost/missing.js",
           "quillory://localhost/assets/../index.html",
           "quillory://localhost/index%2Ehtml",
       }) {
    SCOPED_TRACE(uri);
    const Response r = get(uri);
    EXPECT_EQ(r.status, 404);
    EXPECT_FALSE(r.header.has_value());
    EXPECT_EQ(r.body, "Not found");
  }
}

TEST(AssetServer, ContentTypeTableByLastExtension) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"a.js", "text/javascript"},
      {"a.css", "text/css"},
      {"a.svg", "image/svg+xml"},
      {"a.png", "image/png"},
      {"a.html", kHtml},
      {"a.wasm", "application/wasm"},
      {"a.json", "application/json"},
      {"a.txt", "application/octet-stream"},
      {"a.JS", "application/octet-stream"},  // compared exactly
      {"a.min.js", "text/javascript"},       // only the last extension counts
      {"js", "text/javascript"},             // no "." : the whole path is compared
      {"assets/js", "application/octet-stream"},
      {"a.js/b", "application/octet-stream"},  // the last "." may sit in a folder name
      {"a.", "application/octet-stream"},
  };
  // Only the text after the last "." in the whole path counts, compared case for case.
  for (const auto& [path, type] : cases) EXPECT_EQ(content_type(path), type) << path;
}

TEST(AssetServer, ServesAnyTreeWithTheSameRules) {
  const Entry entries[] = {
      {"data.json", false, "{}"},
      {"dir", true, {}},
      {"dir/notes", false, "plain"},
  };
  // serve with an explicit tree follows the same rules as the FRONTEND one.
  const Directory root{entries};
  const auto at = [&](std::string_view uri) { return serve(root, Request{"GET", uri, {}, {}}); };

  EXPECT_EQ(at("quillory://localhost/data.json").header->value, "application/json");
  // A bare path without scheme or host is also accepted.
  EXPECT_EQ(at("/dir/notes").header->value, "application/octet-stream");
  EXPECT_EQ(at("/dir/notes").body, "plain");
  EXPECT_EQ(at("/dir").status, 404);
  // No index.html in this tree: the start address is not found.
  EXPECT_EQ(at("quillory://localhost/").status, 404);
}

}  // namespace
}  // namespace quillory::editor
