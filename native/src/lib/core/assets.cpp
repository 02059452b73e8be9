/*
 * Serves embedded files that are stored as brotli streams. serve_asset turns a request path into
 * candidate keys, takes the first one AssetTable can decode, and works out its content type from
 * the bytes or the extension. predecode_large_assets may run on another thread and decode big
 * entries ahead; the two sides meet in one shared, mutex-guarded Predecoded cache. A lookup works
 * the same with or without it, only slower when it has to decode for itself.
 */
#include "assets.hpp"

#include "utf8.hpp"

#include <algorithm>
#include <array>
#include <brotli/decode.h>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace tavro {
namespace {

// Puts the text in the leading-slash form serve_asset looks up, so "index.html" and "/index.html"
// give the same key.
std::string key_of(std::string_view text) {
  if (text.starts_with('/'))
    return std::string(text);
  return "/" + std::string(text);
}

struct Signature {
  // Built with an explicit length where the magic holds a zero byte, since a plain literal would
  // be cut off there.
  std::string_view magic;
  // WebP is the one format here not marked at byte 0: its tag follows the 8-byte RIFF header.
  std::size_t offset;
  std::string_view content_type;
};

// Binary formats recognised by their first bytes. Text formats are never recognised here, so the
// extension decides for them.
constexpr std::array signatures{
    Signature{{"\0asm", 4}, 0, "application/wasm"},
    Signature{"\x89PNG\r\n\x1a\n", 0, "image/png"},
    Signature{"\xFF\xD8\xFF", 0, "image/jpeg"},
    Signature{"GIF87a", 0, "image/gif"},
    Signature{"GIF89a", 0, "image/gif"},
    Signature{"WEBP", 8, "image/webp"},
    Signature{"%PDF-", 0, "application/pdf"},
    Signature{"wOFF", 0, "font/woff"},
    Signature{"wOF2", 0, "font/woff2"},
    Signature{{"\0\1\0\0\0", 5}, 0, "font/ttf"},
    Signature{"OTTO", 0, "font/otf"},
    Signature{{"\0\0\1\0", 4}, 0, "image/vnd.microsoft.icon"},
};

std::optional<std::string_view> sniff(const Bytes &content) {
  const std::string_view bytes(reinterpret_cast<const char *>(content.data()), content.size());
  for (const Signature &signature : signatures) {
    // The size is tested first because substr throws when the offset lies past the end, as it
    // would for WebP in a very short file.
    if (bytes.size() >= signature.offset + signature.magic.size() &&
        bytes.substr(signature.offset, signature.magic.size()) == signature.magic)
      return signature.content_type;
  }
  return std::nullopt;
}

std::string_view type_for_extension(std::string_view extension) {
  struct Row {
    std::string_view extension, type;
  };
  static constexpr std::array table{
      Row{"css", "text/css"},
      Row{"less", "text/css"},
      Row{"sass", "text/css"},
      Row{"styl", "text/css"},
      Row{"csv", "text/csv"},
      Row{"html", "text/html"},
      Row{"ico", "image/vnd.microsoft.icon"},
      Row{"js", "text/javascript"},
      Row{"mjs", "text/javascript"},
      Row{"json", "application/json"},
      Row{"jsonld", "application/ld+json"},
      Row{"mp4", "video/mp4"},
      Row{"bin", "application/octet-stream"},
      Row{"rtf", "application/rtf"},
      Row{"svg", "image/svg+xml"},
      Row{"txt", "text/plain"},
  };
  for (const Row &row : table)
    if (row.extension == extension)
      return row.type;
  // Also reached with an empty extension, so a page path such as "/library" is typed as HTML.
  return "text/html";
}

std::string_view extension_of(std::string_view file_name) {
  const auto dot = file_name.rfind('.');
  if (dot == std::string_view::npos)
    return {};
  return file_name.substr(dot + 1);
}

} // namespace

// Gives nothing when the stream is cut short, damaged or followed by extra bytes; what was decoded
// until then is dropped.
std::optional<Bytes> brotli_decompress(std::string_view stored) {
  using Decoder = std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)>;
  Decoder decoder(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!decoder)
    return std::nullopt;

  Bytes out;
  out.reserve(stored.size());
  std::array<std::uint8_t, 4096> buffer{};
  const auto *next_in = reinterpret_cast<const std::uint8_t *>(stored.data());
  std::size_t available_in = stored.size();
  for (;;) {
    std::uint8_t *next_out = buffer.data();
    std::size_t available_out = buffer.size();
    const BrotliDecoderResult result = BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in,
                                                                     &available_out, &next_out, nullptr);
    // The decoder has moved next_out past the last byte it wrote. Appending before the switch
    // keeps the final chunk, which arrives together with the success result.
    out.insert(out.end(), buffer.data(), next_out);
    switch (result) {
    case BROTLI_DECODER_RESULT_SUCCESS:
      if (available_in != 0)
        return std::nullopt; // trailing garbage after the stream
      return out;
    case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
      continue;
    case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT: // truncated: all input was given at once
    case BROTLI_DECODER_RESULT_ERROR:
      return std::nullopt;
    }
  }
}

namespace {

// Entries decoded ahead, keyed by their stored stream (unique per entry of every table). Each is
// taken by its first lookup; later lookups decode again, as without predecoding. A lookup of an
// entry whose turn has not come yet decodes it itself, and the predecoder then skips it.
class Predecoded {
public:
  void expect(const char *stream) {
    std::lock_guard lock(mutex_);
    // Creates a waiting slot and leaves one that already exists as it is.
    slots_[stream];
  }
  // True when the stream is still wanted and now this caller's to decode.
  bool claim(const char *stream) {
    std::lock_guard lock(mutex_);
    auto found = slots_.find(stream);
    // A missing slot means a lookup came first and withdrew it.
    if (found == slots_.end() || found->second.state != State::waiting)
      return false;
    found->second.state = State::decoding;
    return true;
  }
  void finish(const char *stream, std::optional<Bytes> bytes) {
    {
      std::lock_guard lock(mutex_);
      Slot &slot = slots_[stream];
      slot.bytes = std::move(bytes);
      slot.state = State::ready;
    }
    // Wakes lookups blocked in take; the lock is released first so that they can go on at once.
    ready_.notify_all();
  }
  // The decoded bytes when this stream was decoded ahead or is being decoded; nothing otherwise.
  std::optional<std::optional<Bytes>> take(const char *stream) {
    std::unique_lock lock(mutex_);
    auto found = slots_.find(stream);
    if (found == slots_.end())
      return std::nullopt;
    if (found->second.state == State::waiting) {
      // Removing the slot is what makes a later claim of this stream fail.
      slots_.erase(found);
      return std::nullopt;
    }
    ready_.wait(lock, [&] { return found->second.state == State::ready; });
    // Can be empty when decoding failed. The outer optional is still set then, so the caller
    // reports the failure and does not decode again.
    std::optional<Bytes> bytes = std::move(found->second.bytes);
    slots_.erase(found);
    return bytes;
  }

private:
  enum class State { waiting, decoding, ready };
  struct Slot {
    State state = State::waiting;
    std::optional<Bytes> bytes;
  };
  std::mutex mutex_;
  std::condition_variable ready_;
  // Keyed by the address of the stream, not its content, so expect, claim, finish and take must
  // all be given the same entry's pointer.
  std::map<const char *, Slot> slots_;
};

// Never destroyed: a predecoding thread may still run while the process exits.
Predecoded &predecoded() {
  static auto *cache = new Predecoded;
  return *cache;
}

bool worth_predecoding(const AssetEntry &entry) {
  // Measured on the compressed stream, not on the decoded file.
  constexpr std::size_t large_stream = 32 * 1024;
  const std::string_view extension = extension_of(entry.key);
  return entry.stored.size() >= large_stream &&
         (extension == "js" || extension == "css" || extension == "wasm" || extension == "html");
}

} // namespace

void predecode_large_assets(const AssetTable &table) {
  std::vector<const AssetEntry *> chosen;
  for (const AssetEntry &entry : table.entries())
    if (worth_predecoding(entry)) {
      // All entries are registered before the first is decoded, so a lookup that arrives meanwhile
      // can withdraw its entry and spare the duplicate work.
      predecoded().expect(entry.stored.data());
      chosen.push_back(&entry);
    }
  // The largest first: the PDF engine is asked for early and costs the most.
  std::sort(chosen.begin(), chosen.end(),
            [](const AssetEntry *a, const AssetEntry *b) { return a->stored.size() > b->stored.size(); });
  // Each claim must be followed by finish, even when decoding gives nothing, because take waits
  // for the ready state without a time limit.
  for (const AssetEntry *entry : chosen)
    if (predecoded().claim(entry->stored.data()))
      predecoded().finish(entry->stored.data(), brotli_decompress(entry->stored));
}

std::optional<Bytes> AssetTable::lookup_asset(std::string_view key) const {
  for (const AssetEntry &entry : entries_)
    if (entry.key == key) {
      // Set when the cache had an answer, even a failed one; otherwise the entry is decoded here.
      // A stream that does not decode looks to the caller like an unknown key.
      if (auto ahead = predecoded().take(entry.stored.data()))
        return std::move(*ahead);
      return brotli_decompress(entry.stored);
    }
  return std::nullopt;
}

std::string content_type_for(std::string_view file_name, const Bytes &content) {
  const std::string_view extension = extension_of(file_name);
  // An .svg file is typed by its extension alone, whatever its bytes begin with.
  if (extension != "svg")
    if (const auto sniffed = sniff(content))
      return std::string(*sniffed);
  return std::string(type_for_extension(extension));
}

AssetResponse serve_asset(const AssetTable &table, std::string_view path) {
  // Makes "/library/" and "/library" the same request and reduces "/" to the empty path, which
  // stands for index.html.
  if (path.ends_with('/'))
    path.remove_suffix(1);
  const std::string decoded = percent_decode(path);

  std::string file_name;
  if (decoded.empty())
    file_name = "index.html";
  else
    file_name = decoded.starts_with('/') ? decoded.substr(1) : decoded;

  std::optional<Bytes> content;
  std::string served_key;
  // For "/reader" the keys tried are "/reader", "/reader.html", "/reader/index.html" and
  // "/index.html". The last lets an unknown path open the application's main page.
  for (const std::string &candidate : {key_of(file_name), key_of(file_name + ".html"),
                                       key_of(file_name + "/index.html"), key_of("index.html")}) {
    if ((content = table.lookup_asset(candidate))) {
      served_key = candidate;
      break;
    }
  }
  // Reached only when even index.html is absent or does not decode.
  if (!content)
    return AssetResponse{.status = 500, .content_type = "text/plain", .body = {}};

  // Tests the key that was found, not the requested name, since "/reader" may have been answered
  // by "/reader.html".
  if (served_key.ends_with(".html")) {
    const std::string text =
        to_valid_utf8(std::string_view(reinterpret_cast<const char *>(content->data()), content->size()));
    content->assign(text.begin(), text.end());
  }
  std::string type = content_type_for(file_name, *content);
  return AssetResponse{.status = 200, .content_type = std::move(type), .body = std::move(*content)};
}

} // namespace tavro
