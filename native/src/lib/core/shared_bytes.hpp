// Byte buffers handed between processes as anonymous memory files: the writer fills one and passes
// its descriptor over the web engine's own IPC; the reader maps or reads it. No path is ever named,
// so nothing else on the machine can reach the bytes.
#pragma once

#include "json.hpp"
#include "result.hpp"
#include "unique_fd.hpp"

#include <string_view>

namespace tavro {

// A new anonymous memory file holding `bytes`, its offset at the start.
Result<UniqueFd> memory_file_of(const Bytes &bytes);
// The whole content of a memory file (or any regular file), read from offset 0.
Result<Bytes> read_memory_file(int descriptor);

// True when `given` equals `expected`, compared in time that does not depend on where they differ;
// an empty `expected` (no secret issued yet) matches nothing.
bool secrets_match(std::string_view given, std::string_view expected);

} // namespace tavro
