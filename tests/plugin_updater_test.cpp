/*
 * Runs the updater against a loopback HTTP server, from fetching the release manifest to replacing
 * the executable. A check returns a null value, an error text or a handle, and the handle's rid is
 * then passed to download_and_install, which fetches the package, verifies its signature and swaps
 * the file. The fixture's server builds its replies from fixture members at request time, so a
 * test changes the outcome by changing the manifest or package status before it calls the updater.
 * Version comparison and key parsing are tested on their own, without the server.
 */
#include <gtest/gtest.h>
#include <sodium.h>
#include <sys/stat.h>

#include "src/framework/plugins/bytes.hpp"
#include "src/framework/plugins/updater.hpp"
#include "tests/loopback_http_server.hpp"
#include "tests/plugin_test_support.hpp"

using namespace tarnel::framework::plugins;
using tarnel::framework::Json;
using tarnel::test::Reply;
using tarnel::test::SeenRequest;
namespace fs = std::filesystem;

namespace {

// A signing key made by the test, written in the key and signature text forms
// that the build setting and the release manifest use.
struct TestSigner {
  unsigned char pk[crypto_sign_PUBLICKEYBYTES];
  unsigned char sk[crypto_sign_SECRETKEYBYTES];
  // The explicit length keeps the id at exactly eight bytes. The hex number in the public key's
  // comment line shows the same bytes in reverse order.
  std::string key_id = std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8);

  TestSigner() {
    // sodium_init returns 1 when the library is already set up, so only a negative result is a
    // failure. It has to come before the key pair is made.
    if (sodium_init() < 0) throw std::runtime_error("sodium");
    crypto_sign_keypair(pk, sk);
  }
  std::string pubkey() const {
    // The raw key is 2 + 8 + 32 = 42 bytes: algorithm mark, key id and public key. It is encoded
    // once for its own line, and then the whole two-line text is encoded again.
    std::string raw = "Ed" + key_id + std::string(reinterpret_cast<const char*>(pk), sizeof pk);
    return to_base64("untrusted comment: tarnel update pubkey 0807060504030201\n" + to_base64(raw) + "\n");
  }
  // Builds the four-line signature text and encodes it as one string for the manifest. With
  // prehashed set, the 64-byte hash of the data is signed and marked ED; otherwise the data itself
  // is signed and marked Ed. The mark has to match the way the message was made, or verification
  // looks at the wrong bytes.
  std::string sign(std::string_view data, bool prehashed = true) const {
    unsigned char hash[crypto_generichash_BYTES_MAX];
    std::string message(data);
    if (prehashed) {
      crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(data.data()), data.size(), nullptr, 0);
      message.assign(reinterpret_cast<const char*>(hash), sizeof hash);
    }
    unsigned char sig[crypto_sign_BYTES];
    crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(message.data()), message.size(), sk);
    std::string sig_bytes(reinterpret_cast<const char*>(sig), sizeof sig);
    std::string trusted = "timestamp:1700000000\tfile:tarnel";
    // The second signature covers the first one followed by the trusted comment, so neither can be
    // exchanged without breaking it.
    std::string signed_comment = sig_bytes + trusted;
    unsigned char global[crypto_sign_BYTES];
    crypto_sign_detached(global, nullptr, reinterpret_cast<const unsigned char*>(signed_comment.data()),
                         signed_comment.size(), sk);
    std::string text = "untrusted comment: signature from tarnel secret key\n" +
                       to_base64((prehashed ? "ED" : "Ed") + key_id + sig_bytes) + "\ntrusted comment: " + trusted +
                       "\n" + to_base64(std::string(reinterpret_cast<const char*>(global), sizeof global)) + "\n";
    return to_base64(text);
  }
};

// Members are built in the order written and destroyed in reverse. The server comes last because
// its handler reads manifest_text, package_status and package, which must outlive it.
class UpdaterTest : public ::testing::Test {
 protected:
  TestSigner signer;
  tarnel::test::TempHome home;
  fs::path executable = home.root() / "bin/tarnel";
  // The literal is split after \x7f because the E that follows is a hex digit and would be read as
  // part of the escape.
  std::string package = std::string("\x7f" "ELF new build 1.9.0 ", 20) + std::string(300000, 'n');
  std::string manifest_text;
  int package_status = 200;
  tarnel::test::LoopbackHttpServer server{[this](const SeenRequest& r) {
    if (r.target == "/tarnel/releases/latest.json") return Reply{200, {{"Content-Type", "application/json"}}, manifest_text};
    if (r.target == "/pkg/tarnel-1.9.0") return Reply{package_status, {}, package};
    return Reply{404, {}, ""};
  }};

  void SetUp() override {
    tarnel::test::write_text(executable, "old build 1.8.0");
    fs::permissions(executable, fs::perms::owner_all);
    serve_manifest("1.9.0", signer.sign(package));
  }
  void serve_manifest(const std::string& version, const std::string& signature) {
    manifest_text = Json{{"version", version},
                         {"notes", "Fixes"},
                         {"pub_date", "2026-12-01T00:00:00Z"},
                         {"platforms",
                          {{"linux-x86_64", {{"url", server.url("/pkg/tarnel-1.9.0")}, {"signature", signature}}}}}}
                        .dump();
  }
  // An empty list stands for the default endpoint. A test that really wants no endpoints has to
  // construct the Updater itself.
  Updater updater(std::vector<std::string> endpoints = {}) {
    if (endpoints.empty()) endpoints = {server.url("/tarnel/releases/latest.json")};
    return Updater({endpoints, signer.pubkey(), "1.8.0", executable});
  }
};

}  // namespace

TEST_F(UpdaterTest, AGoodSignatureInstallsTheNewExecutableWithProgress) {
  auto u = updater();
  auto handle = u.check("linux-x86_64");
  // The message after the macro is evaluated only when the assertion fails, so the error text is
  // not taken from a variant that holds a handle.
  ASSERT_TRUE(std::holds_alternative<Json>(handle)) << std::get<std::string>(handle);
  auto h = std::get<Json>(handle);
  EXPECT_EQ(h["version"], "1.9.0");
  EXPECT_EQ(h["currentVersion"], "1.8.0");
  EXPECT_EQ(h["body"], "Fixes");

  std::vector<Json> events;
  auto err = u.download_and_install(h["rid"], [&](const Json& e) { events.push_back(e); });
  ASSERT_FALSE(err) << *err;
  EXPECT_EQ(tarnel::test::read_text(executable), package);
  EXPECT_TRUE((fs::status(executable).permissions() & fs::perms::owner_exec) != fs::perms::none);

  // Three is the least possible: Started, one Progress and Finished. How many Progress events come
  // depends on how the download is split up.
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events.front(), (Json{{"event", "Started"}, {"data", {{"contentLength", package.size()}}}}));
  EXPECT_EQ(events.back(), (Json{{"event", "Finished"}}));
  // chunkLength is the size of one piece, not a running total, so the pieces have to add up to the
  // package size.
  std::size_t received = 0;
  for (const auto& e : events)
    if (e["event"] == "Progress") received += e["data"]["chunkLength"].get<std::size_t>();
  EXPECT_EQ(received, package.size());
  EXPECT_EQ(std::distance(fs::directory_iterator(executable.parent_path()), {}), 1) << "no temporary file is left";
}

// In all these cases the check itself still yields a handle; the refusal comes at installation. A
// well-formed signature that does not match and a text that is no signature give different errors.
TEST_F(UpdaterTest, AnythingThatDoesNotVerifyLeavesTheExecutableUntouched) {
  TestSigner other;
  std::string tampered_signature = signer.sign(package + "x");
  struct Case {
    const char* what;
    std::string signature;
    const char* error;
  } cases[] = {
      {"signature of other bytes", tampered_signature, "the update's signature does not verify"},
      {"another key", other.sign(package), "the update's signature does not verify"},
      {"not a signature", to_base64("garbage"), "the update's signature is invalid"},
  };
  // The other key shares the test key id, so only the signature itself can catch it.
  for (const auto& c : cases) {
    serve_manifest("1.9.0", c.signature);
    auto u = updater();
    auto h = std::get<Json>(u.check("linux-x86_64"));
    auto err = u.download_and_install(h["rid"], [](const Json&) {});
    ASSERT_TRUE(err) << c.what;
    EXPECT_EQ(*err, c.error) << c.what;
    EXPECT_EQ(tarnel::test::read_text(executable), "old build 1.8.0") << c.what;
  }

  serve_manifest("1.9.0", signer.sign(package));
  // The server still sends the correct package as the body of the 404, so it is the status that
  // must stop the installation.
  package_status = 404;
  auto u = updater();
  auto h = std::get<Json>(u.check("linux-x86_64"));
  EXPECT_EQ(*u.download_and_install(h["rid"], [](const Json&) {}), "failed to download the update: HTTP 404");
  EXPECT_EQ(tarnel::test::read_text(executable), "old build 1.8.0");
}

TEST_F(UpdaterTest, ChecksAnswerNullErrorsOrHandles) {
  // An equal or older version answers null, even though its signature is empty.
  serve_manifest("1.8.0", "");
  EXPECT_EQ(std::get<Json>(updater().check("linux-x86_64")), Json());
  serve_manifest("1.7.9", "");
  EXPECT_EQ(std::get<Json>(updater().check("linux-x86_64")), Json());

  serve_manifest("1.10.0", signer.sign(package));
  EXPECT_EQ(std::get<std::string>(updater().check("windows-x86_64")), "the release manifest has no package for windows-x86_64");

  manifest_text = "{not json";
  EXPECT_EQ(std::get<std::string>(updater().check("linux-x86_64")), "the release manifest could not be read");
  EXPECT_EQ(std::get<std::string>(updater({server.url("/missing.json")}).check("linux-x86_64")),
            "failed to fetch the release manifest: HTTP 404");
  EXPECT_EQ(std::get<std::string>(Updater({{}, signer.pubkey(), "1.8.0", executable}).check("linux-x86_64")),
            "updates are turned off in this build");
}

// The result is 1, 0 or -1, or no value when a version cannot be parsed. Missing parts count as
// zero, so 1.8 equals 1.8.0, and a leading v is accepted.
TEST(UpdateVersions, CompareNumericallyWithPreReleasesFirst) {
  EXPECT_EQ(compare_versions("1.10.0", "1.9.2"), 1);
  EXPECT_EQ(compare_versions("1.8.0", "1.8"), 0);
  EXPECT_EQ(compare_versions("2.0.0-beta.1", "2.0.0"), -1);
  EXPECT_EQ(compare_versions("v1.9.0", "1.8.0"), 1);
  EXPECT_FALSE(compare_versions("1.x", "1.8.0").has_value());
}

// Numeric pre-release parts compare as numbers, so beta.10 is above beta.2, and a shorter list
// ranks below a longer one that starts the same. Build metadata has no effect on order, but an
// empty one is malformed.
TEST(UpdateVersions, PreReleasesRankByTheirNumbersAndMalformedVersionsAreRefused) {
  EXPECT_EQ(compare_versions("2.0.0-beta.10", "2.0.0-beta.2"), 1);
  EXPECT_EQ(compare_versions("2.0.0-beta", "2.0.0-beta.1"), -1);
  EXPECT_EQ(compare_versions("1.8.0+build.7", "1.8.0"), 0);
  for (const char* bad : {"", "v", "1.8.0.1", "1..0", "1.8.0-", "1.8.0-beta..1", "1.8.0+"}) {
    EXPECT_FALSE(compare_versions(bad, "1.8.0").has_value()) << bad;
  }
}

TEST(UpdateKeys, TheBuildSettingFormParses) {
  TestSigner signer;
  auto key = parse_update_key(signer.pubkey());
  ASSERT_TRUE(std::holds_alternative<UpdateKey>(key));
  EXPECT_EQ(std::get<UpdateKey>(key).key_id, signer.key_id);
  EXPECT_EQ(signer.pubkey().size(), 152u);
  // Verification returns an error if there is one, so false means accepted. This covers the form
  // signed without hashing first.
  EXPECT_FALSE(verify_update_signature(std::get<UpdateKey>(key), signer.sign("data", false), "data"));
  EXPECT_EQ(std::get<std::string>(parse_update_key("")), "the updater's public key is invalid");
}
