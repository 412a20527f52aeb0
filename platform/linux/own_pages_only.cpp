/*
 * Confines a web view by answering two of its WebKit signals and comparing the target's scheme
 * with kAppScheme. Navigations and new-window decisions come through decide-policy, windows opened
 * by script through create; both take the address from request_uri and report a refusal on
 * standard error. The handlers share one heap string, the window's label, which belongs to the web
 * view and goes away with it.
 */
#include "platform/linux/own_pages_only.h"

#include <cstdio>
#include <string_view>

#include "platform/linux/gtk_app_window.h"

namespace zefu_screenshot::platform::linux_x11 {
namespace {

// Null and an address without a scheme both count as foreign. Host and path play no part in the
// comparison.
bool is_own_page(const char* uri) {
  // g_uri_peek_scheme lower-cases the scheme, as URL schemes compare.
  const char* scheme = uri ? g_uri_peek_scheme(uri) : nullptr;
  return scheme && std::string_view(scheme) == kAppScheme;
}

// The line is put together first and written in one call, so output from other threads cannot land
// inside it.
void report_refusal(const std::string& label, std::string_view what, const char* uri) {
  std::string line = "window " + label + ": refused " + std::string(what) + " ";
  line.append(uri ? uri : "(no address)")
      .append(": only the program's own pages load in this window\n");
  std::fwrite(line.data(), 1, line.size(), stderr);
}

const char* request_uri(WebKitNavigationAction* action) {
  WebKitURIRequest* request = action ? webkit_navigation_action_get_request(action) : nullptr;
  return request ? webkit_uri_request_get_uri(request) : nullptr;
}

// TRUE means the decision has been made here; FALSE leaves it to WebKit's default handling, which
// lets the load go on.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer data) {
  const auto& label = *static_cast<const std::string*>(data);
  // A response decision is of another class, so the cast to a navigation decision below holds only
  // past this check.
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;
  }
  const char* uri = request_uri(webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision)));
  // Tested before the scheme, so a new window is refused even for one of the program's own pages.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    report_refusal(label, "to open a new window for", uri);
  } else if (is_own_page(uri)) {
    return FALSE;
  } else {
    report_refusal(label, "to load", uri);
  }
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// window.open asks for its window here, without a new-window decision first.
GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
  report_refusal(*static_cast<const std::string*>(data), "to open a new window for",
                 request_uri(action));
  // Null tells WebKit that no web view was made, and the window is not opened.
  return nullptr;
}

// A click on a link opens a connection to its target before the navigation is decided; a refused
// link must not reach its server either.
void disable_link_preconnect(WebKitWebView* webview) {
  WebKitSettings* settings = webkit_web_view_get_settings(webview);
  WebKitFeatureList* features = webkit_settings_get_all_features();
  for (gsize i = 0, n = webkit_feature_list_get_length(features); i < n; ++i) {
    // The feature is borrowed from the list, so the list is released after the loop and not within
    // it.
    WebKitFeature* feature = webkit_feature_list_get(features, i);
    if (std::string_view(webkit_feature_get_identifier(feature)) == "LinkPreconnect")
      webkit_settings_set_feature_enabled(settings, feature, FALSE);
  }
  webkit_feature_list_unref(features);
}

}  // namespace

void allow_only_own_pages(WebKitWebView* webview, std::string window_label) {
  auto* label = new std::string(std::move(window_label));
  // The web view owns the label from here on. Call this once for a web view: setting the same key
  // again would delete the string that the handlers already connected still point to.
  g_object_set_data_full(G_OBJECT(webview), "zefu-own-pages-only", label,
                         [](gpointer data) { delete static_cast<std::string*>(data); });
  disable_link_preconnect(webview);
  g_signal_connect(webview, "decide-policy", G_CALLBACK(on_decide_policy), label);
  g_signal_connect(webview, "create", G_CALLBACK(on_create), label);
}

}  // namespace zefu_screenshot::platform::linux_x11
