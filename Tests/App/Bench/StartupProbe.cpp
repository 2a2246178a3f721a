// Starts a program and measures the time until its first window shows painted
// pixels on the X display: a new top-level window, viewable, at least 200 px on
// each side, whose pixel near the bottom-right corner is neither black nor white
// (what an unpainted window shows on Xvfb). Prints the milliseconds, then ends the
// program. Usage: cratewise_startup_probe <program> [arguments...]
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

#include <xcb/xcb.h>

namespace {

std::set<xcb_window_t> topLevelWindows(xcb_connection_t *connection, xcb_window_t root)
{
    std::set<xcb_window_t> out;
    xcb_query_tree_reply_t *tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr);
    if (!tree)
        return out;
    const xcb_window_t *children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree); ++i)
        out.insert(children[i]);
    std::free(tree);
    return out;
}

bool isPainted(xcb_connection_t *connection, xcb_window_t window)
{
    xcb_get_window_attributes_reply_t *attributes =
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr);
    const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE
                          && attributes->_class == XCB_WINDOW_CLASS_INPUT_OUTPUT;
    std::free(attributes);
    if (!viewable)
        return false;
    xcb_get_geometry_reply_t *geometry =
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr);
    if (!geometry)
        return false;
    const int width = geometry->width;
    const int height = geometry->height;
    std::free(geometry);
    if (width < 200 || height < 200)
        return false;
    xcb_get_image_reply_t *image =
        xcb_get_image_reply(connection,
                            xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, window, int16_t(width - 8),
                                          int16_t(height - 8), 1, 1, ~0u),
                            nullptr);
    if (!image)
        return false;
    bool painted = false;
    if (xcb_get_image_data_length(image) >= 3) {
        const uint8_t *pixel = xcb_get_image_data(image);
        const int sum = pixel[0] + pixel[1] + pixel[2];
        painted = sum != 0 && sum != 3 * 255;
    }
    std::free(image);
    return painted;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <program> [arguments...]\n", argv[0]);
        return 2;
    }
    int screenNumber = 0;
    xcb_connection_t *connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "no X display\n");
        return 2;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber; ++i)
        xcb_screen_next(&screens);
    const xcb_window_t root = screens.data->root;
    const std::set<xcb_window_t> before = topLevelWindows(connection, root);

    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        execvp(argv[1], argv + 1);
        _exit(127);
    }
    int result = 1;
    while (std::chrono::steady_clock::now() - start < std::chrono::seconds(60)) {
        bool done = false;
        for (const xcb_window_t window : topLevelWindows(connection, root)) {
            if (!before.count(window) && isPainted(connection, window)) {
                done = true;
                break;
            }
        }
        if (done) {
            const auto elapsed = std::chrono::steady_clock::now() - start;
            std::printf("%.1f\n", std::chrono::duration<double, std::milli>(elapsed).count());
            result = 0;
            break;
        }
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child) {
            std::fprintf(stderr, "%s ended before showing a window\n", argv[1]);
            xcb_disconnect(connection);
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
    xcb_disconnect(connection);
    return result;
}
