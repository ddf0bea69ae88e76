#pragma once
// The product's web view back end: the helper program quillory-webview, which runs the page in
// WebKitGTK in a process of its own and embeds its window in the host's X11 window. The plug-in
// talks to it over a socket pair (wire.hpp) and answers its "quillory" scheme requests with
// `serve`. The helper is ended and reaped when this object goes, and when it breaks the protocol.

#include <string>

#include "editor/web_view.hpp"

namespace quillory::editor {

// The helper program beside the library or program this code is linked into (found from its
// own path), or empty when that path is unknown.
std::string helper_beside_this_library();

// Starts the helper at `program` and makes its web view; null when it can not be started.
std::unique_ptr<WebView> start_helper(const std::string& program, const WebViewSetup& setup,
                                      std::weak_ptr<WebViewEvents> events);

// A web view that speaks the same frames over `fd`, an already connected stream socket with no
// process of ours behind it (the host's loopback page carrier); it closes `fd` when it goes.
// Null when `fd` is negative.
std::unique_ptr<WebView> socket_web_view(int fd, std::weak_ptr<WebViewEvents> events);

// A factory that starts the helper at `program` (by default the one beside this library).
WebViewFactory helper_factory(std::string program = helper_beside_this_library());

}  // namespace quillory::editor
