/*
 * Checks the application context that the real build yields (configuration, package information,
 * window icon, updater settings) and how run_context_thread runs a build and reports one that
 * fails. The context tests read a single object, built on first use, so they can run in any order.
 * The thread tests make their own outcomes, and those that reach application_context_or_exit do so
 * in a child process, because that call ends the process on failure.
 */
#include <gtest/gtest.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <sodium.h>

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <set>
#include <string>

#include "src/framework/application_context.hpp"

using namespace tarnel::config;
using namespace tarnel::framework;

namespace {

// The first call builds the context and later calls return the same object. The lambda keeps the
// failure check inside that one initialisation, with the builder's own message as the failure
// text.
const ApplicationContext& context() {
  static const auto built = [] {
    auto outcome = build_application_context();
    EXPECT_EQ(outcome.failure, ContextBuildOutcome::Failure::none) << outcome.message;
    return std::move(outcome.context);
  }();
  return *built;
}

}  // namespace

TEST(ApplicationContext, BuildsOnItsOwnThreadWithTheMainWindowAlone) {
  const ApplicationContext& ctx = context();
  const Configuration& c = ctx.configuration;
  EXPECT_EQ(c.product_name, "Tarnel");
  EXPECT_EQ(c.version, "1.8.0");
  EXPECT_EQ(c.identifier, "app.dunmark.tarnel");
  ASSERT_EQ(c.windows.size(), 1u);
  // Labels are compared whole and with their case; a workspace window has no entry of its own in
  // the configuration.
  EXPECT_EQ(c.find_window("Main"), nullptr);
  EXPECT_EQ(c.find_window("workspace-1"), nullptr);
  const WindowConfig* main = c.find_window("main");
  ASSERT_NE(main, nullptr);
  EXPECT_TRUE(main->create);
  EXPECT_EQ(main->url, "index.html");
  EXPECT_EQ(main->title, "Tarnel");
  EXPECT_EQ(main->width, 1280);
  EXPECT_EQ(main->height, 800);
  EXPECT_EQ(main->min_width, 1000);
  EXPECT_EQ(main->min_height, 400);
  EXPECT_FALSE(main->max_width || main->max_height || main->x || main->y);
  EXPECT_FALSE(main->drag_drop_enabled);
  EXPECT_FALSE(main->center);
  EXPECT_TRUE(main->resizable && main->maximizable && main->minimizable && main->closable);
  EXPECT_TRUE(main->visible && main->decorations && main->focus && main->focusable && main->shadow);
  EXPECT_FALSE(main->fullscreen || main->maximized || main->transparent || main->incognito);
  EXPECT_FALSE(main->always_on_top || main->always_on_bottom || main->skip_taskbar || main->visible_on_all_workspaces);
  EXPECT_EQ(main->theme, WindowTheme::dark);

  ASSERT_TRUE(c.security.content_security_policy);
  // Each directive is looked for as a substring, so the order of the directives in the policy is
  // free to change.
  for (const char* directive : {"script-src 'self'", "object-src 'none'", "frame-src 'none'", "base-uri 'none'"}) {
    EXPECT_NE(c.security.content_security_policy->find(directive), std::string::npos) << directive;
  }
  EXPECT_EQ(c.security.content_security_policy->find("unsafe-eval"), std::string::npos);
  EXPECT_FALSE(c.security.asset_protocol_enabled);
  EXPECT_EQ(c.security.capabilities, std::vector<std::string>{"default"});
  EXPECT_FALSE(c.with_global_page_library);
  EXPECT_EQ(c.dev_url.text(), "http://127.0.0.1:1420/");
  EXPECT_EQ(c.bundle_icons, (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                                                      "icons/icon.png", "icons/icon.icns", "icons/icon.ico"}));
  EXPECT_FALSE(ctx.app_icon || ctx.tray_icon || ctx.plugin_global_scripts);
  // Addresses are compared, not contents: the context must refer to the one embedded table rather
  // than hold a copy.
  EXPECT_EQ(&ctx.asset_table(), &embedded_assets());
}

TEST(ApplicationContext, PackageInformationMatchesTheProduct) {
  const PackageInfo& p = context().package_info;
  EXPECT_EQ(p.name, "Tarnel");
  EXPECT_EQ(p.package_name, p.name);
  EXPECT_EQ(p.description, "The desktop GUI for Firebase");
  EXPECT_EQ(p.version, *SemanticVersion::parse("1.8.0"));
  EXPECT_LT(p.version, *SemanticVersion::parse("1.8.1"));
  EXPECT_LT(p.version, *SemanticVersion::parse("1.9.0"));
  // A pre-release sorts before its release, so 1.8.0 is greater than 1.8.0-rc.1.
  EXPECT_GT(p.version, *SemanticVersion::parse("1.8.0-rc.1"));
  // With equal leading parts the longer pre-release is the greater. Numeric parts compare as
  // numbers: 2 comes before 10, which a text comparison would reverse.
  EXPECT_LT(*SemanticVersion::parse("1.8.0-alpha"), *SemanticVersion::parse("1.8.0-alpha.1"));
  EXPECT_LT(*SemanticVersion::parse("1.8.0-alpha.2"), *SemanticVersion::parse("1.8.0-alpha.10"));
  // Exactly three numbers are needed, without a leading zero, a prefix letter or an empty part;
  // 1.8.0- fails because nothing follows its hyphen.
  for (const char* bad : {"", "1.8", "1.08.0", "1.8.0.", "v1.8.0", "1.8.0-", "1..0"}) {
    EXPECT_FALSE(SemanticVersion::parse(bad)) << bad;
  }
}

TEST(ApplicationContext, DefaultWindowIconIsThe32PixelImageOfTheAppIcon) {
  const WindowIcon& icon = context().default_window_icon;
  ASSERT_EQ(icon.width, 32u);
  ASSERT_EQ(icon.height, 32u);
  // 32 * 32 pixels at 4 bytes each make 4096. This is an ASSERT because the loops below index the
  // whole buffer.
  ASSERT_EQ(icon.rgba.size(), 4096u);
  // Decoded independently from the bundle's 32-pixel PNG of the same artwork.
  GError* error = nullptr;
  GdkPixbuf* png = gdk_pixbuf_new_from_file(TARNEL_SOURCE_DIR "/icons/32x32.png", &error);
  ASSERT_NE(png, nullptr) << (error ? error->message : "");
  ASSERT_EQ(gdk_pixbuf_get_width(png), 32);
  ASSERT_TRUE(gdk_pixbuf_get_has_alpha(png));
  // A pixbuf may pad its rows, so they are stepped by the rowstride, while the context's rows are
  // packed at 32 * 4 = 128 bytes.
  const int stride = gdk_pixbuf_get_rowstride(png);
  const guchar* pixels = gdk_pixbuf_get_pixels(png);
  std::size_t differing = 0;
  for (int y = 0; y < 32; ++y) {
    // x counts bytes, not pixels. Differences are summed and checked once, so a wrong image gives
    // one failure instead of thousands.
    for (int x = 0; x < 128; ++x) differing += pixels[y * stride + x] != icon.rgba[y * 128 + x];
  }
  g_object_unref(png);
  EXPECT_EQ(differing, 0u);
  // Not an empty image: the tile is opaque in the middle and clear in the corner.
  EXPECT_EQ(icon.rgba[(16 * 32 + 16) * 4 + 3], 255);
  // Byte 3 is the alpha of the first pixel; the line above reads byte (16 * 32 + 16) * 4 + 3 =
  // 2115, the alpha of pixel (16, 16).
  EXPECT_EQ(icon.rgba[3], 0);
}

TEST(ApplicationContext, UpdaterSettingsNameTheReleaseManifestAndAnEd25519Key) {
  const auto& updater = context().configuration.plugins.at("updater");
  ASSERT_EQ(context().configuration.plugins.size(), 1u);
  ASSERT_EQ(updater["endpoints"].size(), 1u);
  const std::string endpoint = updater["endpoints"][0];
  EXPECT_TRUE(endpoint.starts_with("https://")) << endpoint;
  EXPECT_TRUE(endpoint.ends_with("/tarnel/releases/latest.json")) << endpoint;

  const std::string pubkey = updater["pubkey"];
  // 152 base64 characters without padding decode to 152 / 4 * 3 = 114 bytes, the size checked
  // below.
  ASSERT_EQ(pubkey.size(), 152u);
  ASSERT_GE(sodium_init(), 0);
  std::string text(200, '\0');
  std::size_t length = 0;
  // With no end pointer passed, the decoder fails unless it consumes the whole input, so trailing
  // junk is caught here.
  ASSERT_EQ(sodium_base642bin(reinterpret_cast<unsigned char*>(text.data()), text.size(), pubkey.data(), pubkey.size(),
                              nullptr, &length, nullptr, sodium_base64_VARIANT_ORIGINAL),
            0);
  text.resize(length);
  const std::size_t newline = text.find('\n');
  ASSERT_EQ(newline, 56u);
  // Two lines of 56 characters, each with its newline: 2 * 57 = 114.
  ASSERT_EQ(text.size(), 114u);
  ASSERT_EQ(text.back(), '\n');
  const std::string comment = text.substr(0, 56), key_line = text.substr(57, 56);
  // 56 base64 characters give 42 bytes: a 2-byte tag, the 8-byte key id and 32 bytes of key.
  unsigned char key[42];
  ASSERT_EQ(sodium_base642bin(key, sizeof key, key_line.data(), key_line.size(), nullptr, &length, nullptr,
                              sodium_base64_VARIANT_ORIGINAL),
            0);
  ASSERT_EQ(length, 42u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(key), 2), "Ed");
  // The comment names the key id, most significant byte first.
  char id[17];
  // The id is stored lowest byte first, so i = 0 prints key[9] and i = 7 prints key[2]. Each
  // terminator is overwritten by the next pair; the last one fills id[16].
  for (int i = 0; i < 8; ++i) std::snprintf(id + 2 * i, 3, "%02X", key[2 + 7 - i]);
  EXPECT_TRUE(comment.ends_with(id)) << comment;
}

TEST(ContextThread, RunsTheBuildOnAnEightMebibyteStackNamedForIt) {
  std::size_t stack = 0;
  std::string name;
  auto outcome = run_context_thread([&] {
    pthread_attr_t attr;
    pthread_getattr_np(pthread_self(), &attr);
    pthread_attr_getstacksize(&attr, &stack);
    pthread_attr_destroy(&attr);
    // Linux limits a thread name to 16 bytes with its terminator; the expected name takes 15.
    char buffer[16] = {};
    pthread_getname_np(pthread_self(), buffer, sizeof buffer);
    name = buffer;
    return generated_context(embedded_assets());
  });
  ASSERT_TRUE(outcome.context);
  EXPECT_GE(stack, kContextThreadStack);
  // The reported size may lie a little above the requested one, so less than 64 KiB extra is
  // accepted.
  EXPECT_LT(stack, kContextThreadStack + 64 * 1024);
  EXPECT_EQ(name, "create-app-ctx");
}

TEST(ContextThreadDeathTest, AFailedBuildEndsTheProcessWithCode101AndOneLine) {
  auto failing = [] {
    return run_context_thread([]() -> ApplicationContext { throw ContextBuildError("pattern \"[\" does not compile"); });
  };
  auto outcome = failing();
  EXPECT_EQ(outcome.failure, ContextBuildOutcome::Failure::build);
  EXPECT_FALSE(outcome.context);
  // The statement runs in the child, so it makes a fresh outcome there instead of using the one
  // above.
  EXPECT_EXIT(application_context_or_exit(failing()), testing::ExitedWithCode(101),
              "pattern \"\\[\" does not compile\n.*creating the generated application context failed\n$");
}

TEST(ContextThreadDeathTest, AThreadThatCannotStartStopsWithTheStackMessage) {
  // A real failure: with the address space capped just above what is in use,
  // the 8 MiB stack cannot be mapped. The child starts afresh so that no stack
  // of an earlier thread is cached for reuse.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto capped = [] {
    // The first field of statm is the program's total virtual size in pages, which is the measure
    // RLIMIT_AS caps.
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    unsigned long pages = 0;
    if (!statm || std::fscanf(statm, "%lu", &pages) != 1) std::abort();
    std::fclose(statm);
    const rlim_t in_use = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
    // 2 MiB of room is left for small allocations, far less than the stack needs.
    rlimit limit{in_use + 2 * 1024 * 1024, in_use + 2 * 1024 * 1024};
    setrlimit(RLIMIT_AS, &limit);
    // The body must not run: an abort would end the child by a signal, not with code 101.
    auto outcome = run_context_thread([]() -> ApplicationContext { std::abort(); });
    if (outcome.failure != ContextBuildOutcome::Failure::thread) std::_Exit(3);
    application_context_or_exit(std::move(outcome));
  };
  EXPECT_EXIT(capped(), testing::ExitedWithCode(101), "^unable to create thread with 8MiB stack: .+\n$");
}
