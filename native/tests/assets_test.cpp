/*
 * Checks that a generated asset table gives back the sample directory's files, and that requests
 * against it get the right body, status and content type. The round-trip and path tests compare
 * tavro::sample_assets() with the files under TAVRO_SAMPLE_DIST, so the table and that directory
 * must come from the same state of the files. Other tests build small tables from damaged or
 * freshly compressed Brotli streams, to reach broken data and decoding on a second thread. The
 * content type rules are also tested alone, on names and bytes without a table.
 */
#include "lib/core/assets.hpp"

#include <brotli/encode.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <thread>

namespace tavro {
const AssetTable &sample_assets();
}

namespace {

using tavro::AssetResponse;
using tavro::Bytes;

// A file that cannot be opened gives an empty buffer, not an error, so a wrong path shows up as a
// content mismatch.
Bytes read_file(const std::filesystem::path &path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string text_of(const Bytes &bytes) {
  return {bytes.begin(), bytes.end()};
}

TEST(AssetGenerator, RoundTripsEveryFileByteForByte) {
  const std::filesystem::path root = TAVRO_SAMPLE_DIST;
  std::size_t files = 0;
  for (const auto &entry : std::filesystem::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file())
      continue;
    ++files;
    const std::string key = "/" + std::filesystem::relative(entry.path(), root).generic_string();
    const auto plain = tavro::sample_assets().lookup_asset(key);
    ASSERT_TRUE(plain.has_value()) << key;
    EXPECT_EQ(*plain, read_file(entry.path())) << key;
  }
  // The loop proves only that each file has an entry; equal counts also rule out entries that have
  // no file.
  EXPECT_EQ(files, tavro::sample_assets().entries().size());
}

TEST(AssetTable, DamagedOrTruncatedStreamCountsAsMissing) {
  const auto &good = tavro::sample_assets();
  std::string_view index_stream;
  for (const auto &entry : good.entries())
    if (entry.key == "/index.html")
      index_stream = entry.stored;
  ASSERT_FALSE(index_stream.empty());

  const std::string truncated(index_stream.substr(0, index_stream.size() / 2));
  const std::string garbage = "\x1b\xff\xff\xff not brotli";
  // This stream is complete and valid up to the added bytes, so a lookup that stopped at the end
  // of the Brotli data without checking for leftover input would wrongly accept it.
  std::string trailing(index_stream);
  trailing += "extra";
  const tavro::AssetEntry entries[] = {
      {"/index.html", truncated}, {"/garbage.js", garbage}, {"/trailing.js", trailing}};
  const tavro::AssetTable damaged{entries};

  EXPECT_FALSE(damaged.lookup_asset("/index.html"));
  EXPECT_FALSE(damaged.lookup_asset("/garbage.js"));
  EXPECT_FALSE(damaged.lookup_asset("/trailing.js"));
  // A damaged page falls through every fallback to the 500 answer.
  const AssetResponse response = tavro::serve_asset(damaged, "/");
  EXPECT_EQ(response.status, 500);
  EXPECT_EQ(response.content_type, "text/plain");
  EXPECT_TRUE(response.body.empty());
}

// With a null served_file only the status is compared, and content_type is not looked at.
struct PathCase {
  const char *request;
  const char *served_file; // file under the sample directory whose content is served; null for 500
  const char *content_type;
};

class AssetPaths : public ::testing::TestWithParam<PathCase> {};

TEST_P(AssetPaths, ServesTheRightFileWithTheRightType) {
  const PathCase &c = GetParam();
  const AssetResponse response = tavro::serve_asset(tavro::sample_assets(), c.request);
  if (!c.served_file) {
    EXPECT_EQ(response.status, 500);
    return;
  }
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.content_type, c.content_type);
  Bytes expected = read_file(std::filesystem::path(TAVRO_SAMPLE_DIST) / c.served_file);
  if (std::string_view(c.served_file).ends_with(".html")) {
    // Pages are served as text: invalid UTF-8 is replaced.
    std::string text = text_of(expected);
    // Only the first 0xFF is replaced, so this expectation fits pages with at most one invalid
    // byte. U+FFFD takes three bytes in UTF-8, which makes the expected body two bytes longer than
    // the file.
    const auto bad = text.find('\xff');
    if (bad != std::string::npos)
      text.replace(bad, 1, "\xEF\xBF\xBD");
    expected.assign(text.begin(), text.end());
  }
  EXPECT_EQ(response.body, expected);
}

// The type follows the requested path even when a fallback page is served: "/reader/deep/path.js"
// gets the content of index.html as text/javascript. "%61" is an encoded "a", so that case needs
// decoding before the lookup.
INSTANTIATE_TEST_SUITE_P(
    Rules, AssetPaths,
    ::testing::Values(
        PathCase{"/", "index.html", "text/html"}, PathCase{"", "index.html", "text/html"},
        PathCase{"//", "index.html", "text/html"}, PathCase{"/index.html", "index.html", "text/html"},
        PathCase{"/index", "index.html", "text/html"},
        PathCase{"/assets/app.js", "assets/app.js", "text/javascript"},
        PathCase{"/assets/app.js/", "assets/app.js", "text/javascript"},
        PathCase{"/%61ssets/%61pp.js", "assets/app.js", "text/javascript"},
        PathCase{"/assets/style.css", "assets/style.css", "text/css"},
        PathCase{"/assets/engine.wasm", "assets/engine.wasm", "application/wasm"},
        PathCase{"/icon.svg", "icon.svg", "image/svg+xml"}, PathCase{"/empty.txt", "empty.txt", "text/plain"},
        PathCase{"/sub", "sub/index.html", "text/html"}, PathCase{"/about", "index.html", "text/html"},
        PathCase{"/reader/deep/path.js", "index.html", "text/javascript"}));

// The content is a std::string because the wasm signature starts with a zero byte: those cases
// pass the length 8, as a plain literal would end at that byte and give an empty text.
struct TypeCase {
  const char *name;
  std::string content;
  const char *type;
};

// Extensions match by exact case, so "a.JS" gets text/html just like an unknown or absent
// extension.
TEST(AssetContentTypes, ExtensionTableAndSignatures) {
  const TypeCase cases[] = {
      {"a.css", "x", "text/css"},
      {"a.less", "x", "text/css"},
      {"a.sass", "x", "text/css"},
      {"a.styl", "x", "text/css"},
      {"a.csv", "x", "text/csv"},
      {"a.html", "x", "text/html"},
      {"a.ico", "x", "image/vnd.microsoft.icon"},
      {"a.js", "x", "text/javascript"},
      {"a.mjs", "x", "text/javascript"},
      {"a.json", "{}", "application/json"},
      {"a.jsonld", "{}", "application/ld+json"},
      {"a.mp4", "x", "video/mp4"},
      {"a.bin", "x", "application/octet-stream"},
      {"a.rtf", "x", "application/rtf"},
      {"a.svg", "<svg/>", "image/svg+xml"},
      {"a.txt", "x", "text/plain"},
      {"noextension", "x", "text/html"},
      {"a.unknown", "x", "text/html"},
      {"a.JS", "x", "text/html"},
      // The content's signature wins over the extension, except for SVG.
      {"a.bin", std::string("\0asm\1\0\0\0", 8), "application/wasm"},
      {"a.js", "\x89PNG\r\n\x1a\nrest", "image/png"},
      {"a.svg", std::string("\0asm\1\0\0\0", 8), "image/svg+xml"},
  };
  for (const TypeCase &c : cases) {
    const Bytes content(c.content.begin(), c.content.end());
    EXPECT_EQ(tavro::content_type_for(c.name, content), c.type) << c.name;
  }
}

} // namespace

namespace predecoding {

std::string compressed(const std::string &plain) {
  // Goes in as the capacity of the output buffer and comes back as the length written, which the
  // resize below cuts the buffer to.
  std::size_t size = BrotliEncoderMaxCompressedSize(plain.size());
  std::string out(size, '\0');
  EXPECT_TRUE(BrotliEncoderCompress(1, 22, BROTLI_MODE_GENERIC, plain.size(),
                                    reinterpret_cast<const std::uint8_t *>(plain.data()), &size,
                                    reinterpret_cast<std::uint8_t *>(out.data())));
  out.resize(size);
  return out;
}

// Text that barely compresses, so that its stream is large enough to be decoded ahead.
std::string noisy_text(unsigned seed, std::size_t length) {
  // The same seed gives the same text on each run, as unsigned overflow wraps. Seed 1 becomes
  // 1103527590; shifted right by 16 that is 16838, whose remainder by 90 is 8, so the first
  // character is ")".
  std::string text(length, ' ');
  for (char &c : text) {
    seed = seed * 1103515245u + 12345u;
    c = static_cast<char>('!' + (seed >> 16) % 90);
  }
  return text;
}

TEST(AssetPredecoding, LookupsServeTheSameBytesDecodedAheadOrNot) {
  const std::string script = noisy_text(1, 300000), engine = noisy_text(2, 900000), style = "body{}";
  const std::string script_stream = compressed(script), engine_stream = compressed(engine),
                    style_stream = compressed(style);
  // Keeps the test meaningful: 300000 characters drawn from 90 need about 243000 bytes at 6.5 bits
  // each, far above this bound.
  ASSERT_GT(script_stream.size(), 32u * 1024);
  const tavro::AssetEntry entries[] = {{"/assets/index.js", script_stream},
                                       {"/assets/engine.wasm", engine_stream},
                                       {"/small.css", style_stream}};
  const tavro::AssetTable table{entries};

  // Asked for while the decoding ahead is under way, and after it: the same bytes either way.
  std::thread ahead([&] { tavro::predecode_large_assets(table); });
  // Checked only after the join: a failed ASSERT returns from the test, and destroying a thread
  // that is still joinable ends the process.
  const auto first_engine = table.lookup_asset("/assets/engine.wasm");
  ahead.join();
  ASSERT_TRUE(first_engine);
  EXPECT_EQ(text_of(*first_engine), engine);
  // Asking twice shows that the first lookup does not use up or alter what the second one gets.
  for (int round = 0; round < 2; ++round) {
    const auto served = table.lookup_asset("/assets/index.js");
    ASSERT_TRUE(served) << round;
    EXPECT_EQ(text_of(*served), script) << round;
  }
  EXPECT_EQ(text_of(*table.lookup_asset("/assets/engine.wasm")), engine);
  EXPECT_EQ(text_of(*table.lookup_asset("/small.css")), style);
}

} // namespace predecoding
