// Build step: decodes the first image of the application's icon resource
// (icons/icon.ico, a 32 by 32 32-bit bitmap) into RGBA constant data: the
// default window icon.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

namespace {

std::uint32_t u16(const std::string& b, std::size_t at) {
  return static_cast<std::uint8_t>(b[at]) | static_cast<std::uint8_t>(b[at + 1]) << 8;
}
std::uint32_t u32(const std::string& b, std::size_t at) { return u16(b, at) | u16(b, at + 2) << 16; }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: tarnel_embed_icon <icon.ico> <output .cpp>\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::string ico(std::istreambuf_iterator<char>(in), {});
  auto fail = [&](const std::string& why) {
    std::cerr << "tarnel_embed_icon: " << argv[1] << ": " << why << "\n";
    return 1;
  };
  if (ico.size() < 22 || u16(ico, 0) != 0 || u16(ico, 2) != 1 || u16(ico, 4) == 0) return fail("not an icon file");
  const std::uint32_t size = static_cast<std::uint8_t>(ico[6]);
  const std::uint32_t bytes = u32(ico, 14), offset = u32(ico, 18);
  if (size != 32 || offset > ico.size() || bytes > ico.size() - offset) return fail("first image is not 32 pixels square");
  const std::string image = ico.substr(offset, bytes);
  if (image.size() < 40 || u32(image, 0) != 40 || u32(image, 4) != size || u32(image, 8) != 2 * size ||
      u16(image, 14) != 32 || u32(image, 16) != 0) {
    return fail("first image is not an uncompressed 32-bit bitmap");
  }
  if (image.size() < 40 + size * size * 4) return fail("first image is truncated");

  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out << "// Generated from " << argv[1] << ". Do not edit.\n#include <cstdint>\n\n"
      << "namespace tarnel::config::detail {\nextern const std::uint8_t kWindowIconRgba[];\n"
      << "extern const std::uint32_t kWindowIconSize;\nconst std::uint32_t kWindowIconSize = " << size << ";\n"
      << "alignas(4) const std::uint8_t kWindowIconRgba[] = {\n";
  // Bitmap rows run bottom to top in BGRA; the icon runs top to bottom in RGBA.
  for (std::uint32_t y = 0; y < size; ++y) {
    const std::size_t row = 40 + std::size_t{size - 1 - y} * size * 4;
    out << " ";
    for (std::uint32_t x = 0; x < size; ++x) {
      const std::size_t p = row + x * 4;
      const int b = static_cast<std::uint8_t>(image[p]), g = static_cast<std::uint8_t>(image[p + 1]),
                r = static_cast<std::uint8_t>(image[p + 2]), a = static_cast<std::uint8_t>(image[p + 3]);
      out << r << ',' << g << ',' << b << ',' << a << ',';
    }
    out << "\n";
  }
  out << "};\n}  // namespace tarnel::config::detail\n";
  if (!out) return fail(std::string("cannot write ") + argv[2]);
  return 0;
}
