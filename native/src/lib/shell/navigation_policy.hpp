#pragma once

namespace tavro {

class WebWindow;

// The page may navigate its main frame only to the application's own pages; web links go to the
// desktop's browser and new-window requests are refused. Every new page load gets new page scripts
// with a fresh channel secret.
void install_navigation_policy(WebWindow &window);

// Schemes handed to the desktop opener: http, https, mailto and tel.
bool is_openable_by_desktop(const char *uri);

} // namespace tavro
