/*
 * Runs the browser tests against a throw-away HTTPS site on loopback. main() makes a key and
 * certificate with openssl, opens a listening socket, hands them to FixtureSite::listening(), and
 * turns the port and the key's hash into Chromium switches before it creates the application.
 * Listing the tests skips all of this. After the tests it deletes the folder and leaves through
 * _exit, so the last clean-up steps are called by hand.
 */
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QApplication>

#include "FixtureSite.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

// Browser tests: the fixture site's socket and certificate exist before the
// application object, because WebEngine reads its Chromium switches from the
// application's arguments: the site's hosts resolve to the fixture (every other
// host to nothing, so no request leaves the machine) and its key is trusted.
namespace {

// Returns what the command printed, without its final line breaks, so the result can go straight
// into a switch. The exit status is not passed on.
std::string run(const std::string &command)
{
    std::string out;
    if (FILE *pipe = ::popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe))
            out += buffer;
        ::pclose(pipe);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

int listenOnLoopback(quint16 *port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // Zeroed, so the port is 0 and the system picks a free one, which getsockname then reads back.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || ::listen(fd, 64) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        return -1;
    }
    *port = ntohs(address.sin_port);
    return fd;
}

} // namespace

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();

    const char *tmp = std::getenv("TMPDIR");
    std::string folder = std::string(tmp ? tmp : "/tmp") + "/fixture-site.XXXXXX";
    // mkdtemp replaces the X's in the string itself, so `folder` holds the real name afterwards.
    if (!::mkdtemp(folder.data()))
        return 2;
    const std::string certificate = folder + "/certificate.pem";
    const std::string key = folder + "/key.pem";
    run("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 -subj /CN=www.youtube.com"
        " -addext subjectAltName=DNS:youtube.com,DNS:*.youtube.com,DNS:youtu.be,DNS:accounts.google.com"
        " -keyout "
        + key + " -out " + certificate + " 2>/dev/null");
    // Base64 of the SHA-256 of the DER public key, the form the switch below takes.
    const std::string keyHash = run("openssl x509 -in " + certificate
                                    + " -pubkey -noout | openssl pkey -pubin"
                                      " -outform der | openssl dgst -sha256 -binary | base64");
    quint16 port = 0;
    const int socket = listenOnLoopback(&port);
    if (keyHash.empty() || socket < 0) {
        std::fprintf(stderr, "the fixture site could not be set up\n");
        return 2;
    }
    FixtureSite::listening() = {socket, port, QString::fromStdString(certificate), QString::fromStdString(key)};

    const std::string target = "127.0.0.1:" + std::to_string(port);
    std::string rules = "--host-resolver-rules=";
    for (const char *host : {"www.youtube.com", "youtube.com", "m.youtube.com", "youtu.be"})
        rules += std::string("MAP ") + host + " " + target + ", ";
    rules += "MAP * ~NOTFOUND";
    std::vector<std::string> extra{"--webEngineArgs", rules, "--disable-gpu",
                                   "--ignore-certificate-errors-spki-list=" + keyHash};
    // These pointers lead into `extra`, which must outlive the application and stay unchanged.
    std::vector<char *> arguments(argv, argv + argc);
    for (std::string &argument : extra)
        arguments.push_back(argument.data());
    arguments.push_back(nullptr);
    // The closing null is not counted: one argument plus the four extra ones gives 5.
    int count = int(arguments.size()) - 1;
    // Chromium will not start as root with its sandbox on; tests run as root in CI.
    if (::geteuid() == 0)
        ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);

    QApplication::setOrganizationName(QStringLiteral("Cratewise"));
    QApplication::setApplicationName(QStringLiteral("cratewise-tests"));
    QApplication app(count, arguments.data());
    const int result = RUN_ALL_TESTS();
    // Objects left to deleteLater() go now, or the leak check would meet them.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
#if defined(__SANITIZE_ADDRESS__)
    __lsan_do_leak_check();
#endif
    run("rm -rf " + folder);
    ::fflush(nullptr);
    ::_exit(result);
}
