/*
 * Starts a private session bus and a headless KWin for one test, and hands out what clients need
 * to reach it. The constructor works in a fixed order: folders and a copy of KWin's binary, then
 * the bus, then KWin, whose first program leaves session.env behind, from which the X display and
 * its authority file are read. Bus and compositor put their sockets in one runtime folder. A
 * screenshot comes back by two ways: size and stride in the D-Bus reply, the pixels through a pipe
 * that a second thread drains. Key presses go through a separate program, run as the compositor's
 * user.
 */
#include "kwin_session.hpp"

#include <dbus/dbus.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "seconds_since.hpp"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// KWin runs the session's programs once Wayland and XWayland are up, with what a client needs in
// their environment: this one writes that down, the sign that the session is ready.
constexpr const char* WriteSessionEnvironment =
    "#!/bin/sh\n"
    "env > \"$XDG_RUNTIME_DIR/session.env.new\"\n"
    "mv \"$XDG_RUNTIME_DIR/session.env.new\" \"$XDG_RUNTIME_DIR/session.env\"\n";

// A session bus like Debian's, which also lets a root test in to ask for screenshots: by default
// only the bus's own user may connect.
std::string busConfiguration(const fs::path& socket) {
    return "<busconfig>\n"
           "  <type>session</type>\n"
           "  <listen>unix:path=" +
           socket.string() +
           "</listen>\n"
           "  <auth>EXTERNAL</auth>\n"
           "  <policy context=\"default\">\n"
           "    <allow user=\"*\"/>\n"
           "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
           "    <allow eavesdrop=\"true\"/>\n"
           "    <allow own=\"*\"/>\n"
           "  </policy>\n"
           "</busconfig>\n";
}

// Splits at the first '=' only, as values may hold more: DBUS_SESSION_BUS_ADDRESS=unix:path=/x
// gives the value unix:path=/x. Lines without '=' are skipped, and a file that cannot be opened
// gives an empty map, which the constructor then reports as a missing variable.
std::map<std::string, std::string> readEnvironment(const fs::path& path) {
    std::map<std::string, std::string> variables;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        const std::size_t equals = line.find('=');
        if (equals != std::string::npos) {
            variables[line.substr(0, equals)] = line.substr(equals + 1);
        }
    }
    return variables;
}

// Walks back over count + 1 newlines, the first of them being the one that ends the text: for
// "a\nb\nc\n" and 2 it stops at the newlines at 5, 3 and 1 and returns "b\nc\n". A text with fewer
// newlines comes back whole.
std::string lastLines(const std::string& text, std::size_t count) {
    std::size_t start = text.size();
    for (std::size_t found = 0; found <= count && start > 0; ++found) {
        // Starting one before the last newline found keeps rfind from finding it again; the loop's
        // start > 0 keeps the subtraction from wrapping round.
        start = text.rfind('\n', start - 1);
        if (start == std::string::npos) {
            return text;
        }
    }
    return text.substr(start + 1);
}

// libdbus's objects, freed on every way out.
struct DBusFree {
    // libdbus wants a private connection closed before its last reference goes, and forbids
    // closing a shared one: this deleter fits only connections from dbus_connection_open_private.
    void operator()(DBusConnection* connection) const {
        dbus_connection_close(connection);
        dbus_connection_unref(connection);
    }
    void operator()(DBusMessage* message) const { dbus_message_unref(message); }
};
template <typename T>
using DBusHandle = std::unique_ptr<T, DBusFree>;

// Owns a DBusError for the length of a scope: libdbus needs it initialised before a call fills it,
// and freed afterwards. It cannot be copied, since two copies would free the same strings.
class DBusFailure {
  public:
    DBusFailure() { dbus_error_init(&error); }
    DBusFailure(const DBusFailure&) = delete;
    DBusFailure& operator=(const DBusFailure&) = delete;
    DBusFailure(DBusFailure&&) = delete;
    DBusFailure& operator=(DBusFailure&&) = delete;
    ~DBusFailure() { dbus_error_free(&error); }
    DBusError* get() { return &error; }
    [[nodiscard]] std::string what() const {
        // The name and message are null until a call fails, and a std::string must not be built
        // from null, hence the question first.
        return dbus_error_is_set(&error) ? std::string(error.name) + ": " + error.message : "";
    }

  private:
    DBusError error{};
};

// The unsigned integers of an a{sv} reply (width, height, stride, format), by key.
std::map<std::string, std::uint32_t> unsignedResults(DBusMessage* reply) {
    std::map<std::string, std::uint32_t> results;
    DBusMessageIter top;
    DBusMessageIter entries;
    // A reply with no arguments, or with something other than an array first, gives an empty map,
    // not an error; screenshot() then finds a width of 0 and throws.
    if (!dbus_message_iter_init(reply, &top) ||
        dbus_message_iter_get_arg_type(&top) != DBUS_TYPE_ARRAY) {
        return results;
    }
    dbus_message_iter_recurse(&top, &entries);
    while (dbus_message_iter_get_arg_type(&entries) == DBUS_TYPE_DICT_ENTRY) {
        DBusMessageIter entry;
        DBusMessageIter variant;
        const char* key = nullptr;
        dbus_message_iter_recurse(&entries, &entry);
        // The key points into the message and is not to be freed; the map makes its own copy, so
        // the results may outlive the reply.
        dbus_message_iter_get_basic(&entry, static_cast<void*>(&key));
        dbus_message_iter_next(&entry);
        dbus_message_iter_recurse(&entry, &variant);
        // A variant must be asked its type before it is read, as get_basic writes whatever size
        // the value has. Entries of other types are passed over.
        if (dbus_message_iter_get_arg_type(&variant) == DBUS_TYPE_UINT32) {
            std::uint32_t value = 0;
            dbus_message_iter_get_basic(&variant, &value);
            results[key] = value;
        }
        dbus_message_iter_next(&entries);
    }
    return results;
}

// Reads a pipe to its end, or until `bound` has passed, on a thread of its own: KWin may write
// more than the pipe holds before it answers the call.
class PipeReader {
  public:
    // The bound runs from here, not from the first byte, so it also covers the time the D-Bus call
    // takes.
    explicit PipeReader(std::chrono::seconds bound) {
        // Close-on-exec keeps programs started meanwhile from inheriting the write end, which
        // would hold the pipe open for as long as they ran.
        if (pipe2(ends.data(), O_CLOEXEC) != 0) {
            throw std::runtime_error("cannot make a pipe for the screenshot");
        }
        // The thread fills `bytes` and `ended` without a lock: nobody else may look at them until
        // finish() has joined it.
        reader = std::thread([this, deadline = Clock::now() + bound] {
            std::vector<char> buffer(1 << 16);
            pollfd readable{ends[0], POLLIN, 0};
            while (Clock::now() < deadline) {
                // Waits at most 100 ms at a time, so that the deadline is still noticed when
                // nothing comes. A closed write end also wakes poll, and the read below then
                // returns 0.
                if (poll(&readable, 1, 100) <= 0) {
                    continue;
                }
                const ssize_t count = read(ends[0], buffer.data(), buffer.size());
                if (count <= 0) {
                    // Only a read of 0 is the pipe's true end; a failed read or a passed deadline
                    // leaves `ended` false, and the image counts as cut short.
                    ended = count == 0;
                    return;
                }
                bytes.append(buffer.data(), static_cast<std::size_t>(count));
            }
        });
    }
    PipeReader(const PipeReader&) = delete;
    PipeReader& operator=(const PipeReader&) = delete;
    PipeReader(PipeReader&&) = delete;
    PipeReader& operator=(PipeReader&&) = delete;
    // The thread must be joined before the read end closes under it, and before its std::thread is
    // destroyed, which would end the program. This can wait until the bound while someone else
    // holds the write end.
    ~PipeReader() {
        finish();
        close(ends[0]);
    }
    // Still owned by the reader: callers pass it on but do not close it. It is -1 after finish().
    [[nodiscard]] int writeEnd() const { return ends[1]; }
    // Once every other holder of the write end has closed it: everything written, and whether
    // the pipe ended within the bound.
    std::pair<const std::string&, bool> finish() {
        // Our own write end goes first: while it is open the pipe cannot end, and the join would
        // last until the deadline. The -1 and joinable() let the destructor call this a second
        // time without effect.
        if (ends[1] >= 0) {
            close(ends[1]);
            ends[1] = -1;
        }
        if (reader.joinable()) {
            reader.join();
        }
        // The text is a reference into this reader, which must outlive its use.
        return {bytes, ended};
    }

  private:
    std::array<int, 2> ends{-1, -1};
    std::string bytes;
    bool ended = false;
    std::thread reader;
};

// A log's bytes, or nothing where the program never wrote one.
std::string logOf(const fs::path& file) {
    // The error code keeps a folder that cannot be read from throwing here, where a failure
    // message is often being put together.
    std::error_code error;
    return fs::exists(file, error) ? readWhole(file) : std::string();
}

}  // namespace

KWinSession::KWinSession(const fs::path& scratch, int width, int height, std::chrono::seconds bound)
    : folder(scratch / "kwin"), runtime(scratch / "kwin" / "runtime") {
    // Only root can start programs as someone else; any other user runs the bus and KWin as
    // itself, and `account` stays empty.
    if (geteuid() == 0) {
        account = userAccount("nobody");
    }
    fs::create_directories(folder / "home");
    fs::create_directories(folder / "bus");
    fs::create_directories(runtime);
    // The XDG rules ask for a runtime folder that only its owner can enter; `replace` drops
    // whatever the umask had left to others.
    fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
    // Debian's binary carries a file capability that a container may refuse to exec with; a
    // plain copy carries none, and runs as well.
    if (!fs::exists(KWIN_WAYLAND)) {
        throw std::runtime_error(std::string(KWIN_WAYLAND) +
                                 " is missing: install kwin-wayland, xwayland and "
                                 "plasma-wayland-protocols (scripts/install-deps.sh --test)");
    }
    // copy_file throws when the target exists, so a scratch folder serves one session only.
    fs::copy_file(KWIN_WAYLAND, folder / "kwin_wayland");
    // The stream is a temporary, closed at the end of the statement: the file is complete before
    // dbus-daemon reads it.
    std::ofstream(folder / "bus.conf") << busConfiguration(runtime / "bus");
    std::ofstream(folder / "session-ready") << WriteSessionEnvironment;
    fs::permissions(folder / "session-ready", fs::perms::owner_all);
    if (account) {
        // Comes after the folders and files above are made, so that they are there to be handed
        // over. `scratch` itself keeps its owner, and others get only the right to pass through
        // it.
        handOver(folder, *account);
        fs::permissions(scratch, fs::perms::others_exec, fs::perm_options::add);
    }

    // One clock for both waits: with a bound of 30 s, a bus that took 2 s leaves KWin 28 s.
    const Clock::time_point startedAt = Clock::now();
    // Until `process` has made `file`; else its name, how long it had and the end of its log.
    const auto waitFor = [&](const fs::path& file, const Child& process, const fs::path& output,
                             const std::string& what) {
        // The file is looked for before the process, so a program that made it and then ended
        // still counts as up. `output` must be the folder given to startIntro, where stderr.txt is
        // looked for.
        while (!fs::exists(file)) {
            const bool ended = !running(process);
            if (ended || Clock::now() - startedAt > bound) {
                throw std::runtime_error(what + (ended ? " ended while starting" : " was not up") +
                                         " after " + std::to_string(secondsSince(startedAt)) +
                                         " s (bound " + std::to_string(bound.count()) +
                                         " s); its log ends:\n" +
                                         lastLines(logOf(output / "stderr.txt"), 15));
            }
            std::this_thread::sleep_for(20ms);
        }
    };
    // Each is the test's own child, and is killed when the test dies (--pdeathsig), even by
    // ctest's timeout; XWayland ends with KWin.
    bus = startIntro(
        folder / "bus", Environment{}, account,
        std::vector<std::string>{"/usr/bin/setpriv", "--pdeathsig", "KILL", "dbus-daemon",
                                 "--nofork", "--config-file=" + (folder / "bus.conf").string()});
    // The same path as in bus.conf; KWin gets this address below, and screenshot() connects to it
    // later.
    busAddress = "unix:path=" + (runtime / "bus").string();
    // KWin is given the bus's address at its start, so the socket has to exist by then.
    waitFor(runtime / "bus", bus, folder / "bus", "The session bus");
    // --virtual gives an output without a screen, --width and --height its size, and --socket the
    // name that clients later get as WAYLAND_DISPLAY. What follows "--" is the script whose file
    // the next wait looks for.
    compositor = startIntro(
        folder,
        Environment{{"HOME", (folder / "home").string()},
                    {"XDG_RUNTIME_DIR", runtime.string()},
                    {"DBUS_SESSION_BUS_ADDRESS", busAddress},
                    {"KWIN_WAYLAND_NO_PERMISSION_CHECKS", "1"},
                    {"KWIN_SCREENSHOT_NO_PERMISSION_CHECKS", "1"},
                    {"DISPLAY", std::nullopt},
                    {"WAYLAND_DISPLAY", std::nullopt},
                    {"XAUTHORITY", std::nullopt}},
        account,
        std::vector<std::string>{
            "/usr/bin/setpriv", "--pdeathsig", "KILL", (folder / "kwin_wayland").string(),
            "--virtual", "--xwayland", "--no-lockscreen", "--no-global-shortcuts",
            "--no-kactivities", "--socket", socketName, "--width", std::to_string(width),
            "--height", std::to_string(height), "--", (folder / "session-ready").string()});
    // The script writes under another name and then renames, so once session.env exists it is
    // whole and can be read at once.
    waitFor(runtime / "session.env", compositor, folder, "KWin");
    const std::map<std::string, std::string> session = readEnvironment(runtime / "session.env");
    const auto variable = [&](const std::string& name) {
        const auto found = session.find(name);
        if (found == session.end()) {
            throw std::runtime_error("KWin's session has no " + name);
        }
        return found->second;
    };
    // The display number and the authority file are settled only while the session starts, so they
    // are taken from its environment.
    xDisplay = variable("DISPLAY");
    xAuthority = variable("XAUTHORITY");
}

KWinSession::~KWinSession() {
    // Killed, as nothing is left to see: on two cores KWin can take over 5 s to end on SIGTERM.
    // Its XWayland ends on losing it; the bus goes last.
    finish(compositor, 0s);
    stop(bus, 5s);
}

// WAYLAND_DISPLAY is only a socket's name, looked up in XDG_RUNTIME_DIR: a client needs the two
// together.
Environment KWinSession::waylandEnvironment() const {
    return {{"SDL_VIDEODRIVER", "wayland"},
            {"XDG_RUNTIME_DIR", runtime.string()},
            {"WAYLAND_DISPLAY", socketName},
            {"DISPLAY", std::nullopt},
            {"XAUTHORITY", std::nullopt}};
}

Environment KWinSession::xwaylandEnvironment() const {
    return {{"SDL_VIDEODRIVER", "x11"},
            {"XDG_RUNTIME_DIR", runtime.string()},
            {"DISPLAY", xDisplay},
            {"XAUTHORITY", xAuthority},
            {"WAYLAND_DISPLAY", std::nullopt}};
}

Screenshot KWinSession::screenshot() const {
    DBusFailure failure;
    // Each screenshot opens a private connection of its own, which the handle may close. The bare
    // address does not register with the bus, so dbus_bus_register has to follow before a message
    // is sent; it is not tried on a null connection.
    const DBusHandle<DBusConnection> connection(
        dbus_connection_open_private(busAddress.c_str(), failure.get()));
    if (!connection || !dbus_bus_register(connection.get(), failure.get())) {
        throw std::runtime_error("cannot reach KWin's bus " + busAddress + ": " + failure.what());
    }
    DBusHandle<DBusMessage> call(
        dbus_message_new_method_call("org.kde.KWin", "/org/kde/KWin/ScreenShot2",
                                     "org.kde.KWin.ScreenShot2", "CaptureWorkspace"));
    // Reading starts before the call is sent, since the call blocks this thread.
    PipeReader image(10s);
    DBusHandle<DBusMessage> reply;
    {
        DBusMessageIter arguments;
        DBusMessageIter options;
        DBusMessageIter entry;
        DBusMessageIter value;
        const char* nativeResolution = "native-resolution";
        // libdbus reads four bytes for a boolean, so a C++ bool would be too small.
        const dbus_bool_t yes = TRUE;
        const int pipeEnd = image.writeEnd();
        dbus_message_iter_init_append(call.get(), &arguments);
        // Builds the arguments a{sv} and h: one option, native-resolution = true, then the pipe's
        // write end. Containers are closed innermost first, and the parent must not be appended to
        // while a child is open.
        dbus_message_iter_open_container(&arguments, DBUS_TYPE_ARRAY, "{sv}", &options);
        dbus_message_iter_open_container(&options, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
        dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING,
                                       static_cast<const void*>(&nativeResolution));
        dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, "b", &value);
        dbus_message_iter_append_basic(&value, DBUS_TYPE_BOOLEAN, &yes);
        dbus_message_iter_close_container(&entry, &value);
        dbus_message_iter_close_container(&options, &entry);
        dbus_message_iter_close_container(&arguments, &options);
        dbus_message_iter_append_basic(&arguments, DBUS_TYPE_UNIX_FD, &pipeEnd);
        // Waits up to 10 s; an error reply and a timeout both give null, with the reason in
        // `failure`.
        reply.reset(dbus_connection_send_with_reply_and_block(connection.get(), call.get(), 10000,
                                                              failure.get()));
    }
    if (!reply) {
        throw std::runtime_error("KWin took no screenshot: " + failure.what());
    }
    // The call holds a copy of the pipe's write end, and so does KWin until it has written the
    // image: the pipe ends only once both are closed.
    call.reset();
    const auto [bytes, ended] = image.finish();
    if (!ended) {
        throw std::runtime_error("KWin's screenshot did not end within 10 s; " +
                                 std::to_string(bytes.size()) + " bytes came");
    }
    // Not const, because operator[] adds a 0 for an absent key: a reply without width or height is
    // thus turned away below.
    std::map<std::string, std::uint32_t> results = unsignedResults(reply.get());
    const int width = static_cast<int>(results["width"]);
    const int height = static_cast<int>(results["height"]);
    const std::size_t stride = results["stride"];
    // For example, 2560x1440 at a stride of 10240 needs 10240 * 1440 = 14745600 bytes; the check
    // keeps the row loop inside `bytes`.
    if (width == 0 || height == 0 || bytes.size() < stride * static_cast<std::size_t>(height)) {
        throw std::runtime_error("KWin's screenshot is " + std::to_string(bytes.size()) +
                                 " bytes for " + std::to_string(width) + "x" +
                                 std::to_string(height) + " at a stride of " +
                                 std::to_string(stride));
    }
    // 32 bits a pixel, 0xAARRGGBB in the machine's order (QImage's ARGB32 and RGB32 formats).
    Screenshot screenshot{width, height, {}};
    screenshot.pixels.resize(static_cast<std::size_t>(width) * height);
    for (int row = 0; row < height; ++row) {
        // Rows are found by the stride, which may be larger than 4 * width when rows are padded.
        const char* line = bytes.data() + stride * row;
        for (int column = 0; column < width; ++column) {
            std::uint32_t pixel = 0;
            // Copied, as a char buffer may not be read through a std::uint32_t pointer.
            std::memcpy(&pixel, line + std::ptrdiff_t{4} * column, 4);
            // Drops the alpha byte, so that 0xFF336699 becomes 0x336699, the form Screenshot's
            // users compare.
            screenshot.pixels[static_cast<std::size_t>(row) * width + column] = pixel & 0xFFFFFF;
        }
    }
    return screenshot;
}

// Returns once the program has ended with 0, which it does only after KWin has answered a
// roundtrip sent behind the press and the release. What the focused window does with the key may
// come later, so callers wait for that themselves.
void KWinSession::pressKey(int key) const {
    const fs::path keys = folder / ("key-" + std::to_string(key));
    // An existing folder is no error, so the same key can be pressed again.
    fs::create_directories(keys);
    const Child press =
        startIntro(keys, {{"XDG_RUNTIME_DIR", runtime.string()}, {"WAYLAND_DISPLAY", socketName}},
                   account, {PRESS_KEY, std::to_string(key)});
    const Ended pressed = finish(press, 10s);
    // `finished` is asked first, because a status means something only for a program that ended by
    // itself within the 10 s.
    if (!pressed.finished || pressed.status != 0) {
        throw std::runtime_error("kwin-press-key " + std::to_string(key) +
                                 (pressed.finished ? " failed: " : " took over 10 s: ") +
                                 pressed.standardError);
    }
}

// Reads the file afresh at each call, so it also serves while KWin is still running; empty when
// there is no log.
std::string KWinSession::log() const {
    return lastLines(logOf(folder / "stderr.txt"), 15);
}
