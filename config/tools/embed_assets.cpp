// Build step: turns the built web interface folder into C++ constant data.
// Every file is stored brotli-compressed under its "/"-rooted key, sorted by key
// so the table can be searched without building anything at run time.
#include <brotli/encode.h>
#include <sodium.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Entry {
  std::string key;
  std::string mime;
  std::string compressed;
  std::size_t original_size = 0;
  bool script = false;
  std::string hash;  // CSP source expression, scripts only
};

std::string mime_for(const fs::path& path) {
  static const std::map<std::string, std::string> types = {
      {".html", "text/html"},        {".htm", "text/html"},          {".js", "text/javascript"},
      {".mjs", "text/javascript"},   {".css", "text/css"},           {".json", "application/json"},
      {".map", "application/json"},  {".png", "image/png"},          {".svg", "image/svg+xml"},
      {".ico", "image/x-icon"},      {".jpg", "image/jpeg"},         {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},         {".webp", "image/webp"},        {".woff", "font/woff"},
      {".woff2", "font/woff2"},      {".ttf", "font/ttf"},           {".otf", "font/otf"},
      {".wasm", "application/wasm"}, {".txt", "text/plain"},         {".webmanifest", "application/manifest+json"},
  };
  std::string ext = path.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  auto it = types.find(ext);
  return it == types.end() ? "application/octet-stream" : it->second;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string compress(const std::string& data) {
  std::size_t size = BrotliEncoderMaxCompressedSize(data.size());
  if (size == 0) size = data.size() + 1024;
  std::string out(size, '\0');
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, data.size(),
                             reinterpret_cast<const uint8_t*>(data.data()), &size,
                             reinterpret_cast<uint8_t*>(out.data()))) {
    throw std::runtime_error("brotli compression failed");
  }
  out.resize(size);
  return out;
}

std::string script_hash(const std::string& data) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(data.data()), data.size());
  char b64[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
  sodium_bin2base64(b64, sizeof b64, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
  return "'sha256-" + std::string(b64) + "'";
}

// A C++ string literal for arbitrary bytes; escaped bytes always use three octal
// digits so a following digit can never extend the escape.
void write_literal(std::ostream& out, const std::string& bytes) {
  std::size_t column = 0;
  out << "\"";
  for (unsigned char c : bytes) {
    if (column >= 120) {
      out << "\"\n\"";
      column = 0;
    }
    if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\' && c != '?') {
      out << c;
      column += 1;
    } else {
      char buf[5];
      std::snprintf(buf, sizeof buf, "\\%03o", c);
      out << buf;
      column += 4;
    }
  }
  out << "\"";
}

std::string quoted(const std::string& text) {
  std::ostringstream out;
  write_literal(out, text);
  return out.str();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: tarnel_embed_assets <dist folder> <output .cpp>\n";
    return 2;
  }
  if (sodium_init() < 0) {
    std::cerr << "libsodium failed to initialise\n";
    return 1;
  }
  try {
    const fs::path root = fs::path(argv[1]);
    std::vector<Entry> entries;
    for (const auto& item : fs::recursive_directory_iterator(root)) {
      if (!item.is_regular_file()) continue;
      Entry entry;
      entry.key = "/" + fs::relative(item.path(), root).generic_string();
      entry.mime = mime_for(item.path());
      const std::string data = read_file(item.path());
      entry.original_size = data.size();
      entry.compressed = compress(data);
      entry.script = entry.mime == "text/javascript";
      if (entry.script) entry.hash = script_hash(data);
      entries.push_back(std::move(entry));
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.key < b.key; });

    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out << "// Generated from the built web interface. Do not edit.\n"
           "#include \"config/embedded_assets.hpp\"\n\n"
           "namespace tarnel::config::detail {\nnamespace {\n";
    for (std::size_t i = 0; i < entries.size(); ++i) {
      out << "const char kData" << i << "[] =\n";
      write_literal(out, entries[i].compressed);
      out << ";\n";
    }
    out << "}  // namespace\n\nextern const EmbeddedAsset kAssets[];\nconst EmbeddedAsset kAssets[] = {\n";
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const auto& e = entries[i];
      out << "  {" << quoted(e.key) << ", {kData" << i << ", " << e.compressed.size() << "u}, " << quoted(e.mime)
          << ", " << e.original_size << "u},\n";
    }
    if (entries.empty()) out << "  {{}, {}, {}, 0u},\n";
    out << "};\nextern const std::size_t kAssetCount;\nconst std::size_t kAssetCount = " << entries.size() << ";\n\n";
    std::size_t hashes = 0;
    out << "extern const ScriptHash kScriptHashes[];\nconst ScriptHash kScriptHashes[] = {\n";
    for (const auto& e : entries) {
      if (!e.script) continue;
      out << "  {ScriptHash::Kind::script, " << quoted(e.hash) << "},\n";
      ++hashes;
    }
    if (hashes == 0) out << "  {ScriptHash::Kind::script, {}},\n";
    out << "};\nextern const std::size_t kScriptHashCount;\nconst std::size_t kScriptHashCount = " << hashes << ";\n";
    out << "}  // namespace tarnel::config::detail\n";
    if (!out) throw std::runtime_error(std::string("cannot write ") + argv[2]);
  } catch (const std::exception& e) {
    std::cerr << "tarnel_embed_assets: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
