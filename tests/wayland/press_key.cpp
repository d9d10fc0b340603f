// kwin-press-key KEY: presses and releases the Linux key code KEY on a KWin's seat through its
// fake-input protocol, so that the focused window gets it as from a keyboard. Run as the
// compositor's own user: KWin offers fake input only to clients whose program it can look up.
#include <wayland-client.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "fake-input-client-protocol.h"

namespace {

void foundGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                 std::uint32_t version) {
    // Version 4 brought keys.
    if (std::strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0 && version >= 4) {
        *static_cast<org_kde_kwin_fake_input**>(data) = static_cast<org_kde_kwin_fake_input*>(
            wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, 4));
    }
}

void lostGlobal(void* /*data*/, wl_registry* /*registry*/, std::uint32_t /*name*/) {}

constexpr wl_registry_listener RegistryListener{foundGlobal, lostGlobal};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: kwin-press-key KEY (a Linux key code, 1 for Escape)\n");
        return 2;
    }
    const auto key = static_cast<std::uint32_t>(std::stoul(argv[1]));
    wl_display* display = wl_display_connect(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr,
                     "cannot connect to the compositor (WAYLAND_DISPLAY, XDG_RUNTIME_DIR)\n");
        return 1;
    }
    org_kde_kwin_fake_input* input = nullptr;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &RegistryListener, static_cast<void*>(&input));
    wl_display_roundtrip(display);
    if (input == nullptr) {
        std::fprintf(stderr,
                     "the compositor offers no fake input of version 4 (is it KWin, started with "
                     "KWIN_WAYLAND_NO_PERMISSION_CHECKS=1, and this its own user?)\n");
        wl_display_disconnect(display);
        return 1;
    }
    org_kde_kwin_fake_input_authenticate(input, "Marsh Waltz tests", "presses keys in the intro");
    org_kde_kwin_fake_input_keyboard_key(input, key, WL_KEYBOARD_KEY_STATE_PRESSED);
    org_kde_kwin_fake_input_keyboard_key(input, key, WL_KEYBOARD_KEY_STATE_RELEASED);
    // Answered only once KWin has handled both.
    const int answered = wl_display_roundtrip(display);
    org_kde_kwin_fake_input_destroy(input);
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    if (answered < 0) {
        std::fprintf(stderr, "the compositor dropped the connection that pressed the key\n");
        return 1;
    }
    return 0;
}
