// The image group: images made from RGBA bytes, from encoded bytes (PNG, JPEG and the other formats
// GdkPixbuf reads) or from a file the page may read, held as resources; their pixels and size.
// Decoding runs on a worker.
#include "application.hpp"
#include "core_services.hpp"
#include "gobject_ptr.hpp"
#include "lib/core/command_args.hpp"
#include "lib/core/rgba_image.hpp"
#include "lib/core/service_requests.hpp"
#include "lib/core/store_service.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>

namespace tavro {
namespace {

// The size the picture announces, kept apart from the pixbuf's own size because an oversized
// picture is decoded at 1 × 1. A side equal to the cap is still accepted.
struct DeclaredSize {
  int width = 0;
  int height = 0;

  bool too_large() const { return width > int(largest_image_side) || height > int(largest_image_side); }
};

// Runs from inside the loader once the size is known and before pixels are allocated, so the
// smaller size takes effect in time.
void note_declared_size(GdkPixbufLoader *loader, int width, int height, gpointer data) {
  auto &declared = *static_cast<DeclaredSize *>(data);
  declared.width = width;
  declared.height = height;
  if (declared.too_large())
    gdk_pixbuf_loader_set_size(loader, 1, 1);
}

// The pixels of a decoded picture as straight RGBA rows without padding.
Result<std::shared_ptr<RgbaImage>> decode_image(const Bytes &encoded) {
  if (encoded.empty())
    return fail("The image bytes are empty");
  auto loader = adopt(gdk_pixbuf_loader_new());
  // A small file can declare a huge picture: one past the cap is decoded at 1 × 1 and then refused,
  // rather than given gigabytes of pixels.
  DeclaredSize declared;
  g_signal_connect(loader.get(), "size-prepared", G_CALLBACK(note_declared_size), &declared);
  GError *raw_error = nullptr;
  // Close is reached here only if the write succeeded, so the error is set at most once; it also
  // tells the loader that no more bytes come, and a truncated picture can fail there.
  const bool read = gdk_pixbuf_loader_write(loader.get(), encoded.data(), encoded.size(), &raw_error) &&
                    gdk_pixbuf_loader_close(loader.get(), &raw_error);
  const GErrorPtr error(raw_error);
  if (!read) {
    gdk_pixbuf_loader_close(loader.get(), nullptr); // a loader is closed before it goes, even a failed one
    return fail("The bytes are not an image that can be read: " +
                std::string(error ? error->message : "unknown format"));
  }
  // Tests the announced size, as an oversized picture's pixbuf is only 1 × 1 by now.
  if (declared.too_large())
    return fail("The image is " + std::to_string(declared.width) + " × " + std::to_string(declared.height) +
                " pixels: images are taken up to " + std::to_string(largest_image_side) + " pixels a side");
  GdkPixbuf *pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());
  if (!pixbuf)
    return fail("The bytes are not an image that can be read");
  // The loader owns its pixbuf, so that one is retained, while the copy with added opaque alpha is
  // new and adopted. Either way there are 4 bytes per pixel from here on.
  GObjectPtr<GdkPixbuf> rgba =
      gdk_pixbuf_get_has_alpha(pixbuf) ? retain(pixbuf) : adopt(gdk_pixbuf_add_alpha(pixbuf, FALSE, 0, 0, 0));
  const int width = gdk_pixbuf_get_width(rgba.get());
  const int height = gdk_pixbuf_get_height(rgba.get());
  const int stride = gdk_pixbuf_get_rowstride(rgba.get());
  const guchar *pixels = gdk_pixbuf_read_pixels(rgba.get());
  Bytes rows;
  // Widened before multiplying, so the product is not computed in int.
  rows.reserve(static_cast<std::size_t>(width) * height * 4);
  // Rows may be padded in the pixbuf, so each one starts at y × stride but only width × 4 bytes
  // are taken: with width 3 and stride 16, row 2 is bytes 32 to 43.
  for (int y = 0; y < height; ++y)
    rows.insert(rows.end(), pixels + static_cast<std::size_t>(y) * stride,
                pixels + static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(width) * 4);
  return make_rgba_image(std::move(rows), width, height);
}

// Passes a failure through; on success the table takes the image and the page gets its id.
Result<CommandValue> held(ResourceTable &resources, Result<std::shared_ptr<RgbaImage>> image) {
  if (!image.ok())
    return fail(image.error());
  return CommandValue(Json(resources.add(std::move(image.value()))));
}

class ImageService : public BridgeService {
public:
  std::string_view name() const override { return "image"; }

  // The whole call moves into the task, so its arguments and reply live until the worker has
  // answered.
  void call(Application &app, ServiceCall call) override {
    app.workers().submit(
        [&app, call = std::move(call)]() mutable { call.reply(answer(app, call.operation, call.args)); });
  }

private:
  static Result<CommandValue> answer(Application &app, const std::string &operation, const Json &args) {
    const std::string name = "image." + operation;
    const ServiceOptions options(name, args);
    const CommandArgs bytes_of(name, args, app.command_host());
    if (operation == "new") {
      auto width = options.required_count("width", largest_image_side);
      auto height = options.required_count("height", largest_image_side);
      if (!width.ok())
        return fail(width.error());
      if (!height.ok())
        return fail(height.error());
      auto rgba = bytes_of.bytes("rgba");
      if (!rgba.ok())
        return fail(rgba.error());
      return held(app.resources(), make_rgba_image(std::move(rgba.value()), width.value(), height.value()));
    }
    if (operation == "from_bytes") {
      auto encoded = bytes_of.bytes("bytes");
      if (!encoded.ok())
        return fail(encoded.error());
      return held(app.resources(), decode_image(encoded.value()));
    }
    if (operation == "from_path") {
      auto path = options.required_text("path");
      if (!path.ok())
        return fail(path.error());
      // Checked before the file is opened, so a refused path is not read.
      if (!app.file_scope().may_read(path.value()))
        return fail("The path is outside the file scope: " + path.value());
      auto encoded = read_file_contents(path.value());
      if (!encoded.ok())
        return fail(encoded.error());
      return held(app.resources(), decode_image(encoded.value()));
    }
    // The operations left act on a held image, so the id is resolved first; an unknown operation
    // without a valid one fails on the id.
    auto rid = options.required_count("rid", UINT32_MAX);
    if (!rid.ok())
      return fail(rid.error());
    auto image = app.resources().find<RgbaImage>(static_cast<ResourceId>(rid.value()), "an image");
    if (!image.ok())
      return fail(image.error());
    if (operation == "rgba")
      return CommandValue(image.value()->rgba);
    if (operation == "size")
      return CommandValue(Json{{"width", image.value()->width}, {"height", image.value()->height}});
    return fail("The image group has no operation " + operation);
  }
};

} // namespace

std::unique_ptr<BridgeService> make_image_service() {
  return std::make_unique<ImageService>();
}

} // namespace tavro
