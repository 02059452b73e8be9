// The embedded interface: a table of brotli-compressed files generated from the interface's built
// files, and the rules by which a request of the web view is answered from it.
#pragma once

#include "json.hpp"

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tavro {

struct AssetEntry {
  std::string_view key;    // path from the interface's root, beginning with "/"
  std::string_view stored; // one brotli stream
};

class AssetTable {
public:
  constexpr explicit AssetTable(std::span<const AssetEntry> entries) : entries_(entries) {}

  // The plain bytes of an entry; nothing when the key is absent or its stream does not decompress.
  // An entry decoded ahead (predecode_large_assets) is handed over without decoding it again.
  std::optional<Bytes> lookup_asset(std::string_view key) const;
  std::span<const AssetEntry> entries() const { return entries_; }

private:
  std::span<const AssetEntry> entries_;
};

struct AssetResponse {
  int status = 200;
  std::string content_type;
  Bytes body;
};

// Answers a request for `path` (the URL path, still percent-encoded) from the table.
AssetResponse serve_asset(const AssetTable &table, std::string_view path);

// The content type from the requested file name and, for anything but SVG, the content's signature.
std::string content_type_for(std::string_view file_name, const Bytes &content);

// Decodes the table's large scripts, stylesheets and WebAssembly files on the calling thread and keeps
// each until its first lookup takes it. Run on a thread of its own at start, it takes the decoding of
// what the start page asks for (the PDF engine's ~10 MB above all) off the thread that answers the
// page's requests. A lookup of an entry being decoded waits for it rather than decoding it twice.
void predecode_large_assets(const AssetTable &table);

// Decodes one brotli stream; nothing when it is damaged or truncated.
std::optional<Bytes> brotli_decompress(std::string_view stored);

// The table of the built interface, generated at build time.
const AssetTable &interface_assets();

} // namespace tavro
