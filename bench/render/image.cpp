/*
 * Keeps a picture as rows of straight-alpha RGBA bytes and moves it in and out of files with stb.
 * Bitmap files are decoded with pure black made see-through, pictures are scaled with sRGB
 * awareness, and they are encoded to PNG in memory, then written or read as PNG files. Reads
 * outside the picture return a default Rgba and writes there do nothing, which lets Over paste one
 * image partly off the edge. Failures from stb and file errors are all thrown as RenderError.
 */
#include "bench/render/image.h"

#include <stb_image.h>
#include <stb_image_resize.h>
#include <stb_image_write.h>

#include <memory>
#include <string>

#include "bench/io/files.h"

namespace bench {

Image::Image(int width, int height, Rgba fill) : width_(width), height_(height) {
  // A width or height of 0 is allowed and gives an empty picture.
  if (width < 0 || height < 0) throw RenderError("a picture cannot have a negative size");
  if (width > kLargestPicture || height > kLargestPicture) {
    throw RenderError("a picture of " + std::to_string(width) + " x " + std::to_string(height) +
                      " pixels is larger than the bench draws (at most " +
                      std::to_string(kLargestPicture) + " pixels a side)");
  }
  // Four bytes per pixel, row after row, so pixel (x, y) starts at (y * width + x) * 4; for width
  // 3, pixel (1, 2) starts at byte 28. The size_t casts keep the product out of int arithmetic.
  pixels_.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
  for (size_t i = 0; i < pixels_.size(); i += 4) {
    pixels_[i] = fill.r;
    pixels_[i + 1] = fill.g;
    pixels_[i + 2] = fill.b;
    pixels_[i + 3] = fill.a;
  }
}

Rgba Image::at(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return {};
  const uint8_t* p = &pixels_[(static_cast<size_t>(y) * static_cast<size_t>(width_) +
                               static_cast<size_t>(x)) * 4];
  return {p[0], p[1], p[2], p[3]};
}

void Image::Set(int x, int y, Rgba c) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  uint8_t* p = &pixels_[(static_cast<size_t>(y) * static_cast<size_t>(width_) +
                         static_cast<size_t>(x)) * 4];
  p[0] = c.r;
  p[1] = c.g;
  p[2] = c.b;
  p[3] = c.a;
}

void Image::Over(int x, int y, Rgba c) {
  // A fully transparent source leaves the pixel unchanged, and an opaque one simply replaces it.
  if (c.a == 0) return;
  if (c.a == 255) {
    Set(x, y, c);
    return;
  }
  // The bounds are checked here because at and Set are only reached after it.
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  const Rgba d = at(x, y);
  // Porter-Duff "over" with straight alpha.
  const int outA = c.a * 255 + d.a * (255 - c.a);  // in 255ths of 255
  if (outA == 0) return;
  auto channel = [&](uint8_t s, uint8_t t) {
    // Each channel is weighted by its alpha share, and adding outA / 2 rounds to the nearest
    // value. For example, red 255 at alpha 128 over opaque black gives (8323200 + 32512) / 65025 =
    // 128.
    const int value = (s * c.a * 255 + t * d.a * (255 - c.a) + outA / 2) / outA;
    return static_cast<uint8_t>(value);
  };
  Set(x, y, {channel(c.r, d.r), channel(c.g, d.g), channel(c.b, d.b),
             static_cast<uint8_t>((outA + 127) / 255)});
}

void Image::Over(const Image& other, int x, int y) {
  for (int j = 0; j < other.height(); ++j) {
    // Pasted pixel by pixel through Over, so whatever falls outside this picture is dropped.
    for (int i = 0; i < other.width(); ++i) Over(x + i, y + j, other.at(i, j));
  }
}

Image DecodeBitmap(std::span<const uint8_t> bmpFile, const std::string& what) {
  int width = 0, height = 0, channels = 0;
  // stbi_image_free frees the decoded buffer on every path, including when the Image constructor
  // throws.
  std::unique_ptr<stbi_uc, void (*)(void*)> rgb(
      stbi_load_from_memory(bmpFile.data(), static_cast<int>(bmpFile.size()), &width, &height,
                            &channels, 3),
      stbi_image_free);
  if (!rgb) throw RenderError(what + " is not a readable bitmap: " + stbi_failure_reason());
  Image image(width, height);
  const stbi_uc* p = rgb.get();
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x, p += 3) {
      // Pure black is the see-through colour; every other colour is opaque.
      const bool seeThrough = p[0] == 0 && p[1] == 0 && p[2] == 0;
      image.Set(x, y, {p[0], p[1], p[2], static_cast<uint8_t>(seeThrough ? 0 : 255)});
    }
  }
  return image;
}

Image Resize(const Image& image, int width, int height) {
  if (width <= 0 || height <= 0) throw RenderError("a picture cannot be scaled to nothing");
  // The same size returns a copy, with no resampling.
  if (width == image.width() && height == image.height()) return image;
  Image out(width, height);
  // Four channels with alpha at index 3, rows packed (stride 0), and edges clamped, so border
  // pixels do not fade.
  const int ok = stbir_resize_uint8_srgb_edgemode(
      image.data(), image.width(), image.height(), 0, out.data(), width, height, 0, 4, 3, 0,
      STBIR_EDGE_CLAMP);
  if (!ok) throw RenderError("the picture cannot be scaled");
  return out;
}

std::string EncodePng(const Image& image) {
  std::string png;
  // A lambda with no captures converts to the function pointer stb needs; stb calls it with chunk
  // after chunk, each appended to png.
  const auto append = [](void* into, void* data, int size) {
    static_cast<std::string*>(into)->append(static_cast<const char*>(data),
                                            static_cast<size_t>(size));
  };
  if (!stbi_write_png_to_func(append, &png, image.width(), image.height(), 4, image.data(),
                              image.width() * 4)) {
    throw RenderError("cannot encode a picture of " + std::to_string(image.width()) + " x " +
                      std::to_string(image.height()) + " pixels as PNG");
  }
  return png;
}

void WritePng(const Image& image, const std::filesystem::path& file) {
  try {
    io::WriteFile(file, EncodePng(image));
  } catch (const io::FileError& error) {
    throw RenderError(error.what());
  }
}

Image ReadPng(const std::filesystem::path& file) {
  int width = 0, height = 0, channels = 0;
  std::unique_ptr<stbi_uc, void (*)(void*)> rgba(
      stbi_load(file.string().c_str(), &width, &height, &channels, 4), stbi_image_free);
  if (!rgba) throw RenderError("cannot read " + file.string());
  Image image(width, height);
  std::copy(rgba.get(), rgba.get() + static_cast<size_t>(width) * static_cast<size_t>(height) * 4,
            image.data());
  return image;
}

}  // namespace bench
