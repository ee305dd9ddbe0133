#include "src/platform/gtk_app.hpp"

#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <cstring>
#include <memory>
#include <string>

namespace tarnel::platform {
namespace {

// Borrows the spec and the view; only the context is a reference that run_app releases at the end.
struct AppState {
  const AppSpec* spec = nullptr;
  WebKitWebContext* context = nullptr;
  GtkWidget* automation_view = nullptr;  // the webview handed to an automation session
  int open_windows = 0;
};

// WebKit does not take ownership of the error, so it is freed here once the request is finished.
void finish_with_error(WebKitURISchemeRequest* request, int code, const char* message) {
  GError* error = g_error_new_literal(g_quark_from_static_string("tarnel-scheme"), code, message);
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

void on_scheme_request(WebKitURISchemeRequest* request, gpointer user_data) {
  auto* state = static_cast<AppState*>(user_data);
  const char* path = webkit_uri_scheme_request_get_path(request);
  auto response = state->spec->serve(path ? path : "/");
  if (!response) {
    finish_with_error(request, 404, "asset not found");
    return;
  }
  // The body must outlive this function because WebKit reads the stream later. Moving it into a
  // heap vector avoids a copy, and the free function deletes that vector when the last reference
  // to the GBytes goes.
  auto* owned = new std::vector<std::uint8_t>(std::move(response->bytes));
  GBytes* bytes = g_bytes_new_with_free_func(owned->data(), owned->size(),
                                             [](gpointer p) { delete static_cast<std::vector<std::uint8_t>*>(p); },
                                             owned);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* reply = webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_content_type(reply, response->mime.c_str());
  // Pages read these through fetch(); the content type alone is not exposed as a header.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", response->mime.c_str());
  soup_message_headers_append(headers, "Content-Length", std::to_string(g_bytes_get_size(bytes)).c_str());
  webkit_uri_scheme_response_set_http_headers(reply, headers);  // takes ownership
  webkit_uri_scheme_response_set_status(reply, 200, nullptr);
  webkit_uri_scheme_request_finish_with_response(request, reply);
  // These drop only the local references: the reply keeps the stream and the stream keeps the
  // bytes until WebKit is done with them.
  g_object_unref(reply);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

WebKitWebView* on_automation_create_web_view(WebKitAutomationSession*, gpointer user_data) {
  auto* state = static_cast<AppState*>(user_data);
  return WEBKIT_WEB_VIEW(state->automation_view);
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer user_data) {
  auto* state = static_cast<AppState*>(user_data);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, state->spec->name.c_str());
  unsigned major = 0, minor = 0, micro = 0;
  // Parts that do not parse keep their zero, so "1.8" is reported as 1.8.0.
  std::sscanf(state->spec->version.c_str(), "%u.%u.%u", &major, &minor, &micro);
  webkit_application_info_set_version(info, static_cast<guint64>(major), static_cast<guint64>(minor),
                                      static_cast<guint64>(micro));
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_web_view), state);
}

void on_window_destroy(GtkWidget*, gpointer user_data) {
  auto* state = static_cast<AppState*>(user_data);
  // With two windows the first destroy takes the count from 2 to 1 and the loop goes on; the
  // second reaches 0 and makes gtk_main return.
  if (--state->open_windows == 0) gtk_main_quit();
}

void on_web_view_close(WebKitWebView* view, gpointer) {
  GtkWidget* window = gtk_widget_get_toplevel(GTK_WIDGET(view));
  // Destroying the toplevel emits "destroy", so a close asked for by the page is counted like one
  // by the user. The check is needed because a widget outside any window gets itself back as its
  // toplevel.
  if (GTK_IS_WINDOW(window)) gtk_widget_destroy(window);
}

void create_window(AppState& state, const WindowSpec& spec) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), spec.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), spec.width, spec.height);
  gtk_widget_set_name(window, spec.label.c_str());

  // Both properties are construct-only, so they have to be passed at creation and cannot be set on
  // a finished view.
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", state.context,
                                            "is-controlled-by-automation", state.spec->automation ? TRUE : FALSE,
                                            nullptr));
  g_signal_connect(view, "close", G_CALLBACK(on_web_view_close), nullptr);
  // The first window created wins, so the order of spec.windows decides which view an automation
  // session gets.
  if (state.spec->automation && !state.automation_view) state.automation_view = view;
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(on_window_destroy), &state);
  ++state.open_windows;
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), spec.url.c_str());
  gtk_widget_show_all(window);
}

}  // namespace

int run_app(int argc, char** argv, const AppSpec& spec) {
  // Global screen coordinates are needed for window placement; Wayland has none.
  gdk_set_allowed_backends("x11,*");
  // Opens the display, so the backend preference has to be set before it: X11 is tried first, then
  // whatever else is available. The process exits here if no display can be opened.
  gtk_init(&argc, &argv);

  AppState state;
  state.spec = &spec;
  std::string web_data = spec.data_dir + "/webview";
  std::string web_cache = spec.data_dir + "/webview-cache";
  WebKitWebsiteDataManager* data_manager = webkit_website_data_manager_new(
      "base-data-directory", web_data.c_str(), "base-cache-directory", web_cache.c_str(), nullptr);
  state.context = webkit_web_context_new_with_website_data_manager(data_manager);
  // The context holds its own reference to the data manager.
  g_object_unref(data_manager);

  // Registered before any window exists, since create_window starts loading its address at once.
  // No destroy notifier is given because state lives on this stack frame.
  webkit_web_context_register_uri_scheme(state.context, "tarnel", on_scheme_request, &state, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(state.context);
  // Secure keeps WebKit from treating these pages as insecure content; CORS-enabled lets
  // cross-origin requests to the scheme go through the CORS checks.
  webkit_security_manager_register_uri_scheme_as_secure(security, "tarnel");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "tarnel");

  if (spec.automation) {
    webkit_web_context_set_automation_allowed(state.context, TRUE);
    g_signal_connect(state.context, "automation-started", G_CALLBACK(on_automation_started), &state);
  }

  for (const auto& window : spec.windows) create_window(state, window);
  // Without windows nothing would ever call gtk_main_quit, so the loop is skipped and 0 is
  // returned at once.
  if (state.open_windows > 0) gtk_main();
  g_object_unref(state.context);
  return 0;
}

}  // namespace tarnel::platform
