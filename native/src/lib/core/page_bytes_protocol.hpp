// The messages between the page-bytes extension in the web process and the window in the host. The
// page hands a byte buffer to the extension, which passes it on as an anonymous memory file; byte
// results come back the same way. Every message carries the page load's channel secret.
#pragma once

namespace tavro::page_bytes {

// The global the extension defines for the page scripts of the application's own page (taken and
// removed by them before the page's own scripts run).
inline constexpr const char *global_name = "__tavroPageBytes";

// Page to host, parameters "(sts)": secret, byte count, id of the buffer to add to ("" for a new one);
// one memory file. Reply "(bs)": true and the parked buffer's id, or false and the refusal's text.
inline constexpr const char *send_message = "tavro-bytes-send";
// Page to host, parameters "(sstt)": secret, id of a parked buffer, offset, length. Reply "(bs)": true
// and "" with one memory file holding that slice, or false and the refusal's text.
inline constexpr const char *receive_message = "tavro-bytes-receive";
inline constexpr const char *reply_message = "tavro-bytes-reply";

} // namespace tavro::page_bytes
