/*
 * Assembles the application's context on a dedicated thread and turns a failure into text and an
 * exit code. `build_application_context` hands `generated_context` to `run_context_thread`, which
 * starts the thread, joins it and returns a `ContextBuildOutcome`. Exceptions are caught inside
 * that thread and recorded in the outcome, so the caller meets a failure as data.
 * `application_context_or_exit` then unwraps the context or ends the process.
 */
#include "src/framework/application_context.hpp"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "config/permissions.hpp"

namespace tarnel::framework {

CommandAuthority build_command_authority() {
  config::PermissionManifests manifests = config::build_permission_manifests();
  // Resolving reads the manifests, so it has to come before they are moved into the authority.
  CapabilityTable capability = resolve_capability(config::default_capability_definition(), manifests);
  return CommandAuthority(std::move(manifests), std::move(capability));
}

ApplicationContext generated_context(const config::EmbeddedAssetTable& assets) {
  config::Configuration configuration = config::build_configuration();
  // The context keeps this pointer, not a copy, so the table must outlive it.
  const config::EmbeddedAssetTable* asset_table = &assets;
  // Derived from the configuration, hence computed before that is moved into the result.
  config::PackageInfo package_info = config::build_package_info(configuration);
  CommandAuthority authority = build_command_authority();
  return ApplicationContext{.configuration = std::move(configuration),
                            .package_info = std::move(package_info),
                            .app_icon = std::nullopt,
                            .default_window_icon = config::default_window_icon(),
                            .tray_icon = std::nullopt,
                            .authority = std::move(authority),
                            .assets = asset_table,
                            .pattern = config::SecurityConfig::Pattern::plain,
                            .plugin_global_scripts = std::nullopt};
}

namespace {

// Lives on the stack of `run_context_thread`. The join there keeps it valid for the thread and
// makes a lock on `outcome` unnecessary.
struct ThreadJob {
  const std::function<ApplicationContext()>* build;
  ContextBuildOutcome outcome;
};

void* context_thread_main(void* arg) {
  auto* job = static_cast<ThreadJob*>(arg);
  pthread_setname_np(pthread_self(), "create-app-ctx");
  // An exception leaving a thread's start function would terminate the process, so both handlers
  // turn it into an outcome.
  try {
    job->outcome.context = std::make_unique<ApplicationContext>((*job->build)());
  } catch (const std::exception& e) {
    job->outcome.failure = ContextBuildOutcome::Failure::build;
    job->outcome.message = e.what();
    // Prints the first of the two lines; `application_context_or_exit` prints the last. The
    // failure kind must be set by now, since it selects the lines.
    std::fprintf(stderr, "%s\n", context_failure_lines(job->outcome).front().c_str());
  } catch (...) {
    job->outcome.failure = ContextBuildOutcome::Failure::build;
    job->outcome.message = "unknown error";
    std::fprintf(stderr, "%s\n", context_failure_lines(job->outcome).front().c_str());
  }
  return nullptr;
}

}  // namespace

ContextBuildOutcome run_context_thread(const std::function<ApplicationContext()>& build) {
  ThreadJob job{&build, {}};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  // The pthread calls return their error code. A failure here skips the creation and shares the
  // error path below.
  int error = pthread_attr_setstacksize(&attr, kContextThreadStack);
  pthread_t thread{};
  if (error == 0) error = pthread_create(&thread, &attr, context_thread_main, &job);
  pthread_attr_destroy(&attr);
  if (error != 0) {
    return {nullptr, ContextBuildOutcome::Failure::thread,
            std::string("unable to create thread with 8MiB stack: ") + std::strerror(error)};
  }
  pthread_join(thread, nullptr);
  return std::move(job.outcome);
}

ContextBuildOutcome build_application_context(const config::EmbeddedAssetTable& assets) {
  return run_context_thread([&assets] { return generated_context(assets); });
}

std::vector<std::string> context_failure_lines(const ContextBuildOutcome& outcome) {
  switch (outcome.failure) {
    case ContextBuildOutcome::Failure::none:
      return {};
    case ContextBuildOutcome::Failure::thread:
      return {outcome.message};
    case ContextBuildOutcome::Failure::build:
      return {"building the application context failed: " + outcome.message,
              "creating the generated application context failed"};
  }
  return {};
}

std::unique_ptr<ApplicationContext> application_context_or_exit(ContextBuildOutcome outcome) {
  switch (outcome.failure) {
    case ContextBuildOutcome::Failure::none:
      return std::move(outcome.context);
    case ContextBuildOutcome::Failure::thread:
    case ContextBuildOutcome::Failure::build:
      // A thread failure has a single line, not yet printed. A build failure has two, the first
      // already written by the context thread.
      std::fprintf(stderr, "%s\n", context_failure_lines(outcome).back().c_str());
      std::fflush(stderr);
      std::exit(101);
  }
  // Reached only if `failure` holds a value outside the enumeration.
  std::abort();
}

}  // namespace tarnel::framework
